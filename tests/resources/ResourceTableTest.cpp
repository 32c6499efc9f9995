/*
 * Checks the two generated resource tables, the plug-in's and the shared one, against the folders
 * they were generated from. Table bundles each table's lookup functions, its parallel
 * null-terminated lists and its folder, so most checks run on both tables through bothTables.
 * Identifiers are recomputed here from file names and compared with the lists, and every entry's
 * bytes are compared with its file. Resources the plug-in needs are checked for presence, bytes,
 * file signature and original name. Near-miss, null, empty and hash-colliding names must not be
 * found, and the hash is pinned to known values.
 */
#include "CommonBinaryData.h"
#include "PluginBinaryData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Presents one generated table through function pointers so both tables share the checks.
// identifiers and originalFilenames are parallel, and each has a null entry at index size.
struct Table
{
    const char* name;
    const char* folder;
    const char* (*getNamedResource) (const char*, int&) noexcept;
    const char* (*getOriginalFilename) (const char*) noexcept;
    const char* const* identifiers;
    const char* const* originalFilenames;
    int size;
};

const Table pluginTable { "PluginBinaryData", FERROVOX_PRODUCT_RESOURCE_DIR,
                          &PluginBinaryData::getNamedResource, &PluginBinaryData::getNamedResourceOriginalFilename,
                          PluginBinaryData::namedResourceList, PluginBinaryData::originalFilenames,
                          PluginBinaryData::namedResourceListSize };

const Table commonTable { "CommonBinaryData", FERROVOX_COMMON_RESOURCE_DIR,
                          &CommonBinaryData::getNamedResource, &CommonBinaryData::getNamedResourceOriginalFilename,
                          CommonBinaryData::namedResourceList, CommonBinaryData::originalFilenames,
                          CommonBinaryData::namedResourceListSize };

const Table* const bothTables[] = { &pluginTable, &commonTable };

