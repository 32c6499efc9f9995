/*
 * Hosts CLAP plug-ins as the framework's audio plug-in instances. ClapPluginFormat scans `.clap`
 * files and creates instances. ClapModule loads each library once per path and shares it.
 * ClapPluginInstance builds the plug-in on a HostContext, which answers the plug-in's calls back
 * to the host; it wraps the parameters as ClapParameter objects, lists presets through
 * PresetIndexer, and drives activation and processing. A value the host sets is marked pending and
 * sent as an event at the start of the next block, or flushed on the main thread while inactive;
 * values the plug-in reports come back as output events. ClapEditor embeds the plug-in's window
 * once the editor has a native peer.
 */
#include "ClapPluginFormat.h"

#include "ClapPlatform.h"

#include <juce_gui_extra/juce_gui_extra.h>

// Xlib (through the framework's headers) defines None, a name the SDK uses.
#ifdef None
#undef None
#endif
#include <clap/clap.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <type_traits>
#include <unordered_map>
#include <vector>

namespace Quill::Hosting
{

namespace
{
// A description's fileOrIdentifier is "<full path>#<plug-in id>": clapFile keeps the text before
// the last '#', clapPluginId the text after it. For "/x/a.clap#com.a.b" that gives "/x/a.clap" and
// "com.a.b".
constexpr char identifierSeparator = '#';
// Size of the buffer handed to the plug-in's value_to_text, terminator included.
constexpr int textLength = 256;

// The thread inside processBlock (or stopping the processing) is the audio thread.
thread_local bool onAudioThread = false;

// Marks the current thread as the audio thread for the scope's lifetime. It restores the previous
// flag rather than clearing it, so nested scopes leave the outer one's marking intact.
struct AudioThreadScope
{
    AudioThreadScope() : previous (onAudioThread) { onAudioThread = true; }
    ~AudioThreadScope() { onAudioThread = previous; }
    AudioThreadScope (const AudioThreadScope&) = delete;
    AudioThreadScope& operator= (const AudioThreadScope&) = delete;
    const bool previous;
};

// True on the message thread, or on a thread holding the message manager's lock; false when no
// message manager exists.
bool onMainThread()
{
    return juce::MessageManager::existsAndIsLockedByCurrentThread();
}

//==============================================================================
// CLAP marks each host function with the threads it may be called on. Every call is checked;
// what breaks a rule is recorded for the tests and the validator to fail on.
enum class ThreadRule
{
    mainThread,     // [main-thread]
    notAudioThread, // [thread-safe, !audio-thread]
    audioThread,    // [audio-thread]
};

// Shared by every instance; the lock is needed because a rule is usually broken on a thread other
// than the main one.
struct ThreadRuleViolations
{
    std::mutex lock;
    juce::StringArray calls;
};

// Function-local static, so it is built on first use and shared by all modules and instances.
ThreadRuleViolations& threadRuleViolations()
{
    static ThreadRuleViolations violations;
    return violations;
}

// Checks one host call against its rule and records a message such as "params.rescan from the
// audio thread". Each distinct message is kept once, however often the call repeats.
void obey (ThreadRule rule, const char* function)
{
    // Stays null when the rule holds, which skips the lock below on every lawful call.
    const char* broken = nullptr;
    // A main-thread call off the main thread is worded by whether this thread is marked as the
    // audio thread.
    if (rule == ThreadRule::mainThread && ! onMainThread())
        broken = onAudioThread ? " from the audio thread" : " from a thread other than the main thread";
    else if (rule == ThreadRule::notAudioThread && onAudioThread)
        broken = " from the audio thread";
    else if (rule == ThreadRule::audioThread && ! onAudioThread)
        broken = " from a thread other than the audio thread";
    // Calls that obey their rule cost no locking.
    if (broken == nullptr)
        return;
    // The message is added under the lock because several threads may report at once.
    auto& violations = threadRuleViolations();
    const std::scoped_lock hold (violations.lock);
    violations.calls.addIfNotAlreadyThere (juce::String (function) + broken);
}

//==============================================================================
// A loaded .clap: the library and its initialised entry, shared by the instances made from it.
class ClapModule
{
public:
    // Modules are cached by path as weak pointers: while any instance or caller holds a module,
    // the same loaded library is returned. After the last holder drops it, the destructor
    // deinitialises and unloads it, and the next open loads it afresh into the same map entry.
    static std::shared_ptr<ClapModule> open (const juce::String& path, juce::String& error)
    {
        // `loaded[path]` inserts an empty entry for a new path; locking an empty or expired
        // pointer yields null and falls through to loading.
        static std::map<juce::String, std::weak_ptr<ClapModule>> loaded;
        if (auto module = loaded[path].lock())
            return module;

        // The platform's reason, such as the dlerror text or the Windows error number, kept apart
        // so the caller's error gets the full message below.
        juce::String reason;
        void* handle = ClapPlatform::openLibrary (path, reason);
        if (handle == nullptr)
        {
            error = "cannot load " + path + ": " + reason;
            return {};
        }
        // The entry must exist, match a compatible CLAP version and accept init; otherwise the
        // library is closed again without deinit.
        const auto* entry = static_cast<const clap_plugin_entry*> (ClapPlatform::findSymbol (handle, "clap_entry"));
        if (entry == nullptr || ! clap_version_is_compatible (entry->clap_version) || ! entry->init (path.toRawUTF8()))
        {
            error = path + " has no usable clap_entry";
            ClapPlatform::closeLibrary (handle);
            return {};
        }
        // The constructor is private, so make_shared cannot reach it.
        std::shared_ptr<ClapModule> module (new ClapModule (handle, entry));
        // Replaces any expired weak pointer for this path.
        loaded[path] = module;
        return module;
    }

    // deinit runs before unloading, as the entry's code lives in the library.
    ~ClapModule()
    {
        entry->deinit();
        ClapPlatform::closeLibrary (handle);
    }

    // Null when the module offers no plug-in factory; every caller checks.
    const clap_plugin_factory* factory() const
    {
        return static_cast<const clap_plugin_factory*> (entry->get_factory (CLAP_PLUGIN_FACTORY_ID));
    }

    // Asks for the preset discovery factory under its final id first, then under the compatibility
    // id.
    const clap_preset_discovery_factory* presetFactory() const
    {
        const auto* found = entry->get_factory (CLAP_PRESET_DISCOVERY_FACTORY_ID);
        if (found == nullptr)
            found = entry->get_factory (CLAP_PRESET_DISCOVERY_FACTORY_ID_COMPAT);
        return static_cast<const clap_preset_discovery_factory*> (found);
    }

    ClapModule (const ClapModule&) = delete;
    ClapModule& operator= (const ClapModule&) = delete;

private:
    // Only open builds modules, so each one wraps a library whose entry has already been
    // initialised.
    ClapModule (void* library, const clap_plugin_entry* pluginEntry) : handle (library), entry (pluginEntry) {}

