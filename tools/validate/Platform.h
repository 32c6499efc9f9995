#pragma once

// Where Linux and Windows differ for quill-validate (PlatformPosix.cpp, PlatformWindows.cpp).

#include <string>

namespace Quill::Validate::Platform
{

// Calls `handler` with the signal's number when the process crashes.
void onCrash (void (*handler) (int));

// The signal's name for a crash report; safe inside a signal handler.
const char* signalName (int signal);

// Writes `text` to standard output from inside a signal handler.
void writeFromSignalHandler (const char* text);

// A scratch home folder for the whole run, where the platform lets one stand in for the user's.
class ScratchHome
{
public:
    ScratchHome();
    ~ScratchHome();

    ScratchHome (const ScratchHome&) = delete;
    ScratchHome& operator= (const ScratchHome&) = delete;

private:
    std::string folder;
};

} // namespace Quill::Validate::Platform
