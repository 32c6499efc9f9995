/*
 * Formats numbers for display and reads typed numbers back, without depending on the locale.
 * formatParameterText rounds to a whole count of the last decimal place and builds the digits by
 * hand. readLeadingNumber first finds how far the number extends, then hands exactly that span to
 * from_chars. parseLeadingNumber trims leading spaces, reads through readLeadingNumber and applies
 * an optional k multiplier.
 */
#include "ParameterText.h"

#include "shared/dsp/Math.h"

#include <cctype>
#include <charconv>
#include <cmath>

namespace Quill
{

juce::String formatParameterText (double quantity, int decimals, const juce::String& suffix)
{
    const double scaled = quantity * DSP::Math::pow (10.0, decimals);
    const double rounded = std::round (scaled);

    // Values no parameter can show (non-finite, absurdly large) still give a readable text.
    if (! std::isfinite (rounded) || std::abs (rounded) > 9.0e15)
        return juce::String (std::isnan (quantity) ? "nan" : (quantity < 0 ? "-inf" : "inf")) + suffix;

    const auto magnitude = (long long) std::abs (rounded);
    juce::String digits (magnitude);
    // Padding keeps at least one digit before the point: with decimals 2 and rounded 5, "5"
    // becomes "005", giving "0.05".
    if (digits.length() <= decimals)
        digits = juce::String::repeatedString ("0", decimals + 1 - digits.length()) + digits;

    juce::String text = decimals > 0 ? digits.dropLastCharacters (decimals) + "." + digits.getLastCharacters (decimals)
                                     : digits;
    if (rounded < 0)
        text = "-" + text;

    // The sign and the point count among the five characters: 12345.6 with one decimal builds
    // "12345.6", which is cut to "12345".
    return text.substring (0, 5) + suffix;
}

std::optional<LeadingNumber> readLeadingNumber (std::string_view text)
{
    const auto isDigit = [&] (std::size_t i) { return i < text.size() && std::isdigit ((unsigned char) text[i]) != 0; };

    std::size_t i = 0;
    // The plus sign is remembered because from_chars rejects a leading plus. A minus sign stays
    // inside the span that from_chars reads.
    const bool plus = i < text.size() && text[i] == '+';
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    std::size_t digits = 0;
    for (; isDigit (i); ++i)
        ++digits;
    if (i < text.size() && text[i] == '.')
        ++i;
    for (; isDigit (i); ++i)
        ++digits;
    if (digits == 0)
        return std::nullopt;

    // An exponent counts only with digits: "2e" is 2 followed by the letter e.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E'))
    {
        std::size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;
        if (isDigit (j))
        {
            while (isDigit (j))
                ++j;
            i = j;
        }
    }

    // from_chars reads the C locale's numbers whatever the host set, but takes no plus sign.
    LeadingNumber number;
    const char* first = text.data() + (plus ? 1 : 0);
    // The whole span up to i must be consumed; a shorter read, an out-of-range value or a
    // non-finite value gives nothing.
    const auto [end, error] = std::from_chars (first, text.data() + i, number.value);
    if (error != std::errc() || end != text.data() + i || ! std::isfinite (number.value))
        return std::nullopt;
    number.length = i;
    return number;
}

double parseLeadingNumber (const juce::String& text, bool allowKiloSuffix)
{
    const auto trimmed = text.trimStart().toStdString();
    const auto number = readLeadingNumber (trimmed);
    if (! number)
        return 0.0;

    double value = number->value;
    if (allowKiloSuffix)
    {
        // Spaces may separate the number from the multiplier, and either case is accepted, so "2.4
        // K" also gives 2400.
        const auto rest = juce::String (trimmed.substr (number->length)).trimStart();
        if (rest.startsWithIgnoreCase ("k"))
            value *= 1000.0;
    }
    return value;
}

} // namespace Quill
