#include "Platform.h"

#include <juce_core/juce_core.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace Quill::Validate::Platform
{

void onCrash (void (*handler) (int))
{
    for (const int signal : { SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT })
        std::signal (signal, handler);
}

const char* signalName (int signal) { return strsignal (signal); }

void writeFromSignalHandler (const char* text)
{
    if (::write (STDOUT_FILENO, text, std::strlen (text)) < 0)
        return;
}

// The framework's LV2 host always loads ~/.lv2, where an installed copy must not stand in for
// the bundle named, and the plug-in's per-user settings stay untouched. The X display keeps the
// user's credentials.
ScratchHome::ScratchHome()
{
    const char* home = std::getenv ("HOME");
    if (home != nullptr && std::getenv ("XAUTHORITY") == nullptr)
        ::setenv ("XAUTHORITY", (std::string (home) + "/.Xauthority").c_str(), 1);
    char pattern[] = "/tmp/quill-validate-XXXXXX";
    if (::mkdtemp (pattern) != nullptr)
    {
        folder = pattern;
        ::setenv ("HOME", folder.c_str(), 1);
    }
}

ScratchHome::~ScratchHome()
{
    if (! folder.empty())
        juce::File (folder).deleteRecursively();
}

} // namespace Quill::Validate::Platform
