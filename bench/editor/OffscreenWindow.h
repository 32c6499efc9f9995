#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>

namespace Quill::Bench
{

// A host's window for the editor, with no window behind it. The framework's repaint path runs
// unchanged: a control asks its parent, the parent its top-level component, that its peer. The
// peer here only collects the invalid region and, when told, paints it into an image exactly as
// the framework's Linux window does on its refresh timer (the same clip list, the same
// ComponentPeer::handlePaint), leaving out the copy to the X server.
//
// A peer is needed: without one nothing counts as showing, and the controls' repaint gate lets
// every request through, as it must for a control that has just been shown.
class OffscreenWindow final : public juce::Component
{
public:
    struct Drawn
    {
        std::int64_t redraws = 0; // renders with something to draw
        std::int64_t pixels = 0;  // the invalid region's area, summed over the renders
    };

    explicit OffscreenWindow (juce::Component& content);
    ~OffscreenWindow() override;

    // Paints what has been invalidated since the last call.
    void renderInvalidRegion();
    // Invalidates the whole window, as an editor that redraws everything on each tick would.
    void invalidateEverything();

    // What the renders have painted so far; the picture of the last one.
    Drawn drawn() const;
    const juce::Image& lastPicture() const;

    void paint (juce::Graphics&) override {}

private:
    juce::ComponentPeer* createNewPeer (int styleFlags, void* nativeWindowToAttachTo) override;

    juce::Component& content;
};

} // namespace Quill::Bench
