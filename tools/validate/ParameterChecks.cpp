// Parameter texts and programs.

#include "Audio.h"
#include "Checks.h"

#include <cmath>
#include <map>

namespace Quill::Validate::Checks
{

namespace
{
constexpr int randomValuesPerParameter = 8;
constexpr int randomStrings = 40;
constexpr int programChanges = 24;

// Through LV2 the host makes every parameter text itself, from the port descriptions of the
// bundle: no code of the plug-in's takes part, so there is nothing of the plug-in's to check.
void skipThroughLv2 (const CheckContext& context)
{
    if (context.host.getFormat() == Format::lv2)
        throw CheckSkipped ("through LV2 the host makes parameter texts itself from the bundle's port descriptions");
}

std::string quoted (const juce::String& text)
{
    return "\"" + text.toStdString() + "\"";
}

std::string describe (juce::AudioProcessorParameter& parameter)
{
    return "parameter " + std::to_string (parameter.getParameterIndex()) + " " + quoted (parameter.getName (256));
}

// Strings a user or a host might type, and some nobody should.
juce::StringArray fuzzStrings (std::mt19937& rng)
{
    juce::StringArray strings { "", " ", "-", "+", ".", "abc", "nan", "NaN", "-nan", "inf", "-inf", "infinity",
                                "1e309", "-1e309", "1e-320", "0x1p3", "999999999999999999999", "-999999", "12 dB",
                                "-12,5", "  3.2  ", "1.0.0", "--1", "1e", "e5", "%", "100 %", "0", "1", "-0", "½",
                                juce::String::fromUTF8 ("\xe2\x88\x9e"), juce::String::fromUTF8 ("\xf0\x9f\x8e\x9b\xef\xb8\x8f"),
                                juce::String::repeatedString ("9", 4096), juce::String::repeatedString ("-", 300) };
    std::uniform_int_distribution<int> length (1, 24);
    std::uniform_int_distribution<int> codePoint (1, 0x2fff);
    std::uniform_int_distribution<int> ascii (32, 126);
    for (int i = 0; i < randomStrings; ++i)
    {
        juce::String text;
        const bool wide = i % 2 == 1;
        for (int n = length (rng); n > 0; --n)
            text += juce::String::charToString ((juce::juce_wchar) (wide ? codePoint (rng) : ascii (rng)));
        strings.add (text);
    }
    return strings;
}
} // namespace

void parameterTextRoundTrip (CheckContext& context)
{
    skipThroughLv2 (context);
    auto plugin = context.create();
    int tried = 0;
    for (auto* parameter : plugin->getParameters())
    {
        std::vector<float> values { 0.0f, 1.0f, parameter->getDefaultValue() };
        for (int i = 0; i < randomValuesPerParameter; ++i)
            values.push_back (context.uniform());

        for (const float value : values)
        {
            const auto text = parameter->getText (value, 1024);
            const float back = parameter->getValueForText (text);
            require (std::isfinite (back) && back >= 0.0f && back <= 1.0f,
                     describe (*parameter) + ": its own text " + quoted (text) + " reads as "
                         + juce::String (back, 9).toStdString() + ", outside 0 to 1");
            const auto again = parameter->getText (back, 1024);
            require (again == text, describe (*parameter) + ": value " + juce::String (value, 9).toStdString()
                                        + " shows " + quoted (text) + ", which reads back as "
                                        + juce::String (back, 9).toStdString() + " showing " + quoted (again));
            ++tried;
        }
    }
    context.note (std::to_string (tried) + " values over " + std::to_string (plugin->getParameters().size()) + " parameters");
}

void parameterTextFuzz (CheckContext& context)
{
    skipThroughLv2 (context);
    auto plugin = context.create();
    const auto strings = fuzzStrings (context.rng);
    std::vector<std::string> failures;
    std::map<std::string, int> wrapperFailures;
    for (auto* parameter : plugin->getParameters())
    {
        for (const auto& text : strings)
        {
            const float value = parameter->getValueForText (text);
            if (std::isfinite (value) && value >= 0.0f && value <= 1.0f)
                continue;
            if (context.host.isWrapperParameter (*parameter))
                ++wrapperFailures[describe (*parameter)];
            else
                failures.push_back (describe (*parameter) + ": the text " + quoted (text.substring (0, 40)) + " reads as "
                                    + juce::String (value, 9).toStdString());
        }
        // Texts of any length limit, for any value.
        for (const int limit : { 1, 2, 4, 8, 1024 })
            parameter->getText (context.uniform(), limit);
    }
    for (const auto& failure : failures)
        context.note (failure);
    for (const auto& [parameter, count] : wrapperFailures)
        context.note ("not counted: the framework's VST3 wrapper's own " + parameter + " reads " + std::to_string (count)
                      + " texts as values outside 0 to 1");
    require (failures.empty(), std::to_string (failures.size()) + " texts read as values outside 0 to 1, first "
                                   + (failures.empty() ? std::string() : failures.front()));
    context.note (std::to_string (strings.size()) + " strings into each of " + std::to_string (plugin->getParameters().size())
                  + " parameters");
}

void programs (CheckContext& context)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    auto plugin = context.create();
    const int count = plugin->getNumPrograms();
    require (count >= 0, "reports " + std::to_string (count) + " programs");
    for (int i = 0; i < count; ++i)
        require (plugin->getProgramName (i).isNotEmpty(), "program " + std::to_string (i) + " has no name");

    prepare (*plugin, rate, block);
    juce::AudioBuffer<float> buffer (bufferChannels (*plugin), block);
    const auto processNoise = [&] (const std::string& after) {
        fillInput (*plugin, buffer, Signal::noise, 0, rate, context.rng);
        process (*plugin, buffer);
        if (const auto bad = findBadOutput (*plugin, buffer, true))
            throw CheckFailure (*bad + " (" + after + ")");
    };
    processNoise ("before any program change");

    for (int i = 0; i < programChanges && count > 1; ++i)
    {
        const int program = context.below (count);
        plugin->setCurrentProgram (program);
        pumpMessages (2);
        const int current = plugin->getCurrentProgram();
        require (current == program, "after setCurrentProgram (" + std::to_string (program) + ") the current program is "
                                         + std::to_string (current));
        processNoise ("after changing to program " + std::to_string (program) + " "
                      + quoted (plugin->getProgramName (program)));
    }
    context.note (std::to_string (count) + " programs" + (count > 1 ? ", " + std::to_string (programChanges) + " changes" : ""));
}

} // namespace Quill::Validate::Checks
