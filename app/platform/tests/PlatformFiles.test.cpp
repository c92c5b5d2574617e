#include "app/platform/PlatformFiles.h"

#include "testsupport/TestFolder.h"

#include <gtest/gtest.h>

using namespace kalvor::studio;
using kalvor::testsupport::readFile;
using kalvor::testsupport::TestFolder;
using kalvor::testsupport::writeFile;

TEST (PlatformFiles, RenameMovesFilesAndFoldersToFreeNames)
{
    TestFolder folder;
    writeFile (folder / "a.txt", "alpha");
    std::filesystem::create_directories (folder / "staging" / "inner");

    platform::renameWithoutReplacing (folder / "a.txt", folder / "b.txt");
    platform::renameWithoutReplacing (folder / "staging", folder / "published");

    EXPECT_FALSE (platform::entryExists (folder / "a.txt"));
    EXPECT_EQ (readFile (folder / "b.txt"), "alpha");
    EXPECT_TRUE (std::filesystem::is_directory (folder / "published" / "inner"));
}

namespace
{
    void expectRefused (const std::filesystem::path& from, const std::filesystem::path& to)
    {
        try
        {
            platform::renameWithoutReplacing (from, to);
            ADD_FAILURE() << "moved " << from << " over " << to;
        }
        catch (const std::filesystem::filesystem_error& e)
        {
            EXPECT_EQ (e.code(), std::errc::file_exists) << e.what();
        }
    }
} // namespace

TEST (PlatformFiles, RenameNeverReplacesWhatIsThere)
{
    TestFolder folder;
    writeFile (folder / "source.txt", "new");
    writeFile (folder / "taken.txt", "old");
    std::filesystem::create_directories (folder / "sourceFolder");
    std::filesystem::create_directories (folder / "emptyTarget");

    expectRefused (folder / "source.txt", folder / "taken.txt");
    expectRefused (folder / "sourceFolder", folder / "emptyTarget"); // a plain rename would replace an empty folder

    EXPECT_EQ (readFile (folder / "taken.txt"), "old");
    EXPECT_EQ (readFile (folder / "source.txt"), "new");
    EXPECT_TRUE (std::filesystem::is_directory (folder / "sourceFolder"));
}

TEST (PlatformFiles, RenameNeverReplacesADanglingLink)
{
    TestFolder folder;
    writeFile (folder / "source.txt", "new");
    std::filesystem::create_symlink (folder / "nowhere", folder / "dangling");

    expectRefused (folder / "source.txt", folder / "dangling");
    EXPECT_EQ (readFile (folder / "source.txt"), "new");
}

TEST (PlatformFiles, EntryChecksDoNotFollowLinks)
{
    TestFolder folder;
    writeFile (folder / "file", "x");
    std::filesystem::create_symlink (folder / "missing", folder / "dangling");

    EXPECT_TRUE (platform::entryExists (folder / "file"));
    EXPECT_FALSE (platform::isSymbolicLink (folder / "file"));
    EXPECT_TRUE (platform::entryExists (folder / "dangling"));
    EXPECT_TRUE (platform::isSymbolicLink (folder / "dangling"));
    EXPECT_FALSE (platform::entryExists (folder / "nothing"));
}
