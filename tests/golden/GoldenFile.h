#pragma once

// The golden file of the parameter set (tests/golden/parameter_set.txt) as entries of lines,
// without the framework: what ParameterDump.h writes and compares, and what tests of other
// hosts read.

#include <string>
#include <utility>
#include <vector>

namespace Quill::ParameterDump
{

// One parameter: "parameter N" followed by "key: value" lines; a format's own keys are
// written "[format] key".
struct Entry
{
    int position = 0;
    std::vector<std::pair<std::string, std::string>> lines; // key, value

    // The value of a key, or nullptr.
    const std::string* find (const std::string& key) const;
};

using Dump = std::vector<Entry>;

Dump readGolden();
void writeGolden (const Dump& golden);

} // namespace Quill::ParameterDump
