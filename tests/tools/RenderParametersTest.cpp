/*
 * Checks the render tool's parameter reading against a real FerrovoxProcessor. Each table row
 * passes a control name and text to ParameterCatalogue::resolve. Accepted rows compare the chosen
 * index and normalised value; refused rows expect a UsageError whose one-line message contains a
 * given phrase. Further tests cover program numbers, the describe() listing and readQuantity on
 * its own. The fixture starts the framework's GUI initialiser before making the processor and
 * removes them in reverse order, so every catalogue is built over a live processor.
 */
#include "ParameterSettings.h"

#include "product/Parameters.h"
#include "product/Processor.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

namespace
{
using Quill::Control;
using Quill::Render::ParameterCatalogue;
using Quill::Render::ParameterSetting;
using Quill::Render::readQuantity;
using Quill::Render::UsageError;

class RenderParameters : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The initialiser is made first, so the processor is constructed while the framework is
        // up.
        framework = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        processor = std::make_unique<Quill::FerrovoxProcessor>();
    }

    void TearDown() override
    {
        // The processor goes first so it never outlives the framework initialiser.
        processor.reset();
        framework.reset();
    }

    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> framework;
    std::unique_ptr<Quill::FerrovoxProcessor> processor;
};

// One accepted row: the name and text as typed, whether the text is already a 0-to-1 value, the
// control it must resolve to, and the normalised value expected within tolerance; a tolerance of 0
// demands an exact match.
struct GoodSetting
{
    const char* name;
    const char* value;
    bool normalised;
    Control control;
    double expected;
    double tolerance;
};

// Lets GoogleTest show a failing row readably, e.g. "Mix normalised 0.25".
void PrintTo (const GoodSetting& c, std::ostream* os) { *os << c.name << (c.normalised ? " normalised " : " ") << c.value; }

class RenderParametersAccept : public RenderParameters, public ::testing::WithParamInterface<GoodSetting>
{
};

TEST_P (RenderParametersAccept, TextReadAsTheControlReadsIt)
{
    // Names match without regard to case ('sc low'), and so do choices ('comp'). A row flagged
    // normalised takes its text as the 0-to-1 value, so Thresh 0 normalised is the bottom of the
    // range, not 0 dB.
    const auto& c = GetParam();
    const ParameterCatalogue catalogue (*processor);
    const auto resolved = catalogue.resolve (ParameterSetting { c.name, c.value, c.normalised });
    EXPECT_EQ (resolved.index, Quill::indexOf (c.control));
    // Worked rows: Thresh -20 solves 48 v - 48 = -20, so v = 28/48. SC High 2k solves 20 * 600^v =
    // 2000, so v = log 100 / log 600. Attack 31.6227766 ms is 10^-1.5 s, so v = 0.5. Rows such as
    // -48.04 and 0.004dB expect the nearest end, since both show as that end at the display's
    // precision; the reject table refuses -60 and 0.1.
    EXPECT_NEAR (resolved.normalisedValue, c.expected, c.tolerance) << c.name << "=" << c.value;
}

// Expected raw values from the display quantities: Thresh 48 v - 48 dB, Input 48 v - 24 dB,
// Attack 10^(v-2) s, Release 10^v / 4 s, SC High 20 * 600^v Hz, SC Low 100 * 200^v Hz, Mix 100 v %.
INSTANTIATE_TEST_SUITE_P (
    Table, RenderParametersAccept,
    ::testing::Values (
        GoodSetting { "Thresh", "-20", false, Control::thresh, 28.0 / 48.0, 1e-7 },
        GoodSetting { "Thresh", "-20 dB", false, Control::thresh, 28.0 / 48.0, 1e-7 },
        GoodSetting { "Thresh", "-48", false, Control::thresh, 0.0, 0.0 },
        GoodSetting { "Thresh", "-48.04", false, Control::thresh, 0.0, 0.0 },
        GoodSetting { "Thresh", "0", false, Control::thresh, 1.0, 0.0 },
        GoodSetting { "Thresh", "0.004dB", false, Control::thresh, 1.0, 0.0 },
        GoodSetting { "Input", "12", false, Control::input, 0.75, 0.0 },
        GoodSetting { "MakeUp", "-24 dB", false, Control::makeUp, 0.0, 0.0 },
        GoodSetting { "Attack", "10ms", false, Control::attack, 0.0, 1e-6 },
        GoodSetting { "Attack", "100 ms", false, Control::attack, 1.0, 1e-6 },
        GoodSetting { "Attack", "31.6227766", false, Control::attack, 0.5, 1e-6 },
        GoodSetting { "Release", "2.5 s", false, Control::release, 1.0, 1e-6 },
        GoodSetting { "Release", "0.25", false, Control::release, 0.0, 1e-6 },
        GoodSetting { "Mix", "50", false, Control::mix, 0.5, 0.0 },
        GoodSetting { "Mix", "100 %", false, Control::mix, 1.0, 0.0 },
        GoodSetting { "Mix", "0", false, Control::mix, 0.0, 0.0 },
        GoodSetting { "SC High", "2k", false, Control::scHigh, std::log (100.0) / std::log (600.0), 1e-6 },
        GoodSetting { "SC High", "2 kHz", false, Control::scHigh, std::log (100.0) / std::log (600.0), 1e-6 },
        GoodSetting { "SC High", "12000 Hz", false, Control::scHigh, 1.0, 1e-6 },
        GoodSetting { "SC High", "20", false, Control::scHigh, 0.0, 1e-6 },
        GoodSetting { "sc low", "100 Hz", false, Control::scLow, 0.0, 1e-6 },
        GoodSetting { "SC Low", "20k", false, Control::scLow, 1.0, 1e-6 },
        GoodSetting { "Mode", "Lim", false, Control::mode, 1.0, 0.0 },
        GoodSetting { "Mode", "comp", false, Control::mode, 0.0, 0.0 },
        GoodSetting { "VU Mode", "Out", false, Control::vuMode, 1.0, 0.0 },
        GoodSetting { "VU Mode", "GR", false, Control::vuMode, 0.5, 0.0 },
        GoodSetting { "Power", "off", false, Control::power, 0.0, 0.0 },
        GoodSetting { "Link", "DualM", false, Control::link, 0.0, 0.0 },
        GoodSetting { "Mix", "0.25", true, Control::mix, 0.25, 0.0 },
        GoodSetting { "Mode", "1", true, Control::mode, 1.0, 0.0 },
        GoodSetting { "Thresh", "0", true, Control::thresh, 0.0, 0.0 }));

