// quill-validate: checks a plug-in of the family through the framework's VST3 or LV2 hosting or
// our CLAP hosting (tools/plugin-host), renders files through it, or opens it once.

#include "Check.h"
#include "ClapPluginFormat.h"
#include "Hosting.h"
#include "Options.h"
#include "Platform.h"
#include "Render.h"
#include "WindowManagerAtoms.h"

#include <csignal>
#include <iostream>
#include <set>

namespace
{
using namespace Quill::Validate;

// Returned when a check or loading fails. Usage errors leave through reportUsageError instead.
constexpr int exitChecksFailed = 1;

// The check running when the plug-in takes the process down, for the last line of output.
const char* volatile runningCheck = nullptr;

// Writes the FAIL line piece by piece through the signal-handler writer, without building a
// string. It then restores the default action and raises the signal again, so the process still
// ends as that signal would end it.
void reportCrash (int signal)
{
    if (runningCheck != nullptr)
    {
        const char* parts[] = { "FAIL ", runningCheck, ": the process crashed (", Platform::signalName (signal), ")\n" };
        for (const char* part : parts)
            Platform::writeFromSignalHandler (part);
    }
    std::signal (signal, SIG_DFL);
    std::raise (signal);
}

// Every --only name is checked before any check runs, so a typo is a usage error. Checks then run
// in allChecks order, not the order given, and a name repeated in --only runs only once.
std::vector<const Check*> selectChecks (const Options& options)
{
    std::set<std::string> known;
    for (const auto& check : allChecks())
        known.insert (check.name);
    for (const auto& name : options.only)
        if (known.count (name) == 0)
            throw UsageError ("no check named '" + name + "' (see --list)");

    std::vector<const Check*> selected;
    for (const auto& check : allChecks())
        if (options.only.empty() || std::find (options.only.begin(), options.only.end(), check.name) != options.only.end())
            selected.push_back (&check);
    return selected;
}

int validate (PluginHost& host, const Options& options, const std::vector<const Check*>& checks)
{
    const auto& description = host.getDescription();
    std::cout << "quill-validate: " << description.name << " " << description.version << " (" << host.getFormatName()
              << ", " << description.manufacturerName << ") from " << options.bundle << ", seed " << options.seed
              << std::endl;

    int passed = 0, failed = 0, skipped = 0;
    for (const auto* check : checks)
    {
        CheckContext context (host, options, check->name);
        // Set before running, so that a crash inside the check is reported under its name.
        runningCheck = check->name;
        std::string line;
        // Drains any violations left from earlier, so that only calls made during this check can
        // fail it.
        Quill::Hosting::takeClapThreadRuleViolations();
        try
        {
            check->run (context);
            // A CLAP's calls into the host on threads the format forbids fail the check they came in.
            if (const auto broken = Quill::Hosting::takeClapThreadRuleViolations(); ! broken.isEmpty())
                throw CheckFailure ("the plug-in called the host on the wrong thread: " + broken.joinIntoString ("; ").toStdString());
            line = std::string ("PASS ") + check->name;
            ++passed;
        }
        catch (const CheckSkipped& e)
        {
            line = std::string ("SKIP ") + check->name + ": " + e.what();
            ++skipped;
        }
        catch (const std::exception& e)
        {
            // A check's own failure, or the framework's refusal to make an instance.
            line = std::string ("FAIL ") + check->name + ": " + e.what();
            ++failed;
        }
        // Cleared before printing, so that a crash while writing output is not blamed on this
        // check.
        runningCheck = nullptr;
        std::cout << line << "\n";
        for (const auto& note : context.notes)
            std::cout << "  " << note << "\n";
        // Flushed after each check, so its result is visible even if a later check takes the
        // process down.
        std::cout << std::flush;
    }
    std::cout << "quill-validate: " << passed << " checks passed, " << failed << " failed, " << skipped << " skipped"
              << std::endl;
    return failed == 0 ? 0 : exitChecksFailed;
}

// Help and listing return before any display or framework setup, so they work without a display.
int run (const Options& options)
{
    switch (options.mode)
    {
        case Mode::help:
            std::cout << usageText();
            return 0;
        case Mode::listChecks:
            for (const auto& check : allChecks())
                std::cout << check.name << "\n    " << check.description << "\n";
            return 0;
        default:
            break;
    }

    const auto checks = selectChecks (options);
    const Platform::ScratchHome home;
    // Before the framework or a plug-in touches the display.
    createWindowManagerAtoms();
    const juce::ScopedJuceInitialiser_GUI framework;
    // Installed once the framework is initialised, before any plug-in is loaded.
    Platform::onCrash (reportCrash);

    if (options.mode == Mode::validate)
    {
        // A crash while loading the plug-in is reported as the check "load".
        runningCheck = "load";
        try
        {
            PluginHost host (options.bundle, options.pluginId);
            runningCheck = nullptr;
            return validate (host, options, checks);
        }
        catch (const LoadError& e)
        {
            // A load error is reported in the same FAIL format as a check and gives exit status 1.
            std::cout << "FAIL load: " << e.what() << std::endl;
            return exitChecksFailed;
        }
    }

    // Reached only for render and open-once, since help, listing and validation have all returned
    // by this point.
    try
    {
        PluginHost host (options.bundle, options.pluginId);
        if (options.mode == Mode::render)
            render (host, options);
        else
            openOnce (host);
        if (options.mode == Mode::openOnce)
            std::cout << "opened, used and closed " << host.getDescription().name << std::endl;
        return 0;
    }
    catch (const std::exception& e)
    {
        std::cerr << "quill-validate: " << e.what() << std::endl;
        return exitChecksFailed;
    }
}
} // namespace

int main (int argc, char* argv[])
{
    try
    {
        // Passes on every argument after the program name. A UsageError thrown during parsing or
        // from selectChecks lands in the handler below.
        return run (parseCommandLine (std::vector<std::string> (argv + 1, argv + argc)));
    }
    catch (const UsageError& e)
    {
        return Quill::CommandLine::reportUsageError (std::cerr, "quill-validate", e.what());
    }
}
