/*
 * Checks writing an exported kit folder into a zip archive, and the two dialogs around that
 * export. ExportFolder lays out a small export of a map, presets, a PNG and a WAV beside the
 * target Rock.kit-zip. writeKitArchive takes an overwrite flag, a progress value and an optional
 * callback. The tests use that callback to change a source or the target in the middle of a write.
 * They check entries and their bytes, the progress values, and refusals with their exact messages.
 * They also check that every failure leaves only the export folder in the root. The dialog tests
 * drive the overwrite question and the result box through their buttons and the message loop.
 */
#include "kit/KitArchive.h"
#include "kit/KitArchiveDialogs.h"

#include "KitTestHelpers.h"
#include "app/Utf8Paths.h"
#include "app/Utf8Text.h"
#include "testsupport/ComponentQueries.h"
#include "testsupport/FileSizeLimit.h"
#include "testsupport/FolderLinks.h"
#include "testsupport/KitFolderFixtures.h"
#include "testsupport/MessageLoop.h"
#include "testsupport/OpenSwaps.h"
#include "testsupport/TestFolder.h"

#include <gtest/gtest.h>

using kalvor::studio::ScopedMessageBox;
using kalvor::testsupport::entryNames;
using kalvor::testsupport::findAlertButton;
using kalvor::testsupport::readFile;
using kalvor::testsupport::TestFolder;
using kalvor::testsupport::writeFile;
using kittest::messageOf;

namespace
{
    using kalvor::studio::fileOf;

    std::string fullPath (const std::filesystem::path& path)
    {
        // Messages carry the full path as juce::File gives it, so expectations build it the same
        // way.
        return fileOf (path).getFullPathName().toStdString();
    }

    // An exported kit folder as the kit export writes it.
    struct ExportFolder
    {
        TestFolder root { "archive" };
        // The export and the target are siblings in one root, which is why a failed write must
        // leave exactly { "export" } there.
        std::filesystem::path folder = root / "export";
        std::filesystem::path target = root / "Rock.kit-zip";

        ExportFolder()
        {
            // Four files on three levels, so the archive has four entries, some with nested names.
            writeFile (folder / "default.map.json", "{\"instruments\": []}");
            writeFile (folder / "all.preset.json", "[]");
            kalvor::testsupport::writeTestPng (folder / "images/default/kick.png");
            kalvor::testsupport::writeTestWav (folder / "Snare/Snare-1.wav", 44100);
        }

        void write (bool overwrite = false, const std::function<void (double)>& onProgress = {}) const
        {
            // Starts at -1, outside the 0 to 1 range the writer reports. Only the callback is
            // looked at here.
            double progress = -1.0;
            kalvor::studio::writeKitArchive (fileOf (folder), fileOf (target), overwrite, progress, onProgress);
        }
    };

    /** The message with which archiving an export folder that `prepare` changed fails;
        no archive is left. */
    std::string refusal (const std::function<void (const std::filesystem::path&)>& prepare)
    {
        // Each call builds a fresh export and lets prepare plant the bad source. Afterwards the
        // root must hold neither an archive nor a temporary file.
        ExportFolder archive;
        prepare (archive.folder);
        const auto message = messageOf ([&]
                                        { archive.write(); });
        EXPECT_EQ (entryNames (archive.root.path()), std::vector<std::string> { "export" });
        return message;
    }

    std::vector<std::string> sorted (std::vector<std::string> names)
    {
        // Entry order is not part of what is checked, so names are compared sorted.
        std::sort (names.begin(), names.end());
        return names;
    }

    juce::File findArchiveSource (const ExportFolder& archive, int index)
    {
        // Lists files recursively without following links and takes the one at the given index in
        // that listing.
        return fileOf (archive.folder).findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no)[index];
    }
} // namespace

