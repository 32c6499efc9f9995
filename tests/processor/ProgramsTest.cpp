// The nine factory programs: table, recall, clamping, and the program change a host sends
// before the first block.

#include "BaseProcessorProbe.h"
#include "ProcessorTestSupport.h"
#include "product/Parameters.h"

#include <cmath>

using namespace ProcessorTest;
using Quill::FerrovoxProcessor;
using Probe = Quill::BaseProcessorProbe;

namespace
{
// Indexed by program number 0 to 8; the tests compare it with getProgramName and with each
// program's stored name, and use it to label failures.
const char* const programNames[] = {
    "Default",
    "Slight Punch",
    "Smack",
    "Tough Limit",
    "Sticky Glue",
    "Vocal Tamer",
    "Drum Group Tamer",
    "Snare Drum",
    "Bass Drum",
};

// The texts the parameters show after each program. Release is written by its formula,
// 10^v / 4 seconds with two decimals: 0.354034 is 0.565 s and shows as 0.56 s.
struct TextRow
{
    const char* mode;
    const char* input;
    const char* makeUp;
    const char* thresh;
    const char* attack;
    const char* release;
    const char* scHigh;
    const char* scLow;
};

// One row per program, in the order of programNames. Power, Link, Mix, SC Listen and VU Mode show
// the same text in every program, so the test checks those inline instead of storing them here. By
// the release formula, row 0's Release of 0.5 gives 10^0.5 / 4 ≈ 0.79 s, and row 3's Release of 1
// gives 10 / 4 = 2.50 s.
const TextRow programTexts[] = {
    { "Comp", "0.00 dB", "0.00 dB", "0.00 dB", "31.6 ms", "0.79 s", "20.00 Hz", "20000 Hz" },
    { "Comp", "0.18 dB", "-0.24 dB", "-11.4 dB", "10.1 ms", "0.56 s", "20.00 Hz", "20000 Hz" },
    { "Comp", "0.00 dB", "12.38 dB", "-39.9 dB", "10.1 ms", "0.56 s", "4345. Hz", "8834. Hz" },
    { "Lim", "0.39 dB", "0.00 dB", "-31.3 dB", "10.0 ms", "2.50 s", "20.00 Hz", "20000 Hz" },
    { "Comp", "0.00 dB", "0.00 dB", "-23.5 dB", "14.3 ms", "0.37 s", "20.00 Hz", "3640. Hz" },
    { "Comp", "9.21 dB", "0.00 dB", "-23.4 dB", "31.6 ms", "0.79 s", "20.00 Hz", "20000 Hz" },
    { "Comp", "0.00 dB", "0.00 dB", "-15.5 dB", "10.1 ms", "0.45 s", "20.00 Hz", "20000 Hz" },
    { "Comp", "0.00 dB", "7.69 dB", "-30.3 dB", "10.1 ms", "0.56 s", "190.9 Hz", "3463. Hz" },
    { "Comp", "0.00 dB", "7.69 dB", "-30.3 dB", "10.1 ms", "0.56 s", "4345. Hz", "8834. Hz" },
};

// A processor past its first block, so program changes are no longer swallowed.
struct Running
{
    // Preparing at 44100 Hz with 64-sample blocks arms the swallow of the first program change,
    // and the following non-bypassed block disarms it. After construction, later setCurrentProgram
    // calls therefore take effect, as the swallow tests below show.
    Running()
    {
        p.prepareToPlay (44100.0, 64);
        processBlock (p);
    }
    FerrovoxProcessor p;
};

// Returns the parameter's current value as text, as a std::string so that EXPECT_EQ can compare it
// with the const char* entries of programTexts.
std::string text (Quill::BaseProcessor& p, const char* id)
{
    return parameter (p, id).getCurrentValueAsText().toStdString();
}
} // namespace

TEST (Programs, NineProgramsWithTheirNames)
{
    FerrovoxProcessor p;
    EXPECT_EQ (p.getNumPrograms(), 9);
    // A fresh instance reports program 0 before any program change.
    EXPECT_EQ (p.getCurrentProgram(), 0);
    for (int i = 0; i < 9; ++i)
        EXPECT_EQ (p.getProgramName (i), programNames[i]) << i;
}

