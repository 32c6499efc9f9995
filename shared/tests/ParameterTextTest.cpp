// The family's display rule for numbers and its reading of typed numbers, on their own, and the
// texts a table's continuous controls get from them.

#include "TestSupport.h"

#include "shared/base_processor/ControlText.h"
#include "shared/base_processor/ParameterText.h"

#include <cmath>
#include <limits>

// Each row gives a quantity, the decimals asked for, a suffix and the exact text expected.
// Together the rows pin the five-character rule: -24.0 with two decimals asked still shows
// "-24.0", 2424.2687 keeps a bare point as "2424.", 12000 drops the point, and -123456 with no
// decimals is cut to the five characters "-1234". The suffix is added after those five characters.
TEST (ParameterText, FormatRoundsKeepsFiveCharactersThenTheSuffix)
{
    const struct
    {
        double quantity;
        int decimals;
        const char* suffix;
        const char* text;
    } cases[] = {
        { -24.0, 2, " dB", "-24.0 dB" }, // the fifth character is the first decimal
        { -0.48, 2, " dB", "-0.48 dB" },
        { 12.0, 2, " dB", "12.00 dB" },
        { 24.0, 2, " dB", "24.00 dB" },
        { 31.6227766, 1, " ms", "31.6 ms" },
        { 100.0, 1, " ms", "100.0 ms" },
        { 489.89794855663564, 2, " Hz", "489.9 Hz" },
        { 2424.2687, 2, " Hz", "2424. Hz" }, // four digits keep a trailing point
        { 12000.0, 2, " Hz", "12000 Hz" },   // five digits lose the decimals
        { 20000.0, 2, " Hz", "20000 Hz" },
        { 0.0, 2, " %", "0.00 %" },
        { 0.005, 2, "", "0.01" }, // halves away from zero
        { -0.005, 2, "", "-0.01" },
        { 0.004999, 2, "", "0.00" },
        { -0.004, 2, " dB", "0.00 dB" }, // no minus sign on a zero
        { 7.0, 0, " x", "7 x" },
        { -123456.0, 0, "", "-1234" },
        { 0.05, 1, "", "0.1" },
    };
    // Only the two texts appear in the failure message, so the quantity and decimals are streamed
    // after it to name the failing row.
    for (const auto& c : cases)
        EXPECT_EQ (Quill::formatParameterText (c.quantity, c.decimals, c.suffix), c.text) << c.quantity << ", " << c.decimals;
}

// Values outside any control's range must still format. NaN and both infinities are spelled out
// with the suffix kept. ±1e300, too wide for five characters, is expected to show as a signed
// "inf" rather than a long run of digits.
TEST (ParameterText, FormatOfNumbersNoControlShowsStaysReadable)
{
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ (Quill::formatParameterText (std::nan (""), 2, " dB"), "nan dB");
    EXPECT_EQ (Quill::formatParameterText (inf, 2, " dB"), "inf dB");
    EXPECT_EQ (Quill::formatParameterText (-inf, 1, ""), "-inf");
    EXPECT_EQ (Quill::formatParameterText (1.0e300, 2, " Hz"), "inf Hz");
    EXPECT_EQ (Quill::formatParameterText (-1.0e300, 2, ""), "-inf");
}

// readLeadingNumber returns an optional holding the value and the count of characters it used. The
// number must start at the first character. A sign or a point on its own is no number, and the
// words nan and inf are refused. A value too large for a double is refused rather than read as
// infinity. A trailing "e" or "e+" with no digits is left unread, so "2e" uses one character.
TEST (ParameterText, LeadingNumbers)
{
    const struct
    {
        const char* text;
        bool found;
        double value;
        std::size_t length;
    } cases[] = {
        { "-6 dB", true, -6.0, 2 },
        { "+6", true, 6.0, 2 },
        { "2.5e3x", true, 2500.0, 5 },
        { "2e", true, 2.0, 1 }, // an exponent counts only with digits
        { "2e+", true, 2.0, 1 },
        { ".5", true, 0.5, 2 },
        { "5.", true, 5.0, 2 },
        { "1,5", true, 1.0, 1 }, // a point whatever the locale
        { "abc", false, 0.0, 0 },
        { "", false, 0.0, 0 },
        { "-", false, 0.0, 0 },
        { ".", false, 0.0, 0 },
        { " 5", false, 0.0, 0 }, // no spaces before it
        { "nan", false, 0.0, 0 },
        { "inf", false, 0.0, 0 },
        { "1e999", false, 0.0, 0 }, // beyond a double
    };
    for (const auto& c : cases)
    {
        const auto number = Quill::readLeadingNumber (c.text);
        // ASSERT rather than EXPECT: if the optional is empty, the test stops before the next
        // lines dereference it.
        ASSERT_EQ (number.has_value(), c.found) << '"' << c.text << '"';
        if (c.found)
        {
            // Exact equality is meant here: each expected value, such as 2500 from "2.5e3", is a
            // double that can be held exactly.
            EXPECT_EQ (number->value, c.value) << '"' << c.text << '"';
            EXPECT_EQ (number->length, c.length) << '"' << c.text << '"';
        }
    }
}

