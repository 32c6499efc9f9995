/*
 * Hosts one LV2 plug-in through lilv behind the Lv2Host pimpl. load finds the plug-in and records
 * its ports, turning its control-input ports and its numeric patch:writable parameters into
 * controls; setControl validates and stores values. instantiate builds the options and features
 * around a URID map, creates and activates the instance, and connects every port to buffers owned
 * by Impl. Each runBlock calls prepareBlock, which copies port control values into the control
 * buffers and rebuilds every atom port, with changed parameters sent as patch:Set messages on one
 * chosen input, and then runs exactly blockSize frames. The calls must go load, any setControl,
 * instantiate, then blocks.
 */
#include "Lv2Host.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/resize-port/resize-port.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <set>
#include <unordered_map>

namespace Quill
{

namespace
{
constexpr const char* lv2IsSideChain = LV2_CORE_PREFIX "isSideChain";
constexpr const char* rdfsLabel = "http://www.w3.org/2000/01/rdf-schema#label";
constexpr const char* rdfsRange = "http://www.w3.org/2000/01/rdf-schema#range";
constexpr const char* rdfValue = "http://www.w3.org/1999/02/22-rdf-syntax-ns#value";

// Default atom buffer size in bytes; a port's resize-port minimumSize can only raise it.
constexpr std::size_t defaultAtomCapacity = 65536;
// Upper bound on the block length, which instantiate checks.
constexpr int maxBlockSize = 1 << 20;

// URIDs are handed out on request and never forgotten. A plug-in may map from any thread.
class UridMap
{
public:
    // The C callback structs carry this object's address as their handle. Impl holds the map by
    // value and is itself held by unique_ptr, so that address stays fixed while a plug-in uses it.
    UridMap()
    {
        mapData.handle = this;
        mapData.map = [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*> (h)->map (uri); };
        unmapData.handle = this;
        unmapData.unmap = [] (LV2_URID_Unmap_Handle h, LV2_URID urid) { return static_cast<UridMap*> (h)->unmap (urid); };
    }

    LV2_URID map (const char* uri)
    {
        if (uri == nullptr)
            return 0;
        // A plug-in may call map from any thread, so every lookup and insertion happens under the
        // mutex.
        const std::lock_guard<std::mutex> lock (mutex);
        if (const auto it = ids.find (uri); it != ids.end())
            return it->second;
        // A deque never moves its existing strings when it grows, so pointers returned by unmap
        // stay valid. The ids map keys on its own copy of each string.
        uris.emplace_back (uri);
        // IDs are 1-based positions in uris, which leaves 0 for a null URI and for no URID.
        const auto id = (LV2_URID) uris.size();
        ids.emplace (uris.back(), id);
        return id;
    }

    const char* unmap (LV2_URID urid)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        // The inverse of map: URID k is uris[k - 1], and 0 or an ID never handed out gives null.
        if (urid == 0 || urid > uris.size())
            return nullptr;
        return uris[urid - 1].c_str();
    }

