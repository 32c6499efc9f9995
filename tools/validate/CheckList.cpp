/*
 * Seeds each check's random generator and holds the list of every check, with its name, the
 * description printed with it, its function and whether it opens an editor. A CheckContext's
 * generator is seeded from the run's seed XORed with a 32-bit hash of the check's name. allChecks
 * builds the list once, as a function-local static, and returns that same vector on every call, in
 * the order the checks run.
 */
#include "Checks.h"

#include <cstdint>

namespace Quill::Validate
{

namespace
{
// FNV-1a: the same seed on every platform and library.
std::uint32_t nameHash (const std::string& name)
{
    // The 32-bit FNV offset basis and prime; each byte is XORed in, then the hash is multiplied by
    // the prime modulo 2^32 by unsigned wrap-around.
    std::uint32_t hash = 2166136261u;
    // Reading bytes as unsigned char keeps bytes above 127 from sign-extending, so the hash does
    // not depend on whether char is signed.
    for (const unsigned char c : name)
        hash = (hash ^ c) * 16777619u;
    return hash;
}
} // namespace

CheckContext::CheckContext (PluginHost& h, const Options& o, const std::string& checkName)
    : host (h), options (o), rng (o.seed ^ nameHash (checkName))
{
}

const std::vector<Check>& allChecks()
{
    using namespace Checks;
    // Initialised once on first call; checks given a fourth value of true open an editor, the rest
    // take the default false.
    static const std::vector<Check> checks {
        { "open-close-cold", "open, use and close the plug-in in fresh processes: module loading and unloading",
          openCloseCold },
        { "open-close-warm", "open and close it many times in this process, also several instances at once",
          openCloseWarm },
        { "prepare-rates-blocks", "prepare at 22.05 to 384 kHz with 1 to 8192 samples; shorter and varying blocks",
          prepareRatesAndBlocks },
        { "latency", "the reported latency is the expected one (--latency) after every preparation", latency },
        { "silence-at-defaults", "silence in gives silence out with every parameter at its default", silenceAtDefaults },
        { "bypass-delay", "bypassed, the output is the input delayed by exactly the reported latency", bypassDelay },
        { "process-signals", "silence, noise, impulses, full-scale sines under random, automated parameters: no NaN, "
                             "infinity or subnormal out",
          processSignals },
        { "reset-reprepare", "reset during a run, preparation twice without release, release and prepare again",
          resetAndReprepare },
        { "parameter-text-round-trip", "each parameter's value -> text -> value gives back the same text",
          parameterTextRoundTrip },
        { "parameter-text-fuzz", "garbage typed into every parameter gives a value from 0 to 1", parameterTextFuzz },
        { "state-restore", "a saved state restored into a fresh instance reads back byte for byte and renders the same "
                           "audio bit for bit",
          stateRestore },
        { "programs", "program names, and random program changes between blocks", programs },
        { "buses", "non-main buses disabled and enabled again, the original layout restored", buses },
        { "parameter-threads", "parameters set from a second thread while audio is processed", parameterThreads },
        { "message-thread-parameters", "500 small blocks while the message thread sets parameters",
          messageThreadParameters },
        { "allocations", "no heap allocation on the processing thread inside processBlock", allocations },
        { "editor-before-prepare", "the editor opens in a window before any preparation", editorBeforePrepare, true },
        { "editor-while-processing", "the editor opened and closed in windows while another thread processes",
          editorWhileProcessing, true },
        { "editor-state-from-thread", "states set from a background thread while the editor is open and audio runs",
          editorStateFromThread, true },
    };
    return checks;
}

} // namespace Quill::Validate
