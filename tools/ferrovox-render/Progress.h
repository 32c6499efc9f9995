#pragma once

#include <cstdint>
#include <iosfwd>
#include <mutex>
#include <string>
#include <vector>

namespace Quill::Render
{

// Told how far one render has come, once per block.
class ProgressListener
{
public:
    virtual ~ProgressListener() = default;
    virtual void update (std::int64_t done, std::int64_t total) = 0;
};

// One file's progress: a percentage rewritten in place on a terminal, a line every ten percent
// otherwise.
class FileProgress : public ProgressListener
{
public:
    FileProgress (std::ostream& stream, bool shown);
    void update (std::int64_t done, std::int64_t total) override;

private:
    std::ostream& stream;
    const bool shown;
    const bool interactive;
    int lastPercent = -1;
};

// Several files rendered at once, from several threads. On a terminal that has room for them,
// one line per file, each rewritten in place; otherwise plain lines as files get under way,
// reach each quarter and end. Failures and warnings are held back until the display is done,
// so they never land between its lines.
class BatchProgress
{
public:
    BatchProgress (std::ostream& stream, std::vector<std::string> names, bool shown);

    void update (std::size_t file, std::int64_t done, std::int64_t total);
    void finished (std::size_t file, const std::string& failure, const std::string& warnings);

    // Ends the display and prints what was held back: warnings, then one line per failed file.
    void close();

    // Passes one file's progress on to the display.
    class Listener : public ProgressListener
    {
    public:
        Listener (BatchProgress& o, std::size_t f) : owner (o), file (f) {}
        void update (std::int64_t done, std::int64_t total) override { owner.update (file, done, total); }

    private:
        BatchProgress& owner;
        const std::size_t file;
    };

private:
    void show (std::size_t file, const std::string& state);

    std::mutex lock;
    std::ostream& stream;
    const std::vector<std::string> names;
    const bool shown;
    const bool interactive;
    std::vector<int> lastPercent;
    std::vector<std::string> heldBack;
};

} // namespace Quill::Render