// Numbers below 0 give program 0's name and numbers above 8 give program 8's name.
TEST (Programs, NamesOfOutOfRangeNumbersAreClamped)
{
    const struct
    {
        int number;
        const char* name;
    } cases[] = {
        { -5, "Default" },
        { -1, "Default" },
        { 0, "Default" },
        { 1, "Slight Punch" },
        { 6, "Drum Group Tamer" },
        { 8, "Bass Drum" },
        { 9, "Bass Drum" },
        { 42, "Bass Drum" },
    };
    FerrovoxProcessor p;
    for (const auto& c : cases)
        EXPECT_EQ (p.getProgramName (c.number), c.name) << c.number;
}

// The programs' stored values as the design gives them, in parameter index order (Power, Mode,
// Link, Input, MakeUp, Thresh, Attack, Release, Mix, SC High, SC Low, SC Listen, VU Mode):
// normalised values, each the float nearest the decimal written.
constexpr int numProgramValues = 13;
// Column j is compared with getParameters()[j + 1], so parameter index 0 is not part of a program.
// Row 3 is the only row with Mode 1 and Release 1, which is the "Lim" / "2.50 s" row of
// programTexts.
const float designValues[9][numProgramValues] = {
    { 1, 0, 1, 0.5f, 0.5f, 1, 0.5f, 0.5f, 1, 0, 1, 0, 0.5f },
    { 1, 0, 1, 0.503778f, 0.494972f, 0.762344f, 0.003054f, 0.354034f, 1, 0, 1, 0, 0.5f },
    { 1, 0, 1, 0.5f, 0.757898f, 0.166903f, 0.003054f, 0.354034f, 1, 0.841193f, 0.845781f, 0, 0.5f },
    { 1, 1, 1, 0.508082f, 0.5f, 0.34625f, 0, 1, 1, 0, 1, 0, 0.5f },
    { 1, 0, 1, 0.5f, 0.5f, 0.509048f, 0.154219f, 0.166577f, 1, 0, 0.67848f, 0, 0.5f },
    { 1, 0, 1, 0.69196f, 0.5f, 0.510994f, 0.5f, 0.5f, 1, 0, 1, 0, 0.5f },
    { 1, 0, 1, 0.5f, 0.5f, 0.675994f, 0.003054f, 0.255526f, 1, 0, 1, 0, 0.5f },
    { 1, 0, 1, 0.5f, 0.660128f, 0.36858f, 0.003054f, 0.354034f, 1, 0.352685f, 0.669034f, 0, 0.5f },
    { 1, 0, 1, 0.5f, 0.660128f, 0.36858f, 0.003054f, 0.354034f, 1, 0.841193f, 0.845781f, 0, 0.5f },
};

// The table the processor holds, and what each program then sets, equal to the design's values.
TEST (Programs, HoldAndSetTheDesignsValues)
{
    for (int i = 0; i < 9; ++i)
    {
        SCOPED_TRACE (programNames[i]);
        // A fresh processor for each program, so that values left by the previous program cannot
        // make a comparison pass.
        Running r;
        const auto& program = r.p.getProgram (i);
        EXPECT_EQ (program.name, programNames[i]);
        ASSERT_EQ (program.numValues, numProgramValues);
        r.p.setCurrentProgram (i);
        for (int j = 0; j < numProgramValues; ++j)
        {
            // Exact float equality: the stored table must hold the very floats of designValues,
            // with no tolerance.
            EXPECT_EQ (program.values[(size_t) j], designValues[i][j]) << "value " << j;
            // The j + 1 offset skips parameter index 0, matching the column layout of
            // designValues.
            EXPECT_EQ (r.p.getParameters()[j + 1]->getValue(), designValues[i][j]) << r.p.getParameters()[j + 1]->getName (64);
        }
    }
}

// Whatever the controls stood at, a program leaves none of them where it found it.
TEST (Programs, EachProgramSetsEveryControl)
{
    for (int i = 0; i < 9; ++i)
    {
        SCOPED_TRACE (programNames[i]);
        Running r;
        for (const auto& info : Quill::controlTable)
        {
            auto& control = parameter (r.p, info.control);
            // Pushes each control to the end away from where it stands: above 0.5 goes to 0,
            // anything else to 1. Selecting a program must then bring every control to the
            // program's value.
            control.setValueNotifyingHost (control.getValue() > 0.5f ? 0.0f : 1.0f);
        }
        r.p.setCurrentProgram (i);
        EXPECT_EQ (r.p.getCurrentProgram(), i);
        // The expected values come from the product's factoryPrograms through programValues,
        // indexed by each control's indexOf position, not from designValues above.
        const auto values = Quill::programValues (Quill::factoryPrograms[(size_t) i]);
        for (const auto& info : Quill::controlTable)
            EXPECT_EQ (parameter (r.p, info.control).getValue(),
                       values[(size_t) Quill::indexOf (info.control)])
                << info.id;
    }
}