// One refused row: messagePart is a phrase the UsageError text must contain, not the whole
// message.
struct BadSetting
{
    const char* name;
    const char* value;
    bool normalised;
    const char* messagePart;
};

void PrintTo (const BadSetting& c, std::ostream* os) { *os << c.name << (c.normalised ? " normalised " : " ") << c.value; }

class RenderParametersReject : public RenderParameters, public ::testing::WithParamInterface<BadSetting>
{
};

// Passes only if resolve throws UsageError. Returning normally reaches FAIL, and any other
// exception escapes the catch and fails the test as an error.
TEST_P (RenderParametersReject, WithOneLineNamingTheProblem)
{
    const auto& c = GetParam();
    const ParameterCatalogue catalogue (*processor);
    try
    {
        catalogue.resolve (ParameterSetting { c.name, c.value, c.normalised });
        FAIL() << c.name << "=" << c.value << " accepted";
    }
    catch (const UsageError& e)
    {
        const std::string message = e.what();
        EXPECT_NE (message.find (c.messagePart), std::string::npos) << message;
        // Messages must stay on one line so each refusal prints as a single error line.
        EXPECT_EQ (message.find ('\n'), std::string::npos) << message;
    }
}

// The range texts repeat the listing's formatting of each end, e.g. -48.0 dB with one decimal and
// 0.00 dB with two. Reading is strict about unit and suffix: a k suffix is refused in dB, ms is
// refused for Thresh, and 0.01 s is refused for Attack, whose unit is ms. Overflowing text such as
// 1e400 is a reading failure, not out of range. Normalised text has its own wording.
INSTANTIATE_TEST_SUITE_P (
    Table, RenderParametersReject,
    ::testing::Values (
        BadSetting { "Treshold", "-20", false, "unknown control 'Treshold'" },
        BadSetting { "Gain Reduction", "0.5", true, "is a meter" },
        BadSetting { "Thresh", "-60", false, "outside the range -48.0 dB to 0.00 dB" },
        BadSetting { "Thresh", "0.1", false, "outside the range" },
        BadSetting { "Input", "25", false, "outside the range -24.0 dB to 24.00 dB" },
        BadSetting { "Input", "-24.1", false, "outside the range" },
        BadSetting { "Attack", "5ms", false, "outside the range 10.0 ms to 100.0 ms" },
        BadSetting { "Attack", "0", false, "outside the range" },
        BadSetting { "Attack", "-3", false, "outside the range" },
        BadSetting { "Release", "3 s", false, "outside the range 0.25 s to 2.50 s" },
        BadSetting { "Release", "0.2", false, "outside the range" },
        BadSetting { "SC High", "13k", false, "outside the range 20.00 Hz to 12000 Hz" },
        BadSetting { "SC High", "10", false, "outside the range" },
        BadSetting { "SC Low", "50", false, "outside the range 100.0 Hz to 20000 Hz" },
        BadSetting { "SC Low", "21k", false, "outside the range" },
        BadSetting { "Mix", "101", false, "outside the range 0.00 % to 100.0 %" },
        BadSetting { "Mix", "-1", false, "outside the range" },
        BadSetting { "Thresh", "loud", false, "cannot read 'loud' as a number in dB" },
        BadSetting { "Thresh", "-20 ms", false, "cannot read" },
        BadSetting { "Thresh", "1k", false, "cannot read" },
        BadSetting { "Thresh", "--3", false, "cannot read" },
        BadSetting { "Thresh", "nan", false, "cannot read" },
        BadSetting { "Thresh", "inf", false, "cannot read" },
        BadSetting { "Thresh", "1e400", false, "cannot read" },
        BadSetting { "Attack", "0.01 s", false, "cannot read '0.01 s' as a number in ms" },
        BadSetting { "Mode", "Limit", false, "'Limit' is not one of Comp, Lim" },
        BadSetting { "VU Mode", "2", false, "is not one of In, GR, Out" },
        BadSetting { "Mix", "1.5", true, "outside 0 to 1" },
        BadSetting { "Mix", "-0.1", true, "outside 0 to 1" },
        BadSetting { "Mix", "nan", true, "is not a number" },
        BadSetting { "Mix", "inf", true, "is not a number" },
        BadSetting { "Mix", "1e999", true, "is not a number" },
        BadSetting { "Mix", "0.5x", true, "is not a number" }));

