/*
 * Checks how kit shares are named and placed, and what running a share produces. A share folder
 * name comes from the kit file's stem, and a free folder is found by numbering around names
 * already taken on disk. runKitShare copies the kit into the given folder and reports counts, the
 * new kit file and its progress through a callback. The copy is then read back after the source
 * folder has moved, and a share that starts already cancelled is checked too.
 */
#include "main/KitShareJob.h"
#include "ExportTestKits.h"
#include "app/Utf8Paths.h"
#include "main/KitExportContent.h"

#include <gtest/gtest.h>

using kalvor::testsupport::TestFolder;
using namespace kalvor::studio;
using namespace maintest;

TEST (KitShareJob, ShareFoldersAreNamedAfterTheKitAndNumberedWhenTaken)
{
    // The name comes from the file stem, not from its parent folder, with " shared" added.
    EXPECT_EQ (shareFolderName ("/kits/Drums/Drums.k-studio-kit"), "Drums shared");
    // A stem that already ends in " shared" still gets the suffix, so shares of shares stay
    // distinct.
    EXPECT_EQ (shareFolderName ("/kits/X shared.k-studio-kit"), "X shared shared");
    // The ':' and '?' characters are dropped, so "A:B?" gives "AB".
    EXPECT_EQ (shareFolderName ("/kits/A:B?.k-studio-kit"), "AB shared");

    TestFolder folder;
    EXPECT_EQ (freeShareFolder (folder.path(), "Drums shared"), folder / "Drums shared");

    std::filesystem::create_directories (folder / "Drums shared");
    kalvor::testsupport::writeFile (folder / "Drums shared 2", "a file takes the name too");
    // The plain name is a folder and " 2" is a file, so both count as taken and numbering goes on
    // to " 3".
    EXPECT_EQ (freeShareFolder (folder.path(), "Drums shared"), folder / "Drums shared 3");
}

TEST (KitShareJob, SharedKitStandsOnItsOwnAndProgressStepsByWholePercents)
{
    TestFolder folder;
    const auto kit = writeThreeSoundKit (folder.path());
    std::vector<double> steps;

    // An empty token means the share cannot be cancelled.
    const auto outcome = runKitShare (kit.kitFile, folder / "Drums shared", {}, [&] (double p)
                                      { steps.push_back (p); });

    ASSERT_EQ (outcome.error, "");
    EXPECT_EQ (outcome.result.soundProjectCount, 3u);
    EXPECT_EQ (outcome.result.audioFileCount, 3u);
    EXPECT_TRUE (std::filesystem::is_regular_file (outcome.result.kitFile));
    EXPECT_EQ (shareResultMessage (outcome.result).toStdString(),
               "Copied 3 sound files and 3 audio files.\n\nOpen this project to verify it:\n" + kalvor::studio::utf8Of (outcome.result.kitFile));

    ASSERT_FALSE (steps.empty());
    EXPECT_LE (steps.size(), 101u);
    // Whole percents must strictly rise, so at most the 101 values 0 to 100 can be reported, which
    // is why the size is capped at 101.
    for (std::size_t i = 1; i < steps.size(); ++i)
        EXPECT_GT (static_cast<int> (steps[i] * 100.0), static_cast<int> (steps[i - 1] * 100.0));

    // The copy no longer needs the original.
    std::filesystem::rename (kit.folder, folder / "moved away");
    const auto shared = readKit (outcome.result.kitFile);
    const auto content = collectKitExportContent (shared, outcome.result.kitFile, std::nullopt);
    ASSERT_EQ (content.soundFiles.size(), 3u);
    for (const auto& sound : content.soundFiles)
        EXPECT_TRUE (kalvor::studio::utf8Of (sound).starts_with (kalvor::studio::utf8Of (outcome.result.shareFolder)) && std::filesystem::is_regular_file (sound)) << sound;
}

TEST (KitShareJob, ACancelledShareStopsAndLeavesNoFolder)
{
    TestFolder folder;
    const auto kit = writeThreeSoundKit (folder.path());
    // The flag is set before the share starts, so the token is already cancelled on entry.
    const auto flag = std::make_shared<std::atomic<bool>> (true);

    const auto outcome = runKitShare (kit.kitFile, folder / "Drums shared", CancellationToken (flag), [] (double) {});

    EXPECT_EQ (outcome.error, "Sharing cancelled");
    // Cancelling removes what the share had created instead of leaving a partial folder.
    EXPECT_FALSE (std::filesystem::exists (folder / "Drums shared"));
}
