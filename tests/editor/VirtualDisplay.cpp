// Kept apart from the framework's headers: Xlib's macros clash with their names.
#include "VirtualDisplay.h"

#include <X11/Xlib.h>

namespace EditorTest
{

namespace
{
int xErrors = 0;
Display* atomKeeper = nullptr;

int countXError (Display*, XErrorEvent*)
{
    ++xErrors;
    return 0;
}

// A window manager would have created these; the framework only looks them up.
const char* const windowManagerAtoms[] = {
#include "tools/virtual-display/WindowManagerAtoms.inc"
};
} // namespace

void prepareVirtualDisplay()
{
    XSetErrorHandler (countXError);
    atomKeeper = XOpenDisplay (nullptr);
    if (atomKeeper == nullptr)
        return;
    for (const auto* name : windowManagerAtoms)
        XInternAtom (atomKeeper, name, False);
    XSync (atomKeeper, False);
    // The connection stays open: a server whose last client leaves forgets its atoms.
}

void releaseVirtualDisplay()
{
    if (atomKeeper != nullptr)
        XCloseDisplay (atomKeeper);
    atomKeeper = nullptr;
}

int xErrorCount() { return xErrors; }

} // namespace EditorTest
