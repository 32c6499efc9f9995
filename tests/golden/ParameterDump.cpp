/*
 * Describes each parameter as lines of key and value and compares them with the golden file
 * through a Reading. Keys in a reading's ownKeys are shown as "[tag] key", keys in its commonKeys
 * pass untagged, and any other key is dropped. dumpOf gathers the lines; throughReading gives a
 * reading's view of them; textOf prints only the lines that belong to the reading, sorted, so the
 * expected and the shown text are built the same way. When FERROVOX_WRITE_GOLDEN is set to
 * anything but empty or "0", expectMatchesGolden first rewrites that reading's lines in the file,
 * then compares.
 */
#include "ParameterDump.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <sstream>
#include <tuple>

namespace Quill::ParameterDump
{

namespace
{
// Nine significant digits give every float back exactly.
std::string number (double value)
{
    // For example, 0.5 gives "0.5" and 0.1f gives "0.100000001".
    char text[32];
    std::snprintf (text, sizeof (text), "%.9g", value);
    return text;
}

std::string quoted (const juce::String& text) { return "\"" + text.toStdString() + "\""; }

std::string categoryName (juce::AudioProcessorParameter::Category category)
{
    switch (category)
    {
        case juce::AudioProcessorParameter::genericParameter: return "generic";
        case juce::AudioProcessorParameter::inputGain: return "input gain";
        case juce::AudioProcessorParameter::outputGain: return "output gain";
        case juce::AudioProcessorParameter::inputMeter: return "input meter";
        case juce::AudioProcessorParameter::outputMeter: return "output meter";
        case juce::AudioProcessorParameter::compressorLimiterGainReductionMeter: return "compressor/limiter gain reduction meter";
        case juce::AudioProcessorParameter::expanderGateGainReductionMeter: return "expander/gate gain reduction meter";
        case juce::AudioProcessorParameter::analysisMeter: return "analysis meter";
        case juce::AudioProcessorParameter::otherMeter: return "other meter";
    }
    // A category outside the listed cases is still written, as its number, so the line is never
    // left out.
    return "category " + std::to_string ((int) category);
}

std::string kindOf (const juce::RangedAudioParameter& p)
{
    if (dynamic_cast<const juce::AudioParameterChoice*> (&p) != nullptr)
        return "choice";
    if (dynamic_cast<const juce::AudioParameterBool*> (&p) != nullptr)
        return "bool";
    if (dynamic_cast<const juce::AudioParameterInt*> (&p) != nullptr)
        return "int";
    if (dynamic_cast<const juce::AudioParameterFloat*> (&p) != nullptr)
        return "float";
    return "other";
}

std::string rangeOf (const juce::NormalisableRange<float>& r)
{
    // For example, a range of 0 to 10 in steps of 1 without skew gives "0 to 10, interval 1, skew
    // 1"; ", symmetric" is added only when set.
    return number (r.start) + " to " + number (r.end) + ", interval " + number (r.interval) + ", skew " + number (r.skew)
           + (r.symmetricSkew ? ", symmetric" : "");
}

std::string flagsOf (const juce::AudioProcessorParameter& p)
{
    std::vector<std::string> flags;
    if (p.isAutomatable())
        flags.push_back ("automatable");
    if (p.isMetaParameter())
        flags.push_back ("meta");
    if (p.isDiscrete())
        flags.push_back ("discrete");
    if (p.isBoolean())
        flags.push_back ("boolean");
    if (p.isOrientationInverted())
        flags.push_back ("inverted");
    std::string text;
    for (const auto& f : flags)
        text += (text.empty() ? "" : ", ") + f;
    // For example "automatable, discrete", or "none" when no flag is set, so the line is never
    // empty.
    return text.empty() ? "none" : text;
}

// A text and the value it reads back as.
std::string textAt (const juce::AudioProcessorParameter& p, float value)
{
    // The value read back from the text shows whether the shown text parses to the same value
    // again.
    const auto text = p.getText (value, 1024);
    return quoted (text) + " reads " + number (p.getValueForText (text));
}

// A few steps are choices: the text at each.
constexpr int maxListedSteps = 16;

bool isTagged (const std::string& key) { return ! key.empty() && key.front() == '['; }

// For "[vst3] id" this gives "vst3"; an untagged key gives an empty tag.
std::string tagOf (const std::string& key) { return isTagged (key) ? key.substr (1, key.find (']') - 1) : std::string(); }

// Skips the "] " after the tag: "[vst3] id" gives "id".
std::string bareKey (const std::string& key) { return isTagged (key) ? key.substr (key.find (']') + 2) : key; }

std::string taggedKey (const std::string& tag, const std::string& key) { return "[" + tag + "] " + key; }

int keyOrder (const std::string& key)
{
    const auto& keys = allKeys();
    // A key that is not in allKeys gets allKeys().size(), so it sorts after every known key of its
    // tag.
    return (int) (std::find (keys.begin(), keys.end(), bareKey (key)) - keys.begin());
}

// Untagged lines first, then each tag's; the dump's key order within.
void sortLines (Entry& entry)
{
    // The empty tag sorts before every other tag, so untagged lines come first; the stable sort
    // keeps the order of lines with equal keys.
    std::stable_sort (entry.lines.begin(), entry.lines.end(), [] (const auto& a, const auto& b) {
        return std::make_tuple (tagOf (a.first), keyOrder (a.first)) < std::make_tuple (tagOf (b.first), keyOrder (b.first));
    });
}

bool belongsTo (const std::string& key, const Reading& reading)
{
    // A tagged line belongs only to a reading with that same, non-empty tag; the processor's
    // reading has an empty tag and so never shows tagged lines.
    if (isTagged (key))
        return ! reading.tag.empty() && tagOf (key) == reading.tag;
    return reading.commonKeys.count (key) > 0;
}

// The reading's view of a dump written in the processor's keys.
Dump throughReading (const Dump& dump, const Reading& reading)
{
    Dump seen;
    for (const auto& entry : dump)
    {
        Entry e { entry.position, {} };
        for (const auto& [key, value] : entry.lines)
        {
            if (reading.ownKeys.count (key) > 0)
                e.lines.emplace_back (taggedKey (reading.tag, key), value);
            else if (reading.commonKeys.count (key) > 0)
                e.lines.emplace_back (key, value);
        }
        sortLines (e);
        seen.push_back (std::move (e));
    }
    return seen;
}

std::string textOf (const Dump& dump, const Reading& reading)
{
    std::ostringstream out;
    for (const auto& entry : dump)
    {
        out << "parameter " << entry.position << "\n";
        // The dump is const, so a copy is sorted.
        auto sorted = entry;
        sortLines (sorted);
        for (const auto& [key, value] : sorted.lines)
            if (belongsTo (key, reading))
                out << "  " << key << ": " << value << "\n";
    }
    return out.str();
}

// Replaces the reading's lines of the golden file with the dump's.
void rewriteGolden (const Dump& dump, const Reading& reading)
{
    // The file is read back first so that lines of other readings are kept as they are.
    auto golden = readGolden();
    const auto seen = throughReading (dump, reading);
    // The processor decides how many parameters there are; a format only fills in its lines.
    if (reading.tag.empty() || golden.size() < seen.size())
        golden.resize (seen.size());
    for (size_t i = 0; i < golden.size(); ++i)
    {
        auto& lines = golden[i].lines;
        // Positions are renumbered from the index, whatever the file held.
        golden[i].position = (int) i;
        // The processor's reading removes every untagged line; a format's reading removes only
        // lines of its own tag, leaving other formats' lines alone.
        lines.erase (std::remove_if (lines.begin(), lines.end(),
                                     [&] (const auto& line) { return reading.tag.empty() ? ! isTagged (line.first) : tagOf (line.first) == reading.tag; }),
                     lines.end());
        // A format writes only its tagged lines; its untagged lines stay as the processor's
        // reading wrote them.
        if (i < seen.size())
            for (const auto& line : seen[i].lines)
                if (reading.tag.empty() || isTagged (line.first))
                    lines.push_back (line);
        sortLines (golden[i]);
    }
    writeGolden (golden);
}

bool writing()
{
    const char* flag = std::getenv ("FERROVOX_WRITE_GOLDEN");
    // Unset, empty and "0" all mean the file is only compared, never written.
    return flag != nullptr && std::string (flag) != "" && std::string (flag) != "0";
}
} // namespace

const std::vector<std::string>& allKeys()
{
    static const std::vector<std::string> keys { "name", "id", "version hint", "index", "kind", "range", "steps",
                                                 "flags", "category", "label", "default", "choices", "at 0", "at 1/4",
                                                 "at 1/2", "at 3/4", "at 1" };
    return keys;
}

Reading processorReading()
{
    // An empty tag: all keys are the processor's own untagged lines.
    return { "", std::set<std::string> (allKeys().begin(), allKeys().end()), {} };
}

Reading wrapperReading (const std::string& tag)
{
    return { tag,
             { "name", "steps", "label", "default", "choices", "at 0", "at 1/4", "at 1/2", "at 3/4", "at 1" },
             { "id", "flags", "category" } };
}

Parameters inHostOrder (juce::AudioProcessor& processor, int count)
{
    const auto& all = processor.getParameters();
    // Capped at the list's size, so a count above it takes all parameters.
    return Parameters (all.begin(), all.begin() + juce::jmin (count, all.size()));
}

Parameters inGoldenOrder (juce::AudioProcessor& processor)
{
    Parameters parameters;
    // Each golden entry is matched to a parameter by name, for formats whose hosts sort the list;
    // with two equal names the later one in the processor's list is taken.
    for (const auto& entry : readGolden())
    {
        const auto* name = entry.find ("name");
        if (name == nullptr)
        {
            ADD_FAILURE() << "parameter " << entry.position << " of the golden file has no name";
            continue;
        }
        const juce::AudioProcessorParameter* found = nullptr;
        for (const auto* p : processor.getParameters())
            if (p->getName (1024).toStdString() == *name)
                found = p;
        if (found == nullptr)
        {
            ADD_FAILURE() << "the plug-in has no parameter named " << *name;
            continue;
        }
        parameters.push_back (found);
    }
    return parameters;
}

// An empty indexOf leaves the "index" line out.
Dump dumpOf (const Parameters& parameters, const std::function<std::string (const juce::AudioProcessorParameter&)>& indexOf)
{
    Dump dump;
    for (size_t i = 0; i < parameters.size(); ++i)
    {
        const auto& p = *parameters[i];
        Entry e { (int) i, {} };
        const auto add = [&e] (const std::string& key, const std::string& value) { e.lines.emplace_back (key, value); };

        add ("name", p.getName (1024).toStdString());
        // Parameters with an ID also give a version hint; hosted parameters give only the ID.
        if (const auto* withId = dynamic_cast<const juce::AudioProcessorParameterWithID*> (&p))
        {
            add ("id", withId->getParameterID().toStdString());
            add ("version hint", std::to_string (withId->getVersionHint()));
        }
        else if (const auto* hosted = dynamic_cast<const juce::HostedAudioProcessorParameter*> (&p))
        {
            add ("id", hosted->getParameterID().toStdString());
        }
        if (indexOf)
            add ("index", indexOf (p));
        if (const auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (&p))
        {
            add ("kind", kindOf (*ranged));
            add ("range", rangeOf (ranged->getNormalisableRange()));
        }

        const int steps = p.getNumSteps();
        // The framework's default step count marks a continuous parameter.
        const bool continuous = steps == juce::AudioProcessor::getDefaultNumParameterSteps();
        add ("steps", continuous ? "continuous" : std::to_string (steps));
        add ("flags", flagsOf (p));
        add ("category", categoryName (p.getCategory()));
        add ("label", quoted (p.getLabel()));
        add ("default", number (p.getDefaultValue()) + " " + quoted (p.getText (p.getDefaultValue(), 1024)));
        // Values are k/(steps-1): three steps give the texts at 0, 0.5 and 1.
        if (! continuous && steps >= 2 && steps <= maxListedSteps)
        {
            std::string choices;
            for (int k = 0; k < steps; ++k)
                choices += (k == 0 ? "" : " | ") + p.getText ((float) k / (float) (steps - 1), 1024).toStdString();
            add ("choices", choices);
        }
        add ("at 0", textAt (p, 0.0f));
        add ("at 1/4", textAt (p, 0.25f));
        add ("at 1/2", textAt (p, 0.5f));
        add ("at 3/4", textAt (p, 0.75f));
        add ("at 1", textAt (p, 1.0f));
        dump.push_back (std::move (e));
    }
    return dump;
}

std::string expectedText (const Dump& golden, const Reading& reading) { return textOf (golden, reading); }

// Both sides go through textOf, so sorting and filtering by reading are the same on each.
std::string shownText (const Dump& dump, const Reading& reading) { return textOf (throughReading (dump, reading), reading); }

int numParametersInGolden() { return (int) readGolden().size(); }

void expectMatchesGolden (const Dump& dump, const Reading& reading)
{
    // After a rewrite the file is read again, so the comparison passes unless writing failed.
    if (writing())
        rewriteGolden (dump, reading);
    EXPECT_EQ (shownText (dump, reading), expectedText (readGolden(), reading))
        << "The parameter set differs from the golden file; for a deliberate change, see tests/golden/ParameterDump.h.";
}

} // namespace Quill::ParameterDump
