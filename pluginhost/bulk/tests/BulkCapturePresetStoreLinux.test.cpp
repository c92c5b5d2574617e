// The bulk preset store meets symbolic links and FIFOs where presets are expected. Linux
// only: the mingw C++ library makes no links, and Wine reads through a link as though it
// were its target.

#include "pluginhost/bulk/BulkCapturePresetStore.h"
#include "pluginhost/bulk/tests/PresetStoreFixtures.h"
#include "testsupport/Exceptions.h"
#include "testsupport/OpenSwaps.h"

#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace kalvor::pluginhost;
using namespace kalvor::pluginhost::presetstorefixtures;
using kalvor::studio::fileOf;
using kalvor::testsupport::messageOf;
using kalvor::testsupport::noException;

namespace fs = std::filesystem;

// The link to-root in the fixture root leads to the file system root; making a store with that
// link as its user folder must throw, and messageOf hands back the thrown message for comparison.
TEST (BulkCapturePresetStoreLinks, AUserFolderThatIsALinkToTheRootIsRefused)
{
    PresetFolders folders;
    fs::create_directory_symlink ("/", folders.root / "to-root");

    EXPECT_EQ (messageOf ([&]
                          { BulkCapturePresetStore (fileOf (folders.root / "to-root"), {}); }),
               "Choose a dedicated user bulk capture preset directory");
}

// The user folder holds one real preset beside a link to a factory preset, a link to a missing
// file and a FIFO; only the two regular files are listed, the factory one first and marked "
// (factory)", so the link does not bring drums in twice.
TEST (BulkCapturePresetStoreLinks, LinksAndFifosAreLeftOutOfTheList)
{
    PresetFolders folders;
    writePreset (folders.factory / "drums.json", named ("drums"));
    writePreset (folders.user / "mine.json", named ("Mine"));
    fs::create_symlink (folders.factory / "drums.json", folders.user / "link.json");
    fs::create_symlink (folders.root / "nowhere.json", folders.user / "dangling.json");

    // Not opened: a FIFO would hold the list for ever.
    ASSERT_EQ (::mkfifo ((folders.user / "fifo.json").c_str(), 0600), 0);

    EXPECT_EQ (namesOf (folders.store().listPresets()), (std::vector<std::string> { "drums (factory)", "Mine" }));
}

// Every case must fail before anything is touched: after each attempt the elsewhere folder matches
// its snapshot and the factory folder is still empty, checked inside the loop so each case is
// judged alone.
TEST (BulkCapturePresetStoreLinks, SaveAsRefusesLinksAndFactoryFoldersReachedThroughThem)
{
    PresetFolders folders;
    const auto store = folders.store();
    writePreset (folders.elsewhere / "existing.json", named ("Old"));
    fs::create_symlink (folders.elsewhere / "existing.json", folders.elsewhere / "link.json");
    fs::create_symlink (folders.factory, folders.elsewhere / "factory-link");

    const auto before = contentsOf (folders.elsewhere);

    // what labels the case in failure output; approved goes to saveAs as its third argument, and
    // the second case shows approval does not let a link be replaced.
    struct Case
    {
        const char* what;
        fs::path destination;
        bool approved;
        std::string expected;
    };

    const Case cases[] = {
        { "a link", folders.elsewhere / "link.json", false, "The bulk capture preset destination must be a regular file, not a link or folder" },
        { "a link, replacement approved", folders.elsewhere / "link.json", true, "The bulk capture preset destination must be a regular file, not a link or folder" },
        { "a factory folder through a link", folders.elsewhere / "factory-link" / "new.json", false, "Cannot save bulk capture presets into a factory directory" },
    };

    for (const auto& c : cases)
    {
        EXPECT_EQ (messageOf ([&]
                              { store.saveAs (fileOf (c.destination), named ("Rock"), c.approved); }),
                   c.expected)
            << c.what;
        EXPECT_EQ (contentsOf (folders.elsewhere), before) << c.what;
        EXPECT_TRUE (contentsOf (folders.factory).empty()) << c.what;
    }
}

// The store is made while the user folder does not exist, since create_symlink throws if its path
// is taken. update must throw, a file reached through the link must not count as a user preset,
// and remembering a factory file raises nothing yet leaves the factory folder unchanged.
TEST (BulkCapturePresetStoreLinks, NothingIsWrittenIntoAFactoryFolderThatTheUserFolderBecame)
{
    PresetFolders folders;
    const auto store = folders.store();

    // After the store was made, the user folder turns into a link to the factory folder.
    fs::create_symlink (folders.factory, folders.user);
    writePreset (folders.factory / "factory.json", named ("Factory"));
    const auto before = contentsOf (folders.factory);

    EXPECT_EQ (messageOf ([&]
                          { store.update (named ("Mine"), {}); }),
               "Cannot save bulk capture presets into a factory directory");
    EXPECT_FALSE (store.isUserPreset (fileOf (folders.user / "factory.json")));
    EXPECT_EQ (messageOf ([&]
                          { store.rememberExternalProfile (fileOf (folders.factory / "factory.json")); }),
               noException);
    EXPECT_EQ (contentsOf (folders.factory), before);
}

// The remembered profile list is a link to a file elsewhere; remembering must throw rather than
// write through it, leave both files as they were, and leave the link as the user folder's only
// entry.
TEST (BulkCapturePresetStoreLinks, ARememberedListThatIsALinkIsNotWrittenThrough)
{
    PresetFolders folders;
    const auto store = folders.store();
    writePreset (folders.elsewhere / "a.json", named ("A"));
    writePreset (folders.elsewhere / "target", named ("A"));
    fs::create_directories (folders.user);
    fs::create_symlink (folders.elsewhere / "target", folders.user / ".external-profiles");

    const auto before = contentsOf (folders.elsewhere);
    EXPECT_EQ (messageOf ([&]
                          { store.rememberExternalProfile (fileOf (folders.elsewhere / "a.json")); }),
               "Could not remember the capture profile: the profile list is not a regular file");
    EXPECT_EQ (contentsOf (folders.elsewhere), before);
    EXPECT_EQ (contentsOf (folders.user).size(), 1u);
}

// A preset of the folders is read only as the regular file it was listed as: a link or a
// FIFO put in its place by the time it is opened is neither followed nor waited for.
TEST (BulkCapturePresetStoreLinks, APresetSwappedAsItIsOpenedIsNotListed)
{
    PresetFolders folders;
    writePreset (folders.elsewhere / "other.json", named ("Other"));
    const auto preset = folders.user / "mine.json";

    // Each pair names a swap for the trace and gives the action ScopedOpenSwap runs when the
    // preset is opened.
    const std::pair<const char*, std::function<void()>> swaps[] = {
        { "link", [&]
          { kalvor::testsupport::replaceWithLink (preset, folders.elsewhere / "other.json"); } },
        { "fifo", [&]
          { kalvor::testsupport::replaceWithFifo (preset); } },
    };

    for (const auto& [name, swap] : swaps)
    {
        SCOPED_TRACE (name);
        // Written again on each pass, since the previous swap left a link or FIFO at this path.
        writePreset (preset, named ("Mine"));

        const kalvor::testsupport::ScopedOpenSwap swapAtOpen (preset, swap);
        EXPECT_TRUE (folders.store().listPresets().empty());
        // Proves the open really happened, so the empty list comes from the swap and not from the
        // preset being skipped.
        EXPECT_TRUE (swapAtOpen.swapped());
        fs::remove (preset);
    }
}