TEST (KitArchive, EveryExportedFileBecomesAnEntry)
{
    ExportFolder archive;
    std::vector<double> progress;

    archive.write (false, [&progress] (double fraction)
                   { progress.push_back (fraction); });

    // Names with "/" on every system. (Debian's unzip reads the same: KitArchiveLinux.test.cpp.)
    juce::ZipFile zip (fileOf (archive.target));
    std::vector<std::string> names;
    for (int i = 0; i < zip.getNumEntries(); ++i)
        names.push_back (zip.getEntry (i)->filename.toStdString());

    EXPECT_EQ (sorted (names), (std::vector<std::string> { "Snare/Snare-1.wav", "all.preset.json", "default.map.json", "images/default/kick.png" }));

    for (int i = 0; i < zip.getNumEntries(); ++i)
    {
        const auto* entry = zip.getEntry (i);
        std::unique_ptr<juce::InputStream> stream (zip.createStreamForEntry (i));
        ASSERT_NE (stream, nullptr);
        juce::MemoryBlock bytes;
        stream->readIntoMemoryBlock (bytes);
        // Entry names use "/" and are turned back into native paths to read the matching source,
        // whose bytes must be identical.
        EXPECT_EQ (std::string (static_cast<const char*> (bytes.getData()), bytes.getSize()), readFile (archive.folder / kalvor::studio::pathFromUtf8 (entry->filename.toStdString())));
    }

    // Progress begins at 0, reaches 0.999 just before the end and ends at 1.0, never going down.
    // With four files there are at least four values.
    ASSERT_GE (progress.size(), 4u);
    EXPECT_EQ (progress.front(), 0.0);
    EXPECT_EQ (progress[progress.size() - 2], 0.999);
    EXPECT_EQ (progress.back(), 1.0);
    EXPECT_TRUE (std::is_sorted (progress.begin(), progress.end()));

    // The archive sits beside the export, and no temporary file is left.
    EXPECT_EQ (entryNames (archive.root.path()), (std::vector<std::string> { "Rock.kit-zip", "export" }));
}

TEST (KitArchive, EmptyExportFolderGivesAnEmptyArchive)
{
    TestFolder root;
    std::filesystem::create_directory (root / "export");
    double progress = -1.0;
    std::vector<double> reported;

    kalvor::studio::writeKitArchive (fileOf (root / "export"), fileOf (root / "Empty.kit-zip"), false, progress, [&reported] (double fraction)
                                     { reported.push_back (fraction); });

    // With no files the writer still reports 0, 0.999 and 1.0, leaves the progress value at 1.0
    // and writes an archive with no entries.
    EXPECT_EQ (reported, (std::vector<double> { 0.0, 0.999, 1.0 }));
    EXPECT_EQ (progress, 1.0);
    EXPECT_EQ (juce::ZipFile (fileOf (root / "Empty.kit-zip")).getNumEntries(), 0);
}

TEST (KitArchive, ExistingArchiveIsReplacedOnlyWhenConfirmed)
{
    ExportFolder archive;
    writeFile (archive.target, "the earlier archive");

    // Without overwrite, an existing target is refused and kept as it was. With overwrite it is
    // replaced by the four-entry archive.
    EXPECT_EQ (messageOf ([&]
                          { archive.write (false); }),
               "Archive already exists. Export again to confirm overwriting: " + fullPath (archive.target));
    EXPECT_EQ (readFile (archive.target), "the earlier archive");

    archive.write (true);
    EXPECT_EQ (juce::ZipFile (fileOf (archive.target)).getNumEntries(), 4);
    EXPECT_EQ (entryNames (archive.root.path()), (std::vector<std::string> { "Rock.kit-zip", "export" }));
}

