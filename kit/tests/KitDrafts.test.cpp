/*
 * Tests for the draft-kit store. createDraftKit makes a folder under <root>/drafts named by a
 * UUID, holding the kit file and a marker JSON. hasValidDraftMarker, isManagedDraftKit,
 * findDraftKits and discardDraftKit decide from the folder name, the marker's content and the
 * folder's place whether a kit is such a draft. writeDraft builds drafts by hand so a test can
 * pick the id, kit text and marker, and markerText gives the exact marker text createDraftKit
 * writes. Further tests check that symbolic links neither admit an outside folder as drafts nor
 * let a discard delete what a link leads to. Listing also clears half-made drafts, but only those
 * whose creation no longer holds the entry lock.
 */
#include "kit/KitDrafts.h"

#include "app/platform/EntryLock.h"

#include "app/Utf8Paths.h"
#include "kit/tests/KitTestHelpers.h"
#include "testsupport/FolderLinks.h"
#include "testsupport/KitFolderFixtures.h"
#include "testsupport/TestFolder.h"

#include <map>

using namespace kalvor::studio;
using kalvor::testsupport::filesUnder;
using kalvor::testsupport::readFile;
using kalvor::testsupport::TestFolder;
using kalvor::testsupport::writeFile;
using kittest::messageOf;

namespace
{
    // A lower-case id used as a draft folder name; the tests derive an upper-case copy and an id
    // one digit apart from it to show the marker must match exactly.
    const std::string someId = "0f8fad5b-d9cb-469f-a165-70867728950e";

    std::string markerText (const std::string& id)
    {
        // The exact text createDraftKit writes: four-space indent, format 1, the id, and the fixed
        // kit file name. The first test compares a new marker with it byte for byte.
        return "{\n    \"format\": 1,\n    \"id\": \"" + id + "\",\n    \"kitFile\": \"Untitled Kit.k-studio-kit\"\n}";
    }

    // A draft written by hand, so that its id, marker and kit can be chosen.
    std::filesystem::path writeDraft (const std::filesystem::path& root,
                                      const std::string& id,
                                      const std::string& kitText = "{\"name\": \"Untitled Kit\", \"instruments\": []}",
                                      const std::string& marker = {})
    {
        // Puts the kit at root/drafts/<id>/ under the draft kit file name, the layout the draft
        // functions check.
        const auto kitFile = root / "drafts" / id / draftKitFileName;
        writeFile (kitFile, kitText);
        // An empty marker argument means "write the matching marker", so this helper can never
        // write an empty marker file.
        writeFile (kitFile.parent_path() / draftMarkerFileName, marker.empty() ? markerText (id) : marker);
        return kitFile;
    }
} // namespace

TEST (KitDrafts, ANewDraftHoldsExactlyItsKitFileAndMarker)
{
    TestFolder root;

    // createDraftKit is given a data root and puts the draft in that root's drafts subfolder, as
    // the parent-path check below shows.
    const auto draft = createDraftKit (root / "data");

    EXPECT_EQ (draft.name, "Untitled Kit");
    EXPECT_EQ (draft.kitFile.filename(), "Untitled Kit.k-studio-kit");

    const auto folder = draft.kitFile.parent_path();
    const auto id = kalvor::studio::utf8Of (folder.filename());
    EXPECT_EQ (folder.parent_path(), root / "data/drafts");
    // 36 characters is the length of a UUID in its hyphenated text form.
    EXPECT_EQ (id.size(), 36u);

    // A fresh draft folder holds the marker and the kit file and nothing else.
    EXPECT_EQ (filesUnder (folder), (std::vector<std::string> { ".kalvor-draft.json", "Untitled Kit.k-studio-kit" }));
    EXPECT_EQ (readFile (draft.kitFile), "{\n    \"name\": \"Untitled Kit\",\n    \"instruments\": []\n}");
    EXPECT_EQ (readFile (folder / ".kalvor-draft.json"), markerText (id));

    EXPECT_TRUE (hasValidDraftMarker (draft.kitFile));
    EXPECT_TRUE (isManagedDraftKit (draft.kitFile, root / "data"));
    // Two drafts made in the same root get distinct folders.
    EXPECT_NE (createDraftKit (root / "data").kitFile, draft.kitFile);
}

