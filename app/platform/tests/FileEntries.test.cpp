/*
 * Checks how entryKind, isSymbolicLink, weaklyCanonical and removeEntry treat links. A link to a
 * folder, to a file, or to nothing is reported as a link and not followed. A path below a missing
 * entry, or below a file, is missing and raises no error. weaklyCanonical resolves links in the
 * part of a path that exists. removeEntry deletes a link itself, an empty folder, or nothing at
 * all and reports success, but leaves a folder that still has content.
 */
#include "app/platform/FileEntries.h"

#include "app/platform/PlatformFiles.h"
#include "testsupport/FolderLinks.h"
#include "testsupport/TestFolder.h"

#include <gtest/gtest.h>

using namespace kalvor::studio;
using kalvor::testsupport::makeFolderLink;
using kalvor::testsupport::TestFolder;
using kalvor::testsupport::writeFile;
using platform::EntryKind;

TEST (FileEntries, FolderLinksAreLinksWhateverTheyLeadTo)
{
    TestFolder folder;
    writeFile (folder / "file", "x");
    std::filesystem::create_directories (folder / "folder");
    makeFolderLink (folder / "folder", folder / "link");
    // This link points back to the test folder's top, so following it would cycle forever.
    makeFolderLink (folder.path(), folder / "folder/loop");

    const std::pair<const char*, EntryKind> cases[] = {
        { "file", EntryKind::file },
        { "folder", EntryKind::folder },
        { "link", EntryKind::link },
        { "folder/loop", EntryKind::link },
        { "link/loop", EntryKind::link },
        { "nothing", EntryKind::missing },
        { "nothing/below", EntryKind::missing },
        { "file/below", EntryKind::missing },
    };

    for (const auto& [name, kind] : cases)
    {
        std::error_code error;
        // The error stays clear even for "file/below", where a file stands in the way of the path.
        EXPECT_EQ (platform::entryKind (folder / name, error), kind) << name;
        EXPECT_FALSE (error) << name << ": " << error.message();
        // isSymbolicLink must agree with entryKind in every case, missing ones included.
        EXPECT_EQ (platform::isSymbolicLink (folder / name), kind == EntryKind::link) << name;
    }
}

// Wine shows a Unix link to a file as that file and a dangling one as nothing.
TEST (FileEntries, LinksToFilesAndDanglingLinksAreLinks)
{
    TestFolder folder;
    writeFile (folder / "file", "x");
    std::filesystem::create_symlink (folder / "file", folder / "fileLink");
    std::filesystem::create_symlink (folder / "nowhere", folder / "dangling");

    EXPECT_EQ (platform::entryKind (folder / "fileLink"), EntryKind::link);
    EXPECT_EQ (platform::entryKind (folder / "dangling"), EntryKind::link);
}

TEST (FileEntries, WeaklyCanonicalFormsResolveFolderLinks)
{
    TestFolder folder;
    std::filesystem::create_directories (folder / "real/inner");
    writeFile (folder / "real/inner/file.wav", "x");
    makeFolderLink (folder / "real", folder / "via");

    // The base goes through weaklyCanonical too, so the expected paths have the same form as the
    // results, with any link in the test folder's own path resolved.
    const auto base = platform::weaklyCanonical (folder.path());
    EXPECT_EQ (base.root_path(), kalvor::testsupport::fileSystemRoot()) << "a drive path, without a long-path prefix";

    // via resolves to real, missing/.. cancels out, and new.txt is kept although it does not
    // exist, giving base/real/inner/new.txt.
    EXPECT_EQ (platform::weaklyCanonical (folder / "via/inner/missing/../new.txt"), base / "real/inner/new.txt");
    EXPECT_EQ (platform::weaklyCanonical (folder / "via"), base / "real");
    EXPECT_EQ (platform::weaklyCanonical (folder / "via/inner/file.wav"), base / "real/inner/file.wav") << "no trailing separator";
    // Below a missing "missing", the name "via" is kept as written and not treated as the link.
    EXPECT_EQ (platform::weaklyCanonical (folder / "missing/via"), base / "missing/via");
}

// Wine cannot remove a Unix link to a folder.
TEST (FileEntries, RemovingALinkLeavesWhatItLeadsTo)
{
    TestFolder folder;
    writeFile (folder / "kept/file", "x");
    writeFile (folder / "file", "y");
    std::filesystem::create_directories (folder / "empty");
    makeFolderLink (folder / "kept", folder / "link");

    std::error_code error;
    for (const auto* name : { "link", "file", "empty", "nothing" })
    {
        // "nothing" counts as removed too, since there was nothing to take away.
        EXPECT_TRUE (platform::removeEntry (folder / name, error)) << name << ": " << error.message();
        EXPECT_FALSE (platform::entryExists (folder / name)) << name;
    }

    EXPECT_TRUE (std::filesystem::is_regular_file (folder / "kept/file"));
    // The folder still holds file, so it stays; the call returns false and sets the error.
    EXPECT_FALSE (platform::removeEntry (folder / "kept", error)) << "a folder that is not empty stays";
    EXPECT_TRUE (error);
}
