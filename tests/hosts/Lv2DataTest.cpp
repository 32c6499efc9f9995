// The LV2 bundle's data as LV2's own library reads it (lilv): the plug-in's classes, licence and
// version, and every parameter's range and scale points typed as the floats the range says.
// Reads the bundle the build made, or the installed one named by FERROVOX_LV2_BUNDLE_UNDER_TEST.

#include <lilv/lilv.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Prefix of LV2's core vocabulary; core() appends a term to it, so core ("minorVersion") is this
// prefix followed by minorVersion.
constexpr const char* lv2Core = "http://lv2plug.in/ns/lv2core#";
// The single licence URI that NamesItsLicence expects as the plug-in's doap:license object.
constexpr const char* licenceUri = "http://spdx.org/licenses/GPL-3.0-or-later";

// A non-empty FERROVOX_LV2_BUNDLE_UNDER_TEST wins, else the bundle the build names; an unset or
// empty variable both fall back to the build. lilv takes a bundle as a directory URI ending in a
// slash, so "/x/b.lv2" becomes "/x/b.lv2/".
std::string bundlePath()
{
    const char* underTest = std::getenv ("FERROVOX_LV2_BUNDLE_UNDER_TEST");
    std::string path = underTest != nullptr && *underTest != '\0' ? underTest : FERROVOX_LV2_BUNDLE;
    return path.back() == '/' ? path : path + "/";
}

// Each test gets its own lilv world, built in SetUp and freed with the fixture.
class Lv2Data : public ::testing::Test
{
protected:
    // Order matters: the core bundle and its resource come first, so that the plug-in classes can
    // load; only then is the plug-in's bundle loaded and its URI's data read.
    void SetUp() override
    {
        world.reset (lilv_world_new());
        // LV2's core, which names the plug-in classes; nothing else, so that no installed copy of
        // the plug-in stands in for the one under test.
        const auto coreBundle = node (lilv_new_file_uri (world.get(), nullptr, LV2_CORE_BUNDLE "/"));
        lilv_world_load_bundle (world.get(), coreBundle.get());
        // The core's own data (lv2core.ttl, meta.ttl), through what its manifest says of it.
        const auto core = node (lilv_new_uri (world.get(), LV2_CORE_URI));
        lilv_world_load_resource (world.get(), core.get());
        // Builds the class hierarchy from the core data just loaded; without it a plug-in's class
        // could not be resolved.
        lilv_world_load_plugin_classes (world.get());
        const auto bundle = node (lilv_new_file_uri (world.get(), nullptr, bundlePath().c_str()));
        lilv_world_load_bundle (world.get(), bundle.get());
        pluginUri = node (lilv_new_uri (world.get(), FERROVOX_LV2_URI));
        // Loads whatever data the bundle's manifest links to the plug-in's URI, which the queries
        // below need.
        lilv_world_load_resource (world.get(), pluginUri.get());
    }

    struct NodeFree
    {
        // Lets a Node release its lilv node when the Node goes.
        void operator() (LilvNode* n) const { lilv_node_free (n); }
    };
    using Node = std::unique_ptr<LilvNode, NodeFree>;

    // Takes ownership of a node lilv just made; a null node gives an empty Node.
    Node node (LilvNode* n) const { return Node (n); }
    Node uri (const std::string& text) const { return node (lilv_new_uri (world.get(), text.c_str())); }
    Node core (const std::string& name) const { return uri (std::string (lv2Core) + name); }

    // Every object of subject's property, as nodes the world owns for as long as it lives.
    std::vector<const LilvNode*> objects (const LilvNode* subject, const LilvNode* property) const
    {
        std::vector<const LilvNode*> found;
        // The returned collection owns its nodes, so each one is duplicated and kept before the
        // collection is freed.
        LilvNodes* all = lilv_world_find_nodes (world.get(), subject, property, nullptr);
        LILV_FOREACH (nodes, i, all)
        found.push_back (kept (lilv_node_duplicate (lilv_nodes_get (all, i))));
        lilv_nodes_free (all);
        return found;
    }

    // Every subject whose rdf:type is the given type, with the same ownership rule as objects().
    std::vector<const LilvNode*> subjectsOfType (const LilvNode* type) const
    {
        std::vector<const LilvNode*> found;
        const auto rdfType = uri ("http://www.w3.org/1999/02/22-rdf-syntax-ns#type");
        LilvNodes* all = lilv_world_find_nodes (world.get(), nullptr, rdfType.get(), type);
        LILV_FOREACH (nodes, i, all)
        found.push_back (kept (lilv_node_duplicate (lilv_nodes_get (all, i))));
        lilv_nodes_free (all);
        return found;
    }