    void* handle;
    const clap_plugin_entry* entry;
};

// Null when the plug-in does not offer the extension; the caller chooses the type matching the id.
template <typename Extension>
const Extension* extensionOf (const clap_plugin* plugin, const char* id)
{
    return static_cast<const Extension*> (plugin->get_extension (plugin, id));
}

//==============================================================================
// The presets a module's discovery factory lists for one plug-in, as a DAW's preset browser
// indexes them: every provider initialised, every location it declares asked for its presets.
class PresetIndexer
{
public:
    // Each provider the factory describes is created with this indexer; its init is expected to
    // declare locations through declare_location. Then get_metadata runs once per location, with
    // readingLocation set so each preset begun belongs to that location. A provider is destroyed
    // whether or not init succeeded. Only presets that add_plugin_id tied to `pluginId` are
    // returned.
    static std::vector<ClapPreset> index (const clap_preset_discovery_factory& factory, const juce::String& pluginId)
    {
        PresetIndexer indexer (pluginId);
        for (uint32_t i = 0, n = factory.count (&factory); i < n; ++i)
        {
            const auto* descriptor = factory.get_descriptor (&factory, i);
            // A missing descriptor or a failed create skips that provider.
            const auto* provider = descriptor != nullptr ? factory.create (&factory, &indexer.indexer, descriptor->id) : nullptr;
            if (provider == nullptr)
                continue;
            // Each provider's locations are its own, so readingLocation always indexes this
            // provider's list.
            indexer.locations.clear();
            if (provider->init (provider))
                for (size_t k = 0; k < indexer.locations.size(); ++k)
                {
                    indexer.readingLocation = k;
                    const auto& location = indexer.locations[k];
                    // A location without a path is passed on as null, just as the provider
                    // declared it.
                    provider->get_metadata (provider, location.kind, location.hasPath ? location.path.toRawUTF8() : nullptr, &indexer.receiver);
                }
            provider->destroy (provider);
        }
        std::vector<ClapPreset> found;
        for (auto& preset : indexer.presets)
            if (preset.forThisPlugin)
                found.push_back (preset.preset);
        return found;
    }

private:
    // An owned copy of a declared location, so reading it later never depends on the provider's
    // strings.
    struct Location
    {
        uint32_t kind;
        bool hasPath;
        juce::String path;
        uint32_t flags;
    };

    // A preset stays unclaimed until add_plugin_id names this plug-in, so a preset naming no
    // plug-in is dropped.
    struct Found
    {
        ClapPreset preset;
        bool forThisPlugin = false;
    };

    // Fills the indexer and receiver callback tables. The lambdas capture nothing, so they convert
    // to plain function pointers and find this object through indexer_data and receiver_data. The
    // object therefore must stay where it was built while providers hold these pointers.
    explicit PresetIndexer (const juce::String& forPlugin) : pluginId (forPlugin)
    {
        indexer.clap_version = CLAP_VERSION;
        indexer.name = "quill-validate";
        indexer.vendor = "Quillmore";
        indexer.indexer_data = this;
        // Every file type is accepted.
        indexer.declare_filetype = [] (const clap_preset_discovery_indexer*, const clap_preset_discovery_filetype*) { return true; };
        indexer.declare_location = [] (const clap_preset_discovery_indexer* i, const clap_preset_discovery_location* location) {
            auto& self = *static_cast<PresetIndexer*> (i->indexer_data);
            // hasPath records whether the provider gave a location string at all.
            self.locations.push_back ({ location->kind, location->location != nullptr, juce::String::fromUTF8 (location->location), location->flags });
            return true;
        };
        indexer.declare_soundpack = [] (const clap_preset_discovery_indexer*, const clap_preset_discovery_soundpack*) { return true; };
        indexer.get_extension = [] (const clap_preset_discovery_indexer*, const char*) -> const void* { return nullptr; };

        receiver.receiver_data = this;
        // Errors are only printed; indexing goes on.
        receiver.on_error = [] (const clap_preset_discovery_metadata_receiver*, int32_t, const char* message) {
            std::fprintf (stderr, "CLAP preset discovery: %s\n", message != nullptr ? message : "");
        };
        // Starts a preset carrying the kind, path and flags of the location being read; the flags
        // may be replaced later by set_flags.
        receiver.begin_preset = [] (const clap_preset_discovery_metadata_receiver* r, const char* name, const char* loadKey) {
            auto& self = *static_cast<PresetIndexer*> (r->receiver_data);
            if (self.locationBeingRead() == nullptr)
                return false;
            const auto& location = *self.locationBeingRead();
            self.presets.push_back ({ { juce::String::fromUTF8 (name), juce::String::fromUTF8 (loadKey), location.kind, location.hasPath, location.path, location.flags }, false });
            return true;
        };
        // Applies to the most recent preset; a preset listing several plug-ins is kept if any one
        // of them has the "clap" ABI and this id.
        receiver.add_plugin_id = [] (const clap_preset_discovery_metadata_receiver* r, const clap_universal_plugin_id* id) {
            auto& self = *static_cast<PresetIndexer*> (r->receiver_data);
            if (! self.presets.empty() && id != nullptr && std::strcmp (id->abi, "clap") == 0 && self.pluginId == juce::String::fromUTF8 (id->id))
                self.presets.back().forThisPlugin = true;
        };
        receiver.set_soundpack_id = [] (const clap_preset_discovery_metadata_receiver*, const char*) {};
        // The preset's own flags replace those copied from its location.
        receiver.set_flags = [] (const clap_preset_discovery_metadata_receiver* r, uint32_t flags) {
            auto& self = *static_cast<PresetIndexer*> (r->receiver_data);
            if (! self.presets.empty())
                self.presets.back().preset.flags = flags;
        };
        // The remaining metadata is accepted and not kept.
        receiver.add_creator = [] (const clap_preset_discovery_metadata_receiver*, const char*) {};
        receiver.set_description = [] (const clap_preset_discovery_metadata_receiver*, const char*) {};
        receiver.set_timestamps = [] (const clap_preset_discovery_metadata_receiver*, clap_timestamp, clap_timestamp) {};
        receiver.add_feature = [] (const clap_preset_discovery_metadata_receiver*, const char*) {};
        receiver.add_extra_info = [] (const clap_preset_discovery_metadata_receiver*, const char*, const char*) {};
    }

    // The providers are asked one location after another; presets belong to the latest.
    const Location* locationBeingRead() const { return locations.empty() ? nullptr : &locations[readingLocation]; }

    // Compared with the plug-in ids the providers report.
    const juce::String pluginId;
    clap_preset_discovery_indexer indexer {};
    clap_preset_discovery_metadata_receiver receiver {};
    std::vector<Location> locations;
    // Index into locations of the one get_metadata is reading.
    size_t readingLocation = 0;
    std::vector<Found> presets;
};

// One and two channels become mono and stereo; any other count becomes that many discrete
// channels, so 6 gives six discrete channels rather than a named surround layout.
juce::AudioChannelSet channelSetOf (uint32_t channels)
{
    return channels == 1   ? juce::AudioChannelSet::mono()
           : channels == 2 ? juce::AudioChannelSet::stereo()
                           : juce::AudioChannelSet::discreteChannels ((int) channels);
}

class ClapPluginInstance;

//==============================================================================
class ClapParameter final : public juce::HostedAudioProcessorParameter
{
public:
    // The plug-in's plain value is stored normalised to 0..1.
    ClapParameter (ClapPluginInstance& instance, const clap_param_info& parameterInfo, double currentValue)
        : owner (instance), info (parameterInfo), value (normalise (currentValue))
    {
    }

