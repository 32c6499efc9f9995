#pragma once

#include <string>

namespace Quill::Render
{

// A file written under a temporary name beside its target and renamed over it only when
// complete, so the target never holds a partial result. Until commit() the temporary file is
// removed on destruction and also when the program is interrupted (Platform::onInterrupt).
class PendingFile
{
public:
    explicit PendingFile (const std::string& targetPath); // throws RenderError
    ~PendingFile();

    PendingFile (const PendingFile&) = delete;
    PendingFile& operator= (const PendingFile&) = delete;

    const std::string& temporaryPath() const { return temporary; }
    const std::string& targetPath() const { return target; }

    void commit(); // throws RenderError

private:
    std::string target;
    std::string temporary;
    int slot = -1;
    bool committed = false;
};

// Writes `bytes` to `path` through a PendingFile.
void writeFileAtomically (const std::string& path, const void* bytes, std::size_t size);

// True when the two paths name one file: the same canonical path once "./", "..", and
// symbolic links are resolved, or the same file through a hard link.
bool isSameFile (const std::string& a, const std::string& b);

} // namespace Quill::Render