TEST (KitDrafts, TheMarkerMustMatchItsFolderExactly)
{
    TestFolder root;

    struct Case
    {
        const char* what;
        std::string marker;
    };

    std::string upper = someId;
    std::transform (upper.begin(), upper.end(), upper.begin(), ::toupper);

    // Every case keeps the folder name someId and changes only the marker. Each failure therefore
    // isolates one rule: the id matches exactly, format is the integer 1, and kitFile names the
    // kit file that is present.
    const Case cases[] = {
        { "upper-case id", markerText (upper) },
        { "format 2", "{\"format\": 2, \"id\": \"" + someId + "\", \"kitFile\": \"Untitled Kit.k-studio-kit\"}" },
        { "format as text", "{\"format\": \"1\", \"id\": \"" + someId + "\", \"kitFile\": \"Untitled Kit.k-studio-kit\"}" },
        { "format with a fraction", "{\"format\": 1.0, \"id\": \"" + someId + "\", \"kitFile\": \"Untitled Kit.k-studio-kit\"}" },
        { "another id", markerText ("1f8fad5b-d9cb-469f-a165-70867728950e") },
        { "another kit file", "{\"format\": 1, \"id\": \"" + someId + "\", \"kitFile\": \"Rock.k-studio-kit\"}" },
        { "no kit file", "{\"format\": 1, \"id\": \"" + someId + "\"}" },
        { "not JSON", "format=1" },
    };

    // Each case rewrites the same folder, overwriting the previous case's kit and marker.
    for (const auto& c : cases)
        EXPECT_FALSE (hasValidDraftMarker (writeDraft (root.path(), someId, "{\"instruments\": []}", c.marker))) << c.what;

    // Rewriting with the matching marker makes the same folder valid again, so the earlier
    // failures came from the markers alone.
    const auto kitFile = writeDraft (root.path(), someId);
    EXPECT_TRUE (hasValidDraftMarker (kitFile));

    // A folder name that is not the canonical text of a UUID is no draft, even when the
    // marker repeats it.
    EXPECT_FALSE (hasValidDraftMarker (writeDraft (root.path(), "not-a-uuid")));

    // After the rename, the marker's kitFile no longer names the file and the old path is gone, so
    // both checks fail.
    std::filesystem::rename (kitFile, kitFile.parent_path() / "Rock.k-studio-kit");
    EXPECT_FALSE (hasValidDraftMarker (kitFile.parent_path() / "Rock.k-studio-kit"));
    EXPECT_FALSE (hasValidDraftMarker (kitFile));

    // A separate id, so removing this marker leaves someId's folder alone.
    const auto unmarked = writeDraft (root.path(), "2f8fad5b-d9cb-469f-a165-70867728950e");
    std::filesystem::remove (unmarked.parent_path() / draftMarkerFileName);
    EXPECT_FALSE (hasValidDraftMarker (unmarked));
}

TEST (KitDrafts, AManagedDraftLiesDirectlyInThisRootsDraftsFolder)
{
    TestFolder root;
    const auto draft = createDraftKit (root / "one");

    EXPECT_TRUE (isManagedDraftKit (draft.kitFile, root / "one"));
    EXPECT_TRUE (hasValidDraftMarker (draft.kitFile));
    // The same draft checked against another root: its marker is still valid, but it is managed
    // only by the root it lies in.
    EXPECT_FALSE (isManagedDraftKit (draft.kitFile, root / "two"));

    // A draft nested inside a real draft folder has a valid marker of its own, yet it is not
    // directly under drafts, so it is not managed.
    const auto deeper = writeDraft (root / "one/drafts/" / someId / "sub", someId);
    EXPECT_TRUE (hasValidDraftMarker (deeper));
    EXPECT_FALSE (isManagedDraftKit (deeper, root / "one"));
}

