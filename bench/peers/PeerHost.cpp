#include "PeerHost.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <deque>
#include <mutex>
#include <set>
#include <unordered_map>

namespace Quill
{

namespace
{
constexpr std::size_t atomCapacity = 65536;
constexpr const char* rdfsLabel = "http://www.w3.org/2000/01/rdf-schema#label";

double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

bool endsWith (const std::string& s, const std::string& end)
{
    return s.size() >= end.size() && s.compare (s.size() - end.size(), end.size(), end) == 0;
}

// URIs are numbered as asked for, from any thread, and never forgotten.
class Urids
{
public:
    Urids()
    {
        mapFeature = { this, [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<Urids*> (h)->map (uri); } };
        unmapFeature = { this, [] (LV2_URID_Unmap_Handle h, LV2_URID id) { return static_cast<Urids*> (h)->unmap (id); } };
    }

    LV2_URID map (const char* uri)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        auto [it, added] = ids.try_emplace (uri, (LV2_URID) names.size() + 1);
        if (added)
            names.push_back (&it->first);
        return it->second;
    }

    const char* unmap (LV2_URID id)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return id >= 1 && id <= names.size() ? names[id - 1]->c_str() : nullptr;
    }

    LV2_URID_Map mapFeature {};
    LV2_URID_Unmap unmapFeature {};

private:
    std::mutex mutex;
    std::unordered_map<std::string, LV2_URID> ids;
    std::deque<const std::string*> names;
};

struct Port
{
    enum class Kind
    {
        audio,
        control,
        atom,
        other
    };
    Kind kind = Kind::other;
    bool input = false;
    bool sideChain = false;
    std::string symbol;
};
} // namespace

struct PeerHost::Impl
{
    ~Impl()
    {
        if (instance != nullptr)
        {
            lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
        if (world != nullptr)
            lilv_world_free (world);
    }

    LilvNode* node (const char* uri) { return lilv_new_uri (world, uri); }

    bool portIs (const LilvPort* port, const char* classUri)
    {
        LilvNode* n = node (classUri);
        const bool is = lilv_port_is_a (plugin, port, n);
        lilv_node_free (n);
        return is;
    }

    bool portHas (const LilvPort* port, const char* propertyUri)
    {
        LilvNode* n = node (propertyUri);
        const bool has = lilv_port_has_property (plugin, port, n);
        lilv_node_free (n);
        return has;
    }

    std::string load (const std::string& uri, int channelCount)
    {
        world = lilv_world_new();
        lilv_world_load_all (world);
        LilvNode* uriNode = node (uri.c_str());
        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uriNode);
        lilv_node_free (uriNode);
        if (plugin == nullptr)
            return "not installed (no <" + uri + "> on LV2_PATH)";

        channels = channelCount;
        const uint32_t count = lilv_plugin_get_num_ports (plugin);
        ports.resize (count);
        controls.assign (count, 0.0f);
        std::vector<float> defaults (count, 0.0f);
        lilv_plugin_get_port_ranges_float (plugin, nullptr, nullptr, defaults.data());

        for (uint32_t i = 0; i < count; ++i)
        {
            const LilvPort* lilvPort = lilv_plugin_get_port_by_index (plugin, i);
            auto& p = ports[i];
            p.symbol = lilv_node_as_string (lilv_port_get_symbol (plugin, lilvPort));
            p.input = portIs (lilvPort, LV2_CORE__InputPort);
            p.sideChain = portHas (lilvPort, LV2_CORE_PREFIX "isSideChain");
            if (portIs (lilvPort, LV2_CORE__AudioPort) || portIs (lilvPort, LV2_CORE__CVPort))
                p.kind = Port::Kind::audio;
            else if (portIs (lilvPort, LV2_CORE__ControlPort))
                p.kind = Port::Kind::control;
            else if (portIs (lilvPort, LV2_ATOM__AtomPort))
                p.kind = Port::Kind::atom;

            if (p.kind == Port::Kind::control && std::isfinite (defaults[i]))
                controls[i] = defaults[i];
            if (p.kind == Port::Kind::atom && p.input && controlAtomPort < 0)
                controlAtomPort = (int) i;
            if (p.kind == Port::Kind::audio && ! p.sideChain && (int) (p.input ? signalInputs : signalOutputs).size() < channels)
                (p.input ? signalInputs : signalOutputs).push_back (i);
        }
        if ((int) signalInputs.size() < channels || (int) signalOutputs.size() < channels)
            return "has fewer than " + std::to_string (channels) + " audio inputs or outputs";
        return {};
    }

