/*
 * Reads and writes the golden file as a Dump. Reading skips blank and '#' lines, opens an entry at
 * each "parameter N" line and adds each line indented by two spaces and split at its first ": " to
 * the newest entry. Writing puts the header first, then each entry in that same shape, so its
 * output reads back as the entries written. Both use the path the build defines as
 * FERROVOX_PARAMETER_GOLDEN.
 */
#include "GoldenFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace Quill::ParameterDump
{

namespace
{
const char* const goldenPath = FERROVOX_PARAMETER_GOLDEN;

const char* const fileHeader =
    "# The parameter set as hosts see it: one entry per parameter, in the order the processor gives\n"
    "# hosts (formats whose hosts sort the list are matched by name). Plain lines are the\n"
    "# processor's; a line tagged [format] is what that plug-in format shows its own way.\n"
    "# Written by the tests of tests/golden/ParameterDump.h, which says how to rewrite it after a\n"
    "# deliberate change; review its diff.\n";
} // namespace

const std::string* Entry::find (const std::string& key) const
{
    for (const auto& line : lines)
        if (line.first == key)
            return &line.second;
    return nullptr;
}

Dump readGolden()
{
    Dump golden;
    std::ifstream in (goldenPath, std::ios::binary);
    // A missing file is a test failure, yet an empty Dump still comes back, so callers go on and
    // their comparisons fail too.
    if (! in)
        ADD_FAILURE() << "cannot read " << goldenPath;
    std::string line;
    while (std::getline (in, line))
    {
        if (line.empty() || line.front() == '#')
            continue;
        if (line.rfind ("parameter ", 0) == 0)
        {
            // "parameter " is ten characters, so "parameter 12" gives position 12.
            golden.push_back ({ std::atoi (line.c_str() + 10), {} });
            continue;
        }
        const auto colon = line.find (": ");
        // A key line before any "parameter" line, without the two-space indent or without ": " is
        // reported and skipped; reading goes on.
        if (golden.empty() || line.rfind ("  ", 0) != 0 || colon == std::string::npos)
        {
            ADD_FAILURE() << goldenPath << ": cannot read the line \"" << line << "\"";
            continue;
        }
        // The split is at the first ": ", so "  at 0: \"0 %\" reads 0" gives the key "at 0" and
        // the rest as value.
        golden.back().lines.emplace_back (line.substr (2, colon - 2), line.substr (colon + 2));
    }
    return golden;
}

void writeGolden (const Dump& golden)
{
    std::ofstream out (goldenPath, std::ios::binary | std::ios::trunc);
    out << fileHeader;
    for (const auto& entry : golden)
    {
        out << "\nparameter " << entry.position << "\n";
        for (const auto& [key, value] : entry.lines)
            out << "  " << key << ": " << value << "\n";
    }
    // Flushed before the check so that a failed write shows in good().
    out.flush();
    EXPECT_TRUE (out.good()) << "cannot write " << goldenPath;
}

} // namespace Quill::ParameterDump