TEST (KitArchive, ArchiveAppearingMeanwhileIsNotReplaced)
{
    ExportFolder archive;

    // The callback creates the target after the first positive progress. The refusal therefore
    // shows the target is checked again after writing began. The outside file is kept and the
    // writer's own file is removed.
    const auto message = messageOf ([&]
                                    { archive.write (false, [&] (double fraction)
                                                     {
                                                         if (fraction > 0.0 && ! std::filesystem::exists (archive.target))
                                                             writeFile (archive.target, "someone else's archive"); }); });

    EXPECT_EQ (message, "Archive already exists. Export again to confirm overwriting: " + fullPath (archive.target));
    EXPECT_EQ (readFile (archive.target), "someone else's archive");
    EXPECT_EQ (entryNames (archive.root.path()), (std::vector<std::string> { "Rock.kit-zip", "export" }));
}

TEST (KitArchive, UnusableTargetsAndFoldersAreRefused)
{
    ExportFolder archive;
    std::filesystem::create_directory (archive.target);

    // A folder at the target path is refused even with overwrite.
    EXPECT_EQ (messageOf ([&]
                          { archive.write (true); }),
               "Kit archive target is not a regular file: '" + fullPath (archive.target) + "'");

    double progress = 0.0;
    EXPECT_EQ (messageOf ([&]
                          { kalvor::studio::writeKitArchive (fileOf (archive.root / "missing"), fileOf (archive.root / "x.kit-zip"), false, progress, {}); }),
               "Kit export folder does not exist: " + fullPath (archive.root / "missing"));

    // A target whose parent folder is missing does not count as existing.
    EXPECT_FALSE (kalvor::studio::kitArchiveTargetExists (fileOf (archive.root / "no" / "x.kit-zip")));
    EXPECT_EQ (entryNames (archive.root.path()), (std::vector<std::string> { "Rock.kit-zip", "export" }));
}

TEST (KitArchive, SourcesThatAreNotPlainFilesAreRefused)
{
    // A folder link is refused, not gone through or passed over, also where it leads
    // back into the folder.
    for (const auto* name : { "outside", "Snare/loop" })
    {
        std::filesystem::path link;
        const auto message = refusal ([&] (const std::filesystem::path& folder)
                                      {
                                          link = folder / name;
                                          // "loop" points back at the export folder itself, so
                                          // following it would never end. "outside" points at the
                                          // system temp folder.
                                          kalvor::testsupport::makeFolderLink (link.filename() == "loop" ? folder : std::filesystem::temp_directory_path(), link); });
        EXPECT_EQ (message, "Kit source must be a regular file: " + fullPath (link));
    }
}

TEST (KitArchive, LinkedFilesAndNamesWithBackslashesAreRefused)
{
    std::filesystem::path link;
    auto message = refusal ([&] (const std::filesystem::path& folder)
                            { link = folder / "linked.wav";
                              // A link to a real file inside the same folder is refused as well.
                              std::filesystem::create_symlink (folder / "Snare/Snare-1.wav", link); });
    EXPECT_EQ (message, "Kit source must be a regular file: " + fullPath (link));

    // A backslash is part of a file name here, and would climb out of the folder once
    // the entry is unpacked on Windows.
    message = refusal ([&] (const std::filesystem::path& folder)
                       { link = folder / "..\\..\\evil.wav";
                         writeFile (link, "x"); });
    EXPECT_EQ (message, "Kit source has a name that cannot be archived: " + fullPath (link));
}