    // Holds the node in held until the fixture is destroyed, so callers can use a bare pointer;
    // held is mutable because the finders are const.
    const LilvNode* kept (LilvNode* n) const
    {
        held.emplace_back (n);
        return n;
    }

    struct WorldFree
    {
        void operator() (LilvWorld* w) const { lilv_world_free (w); }
    };
    // Declared before pluginUri and held, so those nodes are destroyed before the world is freed.
    std::unique_ptr<LilvWorld, WorldFree> world;
    Node pluginUri;
    mutable std::vector<Node> held;
};

// Asks for all three rdf:type triples, then checks that the class lilv picks for the plug-in is a
// subclass rather than the base Plugin.
TEST_F (Lv2Data, ClassesThePluginAsACompressorAndALimiter)
{
    const auto rdfType = uri ("http://www.w3.org/1999/02/22-rdf-syntax-ns#type");
    for (const char* type : { "Plugin", "CompressorPlugin", "LimiterPlugin" })
        EXPECT_TRUE (lilv_world_ask (world.get(), pluginUri.get(), rdfType.get(), core (type).get())) << type;

    const LilvPlugins* plugins = lilv_world_get_all_plugins (world.get());
    const LilvPlugin* plugin = lilv_plugins_get_by_uri (plugins, pluginUri.get());
    ASSERT_NE (plugin, nullptr);
    const auto* pluginClass = lilv_plugin_get_class (plugin);
    ASSERT_NE (pluginClass, nullptr);
    EXPECT_STRNE (lilv_node_as_uri (lilv_plugin_class_get_uri (pluginClass)), (std::string (lv2Core) + "Plugin").c_str())
        << "a host files the plug-in under the base class";
}

TEST_F (Lv2Data, NamesItsLicence)
{
    // Exactly one licence, and it must be the GPL-3.0-or-later URI.
    const auto licences = objects (pluginUri.get(), uri ("http://usefulinc.com/ns/doap#license").get());
    ASSERT_EQ (licences.size(), 1u);
    EXPECT_STREQ (lilv_node_as_uri (licences[0]), licenceUri);
}

// LV2 reads a minor version of 0, or an odd one, as an unstable release.
TEST_F (Lv2Data, GivesAStableVersion)
{
    // Each version part must appear once, as an integer literal.
    const auto minor = objects (pluginUri.get(), core ("minorVersion").get());
    const auto micro = objects (pluginUri.get(), core ("microVersion").get());
    ASSERT_EQ (minor.size(), 1u);
    ASSERT_EQ (micro.size(), 1u);
    ASSERT_TRUE (lilv_node_is_int (minor[0]));
    ASSERT_TRUE (lilv_node_is_int (micro[0]));
    // 3.0.0 as minor 100 x 3 + 2 x 0, micro 0.
    EXPECT_EQ (lilv_node_as_int (minor[0]), 300);
    EXPECT_EQ (lilv_node_as_int (micro[0]), 0);
}

TEST_F (Lv2Data, TypesEveryParametersRangeAsFloats)
{
    // All subjects typed as core Parameter in the loaded data; the bundle must declare exactly 14.
    const auto parameters = subjectsOfType (core ("Parameter").get());
    ASSERT_EQ (parameters.size(), 14u);
    const auto rdfValue = uri ("http://www.w3.org/1999/02/22-rdf-syntax-ns#value");
    for (const auto* parameter : parameters)
    {
        // The parameter's URI names it in failure messages.
        const std::string name = lilv_node_as_uri (parameter);
        float low = 0.0f, high = 0.0f;
        // Each of default, minimum and maximum must appear once as a float; minimum and maximum
        // are kept to bound the scale points below.
        for (const char* property : { "default", "minimum", "maximum" })
        {
            const auto values = objects (parameter, core (property).get());
            ASSERT_EQ (values.size(), 1u) << name << " " << property;
            EXPECT_TRUE (lilv_node_is_float (values[0])) << name << " " << property << " is " << lilv_node_as_string (values[0]);
            // Turned into a string, because comparing the literal pointers with == would not
            // compare the text.
            const std::string which (property);
            if (which == "minimum")
                low = lilv_node_as_float (values[0]);
            else if (which == "maximum")
                high = lilv_node_as_float (values[0]);
        }
        // Every scale point's rdf:value must be a single float within [minimum, maximum].
        for (const auto* point : objects (parameter, core ("scalePoint").get()))
        {
            const auto values = objects (point, rdfValue.get());
            ASSERT_EQ (values.size(), 1u) << name;
            EXPECT_TRUE (lilv_node_is_float (values[0])) << name << " scale point " << lilv_node_as_string (values[0]);
            EXPECT_GE (lilv_node_as_float (values[0]), low) << name;
            EXPECT_LE (lilv_node_as_float (values[0]), high) << name;
        }
    }
}

} // namespace