    LV2_URID_Map mapData {};
    LV2_URID_Unmap unmapData {};

private:
    std::mutex mutex;
    std::deque<std::string> uris;
    std::unordered_map<std::string, LV2_URID> ids;
};

struct NodeDeleter
{
    void operator() (LilvNode* n) const { lilv_node_free (n); }
};
using Node = std::unique_ptr<LilvNode, NodeDeleter>;

struct NodesDeleter
{
    void operator() (LilvNodes* n) const { lilv_nodes_free (n); }
};
using Nodes = std::unique_ptr<LilvNodes, NodesDeleter>;

// A boolean counts as a number, read as 1 or 0 by asNumber.
bool isNumber (const LilvNode* n)
{
    return n != nullptr && (lilv_node_is_float (n) || lilv_node_is_int (n) || lilv_node_is_bool (n));
}

double asNumber (const LilvNode* n)
{
    if (lilv_node_is_bool (n))
        return lilv_node_as_bool (n) ? 1.0 : 0.0;
    return (double) lilv_node_as_float (n);
}

std::string asText (const LilvNode* n)
{
    const char* s = n != nullptr ? lilv_node_as_string (n) : nullptr;
    return s != nullptr ? s : "";
}

// The whole text must parse and be finite. "0.5" passes, while "0.5dB", "inf" and "" fail, which
// lets setControl fall back to scale-point labels.
bool parseNumber (const std::string& text, double& value)
{
    if (text.empty())
        return false;
    char* end = nullptr;
    value = std::strtod (text.c_str(), &end);
    return end == text.c_str() + text.size() && std::isfinite (value);
}

std::string formatNumber (double v)
{
    char buffer[64];
    std::snprintf (buffer, sizeof buffer, "%g", v);
    return buffer;
}

// The short name of a parameter URI: what follows the plug-in's own URI, or else the last
// segment of the URI.
std::string localName (const std::string& uri, const std::string& pluginUri)
{
    std::string rest = uri;
    if (uri.size() > pluginUri.size() && uri.compare (0, pluginUri.size(), pluginUri) == 0)
        rest = uri.substr (pluginUri.size());
    else if (const auto cut = uri.find_last_of ("#:/"); cut != std::string::npos)
        rest = uri.substr (cut + 1);
    while (! rest.empty() && (rest.front() == '#' || rest.front() == ':' || rest.front() == '/'))
        rest.erase (0, 1);
    // A parameter URI that is the plug-in URI followed by "#gain" gives "gain". A URI ending in a
    // separator leaves nothing, so the whole URI is returned instead.
    return rest.empty() ? uri : rest;
}

// A scheme, then a colon: lilv complains on stderr about anything else.
bool looksLikeUri (const std::string& s)
{
    const auto colon = s.find (':');
    // "urn:x" passes the check, while "gain" has no colon and "1a:b" starts with a digit, so both
    // are rejected before lilv sees them.
    if (colon == std::string::npos || colon == 0 || ! std::isalpha ((unsigned char) s[0]))
        return false;
    return std::all_of (s.begin(), s.begin() + (std::ptrdiff_t) colon, [] (char c) {
        return std::isalnum ((unsigned char) c) || c == '+' || c == '-' || c == '.';
    });
}

using PortType = Lv2Port::Type;
} // namespace

struct Lv2Host::Impl
{
    ~Impl()
    {
        // The instance is deactivated only if it was activated, and freed before the world,
        // because the plug-in and its nodes belong to the world.
        if (instance != nullptr)
        {
            if (activated)
                lilv_instance_deactivate (instance);
            lilv_instance_free (instance);
        }
        if (world != nullptr)
            lilv_world_free (world);
    }

    Node uri (const char* s) const { return Node (lilv_new_uri (world, s)); }

    std::string load (const std::string& pluginUri)
    {
        world = lilv_world_new();
        if (world == nullptr)
            return "cannot create the LV2 world";
        // Loads every bundle on the LV2 path before any lookup.
        lilv_world_load_all (world);

        if (! looksLikeUri (pluginUri))
            return "'" + pluginUri + "' is not a URI";
        // The text check keeps lilv quiet on stderr, and the null check covers a URI node that
        // lilv still refuses to create.
        const auto uriNode = uri (pluginUri.c_str());
        if (uriNode == nullptr)
            return "'" + pluginUri + "' is not a URI";

        plugin = lilv_plugins_get_by_uri (lilv_world_get_all_plugins (world), uriNode.get());
        if (plugin == nullptr)
        {
            const char* path = std::getenv ("LV2_PATH");
            return "no LV2 plug-in <" + pluginUri + "> found (LV2_PATH=" + (path != nullptr ? path : "unset") + ")";
        }
        if (! lilv_plugin_verify (plugin))
            return "the description of <" + pluginUri + "> is invalid";

        // Ports come first because scanParameters needs controlAtomPort, which scanPorts chooses.
        if (auto error = scanPorts(); ! error.empty())
            return error;
        scanParameters (pluginUri);

        // The RDF store hands parameters back in no meaningful order; by name reads best.
        std::stable_sort (controls.begin(), controls.end(), [] (const Lv2Control& a, const Lv2Control& b) {
            // Ports sort before parameters. Two ports compare as equal, so the stable sort keeps
            // them in port-index order, while parameters sort by name.
            if (a.kind != b.kind)
                return a.kind == Lv2Control::Kind::port;
            return a.kind == Lv2Control::Kind::parameter && a.name < b.name;
        });

        // Every control starts at its default, which is what connectPorts puts into the control
        // buffers unless a setControl changes it.
        for (auto& c : controls)
            c.value = c.defaultValue;
        return {};
    }

