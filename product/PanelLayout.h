#pragma once

// The front panel's layout, kept in resources/panel_layout.json: the artwork scripts draw the
// panel from that file and the editor places its parts by it, through rows CMake writes from it.

#include "Parameters.h"

#include <string_view>

namespace Quill
{

enum class PanelPart
{
    knob,
    toggle,
    threeWaySwitch
};

struct PanelRect
{
    int x, y, width, height;
};

struct PanelPoint
{
    int x, y;
};

struct PanelControl
{
    std::string_view id; // the control's parameter ID
    PanelPart part;
    const char* filmstrip; // resource identifier, such as "KnobALeft_png"
    PanelRect bounds;
    bool lowerFrameWhenOn;
};

struct PanelImage
{
    const char* filmstrip;
    int frames;
    PanelRect bounds;
};

#include "PanelLayout.inc"

constexpr int controlIndexWithId (std::string_view id) noexcept
{
    for (int i = 0; i < numControls; ++i)
        if (controlTable[(std::size_t) i].id == id)
            return i;
    return -1;
}

constexpr Control controlOf (const PanelControl& row) noexcept { return controlTable[(std::size_t) controlIndexWithId (row.id)].control; }

// A knob turns about the middle of its bounds, in whole pixels.
constexpr PanelPoint knobCentre (const PanelControl& row) noexcept
{
    return { row.bounds.x + row.bounds.width / 2, row.bounds.y + row.bounds.height / 2 };
}

// Every row names a control, at most once, with a part that can show it: a knob for a
// continuous control, a toggle for two choices, a three-way switch for three.
constexpr bool panelRowsFitTheirControls()
{
    for (const auto& row : panelControls)
    {
        const int index = controlIndexWithId (row.id);
        if (index < 0)
            return false;
        for (const auto& other : panelControls)
            if (&other != &row && other.id == row.id)
                return false;
        const auto& info = controlTable[(std::size_t) index];
        const bool fits = info.kind == ControlKind::choice
                              ? (row.part == PanelPart::toggle && info.numChoices == 2)
                                    || (row.part == PanelPart::threeWaySwitch && info.numChoices == 3)
                              : row.part == PanelPart::knob;
        if (! fits)
            return false;
    }
    return true;
}
static_assert (panelRowsFitTheirControls(), "resources/panel_layout.json names a control the table lacks, twice, or on a part that cannot show it");

} // namespace Quill