    float getValue() const override { return value; }
    void setValue (float newValue) override;
    float getDefaultValue() const override { return normalise (info.default_value); }
    juce::String getName (int maximumLength) const override { return juce::String::fromUTF8 (info.name).substring (0, maximumLength); }
    juce::String getLabel() const override { return {}; }
    // A stepped parameter counts every whole value from min to max, both included: min 0 and max 3
    // give 4 steps.
    int getNumSteps() const override
    {
        return isStepped() ? (int) (info.max_value - info.min_value) + 1 : juce::AudioProcessor::getDefaultNumParameterSteps();
    }
    bool isDiscrete() const override { return isStepped(); }
    bool isAutomatable() const override { return (info.flags & CLAP_PARAM_IS_AUTOMATABLE) != 0; }
    juce::String getText (float normalised, int maximumLength) const override;
    float getValueForText (const juce::String& text) const override;
    // The host-side id is the CLAP id written in decimal.
    juce::String getParameterID() const override { return juce::String (info.id); }

    const clap_param_info& getInfo() const { return info; }
    bool isStepped() const { return (info.flags & CLAP_PARAM_IS_STEPPED) != 0; }
    bool isBypass() const { return (info.flags & CLAP_PARAM_IS_BYPASS) != 0; }

    // Maps a plain value into 0..1 and clamps it: with min -12 and max 12, plain 0 gives 0.5 and
    // plain 20 gives 1. An empty or inverted range gives 0.
    float normalise (double plain) const
    {
        const double range = info.max_value - info.min_value;
        return range > 0.0 ? (float) juce::jlimit (0.0, 1.0, (plain - info.min_value) / range) : 0.0f;
    }

    // A stepped value is rounded as the framework rounds a choice's (halves to even).
    double plain (float normalised) const
    {
        // With min 0 and max 3, normalised 0.5 gives 1.5, which a stepped parameter rounds to 2.
        const double v = info.min_value + (info.max_value - info.min_value) * (double) normalised;
        return isStepped() ? (double) juce::roundToInt (v) : v;
    }

    // The value the host set and the plug-in has not been sent yet.
    bool takePending() { return pending.exchange (false); }
    // Forgets a host change without sending it.
    void dropPending() { pending = false; }

    // A value the plug-in reports: taken and passed on to the host's listeners, not sent back.
    void setFromPlugin (double plainValue)
    {
        // Leaves pending as it is, so a value from the plug-in is never sent back to it as a host
        // change.
        value = normalise (plainValue);
        sendValueChangedMessageToListeners (value);
    }

private:
    // Reached to send host changes and to ask the plug-in for text conversions.
    ClapPluginInstance& owner;
    const clap_param_info info;
    // Atomic because the audio thread writes it from output events while other threads read it.
    std::atomic<float> value;
    // Set by setValue on any thread, taken by prepareInputEvents.
    std::atomic<bool> pending { false };
};

//==============================================================================
// What the plug-in calls back: the clap_host and its extensions. Made before the plug-in (which
// may call it from its init), owned by the instance afterwards.
class HostContext final : private juce::AsyncUpdater
{
public:
    // host_data points back at this context, so the static callback tables find it through from().
    // request_callback defers the plug-in's on_main_thread call to the message thread through the
    // async update.
    HostContext()
    {
        host.clap_version = CLAP_VERSION;
        host.host_data = this;
        host.name = "quill-validate";
        host.vendor = "Quillmore";
        host.url = "https://www.quillmore.com";
        host.version = "1";
        host.get_extension = getExtension;
        // [thread-safe]: the next preparation restarts it anyway, and the host always processes.
        host.request_restart = [] (const clap_host*) {};
        // The host processes every block anyway, so a request to process needs no action.
        host.request_process = [] (const clap_host*) {};
        host.request_callback = [] (const clap_host* h) { from (h).triggerAsyncUpdate(); };
    }

    // Cancelling keeps a queued update from running on a destroyed context.
    ~HostContext() override { cancelPendingUpdate(); }

    // Every host callback reaches its context through the clap_host's host_data.
    static HostContext& from (const clap_host* h) { return *static_cast<HostContext*> (h->host_data); }

    clap_host host {};
    // Null before the plug-in exists and after it is destroyed; the timers and the async update
    // check it.
    const clap_plugin* plugin = nullptr;
    // Null until the instance is built and from the start of its destructor, so callbacks during
    // init or destroy do not reach it.
    ClapPluginInstance* owner = nullptr;
    // Merges repeated flush requests into one async update.
    std::atomic<bool> flushRequested { false };

    // Destroying the timers stops them, so no on_timer reaches the plug-in after this.
    void stopTimers() { timers.clear(); }

private:
    // Looks up the plug-in's timer support on each tick, and does nothing once the plug-in is
    // gone.
    struct PluginTimer final : juce::Timer
    {
        PluginTimer (HostContext& context, clap_id timerId) : host (context), id (timerId) {}
        void timerCallback() override
        {
            if (host.plugin != nullptr)
                if (const auto* support = extensionOf<clap_plugin_timer_support> (host.plugin, CLAP_EXT_TIMER_SUPPORT))
                    support->on_timer (host.plugin, id);
        }
        HostContext& host;
        const clap_id id;
    };

    void handleAsyncUpdate() override;

    static const void* getExtension (const clap_host*, const char* id);

    // Keyed by the id handed to the plug-in; ids start at 1 and only grow, so one context never
    // reuses an id.
    std::map<clap_id, std::unique_ptr<PluginTimer>> timers;
    clap_id nextTimerId = 1;

    // One table per extension, shared by every context; each callback finds its own context
    // through from().
    static const clap_host_log log;
    static const clap_host_thread_check threadCheck;
    static const clap_host_params params;
    static const clap_host_latency latency;
    static const clap_host_state state;
    static const clap_host_gui gui;
    static const clap_host_timer_support timerSupport;
    static const clap_host_audio_ports audioPorts;
    static const clap_host_preset_load presetLoad;
    static const clap_host_thread_pool threadPool;

public:
    // What the plug-in last said of a preset load.
    juce::String loadedPreset, presetError;

    friend class ClapPluginInstance;
};

//==============================================================================
class ClapPluginInstance final : public juce::AudioPluginInstance
{
public:
    // The context comes first because the plug-in receives its clap_host at creation and may call
    // back during init, for example to register a timer. A failed init stops those timers before
    // the plug-in is destroyed. The module moves into the instance and keeps the library loaded
    // for as long as the instance lives.
    static std::unique_ptr<ClapPluginInstance> create (std::shared_ptr<ClapModule> module, const juce::String& pluginId,
                                                       const juce::PluginDescription& description, juce::String& error)
    {
        auto context = std::make_unique<HostContext>();
        const auto* factory = module->factory();
        // A module without a factory, or a factory that does not know the id, yields the same
        // error.
        const auto* plugin = factory != nullptr ? factory->create_plugin (factory, &context->host, pluginId.toRawUTF8()) : nullptr;
        if (plugin == nullptr)
        {
            error = "the factory made no plug-in " + pluginId;
            return {};
        }
        // Set before init so timer ticks and main-thread callbacks requested during init reach the
        // plug-in.
        context->plugin = plugin;
        if (! plugin->init (plugin))
        {
            context->stopTimers();
            plugin->destroy (plugin);
            error = "the plug-in " + pluginId + " failed to initialise";
            return {};
        }
        // The constructor is private, so only a plug-in that has initialised becomes an instance.
        return std::unique_ptr<ClapPluginInstance> (new ClapPluginInstance (std::move (module), std::move (context), description));
    }

    // The order matters: processing stops and the plug-in deactivates, its timers stop, and the
    // owner is cleared so no callback during destroy reaches this half-destroyed instance. Only
    // then is the plug-in destroyed. The module member goes after the body, which unloads the
    // library last.
    ~ClapPluginInstance() override
    {
        deactivate();
        context->stopTimers();
        context->owner = nullptr;
        plugin->destroy (plugin);
        context->plugin = nullptr;
    }