// Program numbers 0 to 8 are accepted, the processor's nine; one past either end throws.
TEST_F (RenderParameters, ProgramNumbersAreTheProcessorsNine)
{
    const ParameterCatalogue catalogue (*processor);
    EXPECT_NO_THROW (catalogue.checkProgram (0));
    EXPECT_NO_THROW (catalogue.checkProgram (8));
    EXPECT_THROW (catalogue.checkProgram (9), UsageError);
    EXPECT_THROW (catalogue.checkProgram (-1), UsageError);
}

// Each expected line carries its two-space indent and newline, so the column layout and one entry
// per line are checked, not just the words. A meter such as Gain Reduction must not appear,
// matching its refusal in resolve.
TEST_F (RenderParameters, ListingShowsRangesChoicesAndPrograms)
{
    const auto listing = ParameterCatalogue (*processor).describe();
    for (const char* line : { "  Thresh     -48.0 dB to 0.00 dB (default 0.00 dB)\n",
                              "  SC High    20.00 Hz to 12000 Hz (default 20.00 Hz)\n",
                              "  VU Mode    choices In, GR, Out (default GR)\n",
                              "  2  Smack\n", "  8  Bass Drum\n" })
        EXPECT_NE (listing.find (line), std::string::npos) << line;
    EXPECT_EQ (listing.find ("Gain Reduction"), std::string::npos);
}

// The text to read, the only unit accepted, whether a k suffix may scale by 1000, whether reading
// should succeed, and the value it should then give.
struct QuantityCase
{
    const char* text;
    const char* unit;
    bool allowKiloSuffix;
    bool readable;
    double quantity;
};

// Brackets make leading and trailing spaces in the text visible.
void PrintTo (const QuantityCase& c, std::ostream* os) { *os << "[" << c.text << "] in " << c.unit << (c.allowKiloSuffix ? " or k" : ""); }

class RenderQuantity : public ::testing::TestWithParam<QuantityCase>
{
};

TEST_P (RenderQuantity, ReadsANumberInTheUnit)
{
    const auto& c = GetParam();
    // Preset to a value no row expects, so a reader that reports success without writing the
    // output fails the comparison.
    double quantity = -12345.0;
    EXPECT_EQ (readQuantity (c.text, c.unit, c.allowKiloSuffix, quantity), c.readable) << c.text;
    // The output is only compared on success; on failure the row's 0.0 is ignored.
    if (c.readable)
    {
        EXPECT_DOUBLE_EQ (quantity, c.quantity) << c.text;
    }
}

// Accepted forms include surrounding spaces, a leading plus, a bare leading or trailing decimal
// point and exponents. The unit matches without regard to case (DB, KHZ) but must be whole, so '5
// dBs' fails, as does a unit or sign with no number. With kilo allowed, 2.4k and 2.4 KHZ both give
// 2400, and 2k in ms gives 2000.
INSTANTIATE_TEST_SUITE_P (Table, RenderQuantity,
                          ::testing::Values (QuantityCase { "-20", "dB", false, true, -20.0 },
                                             QuantityCase { " +3.5 DB ", "dB", false, true, 3.5 },
                                             QuantityCase { ".5", "s", false, true, 0.5 },
                                             QuantityCase { "2.", "s", false, true, 2.0 },
                                             QuantityCase { "1e3", "Hz", true, true, 1000.0 },
                                             QuantityCase { "2.4k", "Hz", true, true, 2400.0 },
                                             QuantityCase { "2.4 KHZ", "Hz", true, true, 2400.0 },
                                             QuantityCase { "2k", "dB", false, false, 0.0 },
                                             // The k comes with the control, not with the unit.
                                             QuantityCase { "2k", "Hz", false, false, 0.0 },
                                             QuantityCase { "2k", "ms", true, true, 2000.0 },
                                             QuantityCase { "", "dB", false, false, 0.0 },
                                             QuantityCase { "dB", "dB", false, false, 0.0 },
                                             QuantityCase { "-", "dB", false, false, 0.0 },
                                             QuantityCase { "1.2.3", "dB", false, false, 0.0 },
                                             QuantityCase { "5 dBs", "dB", false, false, 0.0 }));

} // namespace
