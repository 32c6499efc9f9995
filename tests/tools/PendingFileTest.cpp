/*
 * Tests the render tool's file helpers, each test in a fresh temporary folder. PendingFile gives a
 * temporary path beside a target and replaces the target only on commit. writeFileAtomically
 * writes bytes to a target, and isSameFile compares files across different spellings and links.
 * Each test checks the folder's listing afterwards, so no stray temporary file may remain.
 */
#include "PendingFile.h"
#include "RenderOptions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;
using Quill::Render::isSameFile;
using Quill::Render::PendingFile;
using Quill::Render::RenderError;

class RenderPendingFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // mkdtemp replaces the X's in place and creates the folder, so pattern then holds the
        // folder's path.
        char pattern[] = "/tmp/ferrovox-pending-XXXXXX";
        ASSERT_NE (::mkdtemp (pattern), nullptr);
        folder = pattern;
    }

    // Removes the folder along with anything a failing test left in it.
    void TearDown() override { fs::remove_all (folder); }

    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator (folder))
            names.push_back (e.path().filename().string());
        std::sort (names.begin(), names.end());
        return names;
    }

    // The temporary stream closes at the end of the statement, so the bytes are on disk before the
    // next line runs.
    static void write (const fs::path& p, const std::string& text) { std::ofstream (p) << text; }

    static std::string read (const fs::path& p)
    {
        std::ifstream in (p);
        return std::string (std::istreambuf_iterator<char> (in), {});
    }

    fs::path folder;
};

TEST_F (RenderPendingFile, LeavesNothingBehindWithoutCommit)
{
    {
        PendingFile file ((folder / "out.wav").string());
        // The temporary file sits in the target's own folder.
        EXPECT_EQ (fs::path (file.temporaryPath()).parent_path(), folder);
        write (file.temporaryPath(), "partial");
        EXPECT_EQ (entries().size(), 1u);
    }
    // Destroying the object without commit removes the temporary file.
    EXPECT_TRUE (entries().empty());
}

TEST_F (RenderPendingFile, CommitReplacesTheTargetWhole)
{
    write (folder / "out.wav", "old");
    {
        PendingFile file ((folder / "out.wav").string());
        write (file.temporaryPath(), "new");
        // The target keeps its old content until commit.
        EXPECT_EQ (read (folder / "out.wav"), "old");
        file.commit();
    }
    EXPECT_EQ (read (folder / "out.wav"), "new");
    EXPECT_EQ (entries(), std::vector<std::string> { "out.wav" });
}

TEST_F (RenderPendingFile, RefusesAMissingFolderOrADirectoryTarget)
{
    EXPECT_THROW (PendingFile ((folder / "no-such-folder" / "out.wav").string()), RenderError);
    fs::create_directory (folder / "sub");
    EXPECT_THROW (PendingFile ((folder / "sub").string()), RenderError);
    // A refused construction leaves no temporary file behind.
    EXPECT_EQ (entries(), std::vector<std::string> { "sub" });
}

TEST_F (RenderPendingFile, WritesBytesAtomically)
{
    // The length 7 keeps the embedded zero bytes, which the read-back must reproduce.
    const std::string bytes ("VC2!\0\1\2", 7);
    Quill::Render::writeFileAtomically ((folder / "state.bin").string(), bytes.data(), bytes.size());
    EXPECT_EQ (read (folder / "state.bin"), bytes);
    EXPECT_EQ (entries(), std::vector<std::string> { "state.bin" });
}

TEST_F (RenderPendingFile, SameFileSeesThroughSpellingsAndLinks)
{
    write (folder / "in.wav", "x");
    fs::create_directory (folder / "sub");
    fs::create_symlink (folder / "in.wav", folder / "link.wav");
    fs::create_hard_link (folder / "in.wav", folder / "hard.wav");
    const auto in = (folder / "in.wav").string();

    EXPECT_TRUE (isSameFile (in, in));
    EXPECT_TRUE (isSameFile (in, (folder / "." / "in.wav").string()));
    EXPECT_TRUE (isSameFile (in, (folder / "sub" / ".." / "in.wav").string()));
    EXPECT_TRUE (isSameFile (in, (folder / "link.wav").string()));
    EXPECT_TRUE (isSameFile (in, (folder / "hard.wav").string()));
    // A path that does not exist is not the same file.
    EXPECT_FALSE (isSameFile (in, (folder / "other.wav").string()));
    // The same leaf name in another folder, where no file exists, is not the same file.
    EXPECT_FALSE (isSameFile (in, (folder / "sub" / "in.wav").string()));
}

} // namespace
