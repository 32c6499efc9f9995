/*
 * Windows versions of the platform calls, converting UTF-8 paths to wide strings for the file
 * functions and turning Windows error codes into text.
 */
#include "Platform.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>
#include <windows.h>

namespace Quill::Render::Platform
{

namespace
{
// Names made from one pattern before giving up, as mkstemp does.
constexpr int uniqueNameAttempts = 100;

std::wstring wide (const std::string& utf8)
{
    // With -1 as the length, the count includes the terminator, which is removed after conversion;
    // a failed conversion yields an empty string.
    const int length = ::MultiByteToWideChar (CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring result ((size_t) (length > 0 ? length : 1), L'\0');
    ::MultiByteToWideChar (CP_UTF8, 0, utf8.c_str(), -1, result.data(), length);
    result.resize (result.size() - 1);
    return result;
}

std::string lastErrorText()
{
    char text[256] = {};
    ::FormatMessageA (FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, ::GetLastError(), 0, text, sizeof (text), nullptr);
    std::string message (text);
    // Drops the line break and full stop the system message ends with, so it fits mid-sentence.
    while (! message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == '.'))
        message.pop_back();
    return message;
}
} // namespace

// Closing the console window raises SIGBREAK.
void onInterrupt (void (*handler) (int))
{
    for (int s : { SIGINT, SIGTERM, SIGBREAK })
        std::signal (s, handler);
}

void removeFromSignalHandler (const char* path) { ::_unlink (path); }

// New files inherit the folder's permissions.
std::string createUniqueFile (std::string& pattern)
{
    const std::string original = pattern;
    for (int attempt = 0; attempt < uniqueNameAttempts; ++attempt)
    {
        // _mktemp_s overwrote the X's, so each attempt starts from the original pattern; _O_EXCL
        // fails with EEXIST if the name appeared meanwhile, and only that error retries.
        pattern = original;
        if (::_mktemp_s (pattern.data(), pattern.size() + 1) != 0)
            return std::strerror (EINVAL);
        const int fd = ::_wopen (wide (pattern).c_str(), _O_CREAT | _O_EXCL | _O_RDWR | _O_BINARY, _S_IREAD | _S_IWRITE);
        if (fd >= 0)
        {
            ::_close (fd);
            return {};
        }
        if (errno != EEXIST)
            return std::strerror (errno);
    }
    // After 100 taken names, the result reads as the file already existing.
    return std::strerror (EEXIST);
}

// The C runtime's rename never replaces an existing file.
std::string replaceFile (const std::string& from, const std::string& to)
{
    // MOVEFILE_WRITE_THROUGH returns only once the move is flushed to disk.
    if (::MoveFileExW (wide (from).c_str(), wide (to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return {};
    return lastErrorText();
}

bool standardErrorIsTerminal()
{
    constexpr int standardError = 2;
    return ::_isatty (standardError) != 0;
}

int terminalRows()
{
    CONSOLE_SCREEN_BUFFER_INFO info {};
    if (! standardErrorIsTerminal() || ! ::GetConsoleScreenBufferInfo (::GetStdHandle (STD_ERROR_HANDLE), &info))
        return 0;
    // Counts the visible window's rows, not the whole scroll-back buffer.
    return info.srWindow.Bottom - info.srWindow.Top + 1;
}

} // namespace Quill::Render::Platform