// parseLeadingNumber gives a plain double, 0 where no number is found. Unlike readLeadingNumber,
// it skips spaces before the number. With kilo set, a k or K after the number, even past spaces,
// multiplies it by 1000, so "2.4 K Hz" reads 2400 while "2.4k" without kilo reads 2.4. A lone "k"
// still reads 0.
TEST (ParameterText, TypedTextsReadAsTheirLeadingNumber)
{
    const struct
    {
        const char* text;
        bool kilo;
        double value;
    } cases[] = {
        { "  -6 dB", false, -6.0 }, // spaces before the number are allowed here
        { "abc", false, 0.0 },
        { "", false, 0.0 },
        { "2.4k", true, 2400.0 },
        { "2.4 K Hz", true, 2400.0 },
        { "2.4k", false, 2.4 },
        { "12 kHz", true, 12000.0 },
        { "k", true, 0.0 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Quill::parseLeadingNumber (c.text, c.kilo), c.value) << '"' << c.text << '"' << (c.kilo ? " with k" : "");
}

namespace
{
// Maps 0..1 onto 100..10000 Hz as 100 * 100^v, so v = 0.5 gives 1000 Hz. fromHertz inverts it:
// log(1000/100) / log(100) = 0.5.
double hertz (float v) { return 100.0 * std::exp ((double) v * std::log (100.0)); }
double fromHertz (double hz) { return std::log (hz / 100.0) / std::log (100.0); }
// Maps 0..1 onto 0..0.5 s. The delay control's shownTimes(1000) turns that into milliseconds, so v
// = 0.25 is 0.125 s and shows as 125.0 ms.
double seconds (float v) { return 0.5 * (double) v; }
double fromSeconds (double s) { return s / 0.5; }

const Quill::ControlDescription frequency = Quill::ControlRows::continuous (0, "Frequency", Quill::ControlKind::logarithmic, hertz, fromHertz).byDefault (0.5f).unit (" Hz").decimalsShown (2).acceptingKilo();
const Quill::ControlDescription delay = Quill::ControlRows::continuous (0, "Delay", Quill::ControlKind::linear, seconds, fromSeconds).byDefault (0.5f).unit (" ms").decimalsShown (1).shownTimes (1000.0);
} // namespace

// Frequency at 0, 0.5 and 1 is 100, 1000 and 10000 Hz. The five-character rule turns these into
// "100.0", "1000." and "10000" whatever decimals are asked.
TEST (ParameterText, AContinuousControlShowsItsUnitScaledAndRounded)
{
    EXPECT_EQ (Quill::controlText (frequency, 0.0f), "100.0 Hz");
    EXPECT_EQ (Quill::controlText (frequency, 0.5f), "1000. Hz");
    EXPECT_EQ (Quill::controlText (frequency, 1.0f), "10000 Hz");
    EXPECT_EQ (Quill::controlText (delay, 0.25f), "125.0 ms");
    EXPECT_EQ (Quill::controlText (delay, 1.0f), "500.0 ms");
}

// Typed text is read as a number, brought back through the unit and the inverse mapping, then
// clamped to 0..1. For delay, "125 ms" is 125 / 1000 = 0.125 s, and 0.125 / 0.5 = 0.25. "900" is
// 0.9 s, giving 1.8, which clamps to 1. For frequency, "50" lies below 100 Hz and clamps to 0, as
// do the non-positive entries, "abc" and "-3".
TEST (ParameterText, TypedTextReadsBackThroughTheUnitAndIsClamped)
{
    const struct
    {
        const Quill::ControlDescription* control;
        const char* text;
        float value;
    } cases[] = {
        { &frequency, "1000", 0.5f },
        { &frequency, "1k", 0.5f },
        { &frequency, "10000 Hz", 1.0f },
        { &frequency, "1e9", 1.0f },
        { &frequency, "50", 0.0f },
        { &frequency, "0", 0.0f }, // only positive quantities sit on a logarithmic scale
        { &frequency, "-5", 0.0f },
        { &frequency, "abc", 0.0f },
        { &delay, "125 ms", 0.25f },
        { &delay, "-3", 0.0f },
        { &delay, "900", 1.0f },
        { &delay, "1e308", 1.0f },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (Quill::controlValueForText (*c.control, c.text), c.value, 1.0e-6f) << c.control->id << " \"" << c.text << '"';
}

// For 1001 evenly spaced values, the shown text is read back and shown again, and it must come out
// unchanged. The value read back need not equal v; only the text must stay stable, so typing in a
// displayed text never shifts the display.
TEST (ParameterText, EveryShownTextReadsBackToTheSameText)
{
    for (const auto* control : { &frequency, &delay })
        for (int step = 0; step <= 1000; ++step)
        {
            const float v = (float) step / 1000.0f;
            const auto shown = Quill::controlText (*control, v);
            const float back = Quill::controlValueForText (*control, shown);
            // ASSERT stops at the first mismatch instead of reporting every following step.
            ASSERT_EQ (Quill::controlText (*control, back), shown) << control->id << " at " << v;
        }
}