    std::string scanPorts()
    {
        const auto inputPort = uri (LV2_CORE__InputPort);
        const auto outputPort = uri (LV2_CORE__OutputPort);
        const auto audioPort = uri (LV2_CORE__AudioPort);
        const auto cvPort = uri (LV2_CORE__CVPort);
        const auto controlPort = uri (LV2_CORE__ControlPort);
        const auto atomPort = uri (LV2_ATOM__AtomPort);
        const auto optional = uri (LV2_CORE__connectionOptional);
        const auto sideChain = uri (lv2IsSideChain);
        const auto minimumSize = uri (LV2_RESIZE_PORT__minimumSize);
        const auto controlDesignation = uri (LV2_CORE__control);
        const auto patchMessage = uri (LV2_PATCH__Message);

        const auto numPorts = lilv_plugin_get_num_ports (plugin);
        // ports, atomCapacities and controlValues are all indexed by LV2 port index.
        ports.resize (numPorts);
        atomCapacities.assign (numPorts, defaultAtomCapacity);
        controlValues.assign (numPorts, 0.0f);

        // Candidates for the port that receives patch:Set messages, each the first matching atom
        // input, with -1 meaning none.
        int firstAtomInput = -1;
        int designatedAtomInput = -1;
        int patchAtomInput = -1;

        for (uint32_t i = 0; i < numPorts; ++i)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index (plugin, i);
            auto& info = ports[i];
            info.symbol = asText (lilv_port_get_symbol (plugin, port));
            info.isInput = lilv_port_is_a (plugin, port, inputPort.get());
            info.optional = lilv_port_has_property (plugin, port, optional.get());
            info.sideChain = lilv_port_has_property (plugin, port, sideChain.get());

            // A port that is neither input nor output fails the whole load.
            if (! info.isInput && ! lilv_port_is_a (plugin, port, outputPort.get()))
                return "port '" + info.symbol + "' is neither an input nor an output";

            // The type is tested in this order. A port of none of these types is refused unless it
            // is connectionOptional, in which case it is left unclassified.
            if (lilv_port_is_a (plugin, port, audioPort.get()))
                info.type = PortType::audio;
            else if (lilv_port_is_a (plugin, port, cvPort.get()))
                info.type = PortType::cv;
            else if (lilv_port_is_a (plugin, port, controlPort.get()))
                info.type = PortType::control;
            else if (lilv_port_is_a (plugin, port, atomPort.get()))
                info.type = PortType::atom;
            else if (! info.optional)
                return "port '" + info.symbol + "' has a type this host does not support";

            // Main audio excludes side-chain and optional ports; render never writes those ports,
            // so they hold the zeros they were filled with.
            if (info.type == PortType::audio && ! info.sideChain && ! info.optional)
                (info.isInput ? mainInputs : mainOutputs).push_back (i);

            if (info.type == PortType::control && info.isInput)
                addPortControl (port, i);

            if (info.type == PortType::atom)
            {
                const Node size (lilv_port_get (plugin, port, minimumSize.get()));
                // minimumSize can only raise the capacity, and a negative value is clamped to 0.
                if (size != nullptr && lilv_node_is_int (size.get()))
                    atomCapacities[i] = std::max (atomCapacities[i], (std::size_t) std::max (0, lilv_node_as_int (size.get())));

                if (info.isInput)
                {
                    if (firstAtomInput < 0)
                        firstAtomInput = (int) i;
                    const Nodes designations (lilv_port_get_value (plugin, port, uri (LV2_CORE__designation).get()));
                    if (designatedAtomInput < 0 && designations != nullptr && lilv_nodes_contains (designations.get(), controlDesignation.get()))
                        designatedAtomInput = (int) i;
                    if (patchAtomInput < 0 && lilv_port_supports_event (plugin, port, patchMessage.get()))
                        patchAtomInput = (int) i;
                }
            }
        }

