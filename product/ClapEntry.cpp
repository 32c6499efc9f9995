// The CLAP entry hosts find in Ferrovox.clap. The vendored wrapper (third_party/clap-juce-extensions,
// never edited) is compiled with its entry renamed, and this one passes everything through to it,
// except where the wrapper answers otherwise than the framework's VST3 and LV2 wrappers do:
//
// - A choice is stepped. The wrapper steps only boolean parameters; built with its discrete ranges
//   it reports a choice as its index range, and this adds CLAP_PARAM_IS_STEPPED and _IS_ENUM.
// - A meter is read-only and not automatable, as the VST3 wrapper makes it ("Gain Reduction").
// - The host has a bypass switch that runs the processor's own bypass path, which keeps the
//   latency, as the VST3's "Bypass" parameter and the LV2's "enabled" port do. The wrapper has
//   none: this adds a parameter flagged CLAP_PARAM_IS_BYPASS.
//
// The wrapper's extension functions find the wrapper through the plug-in's plugin_data, which the
// proxy keeps, so every call this file does not answer goes straight through.

#include <juce_audio_processors/juce_audio_processors.h>

#include <clap-juce-extensions/clap-juce-extensions.h>
#include <clap/clap.h>

#include <array>
#include <atomic>
#include <cstring>

extern "C"
{
// The wrapper's entry, renamed when it is compiled (product/CMakeLists.txt).
extern const clap_plugin_entry quill_wrapped_clap_entry;

// The product's createPluginFilter(), reached through the linker's --wrap: the wrapper's call to it
// comes here first, so that the proxy learns which processor the wrapper made.
// The linker's --wrap names these; they cannot be named otherwise.
juce::AudioProcessor* __real__Z18createPluginFilterv(); // NOLINT(bugprone-reserved-identifier)
juce::AudioProcessor* __wrap__Z18createPluginFilterv(); // NOLINT(bugprone-reserved-identifier)
}

namespace
{
thread_local juce::AudioProcessor* lastCreatedProcessor = nullptr;

// The bypass switch's ID: the one the framework's VST3 wrapper gives its own ('byps').
constexpr clap_id bypassId = 0x62797073;
constexpr const char* bypassName = "Bypass";

// The framework's meter categories (AudioProcessorParameter::Category) have 2 in the high word.
constexpr unsigned int meterCategoryGroup = 2;

bool isMeter (const juce::AudioProcessorParameter& parameter)
{
    return (((unsigned int) parameter.getCategory() & 0xffff0000u) >> 16) == meterCategoryGroup;
}

// Input events without the ones for the bypass switch, which the wrapper does not know.
struct EventsWithoutBypass
{
    clap_input_events events {};
    const clap_input_events* all = nullptr;

    static bool isBypassEvent (const clap_event_header* event)
    {
        return event->space_id == CLAP_CORE_EVENT_SPACE_ID && event->type == CLAP_EVENT_PARAM_VALUE
               && reinterpret_cast<const clap_event_param_value*> (event)->param_id == bypassId;
    }

    static uint32_t size (const clap_input_events* list)
    {
        const auto& self = *static_cast<const EventsWithoutBypass*> (list->ctx);
        uint32_t count = 0;
        for (uint32_t i = 0, n = self.all->size (self.all); i < n; ++i)
            count += isBypassEvent (self.all->get (self.all, i)) ? 0u : 1u;
        return count;
    }

    static const clap_event_header* get (const clap_input_events* list, uint32_t index)
    {
        const auto& self = *static_cast<const EventsWithoutBypass*> (list->ctx);
        for (uint32_t i = 0, n = self.all->size (self.all); i < n; ++i)
        {
            const auto* event = self.all->get (self.all, i);
            if (! isBypassEvent (event) && index-- == 0)
                return event;
        }
        return nullptr;
    }

    explicit EventsWithoutBypass (const clap_input_events* input) : all (input)
    {
        events.ctx = this;
        events.size = size;
        events.get = get;
    }
};

struct Proxy
{
    clap_plugin plugin {}; // first: the host's plug-in pointer points here
    const clap_plugin* wrapped = nullptr;
    const clap_plugin_params* wrappedParams = nullptr;
    clap_plugin_params params {};
    juce::AudioProcessor* processor = nullptr;
    std::atomic<bool> bypassed { false };
    juce::MidiBuffer noMidi;

    static Proxy& from (const clap_plugin* plugin) { return *reinterpret_cast<Proxy*> (const_cast<clap_plugin*> (plugin)); }

