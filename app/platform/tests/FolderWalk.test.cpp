/*
 * Checks platform::walkFolder and platform::removeAll on a tree with two folder links in it. The
 * walk reports each entry once with its kind, shows links but never descends through them, and
 * skips a folder's content when the callback answers WalkInto::no. A folder that cannot be listed
 * makes the walk throw. removeAll removes links themselves, never what they lead to, and returns
 * how many entries it removed.
 */
#include "app/platform/FolderWalk.h"

#include "app/Utf8Paths.h"
#include "app/platform/PlatformFiles.h"
#include "testsupport/FolderLinks.h"
#include "testsupport/TestFolder.h"

#include <gtest/gtest.h>
#include <map>

using namespace kalvor::studio;
using kalvor::testsupport::makeFolderLink;
using kalvor::testsupport::TestFolder;
using kalvor::testsupport::writeFile;
using platform::EntryKind;
using platform::WalkInto;

namespace
{
    /** A tree with a link out of it, a link that loops back to its top, and a folder that
        the walks below are told to stay out of. */
    struct LinkedTree
    {
        LinkedTree()
        {
            writeFile (folder / "outside/private.txt", "private");
            writeFile (folder / "tree/a.txt", "a");
            writeFile (folder / "tree/sub/b.txt", "b");
            writeFile (folder / "tree/skipped/c.txt", "c");
            // out leads outside the tree and loop back to its top, so going through either would
            // expose private.txt or repeat the tree.
            makeFolderLink (folder / "outside", folder / "tree/sub/out");
            makeFolderLink (folder / "tree", folder / "tree/sub/loop");
        }

        TestFolder folder;
        std::filesystem::path tree = folder / "tree";
    };
} // namespace

TEST (FolderWalk, ShowsLinksButNeverGoesThroughThem)
{
    LinkedTree linked;
    std::map<std::string, EntryKind> seen;

    platform::walkFolder (linked.tree, [&] (const platform::WalkEntry& entry)
                          {
                              // Names relative to the tree in generic form give the same map keys
                              // on every system.
                              const auto name = genericUtf8Of (entry.path.lexically_relative (linked.tree));
                              EXPECT_TRUE (seen.emplace (name, entry.kind).second) << name << " was shown twice";
                              // skipped is still shown, but its c.txt must not be.
                              return name == "skipped" ? WalkInto::no : WalkInto::yes; });

    const std::map<std::string, EntryKind> expected {
        { "a.txt", EntryKind::file },
        { "skipped", EntryKind::folder },
        { "sub", EntryKind::folder },
        { "sub/b.txt", EntryKind::file },
        { "sub/loop", EntryKind::link },
        { "sub/out", EntryKind::link },
    };
    // The expected map has nothing below the two links or below skipped, such as
    // "sub/out/private.txt".
    EXPECT_EQ (seen, expected);
}

TEST (FolderWalk, AFolderThatCannotBeListedEndsTheWalk)
{
    TestFolder folder;
    EXPECT_THROW (platform::walkFolder (folder / "missing", [] (const platform::WalkEntry&)
                                        { return WalkInto::yes; }),
                  std::filesystem::filesystem_error);
}

TEST (FolderWalk, RemovingAFolderLeavesWhatItsLinksLeadTo)
{
    LinkedTree linked;
    std::error_code error;
    // The error overload is used here; only what survives outside the tree is checked.
    platform::removeAll (linked.tree, error);

    EXPECT_EQ (kalvor::testsupport::readFile (linked.folder / "outside/private.txt"), "private");
}

// Wine cannot remove a Unix link to a folder: RemoveDirectoryW and DeleteFileW both fail on it.
TEST (FolderWalk, RemovingAFolderRemovesTheLinksInIt)
{
    LinkedTree linked;
    writeFile (linked.folder / "single.txt", "x");

    // The eight entries are a.txt, sub, sub/b.txt, sub/out, sub/loop, skipped, skipped/c.txt and
    // the tree folder itself; one file counts 1, and a missing path 0.
    EXPECT_EQ (platform::removeAll (linked.tree), 8u);
    EXPECT_EQ (platform::removeAll (linked.folder / "single.txt"), 1u);
    EXPECT_EQ (platform::removeAll (linked.folder / "missing"), 0u);

    EXPECT_FALSE (platform::entryExists (linked.tree));
    EXPECT_FALSE (platform::entryExists (linked.folder / "single.txt"));
    EXPECT_TRUE (std::filesystem::is_regular_file (linked.folder / "outside/private.txt"));
}
