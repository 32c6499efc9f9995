/*
 * POSIX versions of the platform calls: signal installation, unlink, mkstemp-based file creation,
 * rename, and terminal size read through ioctl on standard error.
 */
#include "Platform.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Quill::Render::Platform
{

void onInterrupt (void (*handler) (int))
{
    for (int s : { SIGINT, SIGTERM, SIGHUP })
        std::signal (s, handler);
}

void removeFromSignalHandler (const char* path) { ::unlink (path); }

std::string createUniqueFile (std::string& pattern)
{
    // mkstemp replaces the XXXXXX in place, so the caller's pattern ends up holding the created
    // name. umask is then set and restored because it can only be read by changing it; a mask of
    // 022 gives 0644.
    const int fd = ::mkstemp (pattern.data());
    if (fd < 0)
        return std::strerror (errno);
    // mkstemp makes the file private; the result should carry the user's usual permissions.
    const mode_t mask = ::umask (0);
    ::umask (mask);
    ::fchmod (fd, 0666 & ~mask);
    ::close (fd);
    return {};
}

std::string replaceFile (const std::string& from, const std::string& to)
{
    return std::rename (from.c_str(), to.c_str()) == 0 ? std::string() : std::strerror (errno);
}

bool standardErrorIsTerminal() { return ::isatty (STDERR_FILENO) != 0; }

int terminalRows()
{
    winsize size {};
    return standardErrorIsTerminal() && ::ioctl (STDERR_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_row : 0;
}

} // namespace Quill::Render::Platform
