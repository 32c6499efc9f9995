/*
 * Interns every atom name from the included list once per process, on a single connection to the
 * default display.
 */
#include "WindowManagerAtoms.h"

#include <X11/Xlib.h>

namespace Quill::Validate
{

bool createWindowManagerAtoms()
{
    // The static is set only on the first call, so a failed open makes every later call return
    // false without trying again.
    static Display* const display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;

    static bool created = false;
    if (! created)
    {
        const char* const names[] = {
#include "tools/virtual-display/WindowManagerAtoms.inc"
        };
        for (const char* name : names)
            XInternAtom (display, name, False);
        XSync (display, False);
        created = true;
    }
    return true;
}

} // namespace Quill::Validate
