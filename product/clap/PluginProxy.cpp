/*
 * Puts a second clap_plugin in front of the clap-juce-extensions plug-in: its init, destroy,
 * process and get_extension come first, and it adds a bypass parameter, meter and choice flags, a
 * state with the bypass appended, and preset loading, while every other call reaches the wrapper's
 * own functions. from recovers the proxy from the host's pointer because plugin is its first
 * member. Only after a successful init does ready() hold and the added extensions get offered.
 * process and flush both filter the host's events through EventsWithoutBypass inside a HostCall,
 * then write the processor's own changes out through ParameterChanges.
 */
#include "PluginProxy.h"

#include "BypassState.h"
#include "EventsWithoutBypass.h"
#include "FactoryPresets.h"

#include <clap-juce-extensions/clap-juce-extensions.h>
#include <clap/helpers/plugin.hh>

#include <array>
#include <cstring>

namespace Quill::Clap
{

namespace
{
constexpr const char* bypassName = "Bypass";

// The wrapper is the plug-in helper the plug-in's plugin_data points to, and also the processor's
// listener; the build passes the helper's template arguments the wrapper was compiled with.
using WrapperBase = clap::helpers::Plugin<clap::helpers::MisbehaviourHandler::CLAP_MISBEHAVIOUR_HANDLER_LEVEL,
                                          clap::helpers::CheckingLevel::CLAP_CHECKING_LEVEL>;

// The static_cast holds only if plugin_data really is a WrapperBase; the dynamic_cast then gives
// null when that helper is not also a listener.
juce::AudioProcessorListener* wrapperListenerOf (const clap_plugin& wrapped)
{
    return dynamic_cast<juce::AudioProcessorListener*> (static_cast<WrapperBase*> (wrapped.plugin_data));
}

// Memory as a CLAP stream, both ways.
clap_ostream writerInto (juce::MemoryBlock& block)
{
    // Each write appends the whole chunk and reports its full size.
    return { &block, [] (const clap_ostream* s, const void* data, uint64_t size) -> int64_t {
                static_cast<juce::MemoryBlock*> (s->ctx)->append (data, (size_t) size);
                return (int64_t) size;
            } };
}

// A cursor over buffered bytes: data moves forward and left shrinks as reads consume them.
struct MemoryReader
{
    const char* data;
    uint64_t left;
};

clap_istream readerOf (MemoryReader& reader)
{
    return { &reader, [] (const clap_istream* s, void* buffer, uint64_t wanted) -> int64_t {
                auto& r = *static_cast<MemoryReader*> (s->ctx);
                // Near the end a read gives fewer bytes than asked, and 0 once left reaches 0,
                // which ends the stream.
                const auto n = std::min (wanted, r.left);
                std::memcpy (buffer, r.data, (size_t) n);
                r.data += n;
                r.left -= n;
                return (int64_t) n;
            } };
}
} // namespace

// Copies the wrapper's clap_plugin, keeping its desc and plugin_data, then replaces four entry
// points; the tables built here are handed out only once ready() holds.
PluginProxy::PluginProxy (const clap_plugin* made, juce::AudioProcessor* madeProcessor, const clap_host* clapHost)
    : plugin (*made), wrapped (made), host (clapHost), processor (madeProcessor)
{
    plugin.init = init;
    plugin.destroy = destroy;
    plugin.process = process;
    plugin.get_extension = getExtension;
    params = { count, getInfo, getValue, valueToText, textToValue, flush };
    state = { saveState, loadState };
    presetLoad = { loadPreset };
}

const clap_plugin* PluginProxy::create (const clap_plugin* wrapped, juce::AudioProcessor* processor, const clap_host* host)
{
    // The proxy owns itself: destroy deletes it when the host destroys the plug-in.
    return &(new PluginProxy (wrapped, processor, host))->plugin;
}

PluginProxy& PluginProxy::from (const clap_plugin* plugin)
{
    // Relies on plugin being the first member, so the pointer the host holds is the proxy's own
    // address.
    return *reinterpret_cast<PluginProxy*> (const_cast<clap_plugin*> (plugin));
}

bool PluginProxy::applyBypass (const std::optional<bool>& value)
{
    // A block without a bypass event keeps the last state; the returned value decides this block.
    if (value)
        bypassed = *value;
    return bypassed;
}

template <typename Sample>
void PluginProxy::processBypassed (const clap_process& process, Sample** (*channels) (const clap_audio_buffer&) )
{
    // As the wrapper hands audio to the processor: the outputs' channels, each input copied
    // into the output channel of the same number, further inputs after them.
    constexpr uint32_t maxChannels = 64;
    // Example: stereo in and out fills buffer[0] and buffer[1] with the output pointers and copies
    // each input into them; extra inputs take the slots after the outputs.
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
            // An input beyond the outputs is used in place; one already sharing its output's
            // buffer is not copied.
            if (inputs >= outputs)
                buffer[inputs] = input;
            else if (input != buffer[inputs])
                std::memcpy (buffer[inputs], input, sizeof (Sample) * process.frames_count);
        }
    // The channel count is the larger of the two counts, each capped at 64.
    juce::AudioBuffer<Sample> audio (buffer.data(), (int) juce::jmax (inputs, outputs), (int) process.frames_count);
    processor->processBlockBypassed (audio, noMidi);
}