    // Takes the bypass switch's value from the events; true when it is on.
    bool readBypass (const clap_input_events* in)
    {
        for (uint32_t i = 0, n = in->size (in); i < n; ++i)
            if (const auto* event = in->get (in, i); EventsWithoutBypass::isBypassEvent (event))
                bypassed = reinterpret_cast<const clap_event_param_value*> (event)->value >= 0.5;
        return bypassed;
    }

    template <typename Sample>
    void processBypassed (const clap_process& process, Sample** (*channels) (const clap_audio_buffer&) )
    {
        // As the wrapper hands audio to the processor: the outputs' channels, each input copied
        // into the output channel of the same number, further inputs after them.
        constexpr uint32_t maxChannels = 64;
        std::array<Sample*, maxChannels> buffer {};
        uint32_t outputs = 0;
        for (uint32_t b = 0; b < process.audio_outputs_count; ++b)
            for (uint32_t c = 0; c < process.audio_outputs[b].channel_count && outputs < maxChannels; ++c)
                buffer[outputs++] = channels (process.audio_outputs[b])[c];
        uint32_t inputs = 0;
        for (uint32_t b = 0; b < process.audio_inputs_count; ++b)
            for (uint32_t c = 0; c < process.audio_inputs[b].channel_count && inputs < maxChannels; ++c, ++inputs)
            {
                auto* input = channels (process.audio_inputs[b])[c];
                if (inputs >= outputs)
                    buffer[inputs] = input;
                else if (input != buffer[inputs])
                    std::memcpy (buffer[inputs], input, sizeof (Sample) * process.frames_count);
            }
        juce::AudioBuffer<Sample> audio (buffer.data(), (int) juce::jmax (inputs, outputs), (int) process.frames_count);
        processor->processBlockBypassed (audio, noMidi);
    }

    // clap_plugin -----------------------------------------------------------------------------

    // The wrapper's extensions are asked for once it is initialised, as a host must.
    static bool init (const clap_plugin* plugin)
    {
        auto& self = from (plugin);
        if (! self.wrapped->init (self.wrapped))
            return false;
        self.wrappedParams = static_cast<const clap_plugin_params*> (self.wrapped->get_extension (self.wrapped, CLAP_EXT_PARAMS));
        return true;
    }

    static void destroy (const clap_plugin* plugin)
    {
        auto* self = &from (plugin);
        self->wrapped->destroy (self->wrapped);
        delete self;
    }

    static clap_process_status process (const clap_plugin* plugin, const clap_process* process)
    {
        auto& self = from (plugin);
        EventsWithoutBypass events (process->in_events);
        if (self.processor == nullptr || self.wrappedParams == nullptr || ! self.readBypass (process->in_events))
        {
            auto passed = *process;
            passed.in_events = &events.events;
            return self.wrapped->process (self.wrapped, &passed);
        }

        // Parameter changes still reach the processor, and its own changes the host.
        self.wrappedParams->flush (self.wrapped, &events.events, process->out_events);
        if (process->audio_outputs_count > 0 && process->audio_outputs[0].data64 != nullptr)
            self.processBypassed<double> (*process, [] (const clap_audio_buffer& b) { return b.data64; });
        else
            self.processBypassed<float> (*process, [] (const clap_audio_buffer& b) { return b.data32; });
        return CLAP_PROCESS_CONTINUE;
    }

    static const void* getExtension (const clap_plugin* plugin, const char* id)
    {
        auto& self = from (plugin);
        if (std::strcmp (id, CLAP_EXT_PARAMS) == 0 && self.wrappedParams != nullptr && self.processor != nullptr)
            return &self.params;
        return self.wrapped->get_extension (self.wrapped, id);
    }

    // clap_plugin_params ----------------------------------------------------------------------

    static uint32_t count (const clap_plugin* plugin)
    {
        auto& self = from (plugin);
        return self.wrappedParams->count (plugin) + 1;
    }

