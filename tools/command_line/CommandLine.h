#pragma once

// The command line of every tool, read one way: options are declared by name, every value is
// kept as given and in command-line order, and each tool turns the texts into its own types.

#include <iosfwd>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace Quill::CommandLine
{

// A mistake on the command line itself, in one line: the tool exits with usageExitStatus.
struct UsageError : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

constexpr int usageExitStatus = 2;

class Reader
{
public:
    Reader();
    ~Reader();

    Reader (const Reader&) = delete;
    Reader& operator= (const Reader&) = delete;

    // `names` as "--name" or "-h,--help"; the first long name is the one asked for afterwards.
    Reader& flag (const std::string& names);
    Reader& option (const std::string& names);

    // Throws UsageError for an unknown option, an option without its value, a flag given one.
    void read (const std::vector<std::string>& arguments);

    bool has (const std::string& name) const { return count (name) > 0; }
    int count (const std::string& name) const;

    // Every value given to the option, in order.
    std::vector<std::string> values (const std::string& name) const;

    // The option's value, or nothing when it is absent; throws UsageError when it is repeated.
    std::optional<std::string> single (const std::string& name) const;

    // Options with values, each given time with its value, in command-line order.
    std::vector<std::pair<std::string, std::string>> inOrder() const;

    // Everything that is not an option or an option's value; all of it after "--".
    const std::vector<std::string>& positionals() const { return positionalArguments; }

private:
    struct Cli;
    std::unique_ptr<Cli> cli;
    std::map<std::string, std::string> longNames;
    std::vector<std::string> positionalArguments;
};

// The whole number `text` spells, from `lowest` to `highest`; anything else throws
// "OPTION expects a whole number from LOWEST to HIGHEST, not 'TEXT'".
long long wholeNumber (const std::string& option, const std::string& text, long long lowest, long long highest);

// "NAME=VALUE" split at the first or last '=' as the tool's names allow; nothing when either
// side is empty or there is no '='.
enum class Split
{
    atFirstEquals,
    atLastEquals
};
std::optional<std::pair<std::string, std::string>> nameAndValue (const std::string& text, Split split);

// Prints "TOOL: MESSAGE (see TOOL --help)" on one line and returns usageExitStatus.
int reportUsageError (std::ostream& errors, const std::string& tool, const std::string& message);

} // namespace Quill::CommandLine
