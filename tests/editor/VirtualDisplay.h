#pragma once

namespace EditorTest
{

// To be called before the framework opens the display. Without a window manager the display
// lacks atoms that the framework looks up but never creates; this creates them, and counts X
// protocol errors instead of letting Xlib end the process.
void prepareVirtualDisplay();
void releaseVirtualDisplay();

// X protocol errors seen since prepareVirtualDisplay.
int xErrorCount();

} // namespace EditorTest
