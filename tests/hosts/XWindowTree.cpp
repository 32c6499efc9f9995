// Kept apart from the framework's headers: Xlib's macros clash with their names.
#include "XWindowTree.h"

#include <X11/Xlib.h>

namespace Quill::HostTest
{

namespace
{
int countInside (Display* display, Window window)
{
    Window root = 0, parent = 0;
    Window* children = nullptr;
    unsigned int count = 0;
    if (XQueryTree (display, window, &root, &parent, &children, &count) == 0)
        return -1;
    int total = (int) count;
    for (unsigned int i = 0; i < count; ++i)
    {
        const int inside = countInside (display, children[i]);
        total = inside < 0 ? -1 : (total < 0 ? -1 : total + inside);
    }
    if (children != nullptr)
        XFree (children);
    return total;
}
} // namespace

int windowsInside (unsigned long window)
{
    // A connection of its own, so nothing here disturbs the framework's.
    Display* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return -1;
    const int count = countInside (display, (Window) window);
    XCloseDisplay (display);
    return count;
}

} // namespace Quill::HostTest