// clap_plugin ---------------------------------------------------------------------------------

// The wrapper's extensions are asked for once it is initialised, as a host must.
bool PluginProxy::init (const clap_plugin* plugin)
{
    auto& self = from (plugin);
    // A failed wrapper init fails this one too, leaving the extensions unasked and ready() false.
    if (! self.wrapped->init (self.wrapped))
        return false;
    self.wrappedParams = static_cast<const clap_plugin_params*> (self.wrapped->get_extension (self.wrapped, CLAP_EXT_PARAMS));
    self.wrappedState = static_cast<const clap_plugin_state*> (self.wrapped->get_extension (self.wrapped, CLAP_EXT_STATE));
    auto* wrapperListener = wrapperListenerOf (*self.wrapped);
    // Without a processor, the wrapper's params or a listener-typed wrapper, nothing is attached
    // and the wrapper's own listener keeps reporting.
    if (self.ready() && wrapperListener != nullptr)
        self.changes.attach (*self.processor, *wrapperListener, *self.wrapped, *self.wrappedParams, *self.host);
    return true;
}

void PluginProxy::destroy (const clap_plugin* plugin)
{
    auto* self = &from (plugin);
    // Detached first, so the processor no longer calls back into this proxy while the wrapper
    // tears itself down.
    self->changes.detach();
    self->wrapped->destroy (self->wrapped);
    delete self;
}

clap_process_status PluginProxy::process (const clap_plugin* plugin, const clap_process* process)
{
    auto& self = from (plugin);
    // Everything the wrapper applies from this block's events counts as the host's own and is not
    // echoed back.
    const ParameterChanges::HostCall hostCall;
    const EventsWithoutBypass events (process->in_events);
    clap_process_status status = CLAP_PROCESS_CONTINUE;
    // Unbypassed or not ready, the wrapper processes a copy of the block whose events lack the
    // bypass; the host's clap_process stays untouched.
    if (! self.ready() || ! self.applyBypass (events.bypassValue()))
    {
        auto passed = *process;
        passed.in_events = events.list();
        status = self.wrapped->process (self.wrapped, &passed);
    }
    else
    {
        // Parameter changes still reach the processor.
        self.wrappedParams->flush (self.wrapped, events.list(), process->out_events);
        // 64-bit buffers are used when the first output offers them, otherwise 32-bit.
        if (process->audio_outputs_count > 0 && process->audio_outputs[0].data64 != nullptr)
            self.processBypassed<double> (*process, [] (const clap_audio_buffer& b) { return b.data64; });
        else
            self.processBypassed<float> (*process, [] (const clap_audio_buffer& b) { return b.data32; });
    }
    // Runs in both paths, so changes made during the block, such as meter values, leave with this
    // block's events.
    self.changes.writeTo (*process->out_events);
    return status;
}

