// The rules a product's control table follows, on a table of this test's own: rows, index
// order, normalised values and program rows. Nothing here needs the framework.

#include "shared/base_processor/ControlTable.h"

#include <gtest/gtest.h>

#include <array>
#include <string>

namespace
{
// Enumerators are in index order: level 0, colour 1, range 2.
enum class Control
{
    level,
    colour,
    range
};

double levelDecibels (float v) { return 40.0 * (double) v - 30.0; }
double levelFromDecibels (double dB) { return (dB + 30.0) / 40.0; }

namespace Row = Quill::ControlRows;

// Rows are listed in enumerator order, which isInIndexOrder requires. The defaults are raw values:
// level 0.75, colour choice 2, range choice 1.
constexpr std::array<Quill::ControlRow<Control>, 3> table { {
    Row::continuous (Control::level, "Level", Quill::ControlKind::linear, levelDecibels, levelFromDecibels).byDefault (0.75f).unit (" dB").decimalsShown (1),
    Row::choice (Control::colour, "Colour", { "Red", "Green", "Blue", "Grey", "Black" }).byDefault (2.0f),
    Row::choice (Control::range, "Range", { "Low", "High" }).byDefault (1.0f),
} };

using Program = Quill::ProgramRow<Control, 3>;
using Setting = Quill::ProgramSettingOf<Control>;

// A program with no settings takes every default. "Moved" overrides range and colour, and lists
// them out of index order.
constexpr Program plain = Quill::programRow<Control, 3> ("Plain");
constexpr Program moved = Quill::programRow<Control, 3> ("Moved", Setting { Control::range, 0.0f }, Setting { Control::colour, 4.0f });
} // namespace

TEST (ControlTable, AnEnumeratorIsItsIndex)
{
    // indexOf is usable at compile time, and rowOf returns the table's own row object, so the
    // addresses match.
    static_assert (Quill::indexOf (Control::level) == 0);
    static_assert (Quill::indexOf (Control::range) == 2);
    EXPECT_EQ (&Quill::rowOf (table, Control::colour), &table[1]);
}

TEST (ControlTable, RowsOutOfIndexOrderAreFound)
{
    // Both a swapped pair and a gap fail the order check. All checks are static_asserts, so
    // SUCCEED only marks the test as run.
    static_assert (Quill::isInIndexOrder (table));
    constexpr std::array<Quill::ControlRow<Control>, 2> swapped { { table[1], table[0] } };
    static_assert (! Quill::isInIndexOrder (swapped));
    constexpr std::array<Quill::ControlRow<Control>, 2> gap { { table[0], table[2] } };
    static_assert (! Quill::isInIndexOrder (gap));
    SUCCEED();
}

TEST (ControlTable, ChoiceRowsKeepTheirNamesAndCount)
{
    const auto& colour = Quill::rowOf (table, Control::colour);
    EXPECT_EQ (colour.kind, Quill::ControlKind::choice);
    ASSERT_EQ (colour.numChoices, 5);
    const char* const names[] = { "Red", "Green", "Blue", "Grey", "Black" };
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ (std::string (colour.choices[(size_t) i]), names[i]);
    // The choice names are followed by a null entry after the last one.
    EXPECT_EQ (colour.choices[5], nullptr);
    EXPECT_EQ (colour.toUnit, nullptr) << "a choice has no unit";
    EXPECT_FALSE (colour.isMeta);
    EXPECT_EQ (colour.id, "Colour");
}

TEST (ControlTable, ContinuousRowsKeepTheirTextAndConversions)
{
    const auto& level = Quill::rowOf (table, Control::level);
    EXPECT_EQ (level.kind, Quill::ControlKind::linear);
    EXPECT_EQ (level.numChoices, 0);
    EXPECT_EQ (std::string (level.suffix), " dB");
    EXPECT_EQ (level.decimals, 1);
    EXPECT_EQ (level.textScale, 1.0);
    EXPECT_EQ (level.toUnit (0.25f), -20.0);
    EXPECT_EQ (level.fromUnit (-20.0), 0.25);
    EXPECT_FALSE (level.allowKiloSuffix);
    EXPECT_FALSE (level.isMeta);
}

// Each named field lands in its own place and leaves the others as the plain row has them.
TEST (ControlTable, NamedFieldsLandWhereTheyAreNamed)
{
    // A plain row starts with default 0, 0 decimals, text scale 1, no kilo suffix, not meta and an
    // empty suffix. Each named builder returns a row with just its own field changed, so a chain
    // keeps the control and both conversions.
    constexpr auto plainRow = Row::continuous (Control::level, "Level", Quill::ControlKind::linear, levelDecibels, levelFromDecibels);
    static_assert (plainRow.defaultValue == 0.0f && plainRow.decimals == 0 && plainRow.textScale == 1.0);
    static_assert (! plainRow.allowKiloSuffix && ! plainRow.isMeta);

    constexpr auto row = plainRow.byDefault (0.25f).unit (" ms").decimalsShown (3).shownTimes (1000.0).acceptingKilo().movingAnotherControl();
    static_assert (row.defaultValue == 0.25f && row.decimals == 3 && row.textScale == 1000.0);
    static_assert (row.allowKiloSuffix && row.isMeta);
    static_assert (row.toUnit == plainRow.toUnit && row.fromUnit == plainRow.fromUnit && row.control == Control::level);
    EXPECT_EQ (std::string (row.suffix), " ms");
    EXPECT_EQ (std::string (plainRow.suffix), "");

    // Setting a choice's default leaves its choice count as it was.
    constexpr auto range = Row::choice (Control::range, "Range", { "Low", "High" });
    static_assert (range.defaultValue == 0.0f, "a choice starts at its first unless told");
    static_assert (range.byDefault (1.0f).defaultValue == 1.0f && range.byDefault (1.0f).numChoices == 2);
}

// A choice normalises as raw / (numChoices - 1): colour 1 gives 1 / 4 = 0.25, and range 1 gives 1
// / 1 = 1. A continuous row's raw value passes through unchanged.
TEST (ControlTable, NormalisedValueOfAChoiceIsItsIndexOverTheLastIndex)
{
    const struct
    {
        Control control;
        float raw, normalised;
    } cases[] = {
        { Control::level, 0.3f, 0.3f },
        { Control::colour, 0.0f, 0.0f },
        { Control::colour, 1.0f, 0.25f },
        { Control::colour, 4.0f, 1.0f },
        { Control::range, 1.0f, 1.0f },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Quill::normalisedValue (Quill::rowOf (table, c.control), c.raw), c.normalised)
            << Quill::indexOf (c.control) << " at " << c.raw;
}

TEST (ControlTable, AProgramIsEveryDefaultWithItsOwnSettingsOver)
{
    // programValues gives normalised values. Plain is level 0.75, colour 2 / 4 = 0.5 and range 1.
    // Moved changes colour to 4 / 4 = 1 and range to 0.
    EXPECT_EQ (Quill::programValues (table, plain), (std::array<float, 3> { 0.75f, 0.5f, 1.0f }));
    EXPECT_EQ (Quill::programValues (table, moved), (std::array<float, 3> { 0.75f, 1.0f, 0.0f }))
        << "settings land by their control, in any order";
    EXPECT_EQ (std::string (moved.name), "Moved");
    EXPECT_EQ (moved.numSettings, 2);
    static_assert (Quill::programValues (table, plain)[0] == 0.75f, "usable in constant expressions");
}