TEST (Programs, EachProgramShowsTheTextsOfItsTable)
{
    for (int i = 0; i < 9; ++i)
    {
        SCOPED_TRACE (programNames[i]);
        Running r;
        r.p.setCurrentProgram (i);
        const auto& t = programTexts[i];
        // Power, Link, Mix, SC Listen and VU Mode show the same text after every program.
        EXPECT_EQ (text (r.p, "Power"), "On");
        EXPECT_EQ (text (r.p, "Mode"), t.mode);
        EXPECT_EQ (text (r.p, "Link"), "Stereo");
        EXPECT_EQ (text (r.p, "Input"), t.input);
        EXPECT_EQ (text (r.p, "MakeUp"), t.makeUp);
        EXPECT_EQ (text (r.p, "Thresh"), t.thresh);
        EXPECT_EQ (text (r.p, "Attack"), t.attack);
        EXPECT_EQ (text (r.p, "Release"), t.release);
        EXPECT_EQ (text (r.p, "Mix"), "100.0 %");
        EXPECT_EQ (text (r.p, "SC High"), t.scHigh);
        EXPECT_EQ (text (r.p, "SC Low"), t.scLow);
        EXPECT_EQ (text (r.p, "SC Listen"), "Off");
        EXPECT_EQ (text (r.p, "VU Mode"), "GR");
    }
}

TEST (Programs, OutOfRangeNumbersSelectTheNearestEnd)
{
    const struct
    {
        int number;
        int selected;
    } cases[] = { { 99, 8 }, { 9, 8 }, { -3, 0 }, { 0, 0 }, { 7, 7 } };
    for (const auto& c : cases)
    {
        Running r;
        r.p.setCurrentProgram (4);
        r.p.setCurrentProgram (c.number);
        EXPECT_EQ (r.p.getCurrentProgram(), c.selected) << c.number;
        EXPECT_EQ (text (r.p, "Thresh"), programTexts[c.selected].thresh) << c.number;
        EXPECT_EQ (text (r.p, "SC High"), programTexts[c.selected].scHigh) << c.number;
    }
}

TEST (Programs, ToughLimitAfterOneBlock)
{
    // Tough Limit is the only program whose Mode shows "Lim" and whose Release stands at the top
    // of its range.
    Running r;
    r.p.setCurrentProgram (3);
    EXPECT_EQ (r.p.getCurrentProgram(), 3);
    EXPECT_EQ (text (r.p, "Mode"), "Lim");
    EXPECT_EQ (rawValue (r.p, "Release"), 1.0f);
    EXPECT_EQ (text (r.p, "Thresh"), "-31.3 dB");
}

TEST (Programs, TheFirstChangeOnAFreshInstanceIsSwallowed)
{
    FerrovoxProcessor p;
    // A fresh instance is armed to ignore one program change: that change keeps program 0, leaves
    // every raw value as it was, and clears the flag.
    EXPECT_TRUE (Probe::ignoresNextProgramChange (p));
    const auto before = rawValues (p);
    p.setCurrentProgram (3);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (rawValues (p), before);
    EXPECT_FALSE (Probe::ignoresNextProgramChange (p));

    // Only one: the next one goes through, even before any block.
    p.setCurrentProgram (3);
    EXPECT_EQ (p.getCurrentProgram(), 3);
}

TEST (Programs, HostSequenceOfConstructChangePrepareChangeSwallowsBoth)
{
    // Construction arms the swallow, and the first change clears it. The first prepareToPlay arms
    // it again, so the change after it is swallowed too. Only the block disarms it, and then the
    // third change goes through.
    FerrovoxProcessor p;
    const auto before = rawValues (p);
    p.setCurrentProgram (3);
    p.prepareToPlay (44100.0, 64);
    p.setCurrentProgram (2);
    processBlock (p);
    EXPECT_EQ (p.getCurrentProgram(), 0);
    EXPECT_EQ (rawValues (p), before);

    p.setCurrentProgram (2);
    EXPECT_EQ (p.getCurrentProgram(), 2);
}