const void* PluginProxy::getExtension (const clap_plugin* plugin, const char* id)
{
    auto& self = from (plugin);
    // Before init succeeds every query goes to the wrapper, so the host sees none of the
    // additions.
    if (self.ready())
    {
        if (std::strcmp (id, CLAP_EXT_PARAMS) == 0)
            return &self.params;
        if (std::strcmp (id, CLAP_EXT_STATE) == 0 && self.wrappedState != nullptr)
            return &self.state;
        // Preset load is offered under both the final and the compat ID, and only when there are
        // factory programs.
        const bool hasPresets = factoryPresetList().count > 0;
        if ((std::strcmp (id, CLAP_EXT_PRESET_LOAD) == 0 || std::strcmp (id, CLAP_EXT_PRESET_LOAD_COMPAT) == 0) && hasPresets)
            return &self.presetLoad;
    }
    return self.wrapped->get_extension (self.wrapped, id);
}

// clap_plugin_params --------------------------------------------------------------------------

uint32_t PluginProxy::count (const clap_plugin* plugin)
{
    auto& self = from (plugin);
    // The proxy's pointer serves the wrapper's functions because it carries the same plugin_data;
    // the extra one is the bypass.
    return self.wrappedParams->count (plugin) + 1;
}

bool PluginProxy::getInfo (const clap_plugin* plugin, uint32_t index, clap_param_info* info)
{
    auto& self = from (plugin);
    const auto wrappedCount = self.wrappedParams->count (plugin);
    // The bypass takes the index just past the wrapper's parameters: stepped, 0 to 1, off by
    // default.
    if (index == wrappedCount)
    {
        *info = {};
        info->id = bypassId;
        info->flags = CLAP_PARAM_IS_BYPASS | CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_AUTOMATABLE;
        // The zeroed info leaves the name's last byte as its terminator.
        std::strncpy (info->name, bypassName, CLAP_NAME_SIZE - 1);
        info->min_value = 0.0;
        info->max_value = 1.0;
        info->default_value = 0.0;
        return true;
    }
    if (! self.wrappedParams->get_info (plugin, index, info))
        return false;

    // A parameter without a processor parameter behind its cookie is reported as the wrapper gave
    // it.
    const auto* variant = static_cast<const JUCEParameterVariant*> (info->cookie);
    if (variant == nullptr || variant->processorParam == nullptr)
        return true;
    const auto& parameter = *variant->processorParam;
    // A meter loses the automatable flag and becomes read-only; after this, a discrete parameter
    // is stepped and an enum only when its range spans its steps, e.g. 0 to 2 for three choices.
    if (isMeter (parameter))
        info->flags = (info->flags & ~(clap_param_info_flags) CLAP_PARAM_IS_AUTOMATABLE) | CLAP_PARAM_IS_READONLY;
    // Discrete ranges: a choice's values are its indexes 0 to N - 1.
    if (parameter.isDiscrete() && info->max_value - info->min_value == parameter.getNumSteps() - 1)
        info->flags |= CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_ENUM;
    return true;
}

bool PluginProxy::getValue (const clap_plugin* plugin, clap_id id, double* value)
{
    auto& self = from (plugin);
    // The bypass value is read from the proxy's own flag: 1.0 when on.
    if (id != bypassId)
        return self.wrappedParams->get_value (plugin, id, value);
    *value = self.bypassed ? 1.0 : 0.0;
    return true;
}

bool PluginProxy::valueToText (const clap_plugin* plugin, clap_id id, double value, char* text, uint32_t size)
{
    auto& self = from (plugin);
    if (id != bypassId)
        return self.wrappedParams->value_to_text (plugin, id, value, text, size);
    // With no room nothing is written; otherwise the text is cut to size - 1 and terminated, so a
    // size of 2 gives "O".
    if (size == 0)
        return false;
    std::strncpy (text, value >= 0.5 ? "On" : "Off", size - 1);
    text[size - 1] = '\0';
    return true;
}