        // Preference goes to a port designated lv2:control, then to one that supports patch
        // messages, then to the first atom input.
        controlAtomPort = designatedAtomInput >= 0 ? designatedAtomInput : (patchAtomInput >= 0 ? patchAtomInput : firstAtomInput);

        // Only the index is stored here; getLatency later reads that port's value out of
        // controlValues.
        if (lilv_plugin_has_latency (plugin))
            latencyPort = (int) lilv_plugin_get_latency_port_index (plugin);

        return {};
    }

    void addScalePoints (const LilvScalePoints* points, Lv2Control& control) const
    {
        if (points == nullptr)
            return;
        LILV_FOREACH (scale_points, it, points)
        {
            const LilvScalePoint* p = lilv_scale_points_get (points, it);
            const LilvNode* value = lilv_scale_point_get_value (p);
            if (isNumber (value))
                control.scalePoints.emplace_back (asNumber (value), asText (lilv_scale_point_get_label (p)));
        }
        // Pairs sort by value, and then by label when values tie.
        std::sort (control.scalePoints.begin(), control.scalePoints.end());
    }

    void addPortControl (const LilvPort* port, uint32_t index)
    {
        Lv2Control control;
        control.kind = Lv2Control::Kind::port;
        control.portIndex = index;
        control.symbol = ports[index].symbol;
        const Node name (lilv_port_get_name (plugin, port));
        control.name = name != nullptr ? asText (name.get()) : control.symbol;

        LilvNode* def = nullptr;
        LilvNode* min = nullptr;
        LilvNode* max = nullptr;
        // lilv allocates these nodes, and the Node wrappers on the next line free them.
        lilv_port_get_range (plugin, port, &def, &min, &max);
        const Node defNode (def), minNode (min), maxNode (max);
        control.hasRange = isNumber (min) && isNumber (max);
        if (control.hasRange)
        {
            control.minimum = asNumber (min);
            control.maximum = asNumber (max);
        }
        // With no numeric default, the control falls back to the range minimum, or to 0 when there
        // is no range.
        control.defaultValue = isNumber (def) ? asNumber (def) : (control.hasRange ? control.minimum : 0.0);

        LilvScalePoints* points = lilv_port_get_scale_points (plugin, port);
        addScalePoints (points, control);
        lilv_scale_points_free (points);

        controls.push_back (std::move (control));
    }

    Node get (const LilvNode* subject, const char* predicate) const
    {
        // Returns one value for this subject and predicate, or null when there is none.
        return Node (lilv_world_get (world, subject, uri (predicate).get(), nullptr));
    }

    void scanParameters (const std::string& pluginUri)
    {
        const std::set<std::string> numericTypes { LV2_ATOM__Float, LV2_ATOM__Double, LV2_ATOM__Int, LV2_ATOM__Long, LV2_ATOM__Bool };

        const Nodes writable (lilv_plugin_get_value (plugin, uri (LV2_PATCH__writable).get()));
        // Parameters can only be set through an atom input, so without one none are listed.
        if (writable == nullptr || controlAtomPort < 0)
            return;

        LILV_FOREACH (nodes, it, writable.get())
        {
            const LilvNode* parameter = lilv_nodes_get (writable.get(), it);
            const auto range = get (parameter, rdfsRange);
            // Only parameters whose range is one of the numeric atom types become controls.
            if (range == nullptr || ! numericTypes.count (asText (range.get())))
                continue;

            Lv2Control control;
            control.kind = Lv2Control::Kind::parameter;
            control.uri = asText (parameter);
            control.valueType = asText (range.get());

            const auto symbol = get (parameter, LV2_CORE__symbol);
            // Without an lv2:symbol, the control gets the short name taken from the parameter URI.
            control.symbol = symbol != nullptr ? asText (symbol.get()) : localName (control.uri, pluginUri);
            const auto label = get (parameter, rdfsLabel);
            control.name = label != nullptr ? asText (label.get()) : control.symbol;

            const auto min = get (parameter, LV2_CORE__minimum);
            const auto max = get (parameter, LV2_CORE__maximum);
            const auto def = get (parameter, LV2_CORE__default);
            control.hasRange = isNumber (min.get()) && isNumber (max.get());
            if (control.hasRange)
            {
                control.minimum = asNumber (min.get());
                control.maximum = asNumber (max.get());
            }
            control.defaultValue = isNumber (def.get()) ? asNumber (def.get()) : (control.hasRange ? control.minimum : 0.0);

            const Nodes points (lilv_world_find_nodes (world, parameter, uri (LV2_CORE__scalePoint).get(), nullptr));
            if (points != nullptr)
            {
                LILV_FOREACH (nodes, p, points.get())
                {
                    const LilvNode* point = lilv_nodes_get (points.get(), p);
                    const auto value = get (point, rdfValue);
                    const auto pointLabel = get (point, rdfsLabel);
                    if (isNumber (value.get()))
                        control.scalePoints.emplace_back (asNumber (value.get()), asText (pointLabel.get()));
                }
                std::sort (control.scalePoints.begin(), control.scalePoints.end());
            }

            controls.push_back (std::move (control));
        }
    }

    // By symbol or URI first, then by name if that is unique.
    std::string findControl (const std::string& key, Lv2Control*& result)
    {
        Lv2Control* found = nullptr;
        // Every control is checked, so if several share the key, the last match wins.
        for (auto& c : controls)
            if (c.symbol == key || (! c.uri.empty() && c.uri == key))
                found = &c;

        if (found == nullptr)
        {
            // Names are tried only when no symbol or URI matched, and a name shared by two
            // controls is refused.
            for (auto& c : controls)
            {
                if (c.name != key)
                    continue;
                if (found != nullptr)
                    return "'" + key + "' names more than one control; use its symbol";
                found = &c;
            }
        }
        if (found == nullptr)
            return "the plug-in has no control '" + key + "' (see --list-params)";
        result = found;
        return {};
    }

    std::string setControl (const std::string& key, const std::string& text)
    {
        Lv2Control* found = nullptr;
        if (auto error = findControl (key, found); ! error.empty())
            return error;

        double value = 0.0;
        // Text that is not a number is looked up among the control's scale-point labels, and the
        // matching point's value is used.
        if (! parseNumber (text, value))
        {
            const auto point = std::find_if (found->scalePoints.begin(), found->scalePoints.end(),
                                             [&] (const auto& p) { return p.second == text; });
            if (point == found->scalePoints.end())
                return "'" + text + "' is not a number nor a choice of '" + found->symbol + "'";
            value = point->first;
        }
        return setValue (*found, value);
    }

    std::string setControl (const std::string& key, double value)
    {
        Lv2Control* found = nullptr;
        if (auto error = findControl (key, found); ! error.empty())
            return error;
        return setValue (*found, value);
    }

    static std::string setValue (Lv2Control& control, double value)
    {
        // The bounds are inclusive and taken in either order, so a control declaring minimum 10
        // and maximum -10 accepts 0 and refuses 11. A control without a range accepts any value.
        if (control.hasRange && (value < std::min (control.minimum, control.maximum) || value > std::max (control.minimum, control.maximum)))
            return "value " + formatNumber (value) + " for '" + control.symbol + "' is outside "
                   + formatNumber (control.minimum) + " .. " + formatNumber (control.maximum);

        control.value = value;
        // changed makes writeControlSequence send a parameter in the next block. Port controls are
        // copied every block anyway.
        control.changed = true;
        return {};
    }

    std::string instantiate (double rate, int blockLength)
    {
        if (plugin == nullptr)
            return "no plug-in loaded";
        // An instance can be created only once per host.
        if (instance != nullptr)
            return "the plug-in is already running";
        if (blockLength < 1 || blockLength > maxBlockSize)
            return "block size must be 1 to " + std::to_string (maxBlockSize);
        // The negated test also rejects NaN.
        if (! (rate >= 1.0 && rate <= 1.0e7))
            return "unsupported sample rate " + formatNumber (rate);

        // The option values live in members because the options array points at them, and the
        // plug-in may read them for as long as it exists.
        sampleRate = rate;
        blockSize = blockLength;
        blockSizeOption = blockLength;
        sampleRateOption = (float) rate;

        // The sequenceSize option announces the largest atom buffer of any port.
        std::size_t capacity = defaultAtomCapacity;
        for (std::size_t i = 0; i < ports.size(); ++i)
            if (ports[i].type == PortType::atom)
                capacity = std::max (capacity, atomCapacities[i]);
        sequenceSizeOption = (int32_t) capacity;

        const auto intType = urids.map (LV2_ATOM__Int);
        const auto floatType = urids.map (LV2_ATOM__Float);
        const auto option = [&] (const char* key, uint32_t size, LV2_URID type, const void* value) {
            return LV2_Options_Option { LV2_OPTIONS_INSTANCE, 0, urids.map (key), size, type, value };
        };
        // The list ends with an all-zero entry, as the options feature requires.
        options = {
            option (LV2_BUF_SIZE__minBlockLength, sizeof (int32_t), intType, &blockSizeOption),
            option (LV2_BUF_SIZE__maxBlockLength, sizeof (int32_t), intType, &blockSizeOption),
            option (LV2_BUF_SIZE__nominalBlockLength, sizeof (int32_t), intType, &blockSizeOption),
            option (LV2_BUF_SIZE__sequenceSize, sizeof (int32_t), intType, &sequenceSizeOption),
            option (LV2_PARAMETERS__sampleRate, sizeof (float), floatType, &sampleRateOption),
            LV2_Options_Option { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
        };

        // Every block is full length, so a fixed (and, where it is one, power-of-two) length holds.
        featureList = {
            LV2_Feature { LV2_URID__map, &urids.mapData },
            LV2_Feature { LV2_URID__unmap, &urids.unmapData },
            LV2_Feature { LV2_OPTIONS__options, options.data() },
            LV2_Feature { LV2_BUF_SIZE__boundedBlockLength, nullptr },
            LV2_Feature { LV2_BUF_SIZE__fixedBlockLength, nullptr },
        };
        // A power of two has one bit set, so 512 & 511 is 0, while 500 & 499 is 496.
        if ((blockLength & (blockLength - 1)) == 0)
            featureList.push_back (LV2_Feature { LV2_BUF_SIZE__powerOf2BlockLength, nullptr });

        if (auto error = checkRequiredFeatures(); ! error.empty())
            return error;

        // The pointers are taken only after featureList is complete, since a later push_back could
        // reallocate it; the list ends with null.
        featurePointers.clear();
        for (const auto& f : featureList)
            featurePointers.push_back (&f);
        featurePointers.push_back (nullptr);

        instance = lilv_plugin_instantiate (plugin, sampleRate, featurePointers.data());
        if (instance == nullptr)
            return "the plug-in failed to instantiate";

        // Ports are connected before the instance is activated, and all buffers are sized here
        // once.
        connectPorts();
        lilv_instance_activate (instance);
        activated = true;
        return {};
    }

    std::string checkRequiredFeatures() const
    {
        // These three are treated as met without any data. Each port gets its own buffer, so
        // in-place processing never happens, and the other two require nothing from this host.
        std::set<std::string> satisfied { LV2_CORE__inPlaceBroken, LV2_CORE__isLive, LV2_CORE__hardRTCapable };
        for (const auto& f : featureList)
            satisfied.insert (f.URI);

        const Nodes required (lilv_plugin_get_required_features (plugin));
        if (required == nullptr)
            return {};
        LILV_FOREACH (nodes, it, required.get())
        {
            const auto feature = asText (lilv_nodes_get (required.get(), it));
            if (! satisfied.count (feature))
                return "the plug-in requires the feature <" + feature + ">, which this host does not provide";
        }
        return {};
    }

    void connectPorts()
    {
        audioBuffers.assign (ports.size(), {});
        atomBuffers.assign (ports.size(), {});

        // The initial control values are written before the first block, so a plug-in reading its
        // controls on activation already sees the current values.
        for (const auto& c : controls)
            if (c.kind == Lv2Control::Kind::port)
                controlValues[c.portIndex] = (float) c.value;

        for (std::size_t i = 0; i < ports.size(); ++i)
        {
            const auto& p = ports[i];
            void* data = nullptr;
            switch (p.type)
            {
                case PortType::audio:
                case PortType::cv:
                    // Audio and CV ports get one block of zeros.
                    audioBuffers[i].assign ((std::size_t) blockSize, 0.0f);
                    data = audioBuffers[i].data();
                    break;
                case PortType::control:
                    data = &controlValues[i];
                    break;
                case PortType::atom:
                    // uint64_t elements give atoms the 8-byte alignment they need, and the
                    // capacity rounds up: 65540 bytes become 8193 words.
                    atomBuffers[i].assign ((atomCapacities[i] + 7) / 8, 0);
                    data = atomBuffers[i].data();
                    break;
                case PortType::other:
                    break;
            }
            // Ports of any other type are connected with null data.
            lilv_instance_connect_port (instance, (uint32_t) i, data);
        }
    }

    // Fills the control atom port with a patch:Set for every parameter changed since the last block.
    std::string writeControlSequence (LV2_Atom_Sequence* sequence, std::size_t capacity)
    {
        LV2_Atom_Forge forge;
        lv2_atom_forge_init (&forge, &urids.mapData);
        lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (sequence), capacity);

        LV2_Atom_Forge_Frame sequenceFrame;
        // Fails when the buffer has no room even for the sequence header.
        if (lv2_atom_forge_sequence_head (&forge, &sequenceFrame, 0) == 0)
            return "atom buffer too small";

        const auto patchSet = urids.map (LV2_PATCH__Set);
        const auto patchProperty = urids.map (LV2_PATCH__property);
        const auto patchValue = urids.map (LV2_PATCH__value);

        for (auto& c : controls)
        {
            if (c.kind != Lv2Control::Kind::parameter || ! c.changed)
                continue;

            LV2_Atom_Forge_Frame objectFrame;
            // Every message has frame time 0, so it takes effect before the block's first sample.
            bool ok = lv2_atom_forge_frame_time (&forge, 0) != 0
                      && lv2_atom_forge_object (&forge, &objectFrame, 0, patchSet) != 0
                      && lv2_atom_forge_key (&forge, patchProperty) != 0
                      && lv2_atom_forge_urid (&forge, urids.map (c.uri.c_str())) != 0
                      && lv2_atom_forge_key (&forge, patchValue) != 0;
            if (ok)
            {
                if (c.valueType == LV2_ATOM__Double)
                    ok = lv2_atom_forge_double (&forge, c.value) != 0;
                else if (c.valueType == LV2_ATOM__Int)
                    ok = lv2_atom_forge_int (&forge, (int32_t) std::lround (c.value)) != 0;
                else if (c.valueType == LV2_ATOM__Long)
                    ok = lv2_atom_forge_long (&forge, (int64_t) std::llround (c.value)) != 0;
                else if (c.valueType == LV2_ATOM__Bool)
                    ok = lv2_atom_forge_bool (&forge, c.value != 0.0) != 0;
                else
                    ok = lv2_atom_forge_float (&forge, (float) c.value) != 0;
            }
            // Parameters already written have changed cleared, and the rest keep it set.
            if (! ok)
                return "too many parameter changes for the atom buffer";
            lv2_atom_forge_pop (&forge, &objectFrame);
            c.changed = false;
        }

        // Popping the sequence frame finishes the sequence, whose size now covers all messages
        // written.
        lv2_atom_forge_pop (&forge, &sequenceFrame);
        return {};
    }

    std::string prepareAtomPorts()
    {
        const auto sequenceType = urids.map (LV2_ATOM__Sequence);
        const auto chunkType = urids.map (LV2_ATOM__Chunk);

        for (std::size_t i = 0; i < ports.size(); ++i)
        {
            if (ports[i].type != PortType::atom)
                continue;
            auto& buffer = atomBuffers[i];
            const std::size_t capacity = buffer.size() * 8;
            auto* atom = reinterpret_cast<LV2_Atom*> (buffer.data());

            if (! ports[i].isInput)
            {
                // Each block, an output port is reset to an empty chunk of the full capacity,
                // which tells the plug-in how many bytes it may write; the plug-in replaces this
                // header with its output.
                atom->type = chunkType;
                atom->size = (uint32_t) (capacity - sizeof (LV2_Atom));
                continue;
            }

            auto* sequence = reinterpret_cast<LV2_Atom_Sequence*> (buffer.data());
            if ((int) i == controlAtomPort)
            {
                if (auto error = writeControlSequence (sequence, capacity); ! error.empty())
                    return error;
            }
            else
            {
                // Every other input gets an empty sequence: a header and a body with no events.
                sequence->atom.type = sequenceType;
                sequence->atom.size = sizeof (LV2_Atom_Sequence_Body);
                sequence->body.unit = 0;
                sequence->body.pad = 0;
            }
        }
        return {};
    }

    std::string prepareBlock()
    {
        if (instance == nullptr)
            return "the plug-in is not running";
        // Port control values are copied every block, so a setControl between blocks takes effect
        // at the next block.
        for (const auto& c : controls)
            if (c.kind == Lv2Control::Kind::port)
                controlValues[c.portIndex] = (float) c.value;
        return prepareAtomPorts();
    }

    int getLatency() const
    {
        if (latencyPort < 0 || (std::size_t) latencyPort >= controlValues.size())
            return 0;
        const float v = controlValues[(std::size_t) latencyPort];
        // A non-finite value gives -1, which render rejects as implausible. Finite values are
        // rounded, so 63.6 gives 64.
        return std::isfinite (v) ? (int) std::lround (v) : -1;
    }

    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;
    bool activated = false;

    UridMap urids;
    std::vector<Lv2Port> ports;
    std::vector<std::size_t> atomCapacities;
    std::vector<uint32_t> mainInputs, mainOutputs;
    std::vector<Lv2Control> controls;
    int controlAtomPort = -1;
    int latencyPort = -1;

    double sampleRate = 0.0;
    int blockSize = 0;
    int32_t blockSizeOption = 0;
    int32_t sequenceSizeOption = 0;
    float sampleRateOption = 0.0f;
    std::vector<LV2_Options_Option> options;
    std::vector<LV2_Feature> featureList;
    std::vector<const LV2_Feature*> featurePointers;

    std::vector<std::vector<float>> audioBuffers;
    std::vector<float> controlValues;
    std::vector<std::vector<uint64_t>> atomBuffers;
};

