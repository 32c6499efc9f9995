#pragma once

namespace Quill::HostTest
{

// X windows inside the given one, at any depth, as the X server sees them on $DISPLAY; -1 when
// the display or the window cannot be read.
int windowsInside (unsigned long window);

} // namespace Quill::HostTest