    // AudioPluginInstance ---------------------------------------------------------------------

    void fillInPluginDescription (juce::PluginDescription& d) const override { d = description; }
    const juce::String getName() const override { return description.name; }

    // The plug-in must be inactive to be activated again, hence the deactivate. Frames are allowed
    // from 1 up to the block size, with a block size of 0 raised to 1. Latency can only be read
    // once active, so it is read after activation.
    void prepareToPlay (double sampleRate, int maximumBlockSize) override
    {
        deactivate();
        setRateAndBufferSizeDetails (sampleRate, maximumBlockSize);
        active = plugin->activate (plugin, sampleRate, 1, (uint32_t) juce::jmax (1, maximumBlockSize));
        updateLatency();
    }

    void releaseResources() override { deactivate(); }

    // The plug-in's reset belongs to the audio thread; the scope makes the thread check report
    // this thread as such.
    void reset() override
    {
        if (active)
        {
            const AudioThreadScope audioThread;
            plugin->reset (plugin);
        }
    }

    // MIDI is not passed to the plug-in; this host presents it as taking and making no MIDI.
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override { process (buffer, false); }
    void processBlock (juce::AudioBuffer<double>& buffer, juce::MidiBuffer&) override { process (buffer, false); }
    // Through the plug-in's bypass switch, as the framework's VST3 host bypasses.
    void processBlockBypassed (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override { bypassBlock (buffer, midi); }
    void processBlockBypassed (juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override { bypassBlock (buffer, midi); }
    // Decided in the constructor from the audio port flags.
    bool supportsDoublePrecisionProcessing() const override { return supports64Bits; }

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }

    // Needs the GUI extension and support for this platform's window API as an embedded, not
    // floating, window.
    bool hasEditor() const override
    {
        return gui != nullptr && gui->is_api_supported (plugin, ClapPlatform::windowApi(), false);
    }
    juce::AudioProcessorEditor* createEditor() override;

    // CLAP has no programs: the plug-in's presets, as its discovery factory lists them, stand
    // for them, loaded through its preset-load extension as a DAW's preset browser loads one.
    int getNumPrograms() override { return (int) presets.size(); }
    int getCurrentProgram() override { return currentPreset; }
    // An index out of range, or a plug-in without preset loading, changes nothing. The current
    // program moves only when from_location reports success, but the parameter values are read
    // back either way.
    void setCurrentProgram (int index) override
    {
        if (! juce::isPositiveAndBelow (index, (int) presets.size()) || presetLoad == nullptr)
            return;
        const auto& preset = presets[(size_t) index];
        if (presetLoad->from_location (plugin, preset.locationKind, preset.hasLocation ? preset.location.toRawUTF8() : nullptr,
                                       preset.loadKey.toRawUTF8()))
            currentPreset = index;
        readParameterValues();
    }
    // An empty name for any index outside the preset list.
    const juce::String getProgramName (int index) override
    {
        return juce::isPositiveAndBelow (index, (int) presets.size()) ? presets[(size_t) index].name : juce::String();
    }
    // Preset names come from the plug-in and are not renamed.
    void changeProgramName (int, const juce::String&) override {}

    const std::vector<ClapPreset>& getPresets() const { return presets; }
    const HostContext& getContext() const { return *context; }

    // The block is emptied first; a plug-in without the state extension, or a failed save, leaves
    // it empty. The write callback appends every byte and always reports the full size written.
    void getStateInformation (juce::MemoryBlock& destination) override
    {
        destination.reset();
        if (state == nullptr)
            return;
        clap_ostream stream { &destination, [] (const clap_ostream* s, const void* data, uint64_t size) -> int64_t {
                                 static_cast<juce::MemoryBlock*> (s->ctx)->append (data, (size_t) size);
                                 return (int64_t) size;
                             } };
        if (! state->save (plugin, &stream))
            destination.reset();
    }

    // The reader walks the given bytes and returns fewer than asked at the end, then 0: for 10
    // bytes read 8 at a time it gives 8, then 2, then 0. A negative size or no state extension
    // does nothing.
    void setStateInformation (const void* data, int size) override
    {
        if (state == nullptr || size < 0)
            return;
        struct Reader
        {
            const char* data;
            uint64_t left;
        } reader { static_cast<const char*> (data), (uint64_t) size };
        clap_istream stream { &reader, [] (const clap_istream* s, void* buffer, uint64_t wanted) -> int64_t {
                                 auto& r = *static_cast<Reader*> (s->ctx);
                                 const auto n = juce::jmin (wanted, r.left);
                                 std::memcpy (buffer, r.data, (size_t) n);
                                 r.data += n;
                                 r.left -= n;
                                 return (int64_t) n;
                             } };
        // The state wins over changes the host made before it and has not sent yet.
        for (auto* parameter : clapParameters)
            parameter->dropPending();
        // The load result is not checked; the values are read back afterwards either way.
        state->load (plugin, &stream);
        readParameterValues();
    }

    // Null when the plug-in flags no parameter as its bypass.
    juce::AudioProcessorParameter* getBypassParameter() const override { return bypass; }

    // Only the layout built from the plug-in's audio ports is accepted.
    bool isBusesLayoutSupported (const BusesLayout& layout) const override { return layout == portLayout; }

    // Callbacks from the host context ------------------------------------------------------------

    void updateLatency()
    {
        // The plug-in only reports latency while active; otherwise the last value stays.
        if (latency != nullptr && active)
            setLatencySamples ((int) latency->get (plugin));
    }

    // Parameters whose value the plug-in will not report are left as they are; each reported value
    // notifies the host's listeners.
    void readParameterValues()
    {
        if (params == nullptr)
            return;
        for (auto* parameter : clapParameters)
        {
            double v = 0.0;
            if (params->get_value (plugin, parameter->getInfo().id, &v))
                parameter->setFromPlugin (v);
        }
    }

    // A parameter the host set: sent with the next block, or flushed now while nothing processes.
    void parameterSet()
    {
        // While active, the audio thread sends the change with the next block. While inactive, the
        // change is flushed at once on the main thread and stays pending on other threads.
        if (! active && onMainThread())
            flush();
    }

    // Does nothing while active, since the process call delivers events then. It sends the pending
    // values and the bypass state through the plug-in's flush, and the plug-in's replies come back
    // through receive.
    void flush()
    {
        if (params == nullptr || active)
            return;
        prepareInputEvents();
        params->flush (plugin, &inputEventList, &outputEventList);
    }

    void resizeEditor (uint32_t width, uint32_t height);

    // Read by ClapParameter and ClapEditor through the instance.
    const clap_plugin* const plugin;
    const clap_plugin_params* params = nullptr;
    const clap_plugin_gui* gui = nullptr;

private:
    // One CLAP audio port: its channel count and the channel pointers rebuilt for each block.
    struct Port
    {
        uint32_t channels = 0;
        std::vector<void*> pointers;
    };

    // The buses come from the audio ports before the base class is built, which is why busesOf is
    // static. The body then caches the extensions, indexes the presets, and sizes the port and
    // event arrays.
    ClapPluginInstance (std::shared_ptr<ClapModule> loadedModule, std::unique_ptr<HostContext> hostContext,
                        const juce::PluginDescription& pluginDescription)
        : AudioPluginInstance (busesOf (hostContext->plugin)),
          plugin (hostContext->plugin),
          module (std::move (loadedModule)),
          context (std::move (hostContext)),
          description (pluginDescription)
    {
        context->owner = this;
        params = extensionOf<clap_plugin_params> (plugin, CLAP_EXT_PARAMS);
        gui = extensionOf<clap_plugin_gui> (plugin, CLAP_EXT_GUI);
        state = extensionOf<clap_plugin_state> (plugin, CLAP_EXT_STATE);
        latency = extensionOf<clap_plugin_latency> (plugin, CLAP_EXT_LATENCY);
        presetLoad = extensionOf<clap_plugin_preset_load> (plugin, CLAP_EXT_PRESET_LOAD);
        if (presetLoad == nullptr)
            presetLoad = extensionOf<clap_plugin_preset_load> (plugin, CLAP_EXT_PRESET_LOAD_COMPAT);
        // The presets are indexed once, here, for this plug-in's id only.
        if (const auto* presetFactory = module->presetFactory())
            presets = PresetIndexer::index (*presetFactory, juce::String::fromUTF8 (plugin->desc->id));
        // Taken right after construction, before any layout change, as the one layout the plug-in
        // accepts.
        portLayout = getBusesLayout();

        // Ports are read again to size the channel pointer arrays; 64-bit processing is kept only
        // if every port flags it.
        if (const auto* ports = extensionOf<clap_plugin_audio_ports> (plugin, CLAP_EXT_AUDIO_PORTS))
            for (const bool isInput : { true, false })
                for (uint32_t i = 0, n = ports->count (plugin, isInput); i < n; ++i)
                {
                    clap_audio_port_info info {};
                    ports->get (plugin, i, isInput, &info);
                    supports64Bits = supports64Bits && (info.flags & CLAP_AUDIO_PORT_SUPPORTS_64BITS) != 0;
                    auto& port = (isInput ? inputs : outputs).emplace_back();
                    port.channels = info.channel_count;
                    port.pointers.resize (info.channel_count);
                }
        // A plug-in with no audio ports is not offered double precision.
        supports64Bits = supports64Bits && ! (inputs.empty() && outputs.empty());
        inputBuffers.resize (inputs.size());
        outputBuffers.resize (outputs.size());

        // Parameters whose info cannot be read are left out. The current value starts at the
        // default, so a get_value that writes nothing keeps the default.
        if (params != nullptr)
            for (uint32_t i = 0, n = params->count (plugin); i < n; ++i)
            {
                clap_param_info info {};
                if (! params->get_info (plugin, i, &info))
                    continue;
                double current = info.default_value;
                params->get_value (plugin, info.id, &current);
                auto parameter = std::make_unique<ClapParameter> (*this, info, current);
                parameterById[info.id] = parameter.get();
                clapParameters.push_back (parameter.get());
                // The first parameter flagged as bypass becomes the switch; any later one stays an
                // ordinary parameter.
                if (parameter->isBypass() && bypass == nullptr)
                    bypass = parameter.get();
                // The framework takes ownership; the raw pointers kept above stay valid for the
                // instance's lifetime.
                addHostedParameter (std::move (parameter));
            }
        // prepareInputEvents sends at most one event per parameter, so one slot each is always
        // enough.
        inputEvents.resize (clapParameters.size());

        // The input list exposes the events prepared for the current block or flush.
        inputEventList.ctx = this;
        inputEventList.size = [] (const clap_input_events* list) { return static_cast<ClapPluginInstance*> (list->ctx)->numInputEvents; };
        inputEventList.get = [] (const clap_input_events* list, uint32_t index) -> const clap_event_header* {
            auto& self = *static_cast<ClapPluginInstance*> (list->ctx);
            return index < self.numInputEvents ? &self.inputEvents[index].header : nullptr;
        };
        // Every output event is handled at once and always accepted.
        outputEventList.ctx = this;
        outputEventList.try_push = [] (const clap_output_events* list, const clap_event_header* event) {
            static_cast<ClapPluginInstance*> (list->ctx)->receive (*event);
            return true;
        };
    }

    // Static because it runs in the base class initialiser, before any member exists. A port whose
    // info cannot be read gets no bus; each bus is added enabled.
    static BusesProperties busesOf (const clap_plugin* plugin)
    {
        BusesProperties buses;
        if (const auto* ports = extensionOf<clap_plugin_audio_ports> (plugin, CLAP_EXT_AUDIO_PORTS))
            for (const bool isInput : { true, false })
                for (uint32_t i = 0, n = ports->count (plugin, isInput); i < n; ++i)
                {
                    clap_audio_port_info info {};
                    if (ports->get (plugin, i, isInput, &info))
                        buses.addBus (isInput, juce::String::fromUTF8 (info.name), channelSetOf (info.channel_count), true);
                }
        return buses;
    }

    // Processing must stop before deactivation, so a started plug-in is stopped first; calling
    // this while inactive does nothing.
    void deactivate()
    {
        if (! active)
            return;
        if (processing)
        {
            // Stopping belongs to the audio thread; with no block running, this thread is it.
            const AudioThreadScope audioThread;
            plugin->stop_processing (plugin);
            processing = false;
        }
        plugin->deactivate (plugin);
        active = false;
    }

    // Without a bypass parameter the framework's own bypass runs; with one, the plug-in processes
    // the block with its switch on.
    template <typename Sample>
    void bypassBlock (juce::AudioBuffer<Sample>& buffer, juce::MidiBuffer& midi)
    {
        if (bypass == nullptr)
            AudioPluginInstance::processBlockBypassed (buffer, midi);
        else
            process (buffer, true);
    }

    // The host's pending parameter changes, as events at the start of the block. The bypass
    // switch is on while the host's parameter says so or the host bypasses this block.
    void prepareInputEvents (bool bypassedBlock = false)
    {
        // The bypass parameter is checked on every call and sent only when its on/off state
        // differs from the last one sent. With the host's value at 0, a bypassed block sends 1.0
        // and the next normal block sends 0.0. Other parameters are sent only when pending. Every
        // pending flag is taken, bypass included, even when nothing is sent.
        numInputEvents = 0;
        for (auto* parameter : clapParameters)
        {
            const bool pending = parameter->takePending();
            // The normalised value mapped back to the plug-in's range.
            double value = parameter->plain (parameter->getValue());
            if (parameter == bypass)
            {
                value = bypassedBlock || value >= 0.5 ? 1.0 : 0.0;
                if (value == sentBypass)
                    continue;
                sentBypass = value;
            }
            else if (! pending)
                continue;

            auto& event = inputEvents[numInputEvents++];
            // Zeroed first; the -1 note, port, channel and key make the change apply to the whole
            // parameter.
            event = {};
            event.header.size = sizeof (clap_event_param_value);
            // Time 0 places every change at the start of the block.
            event.header.time = 0;
            event.header.space_id = CLAP_CORE_EVENT_SPACE_ID;
            event.header.type = CLAP_EVENT_PARAM_VALUE;
            event.param_id = parameter->getInfo().id;
            event.note_id = -1;
            event.port_index = -1;
            event.channel = -1;
            event.key = -1;
            event.value = value;
        }
    }

    // Only core events are read: value changes update the matching parameter, and gestures begin
    // or end the framework's change gesture. Unknown ids and other event types are ignored.
    void receive (const clap_event_header& event)
    {
        if (event.space_id != CLAP_CORE_EVENT_SPACE_ID)
            return;
        if (event.type == CLAP_EVENT_PARAM_VALUE)
        {
            // The header is the first member of the CLAP event, so the header reference is the
            // whole event.
            const auto& change = reinterpret_cast<const clap_event_param_value&> (event);
            if (const auto found = parameterById.find (change.param_id); found != parameterById.end())
                found->second->setFromPlugin (change.value);
        }
        else if (event.type == CLAP_EVENT_PARAM_GESTURE_BEGIN || event.type == CLAP_EVENT_PARAM_GESTURE_END)
        {
            const auto& gesture = reinterpret_cast<const clap_event_param_gesture&> (event);
            if (const auto found = parameterById.find (gesture.param_id); found != parameterById.end())
            {
                if (event.type == CLAP_EVENT_PARAM_GESTURE_BEGIN)
                    found->second->beginChangeGesture();
                else
                    found->second->endChangeGesture();
            }
        }
    }

    // The scope marks this thread as the audio thread for every plug-in call in the block. An
    // inactive plug-in yields silence. Processing starts on the first block after activation; if
    // the plug-in refuses, it is asked again on the next block.
    template <typename Sample>
    void process (juce::AudioBuffer<Sample>& buffer, bool bypassedBlock)
    {
        const AudioThreadScope audioThread;
        if (! active)
        {
            buffer.clear();
            return;
        }
        if (! processing)
            processing = plugin->start_processing (plugin);

        // Events are prepared before the ports are filled, and both before the plug-in runs.
        prepareInputEvents (bypassedBlock);
        fillPorts (buffer, true, inputs, inputBuffers);
        fillPorts (buffer, false, outputs, outputBuffers);

        clap_process data {};
        // Counts samples since the instance was made and is never reset: after two 512-sample
        // blocks the third starts at 1024.
        data.steady_time = steadyTime;
        data.frames_count = (uint32_t) buffer.getNumSamples();
        data.audio_inputs = inputBuffers.data();
        data.audio_outputs = outputBuffers.data();
        data.audio_inputs_count = (uint32_t) inputBuffers.size();
        data.audio_outputs_count = (uint32_t) outputBuffers.size();
        // The plug-in reads its input events from the list and pushes its output events to the
        // other, both bound to this instance in the constructor.
        data.in_events = &inputEventList;
        data.out_events = &outputEventList;
        plugin->process (plugin, &data);
        steadyTime += buffer.getNumSamples();
    }

    // Every port's channels are the buffer's channels the framework assigns to the bus: in place.
    template <typename Sample>
    void fillPorts (juce::AudioBuffer<Sample>& buffer, bool isInput, std::vector<Port>& ports, std::vector<clap_audio_buffer>& buffers)
    {
        // Each port's channel pointers point straight into the framework's buffer, so the plug-in
        // reads and writes in place.
        for (size_t p = 0; p < ports.size(); ++p)
        {
            auto& port = ports[p];
            for (uint32_t ch = 0; ch < port.channels; ++ch)
            {
                // The framework's index for this bus channel; an input and an output channel can
                // share one index, as with a stereo input and output both using buffer channels 0
                // and 1.
                const int index = getChannelIndexInProcessBlockBuffer (isInput, (int) p, (int) ch);
                // A channel the buffer does not have is given a null pointer.
                port.pointers[ch] = juce::isPositiveAndBelow (index, buffer.getNumChannels()) ? buffer.getWritePointer (index) : nullptr;
            }
            auto& b = buffers[p];
            b = {};
            b.channel_count = port.channels;
            if constexpr (std::is_same_v<Sample, double>)
                b.data64 = reinterpret_cast<double**> (port.pointers.data());
            else
                b.data32 = reinterpret_cast<float**> (port.pointers.data());
        }
    }

    // Declared before the context, so the library is unloaded only after the context is gone.
    std::shared_ptr<ClapModule> module;
    std::unique_ptr<HostContext> context;
    const juce::PluginDescription description;
    const clap_plugin_state* state = nullptr;
    const clap_plugin_latency* latency = nullptr;
    const clap_plugin_preset_load* presetLoad = nullptr;
    std::vector<ClapPreset> presets;
    // 0 until a preset loads, even when there are no presets.
    int currentPreset = 0;
    BusesLayout portLayout;
    bool supports64Bits = true;

    std::vector<Port> inputs, outputs;
    std::vector<clap_audio_buffer> inputBuffers, outputBuffers;

    // The order in which the plug-in listed its parameters, used for reading values and preparing
    // events.
    std::vector<ClapParameter*> clapParameters;
    std::unordered_map<clap_id, ClapParameter*> parameterById;
    ClapParameter* bypass = nullptr;

    std::vector<clap_event_param_value> inputEvents;
    uint32_t numInputEvents = 0;
    double sentBypass = 0.0; // the plug-in's switch starts off
    clap_input_events inputEventList {};
    clap_output_events outputEventList {};

    // Atomic because prepareToPlay and releaseResources change it while the audio thread reads it.
    std::atomic<bool> active { false };
    // Touched only by process and deactivate.
    bool processing = false;
    int64_t steadyTime = 0;
};

// The plug-in is not called here: the value waits as pending, and owner.parameterSet decides
// whether to flush it now.
void ClapParameter::setValue (float newValue)
{
    value = newValue;
    pending = true;
    owner.parameterSet();
}

// Asks the plug-in for the text of the plain value and falls back to the number itself; both are
// cut to maximumLength.
juce::String ClapParameter::getText (float normalised, int maximumLength) const
{
    char text[textLength] = {};
    if (owner.params == nullptr || ! owner.params->value_to_text (owner.plugin, info.id, plain (normalised), text, textLength))
        return juce::String (plain (normalised)).substring (0, maximumLength);
    // Terminated in case the plug-in filled the whole buffer.
    text[textLength - 1] = '\0';
    return juce::String::fromUTF8 (text).substring (0, maximumLength);
}

// Text the plug-in cannot read leaves the value where it is.
float ClapParameter::getValueForText (const juce::String& text) const
{
    double v = 0.0;
    if (owner.params == nullptr || ! owner.params->text_to_value (owner.plugin, info.id, text.toRawUTF8(), &v))
        return getValue();
    return normalise (v);
}

//==============================================================================
// The plug-in's own window inside ours, as the framework's VST3 host embeds one.
class ClapEditor final : public juce::AudioProcessorEditor, private juce::ComponentMovementWatcher
{
public:
    // Creates the plug-in's GUI for this platform's window API as an embedded window and takes its
    // size. The window is attached later, once the editor is on screen with a peer. If creation
    // fails, the editor stays a black 10 by 10 box.
    explicit ClapEditor (ClapPluginInstance& instance)
        : AudioProcessorEditor (instance), ComponentMovementWatcher (this), owner (instance)
    {
        created = owner.gui->create (owner.plugin, ClapPlatform::windowApi(), false);
        setOpaque (true);
        resizeToPlugin();
        setVisible (true);
    }

