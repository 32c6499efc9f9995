/*
 * Writes files under a hidden temporary name beside their target and renames them into place on
 * commit. Until then the temporary file is removed on destruction and, by a signal handler, on
 * interruption. Each PendingFile takes a slot in fixed arrays under a mutex, and the handler reads
 * only those arrays. isSameFile compares two paths.
 */
#include "PendingFile.h"

#include "Platform.h"
#include "RenderOptions.h"

#include <array>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <limits.h>
#include <mutex>

namespace Quill::Render
{

namespace
{
// Temporary files an interrupting signal must remove: one per render running at once, and the
// saved state. Plain arrays: the handler may only use async-signal-safe calls.
constexpr int maxPendingFiles = maxJobs + 2;
std::mutex registryLock;
char pendingPaths[maxPendingFiles][PATH_MAX];
volatile std::sig_atomic_t pendingActive[maxPendingFiles] {};

extern "C" void removePendingFilesAndExit (int signalNumber)
{
    for (int i = 0; i < maxPendingFiles; ++i)
        if (pendingActive[i] != 0)
            Platform::removeFromSignalHandler (pendingPaths[i]);
    // Restoring the default action and raising the signal again ends the process as that signal
    // would have, once the files are gone.
    std::signal (signalNumber, SIG_DFL);
    std::raise (signalNumber);
}

void installSignalHandlers()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    Platform::onInterrupt (removePendingFilesAndExit);
}

int registerPending (const std::string& path)
{
    const std::lock_guard<std::mutex> hold (registryLock);
    installSignalHandlers();
    // A path too long for the table, or no free slot, returns -1: the file is then removed on
    // destruction but not on interruption.
    if (path.size() >= PATH_MAX)
        return -1;
    for (int i = 0; i < maxPendingFiles; ++i)
    {
        if (pendingActive[i] == 0)
        {
            std::memcpy (pendingPaths[i], path.c_str(), path.size() + 1);
            // The path is copied with its terminator before the slot is marked live, which is the
            // order the handler relies on.
            pendingActive[i] = 1;
            return i;
        }
    }
    return -1;
}

void unregisterPending (int slot)
{
    const std::lock_guard<std::mutex> hold (registryLock);
    if (slot >= 0)
        pendingActive[slot] = 0;
}

std::string describeErrno() { return std::strerror (errno); }
} // namespace

PendingFile::PendingFile (const std::string& targetPath) : target (targetPath)
{
    namespace fs = std::filesystem;
    std::error_code error;
    if (fs::is_directory (target, error))
        throw RenderError ("cannot write '" + target + "': it is a directory");

    const fs::path targetFsPath (target);
    auto folder = targetFsPath.parent_path();
    if (folder.empty())
        folder = ".";

    // Example: "out/song.wav" gives "out/.song.wav.partial-XXXXXX"; keeping it in the target's
    // folder keeps the final rename within one file system.
    std::string pattern = (folder / ("." + targetFsPath.filename().string() + ".partial-XXXXXX")).string();
    const auto failure = Platform::createUniqueFile (pattern);
    if (! failure.empty())
        throw RenderError ("cannot create a file in '" + folder.string() + "': " + failure);

    temporary = pattern;
    slot = registerPending (temporary);
}

PendingFile::~PendingFile()
{
    if (! committed)
        std::remove (temporary.c_str());
    unregisterPending (slot);
}

void PendingFile::commit()
{
    const auto failure = Platform::replaceFile (temporary, target);
    if (! failure.empty())
        throw RenderError ("cannot write '" + target + "': " + failure);
    committed = true;
    unregisterPending (slot);
    // Clearing the slot makes the destructor's unregister a no-op; if replaceFile threw, committed
    // stays false and the destructor removes the temporary file.
    slot = -1;
}

void writeFileAtomically (const std::string& path, const void* bytes, std::size_t size)
{
    PendingFile file (path);
    std::FILE* stream = std::fopen (file.temporaryPath().c_str(), "wb");
    if (stream == nullptr)
        throw RenderError ("cannot write '" + path + "': " + describeErrno());

    const bool written = std::fwrite (bytes, 1, size, stream) == size;
    // fclose is checked as well, since buffered data can fail only when it is flushed on close; on
    // either failure the destructor removes the temporary file.
    const bool closed = std::fclose (stream) == 0;
    if (! written || ! closed)
        throw RenderError ("cannot write '" + path + "': " + describeErrno());
    file.commit();
}

bool isSameFile (const std::string& a, const std::string& b)
{
    namespace fs = std::filesystem;
    std::error_code error;
    // equivalent reports an error for a missing path, so it runs only when both exist;
    // weakly_canonical then handles paths not yet created.
    if (fs::exists (a, error) && fs::exists (b, error) && fs::equivalent (a, b, error))
        return true;

    const auto canonicalA = fs::weakly_canonical (fs::absolute (a, error), error);
    if (error)
        return false;
    const auto canonicalB = fs::weakly_canonical (fs::absolute (b, error), error);
    if (error)
        return false;
    return canonicalA == canonicalB;
}

} // namespace Quill::Render