TEST (KitDrafts, ListsReadableDraftsInTheOrderOfTheirFolderNames)
{
    TestFolder root;
    // Listing a root without a drafts folder returns nothing and does not create the folder.
    EXPECT_TRUE (findDraftKits (root.path()).empty());
    EXPECT_FALSE (std::filesystem::exists (root / "drafts"));

    // The ids make folder-name order (00…, 11…, 22…, ff…) differ from the order of writing. Only
    // the 00… and ff… drafts are readable.
    const auto later = writeDraft (root.path(), "ffffffff-d9cb-469f-a165-70867728950e", "{\"name\": \"Late\", \"instruments\": []}");
    const auto unnamed = writeDraft (root.path(), "00000000-d9cb-469f-a165-70867728950e", "{\"instruments\": []}");
    // An "instruments" object, text that is not JSON, and a loose file in drafts are all left out
    // of the list.
    writeDraft (root.path(), "11111111-d9cb-469f-a165-70867728950e", "{\"instruments\": {}}");
    writeDraft (root.path(), "22222222-d9cb-469f-a165-70867728950e", "not json");
    writeFile (root / "drafts/notes.txt", "a file, not a draft");

    const auto drafts = findDraftKits (root.path());

    ASSERT_EQ (drafts.size(), 2u);
    EXPECT_EQ (drafts[0].kitFile, unnamed);
    // A kit without a name is listed as "Untitled Kit".
    EXPECT_EQ (drafts[0].name, "Untitled Kit");
    EXPECT_EQ (drafts[1].kitFile, later);
    EXPECT_EQ (drafts[1].name, "Late");
}

TEST (KitDrafts, DiscardingRefusesAnythingButAManagedDraft)
{
    TestFolder root;
    const auto kit = kalvor::testsupport::writeExampleKitFolder (root / "kits", "Rock");
    const auto otherRootsDraft = createDraftKit (root / "elsewhere");
    const auto before = filesUnder (root.path());

    // A kit in an ordinary folder and a real draft of another root are both refused with the same
    // message.
    for (const auto& kitFile : { kit.kitFile, otherRootsDraft.kitFile })
        EXPECT_EQ (messageOf ([&]
                              { discardDraftKit (kitFile, root / "data"); }),
                   "Only Studio's managed draft folders can be discarded.");

    // A refused discard deletes nothing anywhere under the test folder.
    EXPECT_EQ (filesUnder (root.path()), before);

    const auto draft = createDraftKit (root / "data");
    // Extra content inside the draft does not block a discard. The whole draft folder goes, while
    // drafts itself stays for later drafts.
    writeFile (draft.kitFile.parent_path() / "sounds/Snare.k-studio", "{}");
    discardDraftKit (draft.kitFile, root / "data");

    EXPECT_FALSE (std::filesystem::exists (draft.kitFile.parent_path()));
    EXPECT_TRUE (std::filesystem::is_directory (root / "data/drafts"));
}

// The user's own folder links in a draft are theirs: discarding the draft leaves what
// they lead to.
TEST (KitDrafts, DiscardingADraftLeavesWhatALinkInItLeadsTo)
{
    TestFolder root;
    writeFile (root / "samples/kick.wav", "kick");
    const auto draft = createDraftKit (root / "data");
    // Makes the draft's samples folder lead to the user's samples folder outside the data root.
    kalvor::testsupport::makeFolderLink (root / "samples", draft.kitFile.parent_path() / "samples");

    try
    {
        discardDraftKit (draft.kitFile, root / "data");
    }
    catch (const std::filesystem::filesystem_error&)
    {
        // Wine cannot remove a link to a folder; what matters is what the link led to.
    }

    // Whether or not the discard threw, the linked folder's content must remain.
    EXPECT_EQ (filesUnder (root / "samples"), std::vector<std::string> { "kick.wav" });
}