    ~ClapEditor() override
    {
        // Let go of the plug-in's window while it still exists, as the framework's VST3 host does
        // before the plug-in removes its view.
        slot.release();
        if (created)
            owner.gui->destroy (owner.plugin);
        // Tells the processor the editor is gone, so it no longer returns it as the active editor.
        processor.editorBeingDeleted (this);
    }

    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }

    // Reached from the plug-in's request_resize: the editor and the slot take the new size, and
    // the size is confirmed back to the plug-in.
    void pluginAskedForSize (uint32_t width, uint32_t height)
    {
        setSize ((int) width, (int) height);
        slot.component().setBounds (getLocalBounds());
        if (created)
            owner.gui->set_size (owner.plugin, width, height);
    }

private:
    // The plug-in's size with each side at least 10: 5 by 300 becomes 10 by 300. If the size
    // cannot be read, the editor is 10 by 10.
    void resizeToPlugin()
    {
        uint32_t width = 0, height = 0;
        if (created && owner.gui->get_size (owner.plugin, &width, &height))
            setSize (juce::jmax (10, (int) width), juce::jmax (10, (int) height));
        else
            setSize (10, 10);
        slot.component().setBounds (getLocalBounds());
    }

    // Each peer change, move or visibility change retries attaching until it succeeds.
    void componentPeerChanged() override { attach(); }
    void componentMovedOrResized (bool, bool) override
    {
        slot.component().setBounds (getLocalBounds());
        attach();
    }
    using ComponentMovementWatcher::componentMovedOrResized;
    void componentVisibilityChanged() override { attach(); }
    using ComponentMovementWatcher::componentVisibilityChanged;

