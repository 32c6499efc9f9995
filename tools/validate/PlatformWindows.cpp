#include "Platform.h"
#include "WindowManagerAtoms.h"

#include <csignal>
#include <cstring>
#include <io.h>

namespace Quill::Validate
{

// Windows draws its own window frames: nothing to make.
bool createWindowManagerAtoms() { return true; }

namespace Platform
{

// The C runtime raises these on Windows; a bus error is an access violation there.
void onCrash (void (*handler) (int))
{
    for (const int signal : { SIGSEGV, SIGFPE, SIGILL, SIGABRT })
        std::signal (signal, handler);
}

// The C runtime has no strsignal.
const char* signalName (int signal)
{
    switch (signal)
    {
        case SIGSEGV: return "Segmentation fault";
        case SIGFPE: return "Floating point exception";
        case SIGILL: return "Illegal instruction";
        case SIGABRT: return "Aborted";
        default: return "signal";
    }
}

void writeFromSignalHandler (const char* text)
{
    constexpr int standardOutput = 1;
    if (::_write (standardOutput, text, (unsigned int) std::strlen (text)) < 0)
        return;
}

// The framework finds the user's folders through the shell, not the environment, so no folder can
// stand in for them; no LV2 is hosted on Windows.
ScratchHome::ScratchHome() = default;
ScratchHome::~ScratchHome() = default;

} // namespace Platform
} // namespace Quill::Validate
