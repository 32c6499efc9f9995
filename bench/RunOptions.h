#pragma once

// Shared by the benchmark programs that run for a stretch of time: how long a run lasts, how
// many runs, and one text option of their own (given as, say, "--csv"). Read through the tools'
// one command-line reader, with its contract: a one-line message naming the mistake, status 2.

#include "CommandLine.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

namespace Quill::Bench
{

struct RunOptions
{
    double seconds = 10.0;
    int repeat = 3;
    std::string text;
};

// A positive number of seconds, as "--seconds" wants it.
inline double positiveSeconds (const std::string& text)
{
    char* end = nullptr;
    errno = 0;
    const double value = std::strtod (text.c_str(), &end);
    if (text.empty() || end != text.c_str() + text.size() || errno != 0 || ! std::isfinite (value) || ! (value > 0.0))
        throw CommandLine::UsageError ("--seconds expects a positive number, not '" + text + "'");
    return value;
}

// Exits with status 2 and one line naming the mistake on anything it does not understand; with
// --help prints the usage and exits.
inline RunOptions parseRunOptions (int argc, char** argv, RunOptions options, const std::string& textOption, const std::string& usage)
{
    const std::string tool = usage.substr (0, usage.find (' '));
    try
    {
        CommandLine::Reader reader;
        reader.flag ("-h,--help").option ("--seconds").option ("--repeat").option (textOption);
        reader.read ({ argv + 1, argv + argc });
        if (reader.has ("--help"))
        {
            std::cout << "usage: " << usage << "\n";
            std::exit (0);
        }
        if (! reader.positionals().empty())
            throw CommandLine::UsageError ("unexpected argument '" + reader.positionals().front() + "'");
        if (const auto seconds = reader.single ("--seconds"))
            options.seconds = positiveSeconds (*seconds);
        if (const auto repeat = reader.single ("--repeat"))
            options.repeat = (int) CommandLine::wholeNumber ("--repeat", *repeat, 1, 1000);
        if (const auto text = reader.single (textOption))
            options.text = *text;
    }
    catch (const CommandLine::UsageError& e)
    {
        std::exit (CommandLine::reportUsageError (std::cerr, tool, e.what()));
    }
    return options;
}

inline std::string fixed (double v, int decimals)
{
    std::ostringstream s;
    s.setf (std::ios::fixed);
    s.precision (decimals);
    s << v;
    return s.str();
}

} // namespace Quill::Bench