TEST (KitDrafts, ADraftsFolderThatIsASymbolicLinkIsRefused)
{
    TestFolder root;
    const auto real = createDraftKit (root / "real");
    std::filesystem::create_directories (root / "linked");
    // linked/drafts leads to real/drafts, so the real draft can be reached through the linked
    // root.
    kalvor::testsupport::makeFolderLink (root / "real/drafts", root / "linked/drafts");

    const auto throughLink = root / "linked/drafts" / real.kitFile.parent_path().filename() / draftKitFileName;

    // Creating, listing, checking and discarding through a linked drafts folder are all refused,
    // and the real draft survives.
    EXPECT_EQ (messageOf ([&]
                          { createDraftKit (root / "linked"); }),
               "The draft folder cannot be a symbolic link.");
    EXPECT_TRUE (findDraftKits (root / "linked").empty());
    EXPECT_FALSE (isManagedDraftKit (throughLink, root / "linked"));
    EXPECT_EQ (messageOf ([&]
                          { discardDraftKit (throughLink, root / "linked"); }),
               "Only Studio's managed draft folders can be discarded.");
    EXPECT_TRUE (std::filesystem::exists (real.kitFile));
}

TEST (KitDrafts, ListingRemovesWhatAKilledDraftCreationLeftAndNothingElse)
{
    TestFolder root;
    const auto made = createDraftKit (root.path());
    const auto kitText = readFile (made.kitFile);
    // Seven ids: the first six go to the cases by index, and the seventh is the locked folder.
    const auto ids = std::vector<std::string> { "10000000-0000-4000-8000-000000000001", "10000000-0000-4000-8000-000000000002", "10000000-0000-4000-8000-000000000003", "10000000-0000-4000-8000-000000000004", "10000000-0000-4000-8000-000000000005", "10000000-0000-4000-8000-000000000006", "10000000-0000-4000-8000-000000000007" };

    struct Case
    {
        std::string what;
        std::map<std::string, std::string> files;
        bool removed;
    };

    // In every removed case, each file present is a prefix of what createDraftKit writes for that
    // folder. The kept cases have an edited kit, an extra file, or a marker that is no such
    // prefix.
    const std::vector<Case> cases {
        { "killed before the kit file", {}, true },
        { "killed while writing the kit file", { { draftKitFileName, kitText.substr (0, 12) } }, true },
        { "killed while writing the marker", { { draftKitFileName, kitText }, { draftMarkerFileName, markerText (ids[2]).substr (0, 20) } }, true },
        { "a kit the user edited, its marker lost", { { draftKitFileName, "{\"name\": \"Rock\", \"instruments\": []}" } }, false },
        { "a file of the user's", { { draftKitFileName, kitText.substr (0, 12) }, { "notes.txt", "snare ideas" } }, false },
        { "a damaged marker beside a whole kit", { { draftKitFileName, kitText }, { draftMarkerFileName, "{\"format\": 2}" } }, false },
    };

    for (std::size_t i = 0; i < cases.size(); ++i)
    {
        // Case i uses folder ids[i], which is why the marker case cuts markerText (ids[2]).
        const auto folder = root / "drafts" / ids[i];
        std::filesystem::create_directories (folder);
        for (const auto& [name, content] : cases[i].files)
            writeFile (folder / name, content);
    }

    // Half-made too, but a running studio is creating it right now: it holds the lock.
    const auto held = root / "drafts" / ids[6];
    std::filesystem::create_directories (held);
    platform::EntryLock creating;
    // Holding the lock marks the folder as still being created. The assertion matters because the
    // survival check below means nothing without the lock.
    ASSERT_TRUE (creating.tryLock (held));

    const auto drafts = findDraftKits (root.path());

    // Only the complete draft from createDraftKit is listed; no half-made folder appears, whether
    // it was removed or kept.
    ASSERT_EQ (drafts.size(), 1u);
    EXPECT_EQ (drafts[0].kitFile, made.kitFile);

    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ (std::filesystem::exists (root / "drafts" / ids[i]), ! cases[i].removed) << cases[i].what;

    // This folder is empty, like the first case, yet it survives because its lock is held.
    EXPECT_TRUE (std::filesystem::exists (held));
}