    // Once the editor is in a window: the plug-in's window goes into ours.
    void attach()
    {
        // Attaches only once, and only after the GUI exists and the editor is showing in a native
        // window.
        if (attached || ! created || ! isShowing() || getPeer() == nullptr)
            return;
        // The slot joins the editor and is sized before describe, since its native window only
        // exists once it is on screen.
        addAndMakeVisible (slot.component());
        slot.component().setBounds (getLocalBounds());
        clap_window window {};
        // If the slot has no window yet, or the plug-in refuses the parent, attached stays false
        // and the next event tries again.
        if (slot.describe (window) && owner.gui->set_parent (owner.plugin, &window))
        {
            attached = true;
            owner.gui->show (owner.plugin);
        }
    }

    ClapPluginInstance& owner;
    ClapPlatform::PluginWindowSlot slot;
    bool created = false;
    bool attached = false;
};

juce::AudioProcessorEditor* ClapPluginInstance::createEditor()
{
    // Null when the plug-in has no GUI for this platform.
    return hasEditor() ? new ClapEditor (*this) : nullptr;
}

void ClapPluginInstance::resizeEditor (uint32_t width, uint32_t height)
{
    // Ignored when no editor is open; the request_resize callback reports success either way.
    if (auto* editor = dynamic_cast<ClapEditor*> (getActiveEditor()))
        editor->pluginAskedForSize (width, height);
}

//==============================================================================
void HostContext::handleAsyncUpdate()
{
    // Runs on the message thread. Repeated request_callback calls before it runs fold into one
    // on_main_thread call, and a requested flush follows.
    if (plugin != nullptr)
        plugin->on_main_thread (plugin);
    if (owner != nullptr && flushRequested.exchange (false))
        owner->flush();
}

const void* HostContext::getExtension (const clap_host*, const char* id)
{
    // Each host extension's table, matched by id; an unknown id yields null.
    const std::pair<const char*, const void*> extensions[] = {
        { CLAP_EXT_LOG, &log },
        { CLAP_EXT_THREAD_CHECK, &threadCheck },
        { CLAP_EXT_PARAMS, &params },
        { CLAP_EXT_LATENCY, &latency },
        { CLAP_EXT_STATE, &state },
        { CLAP_EXT_GUI, &gui },
        { CLAP_EXT_TIMER_SUPPORT, &timerSupport },
        { CLAP_EXT_AUDIO_PORTS, &audioPorts },
        { CLAP_EXT_PRESET_LOAD, &presetLoad },
        { CLAP_EXT_THREAD_POOL, &threadPool },
    };
    for (const auto& [name, extension] : extensions)
        if (std::strcmp (name, id) == 0)
            return extension;
    return nullptr;
}

const clap_host_log HostContext::log {
    [] (const clap_host*, clap_log_severity severity, const char* message) {
        // Only warnings and worse are printed, with the numeric severity.
        if (severity >= CLAP_LOG_WARNING)
            std::fprintf (stderr, "CLAP plug-in (%d): %s\n", (int) severity, message);
    }
};

// The plug-in's thread check is answered with the same flags the rule checks use.
const clap_host_thread_check HostContext::threadCheck {
    [] (const clap_host*) { return onMainThread(); },
    [] (const clap_host*) { return onAudioThread; },
};

const clap_host_params HostContext::params {
    [] (const clap_host* h, clap_param_rescan_flags flags) {
        obey (ThreadRule::mainThread, "params.rescan");
        // Only a rescan of values is acted on, by reading every value back; other flags go through
        // the thread check alone.
        if (auto* instance = from (h).owner; instance != nullptr && (flags & CLAP_PARAM_RESCAN_VALUES) != 0)
            instance->readParameterValues();
    },
    [] (const clap_host*, clap_id, clap_param_clear_flags) { obey (ThreadRule::mainThread, "params.clear"); },
    // The values come with the next block, or a flush on the main thread.
    [] (const clap_host* h) {
        // The exchange schedules one async update per batch of requests; from the audio thread
        // nothing is scheduled.
        obey (ThreadRule::notAudioThread, "params.request_flush");
        auto& self = from (h);
        if (! onAudioThread && ! self.flushRequested.exchange (true))
            self.triggerAsyncUpdate();
    },
};

const clap_host_latency HostContext::latency {
    [] (const clap_host* h) {
        // The new latency is read at once if the plug-in is active.
        obey (ThreadRule::mainThread, "latency.changed");
        if (auto* instance = from (h).owner)
            instance->updateLatency();
    }
};

// A dirty state is only checked against its thread rule.
const clap_host_state HostContext::state { [] (const clap_host*) { obey (ThreadRule::mainThread, "state.mark_dirty"); } };

// The plug-in's tasks, run one after another on the audio thread that asked.
const clap_host_thread_pool HostContext::threadPool {
    [] (const clap_host* h, uint32_t tasks) {
        // False when the plug-in lacks the pool extension or the caller is not the audio thread.
        // With 4 tasks, exec runs for tasks 0 to 3 in order.
        obey (ThreadRule::audioThread, "thread_pool.request_exec");
        const auto* plugin = from (h).plugin;
        const auto* pool = plugin != nullptr ? extensionOf<clap_plugin_thread_pool> (plugin, CLAP_EXT_THREAD_POOL) : nullptr;
        if (pool == nullptr || ! onAudioThread)
            return false;
        for (uint32_t task = 0; task < tasks; ++task)
            pool->exec (plugin, task);
        return true;
    }
};

const clap_host_preset_load HostContext::presetLoad {
    [] (const clap_host* h, uint32_t, const char*, const char* loadKey, int32_t, const char* message) {
        obey (ThreadRule::mainThread, "preset_load.on_error");
        // Kept as "load key: message" on the context.
        from (h).presetError = juce::String::fromUTF8 (loadKey != nullptr ? loadKey : "") + ": " + juce::String::fromUTF8 (message != nullptr ? message : "");
    },
    [] (const clap_host* h, uint32_t, const char*, const char* loadKey) {
        obey (ThreadRule::mainThread, "preset_load.loaded");
        // The key read back by clapLastLoadedPreset.
        from (h).loadedPreset = juce::String::fromUTF8 (loadKey != nullptr ? loadKey : "");
    },
};

// Resize requests are honoured only on the main thread while an instance exists; show and hide
// requests are accepted and do nothing, and hint changes and closing are ignored.
const clap_host_gui HostContext::gui {
    [] (const clap_host*) {},
    [] (const clap_host* h, uint32_t width, uint32_t height) {
        auto& self = from (h);
        if (self.owner == nullptr || ! onMainThread())
            return false;
        self.owner->resizeEditor (width, height);
        return true;
    },
    [] (const clap_host*) { return true; },
    [] (const clap_host*) { return true; },
    [] (const clap_host*, bool) {},
};

const clap_host_timer_support HostContext::timerSupport {
    [] (const clap_host* h, uint32_t periodMs, clap_id* timerId) {
        // Each registration gets a fresh id and a framework timer; a period of 0 ms runs at 1 ms.
        obey (ThreadRule::mainThread, "timer_support.register_timer");
        auto& self = from (h);
        const auto id = self.nextTimerId++;
        auto timer = std::make_unique<PluginTimer> (self, id);
        timer->startTimer ((int) juce::jmax<uint32_t> (1, periodMs));
        self.timers[id] = std::move (timer);
        *timerId = id;
        return true;
    },
    [] (const clap_host* h, clap_id timerId) {
        obey (ThreadRule::mainThread, "timer_support.unregister_timer");
        // False for an id that is not registered.
        return from (h).timers.erase (timerId) > 0;
    },
};

const clap_host_audio_ports HostContext::audioPorts {
    [] (const clap_host*, uint32_t) {
        // No rescan flag is supported, and a rescan is only checked against its thread rule.
        obey (ThreadRule::mainThread, "audio_ports.is_rescan_flag_supported");
        return false;
    },
    [] (const clap_host*, uint32_t) { obey (ThreadRule::mainThread, "audio_ports.rescan"); },
};
} // namespace

//==============================================================================
juce::StringArray takeClapThreadRuleViolations()
{
    // Copies and clears under the lock, so each take reports what was recorded since the last one;
    // a repeated violation after a take is recorded again.
    auto& violations = threadRuleViolations();
    const std::scoped_lock hold (violations.lock);
    auto taken = violations.calls;
    violations.calls.clear();
    return taken;
}

std::optional<uint32_t> clapParameterFlags (const juce::AudioProcessorParameter& parameter)
{
    // Null for parameters that are not from a CLAP instance.
    if (const auto* hosted = dynamic_cast<const ClapParameter*> (&parameter))
        return hosted->getInfo().flags;
    return std::nullopt;
}

std::vector<ClapPreset> clapPresetsOf (const juce::AudioPluginInstance& instance)
{
    // Empty for instances of other formats.
    if (const auto* clap = dynamic_cast<const ClapPluginInstance*> (&instance))
        return clap->getPresets();
    return {};
}

juce::String clapLastLoadedPreset (const juce::AudioPluginInstance& instance)
{
    // Empty for other formats, or before the plug-in reports a load.
    if (const auto* clap = dynamic_cast<const ClapPluginInstance*> (&instance))
        return clap->getContext().loadedPreset;
    return {};
}

juce::String clapFile (const juce::PluginDescription& description)
{
    return description.fileOrIdentifier.upToLastOccurrenceOf (juce::String::charToString (identifierSeparator), false, false);
}

juce::String clapPluginId (const juce::PluginDescription& description)
{
    return description.fileOrIdentifier.fromLastOccurrenceOf (juce::String::charToString (identifierSeparator), false, false);
}

// Strips any plug-in id from the path, loads the module through the shared cache, and describes
// each plug-in the factory lists with an id. The features, joined with spaces, become the
// category; the instrument feature marks an instrument; the unique id is a hash of the CLAP id.
void ClapPluginFormat::findAllTypesForFile (juce::OwnedArray<juce::PluginDescription>& results, const juce::String& fileOrIdentifier)
{
    const auto path = fileOrIdentifier.upToLastOccurrenceOf (juce::String::charToString (identifierSeparator), false, false);
    if (! fileMightContainThisPluginType (path))
        return;
    juce::String error;
    // The full path keys the module cache, so scanning and creating from the same file share one
    // load.
    const auto module = ClapModule::open (juce::File (path).getFullPathName(), error);
    const auto* factory = module != nullptr ? module->factory() : nullptr;
    if (factory == nullptr)
        return;
    for (uint32_t i = 0, n = factory->get_plugin_count (factory); i < n; ++i)
    {
        const auto* descriptor = factory->get_plugin_descriptor (factory, i);
        if (descriptor == nullptr || descriptor->id == nullptr)
            continue;
        auto d = std::make_unique<juce::PluginDescription>();
        d->pluginFormatName = formatName;
        d->fileOrIdentifier = juce::File (path).getFullPathName() + identifierSeparator + descriptor->id;
        d->name = juce::String::fromUTF8 (descriptor->name);
        d->descriptiveName = juce::String::fromUTF8 (descriptor->description);
        d->manufacturerName = juce::String::fromUTF8 (descriptor->vendor);
        d->version = juce::String::fromUTF8 (descriptor->version);
        juce::StringArray features;
        for (const char* const* feature = descriptor->features; feature != nullptr && *feature != nullptr; ++feature)
            features.add (*feature);
        d->category = features.joinIntoString (" ");
        d->isInstrument = features.contains (CLAP_PLUGIN_FEATURE_INSTRUMENT);
        d->uniqueId = d->deprecatedUid = juce::String (descriptor->id).hashCode();
        d->lastFileModTime = juce::File (path).getLastModificationTime();
        results.add (d.release());
    }
}

bool ClapPluginFormat::fileMightContainThisPluginType (const juce::String& fileOrIdentifier)
{
    const juce::File file (fileOrIdentifier.upToLastOccurrenceOf (juce::String::charToString (identifierSeparator), false, false));
    // Needs the .clap extension and a regular file.
    return file.hasFileExtension (".clap") && file.existsAsFile();
}

bool ClapPluginFormat::doesPluginStillExist (const juce::PluginDescription& description)
{
    return juce::File (clapFile (description)).existsAsFile();
}

juce::StringArray ClapPluginFormat::searchPathsForPlugins (const juce::FileSearchPath& directories, bool recursive, bool)
{
    juce::StringArray found;
    // Every directory is searched for files matching *.clap, recursing only when asked.
    for (int i = 0; i < directories.getNumPaths(); ++i)
        for (const auto& file : directories[i].findChildFiles (juce::File::findFiles, recursive, "*.clap"))
            found.add (file.getFullPathName());
    return found;
}

juce::FileSearchPath ClapPluginFormat::getDefaultLocationsToSearch()
{
    return juce::FileSearchPath ("~/.clap;/usr/lib/clap");
}

void ClapPluginFormat::createPluginInstance (const juce::PluginDescription& description, double sampleRate, int blockSize,
                                             PluginCreationCallback callback)
{
    // The module is opened and the plug-in created and initialised right away. The callback is
    // always called: with the instance, or with null and the error. The rate and block size are
    // stored, but the plug-in is activated only by prepareToPlay.
    juce::String error;
    auto module = ClapModule::open (juce::File (clapFile (description)).getFullPathName(), error);
    std::unique_ptr<ClapPluginInstance> instance;
    if (module != nullptr)
        instance = ClapPluginInstance::create (std::move (module), clapPluginId (description), description, error);
    if (instance != nullptr)
        instance->setRateAndBufferSizeDetails (sampleRate, blockSize);
    callback (std::move (instance), error);
}

} // namespace Quill::Hosting