    std::string set (const std::string& key, double value)
    {
        for (std::size_t i = 0; i < ports.size(); ++i)
            if (ports[i].kind == Port::Kind::control && ports[i].input && ports[i].symbol == key)
            {
                controls[i] = (float) value;
                return {};
            }

        LilvNode* writable = node (LV2_PATCH__writable);
        LilvNode* label = node (rdfsLabel);
        LilvNodes* parameters = lilv_plugin_get_value (plugin, writable);
        std::string found;
        LILV_FOREACH (nodes, it, parameters)
        {
            const LilvNode* parameter = lilv_nodes_get (parameters, it);
            const std::string uri = lilv_node_as_uri (parameter);
            LilvNode* name = lilv_world_get (world, parameter, label, nullptr);
            if (endsWith (uri, key) || (name != nullptr && key == lilv_node_as_string (name)))
                found = uri;
            lilv_node_free (name);
        }
        lilv_nodes_free (parameters);
        lilv_node_free (label);
        lilv_node_free (writable);

        if (found.empty() || controlAtomPort < 0)
            return "no control or parameter '" + key + "'";
        pendingParameters.emplace_back (urids.map (found.c_str()), (float) value);
        return {};
    }

    std::string start (double sampleRate, int blockLength)
    {
        blockSize = blockLength;
        blockSizeOption = blockLength;
        sequenceSizeOption = (int32_t) atomCapacity;
        sampleRateOption = (float) sampleRate;
        const auto intType = urids.map (LV2_ATOM__Int);
        const auto option = [&] (const char* key, uint32_t size, LV2_URID type, const void* value) {
            return LV2_Options_Option { LV2_OPTIONS_INSTANCE, 0, urids.map (key), size, type, value };
        };
        options = {
            option (LV2_BUF_SIZE__minBlockLength, sizeof (int32_t), intType, &blockSizeOption),
            option (LV2_BUF_SIZE__maxBlockLength, sizeof (int32_t), intType, &blockSizeOption),
            option (LV2_BUF_SIZE__nominalBlockLength, sizeof (int32_t), intType, &blockSizeOption),
            option (LV2_BUF_SIZE__sequenceSize, sizeof (int32_t), intType, &sequenceSizeOption),
            option (LV2_PARAMETERS__sampleRate, sizeof (float), urids.map (LV2_ATOM__Float), &sampleRateOption),
            LV2_Options_Option { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
        };
        features = {
            { LV2_URID__map, &urids.mapFeature },
            { LV2_URID__unmap, &urids.unmapFeature },
            { LV2_OPTIONS__options, options.data() },
            { LV2_BUF_SIZE__boundedBlockLength, nullptr },
            { LV2_BUF_SIZE__fixedBlockLength, nullptr },
            { LV2_BUF_SIZE__powerOf2BlockLength, nullptr },
        };

        std::set<std::string> provided { LV2_CORE__inPlaceBroken, LV2_CORE__isLive, LV2_CORE__hardRTCapable };
        for (const auto& f : features)
            provided.insert (f.URI);
        LilvNodes* required = lilv_plugin_get_required_features (plugin);
        std::string missing;
        LILV_FOREACH (nodes, it, required)
            if (provided.count (lilv_node_as_uri (lilv_nodes_get (required, it))) == 0)
                missing = lilv_node_as_uri (lilv_nodes_get (required, it));
        lilv_nodes_free (required);
        if (! missing.empty())
            return "needs the feature <" + missing + ">";

        std::vector<const LV2_Feature*> featurePointers;
        for (const auto& f : features)
            featurePointers.push_back (&f);
        featurePointers.push_back (nullptr);
        instance = lilv_plugin_instantiate (plugin, sampleRate, featurePointers.data());
        if (instance == nullptr)
            return "failed to instantiate";

        connect();
        lilv_instance_activate (instance);
        return {};
    }

    void connect()
    {
        audio.assign (ports.size(), std::vector<float> ((std::size_t) blockSize, 0.0f));
        atoms.assign (ports.size(), std::vector<uint64_t> (atomCapacity / sizeof (uint64_t), 0));
        for (std::size_t i = 0; i < ports.size(); ++i)
        {
            void* data = nullptr;
            switch (ports[i].kind)
            {
                case Port::Kind::audio: data = audio[i].data(); break;
                case Port::Kind::control: data = &controls[i]; break;
                case Port::Kind::atom: data = atoms[i].data(); break;
                case Port::Kind::other: break;
            }
            lilv_instance_connect_port (instance, (uint32_t) i, data);
        }
    }

    // Before every run: input sequences empty but for parameter changes not yet sent, output
    // sequences with their whole capacity.
    void prepareAtoms()
    {
        for (std::size_t i = 0; i < ports.size(); ++i)
        {
            if (ports[i].kind != Port::Kind::atom)
                continue;
            auto* atom = reinterpret_cast<LV2_Atom*> (atoms[i].data());
            if (! ports[i].input)
            {
                atom->type = urids.map (LV2_ATOM__Chunk);
                atom->size = (uint32_t) (atomCapacity - sizeof (LV2_Atom));
                continue;
            }
            LV2_Atom_Forge forge;
            lv2_atom_forge_init (&forge, &urids.mapFeature);
            lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (atoms[i].data()), atomCapacity);
            LV2_Atom_Forge_Frame sequence;
            lv2_atom_forge_sequence_head (&forge, &sequence, 0);
            if ((int) i == controlAtomPort)
                for (const auto& [property, value] : pendingParameters)
                {
                    LV2_Atom_Forge_Frame object;
                    lv2_atom_forge_frame_time (&forge, 0);
                    lv2_atom_forge_object (&forge, &object, 0, urids.map (LV2_PATCH__Set));
                    lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__property));
                    lv2_atom_forge_urid (&forge, property);
                    lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__value));
                    lv2_atom_forge_float (&forge, value);
                    lv2_atom_forge_pop (&forge, &object);
                }
            lv2_atom_forge_pop (&forge, &sequence);
        }
        pendingParameters.clear();
    }

    double process (std::vector<std::vector<float>>& signal)
    {
        double cpu = 0.0;
        const std::size_t frames = signal.front().size();
        for (std::size_t start = 0; start + (std::size_t) blockSize <= frames; start += (std::size_t) blockSize)
        {
            for (int ch = 0; ch < channels; ++ch)
                std::copy_n (signal[(std::size_t) ch].begin() + (long) start, blockSize, audio[signalInputs[(std::size_t) ch]].begin());
            prepareAtoms();

            const double before = threadCpuSeconds();
            lilv_instance_run (instance, (uint32_t) blockSize);
            cpu += threadCpuSeconds() - before;

            for (int ch = 0; ch < channels; ++ch)
                std::copy_n (audio[signalOutputs[(std::size_t) ch]].begin(), blockSize, signal[(std::size_t) ch].begin() + (long) start);
        }
        return cpu;
    }

    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;
    Urids urids;

    int channels = 0;
    int blockSize = 0;
    std::vector<Port> ports;
    std::vector<uint32_t> signalInputs, signalOutputs;
    int controlAtomPort = -1;
    std::vector<float> controls;
    std::vector<std::pair<LV2_URID, float>> pendingParameters;

    int32_t blockSizeOption = 0;
    int32_t sequenceSizeOption = 0;
    float sampleRateOption = 0.0f;
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> features;

    std::vector<std::vector<float>> audio;
    std::vector<std::vector<uint64_t>> atoms;
};

PeerHost::PeerHost() : impl (std::make_unique<Impl>()) {}
PeerHost::~PeerHost() = default;

std::string PeerHost::load (const std::string& uri, int channels) { return impl->load (uri, channels); }
std::string PeerHost::set (const std::string& key, double value) { return impl->set (key, value); }
std::string PeerHost::start (double sampleRate, int blockSize) { return impl->start (sampleRate, blockSize); }
double PeerHost::process (std::vector<std::vector<float>>& audio) { return impl->process (audio); }

} // namespace Quill
