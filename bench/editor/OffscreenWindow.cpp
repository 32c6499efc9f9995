/*
 * Gives the benchmark window a peer that paints into an image instead of a native window. Putting
 * the window on the desktop makes the framework call createNewPeer, which attaches an
 * OffscreenPeer. Repaint requests from the controls then collect in the peer's invalid region.
 * renderInvalidRegion paints that region in one pass and adds to the redraw and pixel counts. The
 * accessors reach the peer through peerOf, so they need the window to be on the desktop, which it
 * is from construction until destruction.
 */
#include "OffscreenWindow.h"

namespace Quill::Bench
{

namespace
{
class OffscreenPeer final : public juce::ComponentPeer
{
public:
    OffscreenPeer (juce::Component& c, int flags) : juce::ComponentPeer (c, flags) {}

    // The framework's Linux window keeps one image and grows it when a larger region comes; the
    // invalid rectangles are cleared and painted through one clip list.
    void performAnyPendingRepaintsNow() override
    {
        // The region is copied and emptied before painting. A repaint requested during handlePaint
        // then lands in the next render, instead of being wiped by a later clear.
        const auto region = invalid;
        invalid.clear();
        const auto total = region.getBounds();
        // With nothing invalidated there is no paint and no count, so redraws counts only renders
        // that drew something.
        if (total.isEmpty())
            return;

        // The image only grows and is sized to the region's bounding box. For example, a 40×20
        // region after an 800×600 paint reuses the 800×600 image, and only its top-left 40×20 is
        // new.
        if (picture.getWidth() < total.getWidth() || picture.getHeight() < total.getHeight())
            picture = juce::Image (juce::Image::ARGB, total.getWidth(), total.getHeight(), false);

        juce::RectangleList<int> clip (region);
        // The clip is shifted into image coordinates: with the bounding box at (100, 40), a
        // rectangle at (100, 50) lands at (0, 10).
        clip.offsetAll (-total.getX(), -total.getY());
        // Only the invalid rectangles are cleared; pixels outside them keep whatever an earlier
        // render left.
        for (const auto& r : region)
            picture.clear (r - total.getPosition());
        {
            // The origin −total shifts the painting so that component coordinates land at the
            // matching image pixels.
            const auto context = getComponent().getLookAndFeel().createGraphicsContext (picture, -total.getPosition(), clip);
            handlePaint (*context);
        }

        ++drawn.redraws;
        // The area is summed rectangle by rectangle. A RectangleList keeps its rectangles from
        // overlapping, so no pixel is counted twice in one render.
        for (const auto& r : region)
            drawn.pixels += (std::int64_t) r.getWidth() * r.getHeight();
    }

    // Requests are clipped to the component, so areas outside it neither grow the image nor count
    // as pixels.
    void repaint (const juce::Rectangle<int>& area) override { invalid.add (area.getIntersection (getComponent().getLocalBounds())); }

    OffscreenWindow::Drawn drawn;
    juce::Image picture;

    // Nothing below reaches a windowing system.
    void* getNativeHandle() const override { return nullptr; }
    void setVisible (bool) override {}
    void setTitle (const juce::String&) override {}
    void setBounds (const juce::Rectangle<int>& newBounds, bool) override { bounds = newBounds; }
    juce::Rectangle<int> getBounds() const override { return bounds; }
    juce::Point<float> localToGlobal (juce::Point<float> p) override { return p + bounds.getPosition().toFloat(); }
    juce::Point<float> globalToLocal (juce::Point<float> p) override { return p - bounds.getPosition().toFloat(); }
    using juce::ComponentPeer::globalToLocal;
    using juce::ComponentPeer::localToGlobal;
    void setMinimised (bool) override {}
    bool isMinimised() const override { return false; }
    void setFullScreen (bool) override {}
    bool isFullScreen() const override { return false; }
    void setIcon (const juce::Image&) override {}
    // The hit test is in local coordinates, which start at zero whatever the stored position.
    bool contains (juce::Point<int> p, bool) const override { return bounds.withZeroOrigin().contains (p); }
    OptionalBorderSize getFrameSizeIfPresent() const override { return {}; }
    juce::BorderSize<int> getFrameSize() const override { return {}; }
    bool setAlwaysOnTop (bool) override { return false; }
    void toFront (bool) override {}
    void toBehind (juce::ComponentPeer*) override {}
    bool isFocused() const override { return false; }
    void grabFocus() override {}
    void setAlpha (float) override {}
    juce::StringArray getAvailableRenderingEngines() override { return { "Software Renderer" }; }
    void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}

private:
    juce::Rectangle<int> bounds;
    juce::RectangleList<int> invalid;
};

// The cast relies on createNewPeer being the only source of this window's peer; before
// addToDesktop or after removeFromDesktop, getPeer gives null.
OffscreenPeer& peerOf (const juce::Component& window)
{
    return *static_cast<OffscreenPeer*> (window.getPeer());
}
} // namespace

OffscreenWindow::OffscreenWindow (juce::Component& c) : content (c)
{
    setOpaque (content.isOpaque());
    setSize (content.getWidth(), content.getHeight());
    addAndMakeVisible (content);
    // addToDesktop is where createNewPeer runs, so the peer and its counters exist from here on.
    addToDesktop (0);
    setVisible (true);
}

OffscreenWindow::~OffscreenWindow()
{
    // The peer goes first. The content is then only detached, not deleted, because the window
    // holds it by reference.
    removeFromDesktop();
    removeChildComponent (&content);
}

void OffscreenWindow::renderInvalidRegion()
{
    peerOf (*this).performAnyPendingRepaintsNow();
}

void OffscreenWindow::invalidateEverything()
{
    // This goes straight to the peer, so the whole window is invalid even if no control asked for
    // a repaint.
    peerOf (*this).repaint (getLocalBounds());
}

OffscreenWindow::Drawn OffscreenWindow::drawn() const
{
    return peerOf (*this).drawn;
}

const juce::Image& OffscreenWindow::lastPicture() const
{
    return peerOf (*this).picture;
}

juce::ComponentPeer* OffscreenWindow::createNewPeer (int styleFlags, void*)
{
    return new OffscreenPeer (*this, styleFlags);
}

} // namespace Quill::Bench
