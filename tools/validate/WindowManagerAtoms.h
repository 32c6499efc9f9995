#pragma once

namespace Quill::Validate
{

// Makes sure the X display in $DISPLAY has the atoms a window manager would have made. The
// framework only looks them up, and on a bare virtual display a window property set with a
// missing atom is an X error that ends the process. The atoms stay while this process keeps its
// own connection open, which it does until it exits. False when the display cannot be opened.
bool createWindowManagerAtoms();

} // namespace Quill::Validate