TEST (Programs, OnlyTheFirstPreparationArmsTheSwallow)
{
    Running r;
    // A second preparation, after a block has run, leaves the swallow unarmed.
    r.p.prepareToPlay (48000.0, 64);
    EXPECT_FALSE (Probe::ignoresNextProgramChange (r.p));
    r.p.setCurrentProgram (5);
    EXPECT_EQ (r.p.getCurrentProgram(), 5);
}

TEST (Programs, BypassedBlocksDoNotDisarmTheSwallow)
{
    FerrovoxProcessor p;
    p.prepareToPlay (44100.0, 64);
    // A bypassed block does not count as the first block, so the swallow stays armed.
    processBypassedBlock (p);
    EXPECT_TRUE (Probe::ignoresNextProgramChange (p));
    p.setCurrentProgram (6);
    EXPECT_EQ (p.getCurrentProgram(), 0);
}

TEST (Programs, ARestoredStateSurvivesTheHostsFirstProgramChange)
{
    FerrovoxProcessor source;
    parameter (source, "Thresh").setValueNotifyingHost (0.125f);
    parameter (source, "VU Mode").setValueNotifyingHost (0.0f);
    const auto state = saveState (source);

    FerrovoxProcessor p;
    // The restore leaves the swallow armed, so the host's program 0 change that follows is
    // ignored. Program 0 would otherwise set Thresh to 1 and VU Mode to 0.5.
    restoreState (p, state);
    p.setCurrentProgram (0);
    p.prepareToPlay (44100.0, 64);
    processBlock (p);
    EXPECT_EQ (rawValue (p, "Thresh"), 0.125f);
    EXPECT_EQ (rawValue (p, "VU Mode"), 0.0f);
}

TEST (Programs, ProgramChangesAreNotHostGestures)
{
    Running r;
    // Records what the host is told. A program change must produce only valueChanged events, with
    // no gesture events, and exactly numControls of them even for controls already at the
    // program's value.
    HostListener host (r.p);
    r.p.setCurrentProgram (7);
    int changes = 0;
    for (const auto& e : host.events)
    {
        EXPECT_EQ (e.kind, HostEvent::valueChanged);
        ++changes;
    }
    EXPECT_EQ (changes, Quill::numControls) << "every control is sent, changed or not";
}

TEST (Programs, DefaultForwardsOnlyWhatItChanges)
{
    ObservedProcessor p;
    p.useRecordingEngine();
    p.prepareToPlay (44100.0, 64);
    processBlock (p);
    parameter (p, "Attack").setValueNotifyingHost (0.9f);
    parameter (p, "Mode").setValueNotifyingHost (1.0f);
    // Three controls leave their defaults, Mix only by 0.00005. A block then runs, and the log is
    // cleared so that only the calls caused by the program change are compared.
    parameter (p, "Mix").setValueNotifyingHost (0.99995f);
    processBlock (p);
    p.log.clear();

    p.setCurrentProgram (0);
    processBlock (p);
    // Only Mode and Attack reach the engine. Mix returns to its default without an engine call,
    // although the loop below shows that every control ends at its default.
    EXPECT_EQ (engineCalls (p.log), (std::vector<Call> { toEngine (Quill::Control::mode, 0.0f), toEngine (Quill::Control::attack, 0.5f) }));
    for (const auto& info : Quill::controlTable)
        EXPECT_EQ (parameter (p, info.control).getValue(), parameter (p, info.control).getDefaultValue()) << info.id;
}

TEST (Programs, GainReductionIsNotPartOfAnyProgram)
{
    Running r;
    // Gain Reduction is set once and must keep 0.3 through all nine programs.
    parameter (r.p, "Gain Reduction").setValueNotifyingHost (0.3f);
    for (int i = 0; i < 9; ++i)
    {
        r.p.setCurrentProgram (i);
        EXPECT_EQ (rawValue (r.p, "Gain Reduction"), 0.3f) << i;
    }
}

TEST (Programs, NamesCannotBeChanged)
{
    FerrovoxProcessor p;
    // Renaming a program has no effect: the name stays the factory one.
    p.changeProgramName (2, "Mine");
    EXPECT_EQ (p.getProgramName (2), "Smack");
}
