#pragma once

// The front panel's parts as the product's layout places them (resources/panel_layout.json), in
// the terms the editor tests use. Where the parts are is pinned by the reference pictures.

#include "product/PanelLayout.h"

#include <juce_graphics/juce_graphics.h>

#include <vector>

namespace EditorTest
{

enum class Kind
{
    knob,
    toggle,
    lever
};

struct PanelControl
{
    juce::String id;
    Kind kind;
    const char* image;
    juce::Rectangle<int> bounds;
    int processorIndex;
    bool lowerFrameWhenOn;
    int frames; // of its filmstrip
};

inline juce::Rectangle<int> rectangleOf (Quill::PanelRect r) { return { r.x, r.y, r.width, r.height }; }

// In creation order.
inline const std::vector<PanelControl>& panelControls()
{
    static const auto controls = [] {
        std::vector<PanelControl> list;
        for (const auto& row : Quill::panelControls)
        {
            const auto kind = row.part == Quill::PanelPart::knob ? Kind::knob
                                                                 : (row.part == Quill::PanelPart::toggle ? Kind::toggle : Kind::lever);
            const int frames = kind == Kind::knob ? 101 : (kind == Kind::lever ? 3 : 2);
            list.push_back ({ juce::String (row.id.data(), row.id.size()), kind, row.filmstrip, rectangleOf (row.bounds),
                              Quill::indexOf (Quill::controlOf (row)), row.lowerFrameWhenOn, frames });
        }
        return list;
    }();
    return controls;
}

inline const juce::Rectangle<int> needleBounds = rectangleOf (Quill::panelNeedle.bounds);
inline const juce::Rectangle<int> nameplate = rectangleOf (Quill::panelNameplate);

} // namespace EditorTest
