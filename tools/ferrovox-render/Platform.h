#pragma once

// Where Linux and Windows differ for ferrovox-render (PlatformPosix.cpp, PlatformWindows.cpp).

#include <string>

namespace Quill::Render::Platform
{

// Calls `handler` with the signal's number when the program is interrupted or told to end.
void onInterrupt (void (*handler) (int));

// Removes a file; safe inside a signal handler.
void removeFromSignalHandler (const char* path);

// Creates a new file from `pattern`, whose last six characters are XXXXXX and are replaced, with
// the permissions the user's new files get. The reason on failure, empty on success.
std::string createUniqueFile (std::string& pattern);

// Renames `from` to `to`, replacing a file already there. The reason on failure, empty on success.
std::string replaceFile (const std::string& from, const std::string& to);

bool standardErrorIsTerminal();

// Rows of the terminal standard error goes to; 0 when unknown.
int terminalRows();

} // namespace Quill::Render::Platform