Lv2Host::Lv2Host() : impl (std::make_unique<Impl>()) {}
Lv2Host::~Lv2Host() = default;

std::string Lv2Host::load (const std::string& pluginUri) { return impl->load (pluginUri); }
const std::vector<Lv2Port>& Lv2Host::getPorts() const { return impl->ports; }
const std::vector<Lv2Control>& Lv2Host::getControls() const { return impl->controls; }
std::string Lv2Host::setControl (const std::string& key, const std::string& text) { return impl->setControl (key, text); }
std::string Lv2Host::setControl (const std::string& key, double value) { return impl->setControl (key, value); }
std::string Lv2Host::instantiate (double sampleRate, int blockSize) { return impl->instantiate (sampleRate, blockSize); }
bool Lv2Host::isRunning() const { return impl->instance != nullptr; }
double Lv2Host::getSampleRate() const { return impl->sampleRate; }
int Lv2Host::getBlockSize() const { return impl->blockSize; }
const std::vector<std::uint32_t>& Lv2Host::getMainInputs() const { return impl->mainInputs; }
const std::vector<std::uint32_t>& Lv2Host::getMainOutputs() const { return impl->mainOutputs; }
// at() throws for a port index past the end.
float* Lv2Host::getAudioBuffer (std::uint32_t port) { return impl->audioBuffers.at (port).data(); }
std::string Lv2Host::prepareBlock() { return impl->prepareBlock(); }
// Every run is exactly blockSize frames, which is the fixed block length announced in the options.
void Lv2Host::run() { lilv_instance_run (impl->instance, (uint32_t) impl->blockSize); }

std::string Lv2Host::runBlock()
{
    // A failed preparation skips the run and returns its reason.
    if (auto error = prepareBlock(); ! error.empty())
        return error;
    run();
    return {};
}

bool Lv2Host::hasLatencyPort() const { return impl->latencyPort >= 0; }
int Lv2Host::getLatency() const { return impl->getLatency(); }

} // namespace Quill