TEST (KitArchive, SourceChangingBeforeOrWhileItIsReadFailsTheExport)
{
    {
        ExportFolder archive;
        // Appending to this source after the first progress makes its size differ from what was
        // listed, so opening it fails and the whole export is dropped.
        const auto second = findArchiveSource (archive, 1);
        const auto message = messageOf ([&]
                                        { archive.write (false, [&] (double fraction)
                                                         {
                                                             if (fraction > 0.0)
                                                                 second.appendText ("more"); }); });

        EXPECT_EQ (message, "Could not open kit source or its size changed: " + second.getFullPathName().toStdString());
        EXPECT_EQ (entryNames (archive.root.path()), std::vector<std::string> { "export" });
    }

    {
        // A file that grows while the writer reads it would be archived cut short.
        TestFolder root;
        const auto wav = fileOf (root / "export/only.wav");
        kalvor::testsupport::writeTestWav (root / "export/only.wav", 44100);
        bool grown = false;
        double progress = 0.0;

        const auto message = messageOf ([&]
                                        { kalvor::studio::writeKitArchive (fileOf (root / "export"), fileOf (root / "x.kit-zip"), false, progress, [&] (double fraction)
                                                                           {
                                                                               // grown records that appendText succeeded, so the
                                                                               // file grows once and the test can assert it did.
                                                                               if (fraction > 0.0 && ! grown)
                                                                                   grown = wav.appendText ("more"); }); });

        ASSERT_TRUE (grown);
        EXPECT_EQ (message, "Kit source changed while it was archived: " + wav.getFullPathName().toStdString());
        EXPECT_EQ (entryNames (root.path()), std::vector<std::string> { "export" });
    }
}

// A source is opened as what was listed, a regular file of its size, or not at all: what
// stands in its place by the time the writer opens it is never archived nor waited for.
TEST (KitArchive, ASourceSwappedAsItIsOpenedIsRefused)
{
    // Each entry replaces the source as it is opened. Everywhere it becomes an empty folder. Off
    // Windows it can also become a link to a file outside or a FIFO, which a plain reader would
    // block on.
    std::vector<std::pair<std::string, std::function<void (const std::filesystem::path&, const std::filesystem::path&)>>> swaps {
        { "folder", [] (const std::filesystem::path& source, const std::filesystem::path&)
          {
              std::filesystem::remove (source);
              std::filesystem::create_directories (source);
          } },
    };
#if ! defined(_WIN32)
    swaps.emplace_back ("link to a secret of its size", [] (const std::filesystem::path& source, const std::filesystem::path& secret)
                        { kalvor::testsupport::replaceWithLink (source, secret); });
    swaps.emplace_back ("fifo", [] (const std::filesystem::path& source, const std::filesystem::path&)
                        { kalvor::testsupport::replaceWithFifo (source); });
#endif

    for (const auto& [name, swap] : swaps)
    {
        SCOPED_TRACE (name);
        ExportFolder archive;
        const auto source = archive.folder / "all.preset.json";
        const auto secret = archive.root / "secret";
        // The secret holds 2 bytes, like the "[]" in all.preset.json, so a size check alone would
        // not tell the link from the source.
        writeFile (secret, "id");

        const kalvor::testsupport::ScopedOpenSwap swapAtOpen (source, [&, &swapSource = swap]
                                                              { swapSource (source, secret); });
        EXPECT_EQ (messageOf ([&]
                              { archive.write(); }),
                   "Could not open kit source or its size changed: " + fullPath (source));
        // Confirms the swap took place during the write, so the refusal is owed to it.
        EXPECT_TRUE (swapAtOpen.swapped());
        EXPECT_FALSE (std::filesystem::exists (archive.target));
    }
}

TEST (KitArchive, WriteCutShortByTheDiskFails)
{
    ExportFolder archive;

    std::string message;
    {
        // The limit is scoped to this block, so it no longer applies when the root is listed
        // afterwards.
        const kalvor::testsupport::ScopedFileSizeLimit limit (1024);
        message = messageOf ([&]
                             { archive.write(); });
    }

    // The framework's stream reports no error for a write the disk cut short.
    EXPECT_EQ (message, "Could not write kit archive: " + fullPath (archive.target));
    // The cut-short archive is removed as well, not left beside the export.
    EXPECT_EQ (entryNames (archive.root.path()), std::vector<std::string> { "export" });
}

