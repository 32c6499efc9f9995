/*
 * Reads a tool's command line through CLI11 and turns every refusal into a one-line UsageError. A
 * Reader is set up by declaring flags and value options, then read() parses the arguments once.
 * After that, count, values, single and inOrder query the results kept in the hidden Cli state.
 * Free helpers check whole numbers, split name=value text, and print a usage error pointing at
 * --help while returning the usage exit status.
 */
#include "CommandLine.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <charconv>
#include <ostream>

namespace Quill::CommandLine
{

namespace
{
// Everything after it is positional: the flag check in read stops here, and the marker itself is
// dropped from the leftovers.
constexpr const char* endOfOptions = "--";

// Newlines become spaces so every message stays on one line.
std::string oneLine (std::string text)
{
    std::replace (text.begin(), text.end(), '\n', ' ');
    return text;
}

// What the reader says for CLI11's own refusals, in the tools' words.
UsageError translate (const CLI::ParseError& error)
{
    const std::string message = error.what();
    const auto colon = message.find (':');
    // CLI11 names the option before the first colon. A mismatch saying a value is required becomes
    // "option <name> needs a value"; anything else keeps CLI11's text on one line.
    if (error.get_name() == "ArgumentMismatch" && colon != std::string::npos
        && message.find ("required", colon) != std::string::npos)
        return UsageError ("option " + message.substr (0, colon) + " needs a value");
    return UsageError (oneLine (message));
}
} // namespace

// options maps each primary name to its CLI11 object for the queries. flagNames lists only flags,
// for the name=value check in read. positionals collects bare arguments.
struct Reader::Cli
{
    CLI::App app;
    std::map<std::string, CLI::Option*> options;
    std::vector<std::string> flagNames;
    std::vector<std::string> positionals;
};

Reader::Reader() : cli (std::make_unique<Cli>())
{
    auto& app = cli->app;
    // Help and unknown options are the tool's business, in its own words.
    app.set_help_flag();
    app.allow_extras (true);
    // Options are spelled --name on every system: on Windows a file named /path/file is a file.
    app.allow_windows_style_options (false);
    // Every bare argument lands in positionals rather than among the extras.
    app.add_option ("positionals", cli->positionals);
}

Reader::~Reader() = default;

Reader& Reader::flag (const std::string& names)
{
    // TakeAll keeps every repeat so count reports how often the flag was given.
    auto* added = cli->app.add_flag (names)->disable_flag_override()->multi_option_policy (CLI::MultiOptionPolicy::TakeAll);
    cli->options[added->get_name()] = added;
    cli->flagNames.push_back (added->get_name());
    return *this;
}

Reader& Reader::option (const std::string& names)
{
    // One value per use and never more; every use is kept so single can refuse repeats and inOrder
    // can replay them.
    auto* added = cli->app.add_option (names)
                      ->expected (1)
                      ->allow_extra_args (false)
                      ->multi_option_policy (CLI::MultiOptionPolicy::TakeAll);
    cli->options[added->get_name()] = added;
    return *this;
}

void Reader::read (const std::vector<std::string>& arguments)
{
    for (const auto& argument : arguments)
    {
        if (argument == endOfOptions)
            break;
        // Done before CLI11 parses, so '--dry=1' for a flag --dry is refused as taking no value.
        for (const auto& name : cli->flagNames)
            if (argument.rfind (name + "=", 0) == 0)
                throw UsageError ("option " + name + " takes no value");
    }

    // CLI11 takes the arguments last first.
    std::vector<std::string> reversed (arguments.rbegin(), arguments.rend());
    try
    {
        cli->app.parse (reversed);
    }
    catch (const CLI::ParseError& error)
    {
        throw translate (error);
    }

    // Leftovers are what CLI11 did not match. A leading dash on more than one character names an
    // unknown option cut at '=', so '--gain=3' reports '--gain'. Anything else, including a lone
    // '-', is an unexpected argument.
    for (const auto& extra : cli->app.remaining())
    {
        if (extra == endOfOptions)
            continue;
        if (extra.size() > 1 && extra[0] == '-')
            throw UsageError ("unknown option '" + extra.substr (0, extra.find ('=')) + "'");
        throw UsageError ("unexpected argument '" + extra + "'");
    }
    // Only reached when nothing was left over.
    positionalArguments = cli->positionals;
}

int Reader::count (const std::string& name) const
{
    const auto found = cli->options.find (name);
    // Undeclared names give 0.
    return found == cli->options.end() ? 0 : (int) found->second->count();
}

std::vector<std::string> Reader::values (const std::string& name) const
{
    const auto found = cli->options.find (name);
    return found == cli->options.end() ? std::vector<std::string>() : found->second->results();
}

std::optional<std::string> Reader::single (const std::string& name) const
{
    const auto given = values (name);
    if (given.size() > 1)
        throw UsageError (name + " is given more than once");
    if (given.empty())
        return std::nullopt;
    return given.front();
}

std::vector<std::pair<std::string, std::string>> Reader::inOrder() const
{
    std::map<const CLI::Option*, std::size_t> used;
    std::vector<std::pair<std::string, std::string>> ordered;
    // parse_order lists an option once per use, so the counter picks that use's own value: the
    // second --set gets results[1]. Flags, which expect no value, and positionals are left out.
    for (const auto* option : cli->app.parse_order())
    {
        const auto& results = option->results();
        const auto index = used[option]++;
        if (option->get_name() != "positionals" && option->get_expected_min() > 0 && index < results.size())
            ordered.emplace_back (option->get_name(), results[index]);
    }
    return ordered;
}

long long wholeNumber (const std::string& option, const std::string& text, long long lowest, long long highest)
{
    const auto refusal = [&] {
        return UsageError (option + " expects a whole number from " + std::to_string (lowest) + " to "
                           + std::to_string (highest) + ", not '" + text + "'");
    };
    const char* first = text.data();
    const char* last = text.data() + text.size();
    // from_chars does not accept a plus sign, so one is skipped here: '+12' gives 12.
    if (first != last && *first == '+')
        ++first;
    long long value = 0;
    const auto [end, error] = std::from_chars (first, last, value);
    // Empty text, trailing characters ('12abc'), values too large for long long and values outside
    // lowest to highest all get the same message.
    if (first == last || error != std::errc() || end != last || value < lowest || value > highest)
        throw refusal();
    return value;
}

std::optional<std::pair<std::string, std::string>> nameAndValue (const std::string& text, Split split)
{
    // 'a=b=c' splits into a and b=c at the first '=', or into a=b and c at the last; an empty name
    // or value gives nullopt.
    const auto equals = split == Split::atFirstEquals ? text.find ('=') : text.rfind ('=');
    if (equals == std::string::npos || equals == 0 || equals + 1 == text.size())
        return std::nullopt;
    return std::make_pair (text.substr (0, equals), text.substr (equals + 1));
}

int reportUsageError (std::ostream& errors, const std::string& tool, const std::string& message)
{
    // std::endl flushes, so the message is out before the tool exits.
    errors << tool << ": " << message << " (see " << tool << " --help)" << std::endl;
    return usageExitStatus;
}

} // namespace Quill::CommandLine
