#pragma once

// Shared by the fuzz targets: invariants that crash (so the fuzzer keeps the input) and a
// private scratch folder for targets that go through files.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include <unistd.h>

// The entry points libFuzzer calls.
extern "C" int LLVMFuzzerInitialize (int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);

namespace Quill::Fuzz
{

// A broken invariant is a finding: report it and die like any other crash.
[[noreturn]] inline void fail (const char* what)
{
    std::fprintf (stderr, "fuzz invariant broken: %s\n", what);
    std::abort();
}

inline void require (bool condition, const char* what)
{
    if (! condition)
        fail (what);
}

// A folder of this process's own under the system's temporary folder, removed at exit.
class ScratchFolder
{
public:
    ScratchFolder()
    {
        std::string pattern = "/tmp/ferrovox-fuzz-XXXXXX";
        if (::mkdtemp (pattern.data()) == nullptr)
            fail ("cannot create a scratch folder");
        path = pattern;
    }

    ~ScratchFolder()
    {
        std::error_code error;
        std::filesystem::remove_all (path, error);
        if (error)
            std::fprintf (stderr, "could not remove %s\n", path.c_str());
    }

    std::string file (const std::string& name) const { return path + "/" + name; }

    // Replaces the file's contents with the bytes.
    std::string write (const std::string& name, const unsigned char* data, std::size_t size) const
    {
        const auto target = file (name);
        std::FILE* f = std::fopen (target.c_str(), "wb");
        if (f == nullptr)
            fail ("cannot write into the scratch folder");
        const bool complete = size == 0 || std::fwrite (data, 1, size, f) == size;
        if (std::fclose (f) != 0 || ! complete)
            fail ("cannot write into the scratch folder");
        return target;
    }

    ScratchFolder (const ScratchFolder&) = delete;
    ScratchFolder& operator= (const ScratchFolder&) = delete;

private:
    std::string path;
};

// The one scratch folder of this process.
inline const ScratchFolder& scratch()
{
    static const ScratchFolder folder;
    return folder;
}

} // namespace Quill::Fuzz
