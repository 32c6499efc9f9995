#pragma once

#include <juce_graphics/juce_graphics.h>

namespace EditorTest
{

enum class Kind
{
    knob,
    toggle,
    lever
};

// The front panel's parameter controls as the product's layout places them, in creation order.
struct PanelControl
{
    const char* id;
    Kind kind;
    const char* image;
    juce::Rectangle<int> bounds;
    int processorIndex;
    int hostIndex; // "Gain Reduction" comes first in the host's list
    bool lowerFrameWhenOn;
};

inline const PanelControl panelControls[] = {
    { "Power", Kind::toggle, "SwitchPower_png", { 150, 75, 44, 44 }, 0, 1, true },
    { "Mode", Kind::toggle, "SwitchMode_png", { 115, 212, 44, 44 }, 1, 2, false },
    { "Link", Kind::toggle, "SwitchLink_png", { 189, 212, 44, 44 }, 2, 3, false },
    { "VU Mode", Kind::lever, "SwitchVUMeter_png", { 1078, 70, 44, 44 }, 12, 13, false },
    { "SC Listen", Kind::toggle, "SwitchSCListen_png", { 1078, 212, 44, 44 }, 11, 12, false },
    { "Input", Kind::knob, "KnobALeft_png", { 278, 60, 71, 71 }, 3, 4, false },
    { "MakeUp", Kind::knob, "KnobARight_png", { 929, 60, 71, 71 }, 4, 5, false },
    { "Thresh", Kind::knob, "KnobALeft_png", { 278, 203, 71, 71 }, 5, 6, false },
    { "Mix", Kind::knob, "KnobALeft_png", { 929, 203, 71, 71 }, 8, 9, false },
    { "SC High", Kind::knob, "KnobBLeft_png", { 407, 52, 86, 86 }, 9, 10, false },
    { "SC Low", Kind::knob, "KnobBLeft_png", { 407, 195, 86, 86 }, 10, 11, false },
    { "Attack", Kind::knob, "KnobBRight_png", { 786, 52, 86, 86 }, 6, 7, false },
    { "Release", Kind::knob, "KnobBRight_png", { 786, 195, 86, 86 }, 7, 8, false },
};

inline const juce::Rectangle<int> needleBounds { 580, 100, 123, 78 };
inline const juce::Rectangle<int> nameplate { 530, 260, 215, 55 };

} // namespace EditorTest
