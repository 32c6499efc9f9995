/*
 * Checks the generated binary-data table for a small fixture folder against a hand-written
 * expectation, and reads the fixture files from FIXTURE_DIR to compare them byte for byte.
 * expectedTable holds the expected results: its row order must match the generated lists, and each
 * row reaches the generated data through the addresses of its symbol and size constant. The tests
 * cover listing order, lookup by identifier, every byte value, an empty file, two identifiers with
 * one hash, and names that must not be found.
 */
#include "FixtureBinaryData.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace
{
namespace fs = std::filesystem;

// Reads the whole file as raw bytes. A file that can't be opened yields an empty string, which
// then fails the size comparison rather than throwing.
std::string readFile (const fs::path& path)
{
    std::ifstream in (path, std::ios::binary);
    return { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };
}

struct Entry
{
    const char* identifier;
    const char* fileName;
    // Holds the address of the generated data pointer, so one row can name both the symbol and,
    // through sizeConstant, its byte count.
    const char* const* symbol;
    const int* sizeConstant;
};

// Byte order of the file names: digit, upper case, lower case, then the non-ASCII name last.
const Entry expectedTable[] = {
    { "_1st_file_bin", "1st file.bin", &FixtureBinaryData::_1st_file_bin, &FixtureBinaryData::_1st_file_binSize },
    { "Ab", "Ab", &FixtureBinaryData::Ab, &FixtureBinaryData::AbSize },
    { "BC", "BC", &FixtureBinaryData::BC, &FixtureBinaryData::BCSize },
    { "all_bytes_bin", "all-bytes.bin", &FixtureBinaryData::all_bytes_bin, &FixtureBinaryData::all_bytes_binSize },
    { "empty_dat", "empty.dat", &FixtureBinaryData::empty_dat, &FixtureBinaryData::empty_datSize },
    { "gr__e_bin", "gr\xC3\xBC\xC3\x9F"
                   "e.bin",
      &FixtureBinaryData::gr__e_bin, &FixtureBinaryData::gr__e_binSize },
};

TEST (GeneratedTable, ListsIdentifiersAndFileNamesInByteOrder)
{
    constexpr int count = static_cast<int> (std::size (expectedTable));
    // The generated count is a compile-time constant, so any extra file the generator picked up
    // breaks the build of this test instead of failing a run.
    static_assert (FixtureBinaryData::namedResourceListSize == count, "dotfiles, read-me, licence and notes stay out");
    for (int i = 0; i < count; ++i)
    {
        EXPECT_STREQ (FixtureBinaryData::namedResourceList[i], expectedTable[i].identifier);
        EXPECT_STREQ (FixtureBinaryData::originalFilenames[i], expectedTable[i].fileName);
    }
    // Both lists end with a null entry one past the last row.
    EXPECT_EQ (FixtureBinaryData::namedResourceList[count], nullptr);
    EXPECT_EQ (FixtureBinaryData::originalFilenames[count], nullptr);
}

TEST (GeneratedTable, SymbolsLookupAndFileAgree)
{
    for (const auto& e : expectedTable)
    {
        SCOPED_TRACE (e.identifier);
        const auto onDisk = readFile (fs::path (FIXTURE_DIR) / e.fileName);
        ASSERT_EQ (*e.sizeConstant, static_cast<int> (onDisk.size()));
        ASSERT_NE (*e.symbol, nullptr);
        // Compares exactly onDisk.size() bytes, so embedded zero bytes count and the empty file
        // compares as zero bytes.
        EXPECT_TRUE (std::string (*e.symbol, onDisk.size()) == onDisk);

        // Preset to -1 so the test can see that the lookup wrote the size.
        int size = -1;
        EXPECT_EQ (FixtureBinaryData::getNamedResource (e.identifier, size), *e.symbol);
        EXPECT_EQ (size, *e.sizeConstant);
        EXPECT_STREQ (FixtureBinaryData::getNamedResourceOriginalFilename (e.identifier), e.fileName);
    }
}

TEST (GeneratedTable, EveryByteValueSurvivesTheRoundTrip)
{
    const auto& bytes = FixtureBinaryData::all_bytes_bin;
    ASSERT_GE (FixtureBinaryData::all_bytes_binSize, 256);
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ (static_cast<unsigned char> (bytes[i]), i);
}

TEST (GeneratedTable, AnEmptyFileIsFoundWithSizeZero)
{
    int size = -1;
    EXPECT_NE (FixtureBinaryData::getNamedResource ("empty_dat", size), nullptr);
    EXPECT_EQ (size, 0);
}

TEST (GeneratedTable, IdentifiersSharingAHashKeepTheirOwnBytes)
{
    // 'A'*31+'b' = 65*31+98 = 2113 and 'B'*31+'C' = 66*31+67 = 2113, so the lookup cannot stop at
    // comparing hashes.
    ASSERT_EQ (FixtureBinaryData::hashResourceName ("Ab"), FixtureBinaryData::hashResourceName ("BC"));
    int sizeAb = -1, sizeBC = -1;
    const char* ab = FixtureBinaryData::getNamedResource ("Ab", sizeAb);
    const char* bc = FixtureBinaryData::getNamedResource ("BC", sizeBC);
    ASSERT_NE (ab, nullptr);
    ASSERT_NE (bc, nullptr);
    EXPECT_EQ (std::string (ab, static_cast<size_t> (sizeAb)), "Ab");
    // The BC fixture holds three bytes rather than its own name, which shows that each colliding
    // identifier returns its own file.
    EXPECT_EQ (std::string (bc, static_cast<size_t> (sizeBC)), "BC.");

    // A third name with that hash is neither.
    ASSERT_EQ (FixtureBinaryData::hashResourceName ("C$"), FixtureBinaryData::hashResourceName ("Ab"));
    // 'C'*31+'$' = 67*31+36 = 2113 as well. A miss must return null and set the size to zero.
    int size = -1;
    EXPECT_EQ (FixtureBinaryData::getNamedResource ("C$", size), nullptr);
    EXPECT_EQ (size, 0);
}

TEST (GeneratedTable, ExcludedAndUnknownNamesAreNotFound)
{
    // None of these spellings is a generated identifier: an original file name, a leading-digit
    // name without its underscore, a name with its non-ASCII bytes left in, the empty name and
    // null.
    for (const char* name : { "README_md", "_hidden", "LICENSE_fixture_txt", "notes_txt", "all-bytes.bin",
                              "1st_file_bin", "grüße_bin", "", static_cast<const char*> (nullptr) })
    {
        SCOPED_TRACE (name == nullptr ? "(null)" : name);
        int size = -1;
        EXPECT_EQ (FixtureBinaryData::getNamedResource (name, size), nullptr);
        EXPECT_EQ (size, 0);
        EXPECT_EQ (FixtureBinaryData::getNamedResourceOriginalFilename (name), nullptr);
    }
}
} // namespace