std::string readFile (const fs::path& path)
{
    std::ifstream in (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

bool isIdentifierChar (char c)
{
    // Accepts ASCII letters, digits and underscore only, so bytes above 127 are never identifier
    // characters.
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Written here independently of the generator: every character that can't be in an identifier
// becomes '_' (one per character, not per UTF-8 byte), a leading digit gets a '_' in front.
std::string expectedIdentifier (const std::string& fileName)
{
    std::string identifier;
    for (size_t i = 0; i < fileName.size(); ++i)
    {
        const auto byte = static_cast<unsigned char> (fileName[i]);
        // A byte of the form 10xxxxxx continues a multi-byte UTF-8 character whose lead byte has
        // already produced one '_'.
        if (byte >= 0x80 && (byte & 0xC0) == 0x80)
            continue; // continuation byte of a character already replaced
        identifier += isIdentifierChar (fileName[i]) ? fileName[i] : '_';
    }
    // For example, "1st file.bin" becomes "1st_file_bin" and then "_1st_file_bin".
    if (! identifier.empty() && identifier[0] >= '0' && identifier[0] <= '9')
        identifier.insert (0, "_");
    return identifier;
}

bool belongsInTable (const std::string& fileName)
{
    // rfind with position 0 only tests for a match at the start.
    const auto startsWith = [&] (const char* prefix) { return fileName.rfind (prefix, 0) == 0; };
    const auto endsWith = [&] (const char* suffix) {
        const auto n = std::strlen (suffix);
        return fileName.size() >= n && fileName.compare (fileName.size() - n, n, suffix) == 0;
    };
    // The tests are case-sensitive. Dotfiles, names starting with README or LICENSE, and .txt and
    // .md files are left out of the tables.
    return ! (startsWith (".") || startsWith ("README") || startsWith ("LICENSE") || endsWith (".txt") || endsWith (".md"));
}

// A different identifier-shaped name with the same hash: (c1, c2) -> (c1 + 1, c2 - 31) or
// (c1 - 1, c2 + 31) leaves 31 * c1 + c2 unchanged.
std::string collidingName (const std::string& name)
{
    // Tries each adjacent pair from the left, first stepping up, then stepping down. For
    // "About_png", 'A'+1 = 'B' and 'b'-31 = 'C' give "BCout_png". Returns empty when no pair lands
    // on two identifier characters.
    for (size_t i = 0; i + 1 < name.size(); ++i)
        for (const int step : { 1, -1 })
        {
            std::string candidate = name;
            candidate[i] = static_cast<char> (candidate[i] + step);
            candidate[i + 1] = static_cast<char> (candidate[i + 1] - 31 * step);
            if (isIdentifierChar (candidate[i]) && isIdentifierChar (candidate[i + 1]))
                return candidate;
        }
    return {};
}

// Does a linear scan of the listed identifiers up to size.
bool tableHas (const Table& table, const std::string& identifier)
{
    for (int i = 0; i < table.size; ++i)
        if (identifier == table.identifiers[i])
            return true;
    return false;
}

// ---------------------------------------------------------------------------------------------
// The resources the plug-in relies on, in the table that must hold each.

struct Required
{
    const Table* table;
    const char* identifier;
    const char* fileName;
};

// Each row names the table that must hold the resource; the icon appears under the same identifier
// in both tables.
const Required requiredResources[] = {
    { &pluginTable, "About_png", "About.png" },
    { &pluginTable, "Background_png", "Background.png" },
    { &pluginTable, "BackgroundOff_png", "BackgroundOff.png" },
    { &pluginTable, "KnobALeft_png", "KnobALeft.png" },
    { &pluginTable, "KnobARight_png", "KnobARight.png" },
    { &pluginTable, "KnobBLeft_png", "KnobBLeft.png" },
    { &pluginTable, "KnobBRight_png", "KnobBRight.png" },
    { &pluginTable, "SwitchLink_png", "SwitchLink.png" },
    { &pluginTable, "SwitchMode_png", "SwitchMode.png" },
    { &pluginTable, "SwitchPower_png", "SwitchPower.png" },
    { &pluginTable, "SwitchSCListen_png", "SwitchSCListen.png" },
    { &pluginTable, "SwitchVUMeter_png", "SwitchVUMeter.png" },
    { &pluginTable, "VUNeedle_png", "VUNeedle.png" },
    { &pluginTable, "QuIcon_ico", "QuIcon.ico" },
    { &commonTable, "banner_png", "banner.png" },
    { &commonTable, "settings_png", "settings.png" },
    { &commonTable, "source_sans_pro_otf", "source_sans_pro.otf" },
    { &commonTable, "QuIcon_ico", "QuIcon.ico" },
};

std::string signatureFor (const std::string& fileName)
{
    const auto extension = fs::path (fileName).extension().string();
    if (extension == ".png")
        return std::string ("\x89PNG\r\n\x1a\n", 8);
    if (extension == ".ico")
        return std::string ("\0\0\1\0", 4);
    if (extension == ".otf")
        return "OTTO";
    // Returns empty for any other extension, which makes checkRequired fail, so a new kind of
    // required file needs its signature here.
    return {};
}

void checkRequired (const Required& r)
{
    const auto path = fs::path (r.table->folder) / r.fileName;
    // Checked first so a missing file is reported as such rather than as a size mismatch.
    ASSERT_TRUE (fs::is_regular_file (path)) << path << " is missing";

    int size = -1;
    const char* data = r.table->getNamedResource (r.identifier, size);
    ASSERT_NE (data, nullptr);
    const auto onDisk = readFile (path);
    // Asserted before the byte comparison, which builds a string of size bytes from data.
    ASSERT_EQ (static_cast<size_t> (size), onDisk.size());
    EXPECT_TRUE (std::string (data, static_cast<size_t> (size)) == onDisk) << "bytes differ from the file";

    const auto signature = signatureFor (r.fileName);
    ASSERT_FALSE (signature.empty());
    // The min stops a file shorter than its signature from being read past its end; such a file
    // simply fails to match.
    EXPECT_EQ (std::string (data, std::min (static_cast<size_t> (size), signature.size())), signature);

    ASSERT_NE (r.table->getOriginalFilename (r.identifier), nullptr);
    EXPECT_STREQ (r.table->getOriginalFilename (r.identifier), r.fileName);
}

TEST (ResourceTables, RequiredResourcesAreTheFilesOnDiskByteForByte)
{
    for (const auto& r : requiredResources)
    {
        SCOPED_TRACE (std::string (r.table->name) + "::" + r.identifier);
        checkRequired (r);
    }
}

void checkEntry (const Table& table, int i)
{
    // The path comes from the table's own original name, so this check relies on the list naming
    // real files in the folder.
    const auto onDisk = readFile (fs::path (table.folder) / table.originalFilenames[i]);
    int size = -1;
    const char* data = table.getNamedResource (table.identifiers[i], size);
    ASSERT_NE (data, nullptr);
    ASSERT_EQ (static_cast<size_t> (size), onDisk.size());
    EXPECT_TRUE (std::string (data, onDisk.size()) == onDisk);
    EXPECT_STREQ (table.getOriginalFilename (table.identifiers[i]), table.originalFilenames[i]);
}

TEST (ResourceTables, EveryEntryIsItsFileOnDisk)
{
    for (const auto* table : bothTables)
        for (int i = 0; i < table->size; ++i)
        {
            SCOPED_TRACE (std::string (table->name) + "::" + table->identifiers[i]);
            checkEntry (*table, i);
        }
}

void checkLists (const Table& table)
{
    std::vector<std::string> expectedFiles;
    // The scan is not recursive, and only regular files whose names pass belongsInTable are
    // expected.
    for (const auto& entry : fs::directory_iterator (table.folder))
        if (entry.is_regular_file() && belongsInTable (entry.path().filename().string()))
            expectedFiles.push_back (entry.path().filename().string());
    // char_traits<char> compares as unsigned char, so names with bytes above 127 sort after ASCII
    // names.
    std::sort (expectedFiles.begin(), expectedFiles.end()); // std::string orders by byte

    // Asserted because expectedFiles is indexed by i below.
    ASSERT_EQ (table.size, static_cast<int> (expectedFiles.size()));
    EXPECT_EQ (table.identifiers[table.size], nullptr);
    EXPECT_EQ (table.originalFilenames[table.size], nullptr);

    // Two file names that map to one identifier, such as "a b.png" and "a-b.png", would collapse
    // into one entry here and fail the count.
    std::set<std::string> identifiers;
    for (int i = 0; i < table.size; ++i)
    {
        ASSERT_NE (table.identifiers[i], nullptr);
        ASSERT_NE (table.originalFilenames[i], nullptr);
        EXPECT_EQ (table.originalFilenames[i], expectedFiles[static_cast<size_t> (i)]);
        EXPECT_EQ (table.identifiers[i], expectedIdentifier (table.originalFilenames[i]));
        identifiers.insert (table.identifiers[i]);
    }
    EXPECT_EQ (identifiers.size(), static_cast<size_t> (table.size)) << "identifiers are not unique";
}

TEST (ResourceTables, ListsAreParallelCompleteAndInFileNameOrder)
{
    for (const auto* table : bothTables)
    {
        SCOPED_TRACE (table->name);
        checkLists (*table);
    }
}

TEST (ResourceTables, TheSharedIdentifierNamesEachTablesOwnIcon)
{
    int pluginSize = -1, commonSize = -1;
    const char* plugin = PluginBinaryData::getNamedResource ("QuIcon_ico", pluginSize);
    const char* common = CommonBinaryData::getNamedResource ("QuIcon_ico", commonSize);
    ASSERT_NE (plugin, nullptr);
    ASSERT_NE (common, nullptr);
    // The two tables hold separate copies, and the shared identifier must not resolve across
    // tables.
    EXPECT_NE (plugin, common);

    const auto pluginFile = readFile (fs::path (FERROVOX_PRODUCT_RESOURCE_DIR) / "QuIcon.ico");
    const auto commonFile = readFile (fs::path (FERROVOX_COMMON_RESOURCE_DIR) / "QuIcon.ico");
    ASSERT_EQ (static_cast<size_t> (pluginSize), pluginFile.size());
    ASSERT_EQ (static_cast<size_t> (commonSize), commonFile.size());
    EXPECT_TRUE (std::string (plugin, pluginFile.size()) == pluginFile);
    EXPECT_TRUE (std::string (common, commonFile.size()) == commonFile);
}

// ---------------------------------------------------------------------------------------------
// Names that must not be found. The size is preset to a value no lookup leaves behind.

TEST (ResourceTables, NamesOtherThanIdentifiersAreNotFound)
{
    // Each near-miss is checked against the table that does hold the correct spelling.
    struct Miss
    {
        const Table* table;
        const char* correct;
        const char* name;
    };
    const Miss misses[] = {
        { &pluginTable, "KnobALeft_png", "KnobALeft.png" },
        { &pluginTable, "About_png", "about_png" },
        { &pluginTable, "About_png", "ABOUT_PNG" },
        { &pluginTable, "About_png", "About_pn" },
        { &pluginTable, "About_png", "About_pngx" },
        { &pluginTable, "About_png", " About_png" },
        { &pluginTable, "Background_png", "background_png" },
        { &commonTable, "settings_png", "Settings_png" },
        { &commonTable, "banner_png", "banner.png" },
        { &commonTable, "source_sans_pro_otf", "source_sans_pro.otf" },
    };
    for (const auto& m : misses)
    {
        SCOPED_TRACE (std::string (m.table->name) + ": " + m.name);
        int size = -1;
        // Checks the correct spelling first, so a null result below comes from the spelling and
        // not from a resource the table lacks.
        EXPECT_NE (m.table->getNamedResource (m.correct, size), nullptr) << "the correct spelling must be found";
        size = -1;
        EXPECT_EQ (m.table->getNamedResource (m.name, size), nullptr);
        // A miss must write zero over the preset -1.
        EXPECT_EQ (size, 0);
        EXPECT_EQ (m.table->getOriginalFilename (m.name), nullptr);
    }
}

TEST (ResourceTables, NullAndEmptyNamesAreNotFound)
{
    for (const auto* table : bothTables)
    {
        SCOPED_TRACE (table->name);
        for (const char* name : { static_cast<const char*> (nullptr), "" })
        {
            int size = -1;
            // The test expects a null name to be reported as not found, the same as an empty one.
            EXPECT_EQ (table->getNamedResource (name, size), nullptr);
            EXPECT_EQ (size, 0);
            EXPECT_EQ (table->getOriginalFilename (name), nullptr);
        }
    }
}

void checkImpostorOf (const Table& table, const std::string& identifier)
{
    const auto impostor = collidingName (identifier);
    SCOPED_TRACE (std::string (table.name) + ": " + identifier + " vs " + impostor);
    ASSERT_FALSE (impostor.empty());
    // The plug-in table's hash is used for both tables; HashMatchesKnownValues checks that the two
    // agree.
    ASSERT_EQ (PluginBinaryData::hashResourceName (impostor.c_str()),
               PluginBinaryData::hashResourceName (identifier.c_str()));
    // When both names of a colliding pair are listed, the impostor is rightly found, so nothing
    // more is checked.
    if (tableHas (table, impostor))
        return;
    int size = -1;
    EXPECT_EQ (table.getNamedResource (impostor.c_str(), size), nullptr);
    EXPECT_EQ (size, 0);
    EXPECT_EQ (table.getOriginalFilename (impostor.c_str()), nullptr);
}

TEST (ResourceTables, ANameWithAnIdentifiersHashIsNotThatResource)
{
    // This is the worked case from collidingName, checked directly.
    EXPECT_EQ (PluginBinaryData::hashResourceName ("BCout_png"), PluginBinaryData::hashResourceName ("About_png"));
    int size = -1;
    EXPECT_NE (PluginBinaryData::getNamedResource ("About_png", size), nullptr);
    size = -1;
    EXPECT_EQ (PluginBinaryData::getNamedResource ("BCout_png", size), nullptr);
    EXPECT_EQ (size, 0);

    // Every identifier of both tables gets its own impostor.
    for (const auto* table : bothTables)
        for (int i = 0; i < table->size; ++i)
            checkImpostorOf (*table, table->identifiers[i]);
}

// ---------------------------------------------------------------------------------------------

TEST (ResourceTables, HashMatchesKnownValues)
{
    struct Case
    {
        const char* name;
        std::uint32_t hash;
    };
    // The hash starts at 0, multiplies by 31 and adds each char as signed, wrapping in 32 bits.
    // "A" gives 65 and "Ab" gives 2113; null and empty both give 0.
    const Case cases[] = {
        { "KnobBRight_png", 314146426u },
        { "Background_png", 425835448u },
        { "About_png", 664639063u },
        { "settings_png", 534696973u },
        { "", 0u },
        { nullptr, 0u },
        { "A", 65u },
        { "Ab", 65u * 31u + 98u },
        // Bytes above 127 count as negative: (-61) * 31 + (-68) = -1959.
        { "\xC3\xBC", 4294965337u },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name == nullptr ? "(null)" : c.name);
        EXPECT_EQ (PluginBinaryData::hashResourceName (c.name), c.hash);
        EXPECT_EQ (CommonBinaryData::hashResourceName (c.name), c.hash);
    }
    // Evaluated in a static_assert, so the hash must stay usable at compile time.
    static_assert (PluginBinaryData::hashResourceName ("About_png") == 664639063u, "usable at compile time");
}

TEST (ResourceTables, OriginalFilenameOfAKnob)
{
    ASSERT_NE (PluginBinaryData::getNamedResourceOriginalFilename ("KnobALeft_png"), nullptr);
    EXPECT_STREQ (PluginBinaryData::getNamedResourceOriginalFilename ("KnobALeft_png"), "KnobALeft.png");
    // KnobCLeft does not exist, and the shared table holds no knobs, so the same identifier
    // returns null there.
    EXPECT_EQ (PluginBinaryData::getNamedResourceOriginalFilename ("KnobCLeft_png"), nullptr);
    EXPECT_EQ (CommonBinaryData::getNamedResourceOriginalFilename ("KnobALeft_png"), nullptr);
}
} // namespace