    static bool getInfo (const clap_plugin* plugin, uint32_t index, clap_param_info* info)
    {
        auto& self = from (plugin);
        const auto wrappedCount = self.wrappedParams->count (plugin);
        if (index == wrappedCount)
        {
            *info = {};
            info->id = bypassId;
            info->flags = CLAP_PARAM_IS_BYPASS | CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_AUTOMATABLE;
            std::strncpy (info->name, bypassName, CLAP_NAME_SIZE - 1);
            info->min_value = 0.0;
            info->max_value = 1.0;
            info->default_value = 0.0;
            return true;
        }
        if (! self.wrappedParams->get_info (plugin, index, info))
            return false;

        const auto* variant = static_cast<const JUCEParameterVariant*> (info->cookie);
        if (variant == nullptr || variant->processorParam == nullptr)
            return true;
        const auto& parameter = *variant->processorParam;
        if (isMeter (parameter))
            info->flags = (info->flags & ~(clap_param_info_flags) CLAP_PARAM_IS_AUTOMATABLE) | CLAP_PARAM_IS_READONLY;
        // Discrete ranges: a choice's values are its indexes 0 to N - 1.
        if (parameter.isDiscrete() && info->max_value - info->min_value == parameter.getNumSteps() - 1)
            info->flags |= CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_ENUM;
        return true;
    }

    static bool getValue (const clap_plugin* plugin, clap_id id, double* value)
    {
        auto& self = from (plugin);
        if (id != bypassId)
            return self.wrappedParams->get_value (plugin, id, value);
        *value = self.bypassed ? 1.0 : 0.0;
        return true;
    }

    static bool valueToText (const clap_plugin* plugin, clap_id id, double value, char* text, uint32_t size)
    {
        auto& self = from (plugin);
        if (id != bypassId)
            return self.wrappedParams->value_to_text (plugin, id, value, text, size);
        if (size == 0)
            return false;
        std::strncpy (text, value >= 0.5 ? "On" : "Off", size - 1);
        text[size - 1] = '\0';
        return true;
    }

    static bool textToValue (const clap_plugin* plugin, clap_id id, const char* text, double* value)
    {
        auto& self = from (plugin);
        if (id != bypassId)
            return self.wrappedParams->text_to_value (plugin, id, text, value);
        const auto typed = juce::String::fromUTF8 (text);
        *value = typed.trim().equalsIgnoreCase ("on") || typed.getDoubleValue() >= 0.5 ? 1.0 : 0.0;
        return true;
    }

    static void flush (const clap_plugin* plugin, const clap_input_events* in, const clap_output_events* out)
    {
        auto& self = from (plugin);
        self.readBypass (in);
        EventsWithoutBypass events (in);
        self.wrappedParams->flush (plugin, &events.events, out);
    }

    Proxy (const clap_plugin* made, juce::AudioProcessor* madeProcessor)
        : plugin (*made), wrapped (made), processor (madeProcessor)
    {
        plugin.init = init;
        plugin.destroy = destroy;
        plugin.process = process;
        plugin.get_extension = getExtension;
        params = { count, getInfo, getValue, valueToText, textToValue, flush };
    }
};

const clap_plugin_factory* wrappedFactory()
{
    return static_cast<const clap_plugin_factory*> (quill_wrapped_clap_entry.get_factory (CLAP_PLUGIN_FACTORY_ID));
}

uint32_t pluginCount (const clap_plugin_factory*)
{
    return wrappedFactory()->get_plugin_count (wrappedFactory());
}

const clap_plugin_descriptor* pluginDescriptor (const clap_plugin_factory*, uint32_t index)
{
    return wrappedFactory()->get_plugin_descriptor (wrappedFactory(), index);
}

const clap_plugin* createPlugin (const clap_plugin_factory*, const clap_host* host, const char* pluginId)
{
    lastCreatedProcessor = nullptr;
    const auto* plugin = wrappedFactory()->create_plugin (wrappedFactory(), host, pluginId);
    if (plugin == nullptr)
        return nullptr;
    return &(new Proxy (plugin, lastCreatedProcessor))->plugin;
}

const clap_plugin_factory factory { pluginCount, pluginDescriptor, createPlugin };

bool init (const char* path)
{
    return quill_wrapped_clap_entry.init (path);
}

void deinit()
{
    quill_wrapped_clap_entry.deinit();
}

const void* getFactory (const char* id)
{
    if (std::strcmp (id, CLAP_PLUGIN_FACTORY_ID) == 0)
        return &factory;
    return quill_wrapped_clap_entry.get_factory (id);
}
} // namespace

extern "C"
{
juce::AudioProcessor* __wrap__Z18createPluginFilterv() // NOLINT(bugprone-reserved-identifier)
{
    lastCreatedProcessor = __real__Z18createPluginFilterv();
    return lastCreatedProcessor;
}

// Exported as clap/entry.h declares it.
const clap_plugin_entry clap_entry = { CLAP_VERSION_INIT, init, deinit, getFactory };
}
