#pragma once

// Shared by the benchmark programs that run for a stretch of time: how long a run lasts, how
// many runs, and one text option of their own (given as, say, "--csv").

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

// Exits with status 2 and the usage line on anything it does not understand.
inline RunOptions parseRunOptions (int argc, char** argv, RunOptions options, const std::string& textOption,
                                   const std::string& usage)
{
    for (int i = 1; i < argc; ++i)
    {
        const std::string arg = argv[i];
        if (arg == "--seconds" && i + 1 < argc)
            options.seconds = std::atof (argv[++i]);
        else if (arg == "--repeat" && i + 1 < argc)
            options.repeat = std::atoi (argv[++i]);
        else if (arg == textOption && i + 1 < argc)
            options.text = argv[++i];
        else
        {
            std::cerr << "usage: " << usage << "\n";
            std::exit (2);
        }
    }
    if (! (options.seconds > 0.0) || options.repeat < 1)
    {
        std::cerr << "--seconds and --repeat want positive numbers\n";
        std::exit (2);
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