bool PluginProxy::textToValue (const clap_plugin* plugin, clap_id id, const char* text, double* value)
{
    auto& self = from (plugin);
    if (id != bypassId)
        return self.wrappedParams->text_to_value (plugin, id, text, value);
    // On means "on" in any case after trimming, or a number of 0.5 or more; anything else,
    // including unparsable text, is off.
    const auto typed = juce::String::fromUTF8 (text);
    *value = typed.trim().equalsIgnoreCase ("on") || typed.getDoubleValue() >= 0.5 ? 1.0 : 0.0;
    return true;
}

void PluginProxy::flush (const clap_plugin* plugin, const clap_input_events* in, const clap_output_events* out)
{
    auto& self = from (plugin);
    {
        // Only the applying of the host's events is inside the host call; the processor's own
        // changes are written after it.
        const ParameterChanges::HostCall hostCall;
        const EventsWithoutBypass events (in);
        // A bypass change takes effect here without any block being processed.
        self.applyBypass (events.bypassValue());
        self.wrappedParams->flush (plugin, events.list(), out);
    }
    self.changes.writeTo (*out);
}

// clap_plugin_state ---------------------------------------------------------------------------

bool PluginProxy::saveState (const clap_plugin* plugin, const clap_ostream* stream)
{
    auto& self = from (plugin);
    juce::MemoryBlock saved;
    // The wrapper saves into memory first so the bypass can be appended behind its data.
    const auto writer = writerInto (saved);
    if (! self.wrappedState->save (self.wrapped, &writer))
        return false;
    BypassState::append (saved, self.bypassed);

    const auto* data = static_cast<const char*> (saved.getData());
    // Loops over partial writes; a write of 0 or less fails the save.
    for (size_t written = 0; written < saved.getSize();)
    {
        const auto n = stream->write (stream, data + written, saved.getSize() - written);
        if (n <= 0)
            return false;
        written += (size_t) n;
    }
    return true;
}

bool PluginProxy::loadState (const clap_plugin* plugin, const clap_istream* stream)
{
    auto& self = from (plugin);
    constexpr size_t chunk = 4096;
    juce::MemoryBlock loaded;
    std::array<char, chunk> buffer;
    for (;;)
    {
        // The whole stream is buffered first, since the same bytes go to the wrapper and to
        // BypassState::read.
        const auto n = stream->read (stream, buffer.data(), buffer.size());
        if (n < 0)
            return false;
        if (n == 0)
            break;
        loaded.append (buffer.data(), (size_t) n);
    }

    // The wrapper loads from the buffered copy, starting at its first byte.
    MemoryReader reader { static_cast<const char*> (loaded.getData()), loaded.getSize() };
    const auto readBack = readerOf (reader);
    if (! self.wrappedState->load (self.wrapped, &readBack))
        return false;

    const auto switchValue = BypassState::read (loaded.getData(), loaded.getSize());
    // The host is asked to rescan values only when the loaded bypass differs from the current one;
    // a state holding no bypass leaves the switch as it was.
    if (switchValue && *switchValue != self.bypassed.exchange (*switchValue))
        if (const auto* hostParams = static_cast<const clap_host_params*> (self.host->get_extension (self.host, CLAP_EXT_PARAMS)))
            hostParams->rescan (self.host, CLAP_PARAM_RESCAN_VALUES);
    return true;
}

// clap_plugin_preset_load ---------------------------------------------------------------------

bool PluginProxy::loadPreset (const clap_plugin* plugin, uint32_t locationKind, const char* location, const char* loadKey)
{
    auto& self = from (plugin);
    // locationKind, location and loadKey go unchanged to loadFactoryPreset, which tells the host
    // when a load fails.
    return loadFactoryPreset (*self.processor, *self.host, locationKind, location, loadKey);
}

} // namespace Quill::Clap
