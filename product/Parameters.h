#pragma once

// The thirteen controls, declared once: identity, kind, default, choices, how the value reads as
// text, and the conversions between the normalised value and the control's unit. The processor
// creates its parameters from this table, the engine converts through it, the editor and the
// tools name controls through it. The row type and the rules for rows and programs are the
// family's (shared/base_processor/ControlTable.h). No framework here: the engine and the tools
// use it too.

#include "shared/base_processor/ControlTable.h"
#include "shared/dsp/Math.h"

#include <array>
#include <cstddef>

namespace Quill
{

// In processor index order: the engine, the saved state and the programs know controls by it.
enum class Control
{
    power,
    mode,
    link,
    input,
    makeUp,
    thresh,
    attack,
    release,
    mix,
    scHigh,
    scLow,
    scListen,
    vuMode
};

constexpr int numControls = 13;

namespace ControlUnits
{
// Several slopes and offsets below are not the rounded logarithm they stand for (ln 10, ln 100,
// ln 200): they are the doubles the model was made with, and a tidy-up to a logarithm would move
// every time constant and corner by an ulp, and so the output.

// Input and MakeUp: -24 dB to +24 dB, 0 dB at the centre.
inline double gainDecibels (float v) noexcept { return 48.0 * (double) v - 24.0; }
inline double gainFromDecibels (double dB) noexcept { return (dB + 24.0) / 48.0; }

// Thresh: -48 dB to 0 dB.
inline double thresholdDecibels (float v) noexcept { return 48.0 * (double) v - 48.0; }
inline double thresholdFromDecibels (double dB) noexcept { return (dB + 48.0) / 48.0; }

// Attack: 10 ms × 10^v. 2.3025850929940455 and 4.605170185988091 are each one ulp below
// ln 10 and ln 100; keep them as written.
inline double attackSeconds (float v) noexcept { return DSP::Math::exp ((double) v * 2.3025850929940455 - 4.605170185988091); }
inline double attackFromSeconds (double s) noexcept { return DSP::Math::log (s / 0.01) / DSP::Math::log (10.0); }

// Release: 0.25 s × 10^v (ln 10 and ln 4).
inline double releaseSeconds (float v) noexcept { return DSP::Math::exp ((double) v * 2.302585092994046 - 1.3862943611198906); }
inline double releaseFromSeconds (double s) noexcept { return DSP::Math::log (s / 0.25) / DSP::Math::log (10.0); }

// Mix: the wet share in percent.
inline double mixPercent (float v) noexcept { return (double) v * 100.0; }
inline double mixFromPercent (double percent) noexcept { return percent / 100.0; }

// SC High: 20 Hz × 600^v (ln 600, ln 20).
inline double scHighHertz (float v) noexcept { return DSP::Math::exp ((double) v * 6.396929655216146 + 2.995732273553991); }
inline double scHighFromHertz (double hz) noexcept { return DSP::Math::log (hz / 20.0) / DSP::Math::log (600.0); }

// SC Low: 100 Hz × 200^v. 5.298317366548035 is one ulp below ln 200; keep it as written.
inline double scLowHertz (float v) noexcept { return DSP::Math::exp ((double) v * 5.298317366548035 + 4.605170185988092); }
inline double scLowFromHertz (double hz) noexcept { return DSP::Math::log (hz / 100.0) / DSP::Math::log (200.0); }
} // namespace ControlUnits

using ControlInfo = ControlRow<Control>;

namespace U = ControlUnits;
namespace Row = ControlRows;

inline constexpr std::array<ControlInfo, numControls> controlTable { {
    Row::choice (Control::power, "Power", { "Off", "On" }).byDefault (1.0f),
    Row::choice (Control::mode, "Mode", { "Comp", "Lim" }).byDefault (0.0f),
    Row::choice (Control::link, "Link", { "DualM", "Stereo" }).byDefault (1.0f),
    Row::continuous (Control::input, "Input", ControlKind::linear, U::gainDecibels, U::gainFromDecibels).byDefault (0.5f).unit (" dB").decimalsShown (2).movingAnotherControl(),
    Row::continuous (Control::makeUp, "MakeUp", ControlKind::linear, U::gainDecibels, U::gainFromDecibels).byDefault (0.5f).unit (" dB").decimalsShown (2).movingAnotherControl(),
    Row::continuous (Control::thresh, "Thresh", ControlKind::linear, U::thresholdDecibels, U::thresholdFromDecibels).byDefault (1.0f).unit (" dB").decimalsShown (2),
    Row::continuous (Control::attack, "Attack", ControlKind::logarithmic, U::attackSeconds, U::attackFromSeconds).byDefault (0.5f).unit (" ms").decimalsShown (1).shownTimes (1000.0),
    Row::continuous (Control::release, "Release", ControlKind::logarithmic, U::releaseSeconds, U::releaseFromSeconds).byDefault (0.5f).unit (" s").decimalsShown (2),
    Row::continuous (Control::mix, "Mix", ControlKind::percentage, U::mixPercent, U::mixFromPercent).byDefault (1.0f).unit (" %").decimalsShown (2),
    Row::continuous (Control::scHigh, "SC High", ControlKind::logarithmic, U::scHighHertz, U::scHighFromHertz).byDefault (0.0f).unit (" Hz").decimalsShown (2).acceptingKilo(),
    Row::continuous (Control::scLow, "SC Low", ControlKind::logarithmic, U::scLowHertz, U::scLowFromHertz).byDefault (1.0f).unit (" Hz").decimalsShown (2).acceptingKilo(),
    Row::choice (Control::scListen, "SC Listen", { "Off", "On" }).byDefault (0.0f),
    Row::choice (Control::vuMode, "VU Mode", { "In", "GR", "Out" }).byDefault (1.0f),
} };

constexpr const ControlInfo& infoFor (Control c) noexcept { return rowOf (controlTable, c); }

static_assert (isInIndexOrder (controlTable));

constexpr float normalisedValue (Control c, float raw) noexcept { return normalisedValue (infoFor (c), raw); }

using ProgramSetting = ProgramSettingOf<Control>;
using FactoryProgram = ProgramRow<Control, numControls>;

namespace Detail
{
template <typename... Settings>
constexpr FactoryProgram program (const char* name, Settings... settings)
{
    return programRow<Control, numControls> (name, settings...);
}
} // namespace Detail

inline constexpr std::array<FactoryProgram, 9> factoryPrograms { {
    Detail::program ("Default"),
    Detail::program ("Slight Punch", ProgramSetting { Control::input, 0.503778f }, ProgramSetting { Control::makeUp, 0.494972f },
                     ProgramSetting { Control::thresh, 0.762344f }, ProgramSetting { Control::attack, 0.003054f },
                     ProgramSetting { Control::release, 0.354034f }),
    Detail::program ("Smack", ProgramSetting { Control::makeUp, 0.757898f }, ProgramSetting { Control::thresh, 0.166903f },
                     ProgramSetting { Control::attack, 0.003054f }, ProgramSetting { Control::release, 0.354034f },
                     ProgramSetting { Control::scHigh, 0.841193f }, ProgramSetting { Control::scLow, 0.845781f }),
    Detail::program ("Tough Limit", ProgramSetting { Control::mode, 1.0f }, ProgramSetting { Control::input, 0.508082f },
                     ProgramSetting { Control::thresh, 0.34625f }, ProgramSetting { Control::attack, 0.0f },
                     ProgramSetting { Control::release, 1.0f }),
    Detail::program ("Sticky Glue", ProgramSetting { Control::thresh, 0.509048f }, ProgramSetting { Control::attack, 0.154219f },
                     ProgramSetting { Control::release, 0.166577f }, ProgramSetting { Control::scLow, 0.67848f }),
    Detail::program ("Vocal Tamer", ProgramSetting { Control::input, 0.69196f }, ProgramSetting { Control::thresh, 0.510994f }),
    Detail::program ("Drum Group Tamer", ProgramSetting { Control::thresh, 0.675994f }, ProgramSetting { Control::attack, 0.003054f },
                     ProgramSetting { Control::release, 0.255526f }),
    Detail::program ("Snare Drum", ProgramSetting { Control::makeUp, 0.660128f }, ProgramSetting { Control::thresh, 0.36858f },
                     ProgramSetting { Control::attack, 0.003054f }, ProgramSetting { Control::release, 0.354034f },
                     ProgramSetting { Control::scHigh, 0.352685f }, ProgramSetting { Control::scLow, 0.669034f }),
    Detail::program ("Bass Drum", ProgramSetting { Control::makeUp, 0.660128f }, ProgramSetting { Control::thresh, 0.36858f },
                     ProgramSetting { Control::attack, 0.003054f }, ProgramSetting { Control::release, 0.354034f },
                     ProgramSetting { Control::scHigh, 0.841193f }, ProgramSetting { Control::scLow, 0.845781f }),
} };

// Every control's normalised value in a program, in index order.
inline std::array<float, numControls> programValues (const FactoryProgram& p) noexcept { return programValues (controlTable, p); }

} // namespace Quill
