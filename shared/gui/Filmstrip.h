#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

namespace Quill
{

// Images of the family's resource table, decoded once through the framework's image cache. An
// unknown name gives an empty image, which draws nothing.
juce::Image loadCommonImage (const char* identifier);

// The same for any resource table's bytes.
juce::Image imageFromMemory (const char* data, int size);

// Draws frame k of a vertical strip of equal frames into the given area.
inline void drawFilmstripFrame (juce::Graphics& g, const juce::Image& strip, int frame, int frameWidth, int frameHeight,
                                juce::Rectangle<int> area)
{
    if (strip.isNull() || frameWidth <= 0 || frameHeight <= 0)
        return;
    g.drawImage (strip, area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                 0, frame * frameHeight, frameWidth, frameHeight);
}

// Passes a filmstrip control's own repaint requests on only when the frame it shows changes. The
// framework's sliders and buttons repaint on every value step and every hover change, and each
// repaint also redraws the panel behind the control; a 101-frame knob under slow automation
// would otherwise redraw dozens of times per frame it moves. Painting itself is untouched: the
// control still draws whenever its area is redrawn for another reason.
//
// Installed as the control's cached component image, the framework's hook for deciding whether
// a repaint goes on to the window. The control removes it in its destructor (`uninstall`), as
// the gate asks the control for its frame.
class FrameRepaintGate final : public juce::CachedComponentImage
{
public:
    static void install (juce::Component& control, std::function<int()> frameShown)
    {
        control.setCachedComponentImage (new FrameRepaintGate (control, std::move (frameShown)));
    }

    static void uninstall (juce::Component& control) { control.setCachedComponentImage (nullptr); }

    void paint (juce::Graphics& g) override
    {
        // What is painted is on screen now, however the paint came about (a parent's repaint,
        // the window opening): a later request for the same picture has nothing to add.
        requested = Picture { frameShown(), control.getWidth(), control.getHeight() };
        control.paintEntireComponent (g, false);
    }

    bool invalidateAll() override
    {
        // Nothing is on screen to keep: the next request after showing must go through.
        if (! control.isShowing())
        {
            requested.reset();
            return true;
        }
        const Picture now { frameShown(), control.getWidth(), control.getHeight() };
        if (requested == now)
            return false;
        requested = now;
        return true;
    }

    bool invalidate (const juce::Rectangle<int>&) override { return invalidateAll(); }

    // Called when the control is hidden.
    void releaseResources() override { requested.reset(); }

private:
    FrameRepaintGate (juce::Component& c, std::function<int()> frame)
        : control (c),
          frameShown (std::move (frame))
    {
    }

    struct Picture
    {
        int frame, width, height;
        bool operator== (const Picture& other) const
        {
            return frame == other.frame && width == other.width && height == other.height;
        }
    };

    juce::Component& control;
    const std::function<int()> frameShown;
    std::optional<Picture> requested;
};

} // namespace Quill
