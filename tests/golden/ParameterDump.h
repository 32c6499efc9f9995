#pragma once

// The parameter set as a host sees it, written as text and compared with one golden file
// (tests/golden/parameter_set.txt) for the processor and for every plug-in format.
//
// Each parameter is an entry "parameter N" (N: its place in the list the processor gives hosts)
// with lines "key: value". Plain keys are the processor's; a format reads through its host what it can
// (its Reading's common keys) and must show exactly the processor's lines there, and writes
// what it shows its own way under its tag ("[vst3] id: ..."). A new format is a new Reading and
// a test that dumps the format's hosted instance.
//
// Rewriting the file after a deliberate change: run the comparing tests with
// FERROVOX_WRITE_GOLDEN=1 (the processor's first, then the formats'), for example
//   FERROVOX_WRITE_GOLDEN=1 ./tests/processor/processor_tests --gtest_filter='ParameterSet.MatchesTheGoldenDump'
//   FERROVOX_WRITE_GOLDEN=1 ./tests/hosts/plugin_host_tests --gtest_filter='*MatchTheGoldenDump'
// and review the file's diff. Each test rewrites only its own lines.

#include "GoldenFile.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

namespace Quill::ParameterDump
{

// How a format shows the parameter set: the tag of its own lines, the processor's keys it must
// show alike, and the keys it shows its own way. The processor's own reading has no tag.
struct Reading
{
    std::string tag;
    std::set<std::string> commonKeys;
    std::set<std::string> ownKeys;
};

// Every key the dump writes, in the order it writes them.
const std::vector<std::string>& allKeys();

// The processor's reading: every key, untagged.
Reading processorReading();

// A format whose wrapper shows the processor's own names, defaults, steps and texts, and numbers
// and flags its parameters in its own way (the VST3 and the CLAP).
Reading wrapperReading (const std::string& tag);

using Parameters = std::vector<const juce::AudioProcessorParameter*>;

// The parameters in the order given. `indexOf` gives a parameter's own index where the
// processor has one (nothing for a hosted plug-in).
Dump dumpOf (const Parameters& parameters, const std::function<std::string (const juce::AudioProcessorParameter&)>& indexOf = {});

// The first `count` parameters of the host's list.
Parameters inHostOrder (juce::AudioProcessor& processor, int count);

// A processor's parameters in the order of the golden file's entries, found by name, for a
// format whose hosts list them in an order of their own; fails the test for a name it lacks.
Parameters inGoldenOrder (juce::AudioProcessor& processor);

// What the golden file holds for a reading, and what a dump shows through it, as text.
std::string expectedText (const Dump& golden, const Reading& reading);
std::string shownText (const Dump& dump, const Reading& reading);

int numParametersInGolden();

// Compares through the reading, or with FERROVOX_WRITE_GOLDEN=1 rewrites the reading's lines.
void expectMatchesGolden (const Dump& dump, const Reading& reading);

} // namespace Quill::ParameterDump
