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

// A window manager would have created these; the framework only looks them up, and a window
// property set with a missing atom is a protocol error.
const char* const windowManagerAtoms[] = {
    "WM_PROTOCOLS",
    "WM_TAKE_FOCUS",
    "WM_DELETE_WINDOW",
    "_NET_WM_PING",
    "WM_CHANGE_STATE",
    "WM_STATE",
    "_NET_WM_WINDOW_TYPE",
    "_NET_WM_WINDOW_TYPE_NORMAL",
    "_NET_WM_WINDOW_TYPE_COMBO",
    "_NET_WM_STATE",
    "_NET_WM_STATE_HIDDEN",
    "_NET_WM_STATE_FULLSCREEN",
    "_NET_FRAME_EXTENTS",
    "_MOTIF_WM_HINTS",
    "_NET_WM_ALLOWED_ACTIONS",
    "_NET_WM_ACTION_RESIZE",
    "_NET_WM_ACTION_FULLSCREEN",
    "_NET_WM_ACTION_MINIMIZE",
    "_NET_WM_ACTION_CLOSE",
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