TEST (KitArchiveDialogs, SecondExportAsksBeforeReplacing)
{
    ExportFolder archive;
    juce::Component owner;
    ScopedMessageBox box;
    std::vector<bool> answers;
    const auto ask = [&]
    {
        // Each ask reports its answer through the callback. A test then feeds that answer to the
        // writer as its overwrite flag.
        kalvor::studio::confirmKitExportOverwrite (owner, box, fileOf (archive.target), [&] (bool overwrite)
                                                   { answers.push_back (overwrite); });
    };

    // Nothing there yet: the answer comes at once, without a box.
    ask();
    EXPECT_EQ (answers, std::vector<bool> { false });
    EXPECT_FALSE (box.isOpen());
    archive.write (answers.back());
    const auto first = readFile (archive.target);

    ask();
    ASSERT_TRUE (box.isOpen());
    auto* window = box.getWindow();
    EXPECT_EQ (window->getName(), "Overwrite kit archive?");
    EXPECT_EQ (kalvor::testsupport::getAlertMessage (*window),
               "A kit archive already exists at:\n" + fileOf (archive.target).getFullPathName() + "\n\nDo you want to overwrite it?");

    // Cancel closes the box without calling back, so answers stays at its single first value.
    findAlertButton (*window, "Cancel")->triggerClick();
    ASSERT_TRUE (kalvor::testsupport::pumpMessagesUntil ([&]
                                                         { return ! box.isOpen(); }));
    // Delivers anything posted after the box closed, so a late callback from Cancel would show up
    // in answers.
    ASSERT_TRUE (kalvor::testsupport::deliverPostedMessages());
    EXPECT_EQ (answers.size(), 1u);

    // Without the confirmation the writer refuses as well.
    EXPECT_NE (messageOf ([&]
                          { archive.write (false); }),
               "<no exception>");
    EXPECT_EQ (readFile (archive.target), first);

    // The extra file makes the replaced archive recognisable by its five entries instead of four.
    writeFile (archive.folder / "extra.json", "{}");
    ask();
    findAlertButton (*box.getWindow(), "Overwrite")->triggerClick();
    ASSERT_TRUE (kalvor::testsupport::pumpMessagesUntil ([&]
                                                         { return answers.size() == 2; }));
    EXPECT_TRUE (answers.back());
    archive.write (answers.back());
    EXPECT_EQ (juce::ZipFile (fileOf (archive.target)).getNumEntries(), 5);
}

TEST (KitArchiveDialogs, ResultBoxReportsSuccessAndFailure)
{
    TestFolder root;
    const auto target = fileOf (root / "Rock.kit-zip");
    juce::Component owner;
    ScopedMessageBox box;
    std::vector<juce::File> shown;
    const auto show = [&shown] (const juce::File& file)
    { shown.push_back (file); };

    // On success the box shows the path, with OK and a button that hands the target to the show
    // callback.
    kalvor::studio::showKitExportResult (owner, box, target, true, {}, show);
    auto* window = box.getWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "Kit exported");
    EXPECT_EQ (kalvor::testsupport::getAlertMessage (*window), "Saved to:\n" + target.getFullPathName());
    ASSERT_NE (findAlertButton (*window, "OK"), nullptr);
    findAlertButton (*window, "Show in Explorer")->triggerClick();
    ASSERT_TRUE (kalvor::testsupport::pumpMessagesUntil ([&]
                                                         { return ! shown.empty(); }));
    EXPECT_EQ (shown, std::vector<juce::File> { target });

    // On failure the box shows the destination followed by the given reason. It offers OK but no
    // reveal button, and closing it calls show no further.
    kalvor::studio::showKitExportResult (owner, box, target, false, "Could not read kit source: x", show);
    window = box.getWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "Kit export failed");
    EXPECT_EQ (kalvor::testsupport::getAlertMessage (*window),
               "No archive was created.\n\nDestination:\n" + target.getFullPathName() + "\n\nCould not read kit source: x");
    EXPECT_EQ (findAlertButton (*window, "Show in Explorer"), nullptr);
    findAlertButton (*window, "OK")->triggerClick();
    ASSERT_TRUE (kalvor::testsupport::pumpMessagesUntil ([&]
                                                         { return ! box.isOpen(); }));
    EXPECT_EQ (shown.size(), 1u);
}
