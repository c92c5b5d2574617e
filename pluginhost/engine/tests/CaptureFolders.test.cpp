/*
 * Tests the capture-folder helpers: cleaning names for Windows, checking path length in UTF-16
 * units with room kept for later suffixes, reserving a new numbered folder, naming bus folders and
 * WAV files, and reserving a folder marked unfinished. The disk tests work inside a TestFolder.
 * The last test shows that a run killed at any step, once cleaned by
 * removeAbandonedCaptureDirectories, leaves the kit as it was. It also shows that a folder whose
 * mark is still held is left alone.
 */
#include "pluginhost/engine/CaptureFolders.h"
#include "app/Utf8Text.h"
#include "testsupport/Exceptions.h"
#include "testsupport/TestFolder.h"

#include <algorithm>
#include <gtest/gtest.h>

using namespace kalvor::pluginhost;
using kalvor::testsupport::messageOf;
using kalvor::testsupport::noException;
using kalvor::testsupport::TestFolder;
using kalvor::testsupport::writeFile;

namespace
{
    using kalvor::studio::fileOf;

    /** Every file and folder under the folder, '/'-separated, sorted. */
    std::vector<std::string> everythingUnder (const std::filesystem::path& root)
    {
        // Paths are relative to the root and in generic UTF-8 form, so the listing reads the same
        // on every platform.
        std::vector<std::string> entries;
        for (const auto& entry : std::filesystem::recursive_directory_iterator (root))
            entries.push_back (kalvor::studio::genericUtf8Of (std::filesystem::relative (entry.path(), root)));

        // The iteration order of recursive_directory_iterator is unspecified, so sorting makes
        // listings comparable.
        std::sort (entries.begin(), entries.end());
        return entries;
    }

    // The failing path is appended to this text in every length-refusal message.
    const juce::String tooLong = "The capture path is too long for Windows. Save the kit in a shorter folder location and try again: ";
} // namespace

TEST (CaptureFolders, NamesAreMadeSafeForWindows)
{
    struct Case
    {
        juce::String name;
        juce::String fallback;
        int maximum;
        juce::String expected;
    };

    // Sixty characters, to show a cut at the 48-character maximum.
    const juce::String sixty = juce::String::repeatedString ("abcdefghij", 6);

    // Reserved characters and control characters become '-'. Leading and trailing spaces and
    // trailing dots are removed. A blank name uses the fallback, which is cleaned the same way, or
    // "Sound" when the fallback is empty too. A leading dot and non-ASCII text are kept. Device
    // names such as CON, COM3, LPT9, NUL and AUX get a '_' prefix, even with an extension; COM0,
    // COM10 and CONSOLE are not device names. Trimming runs after the cut, so 47 "a"s plus " b"
    // becomes 47 "a"s, and "AUX" with maximum 3 becomes "_AU".
    const Case cases[] = {
        { "  Snare: top?  ", "", 48, "Snare- top-" },
        { " . .. . ", "", 48, "Sound" },
        { "", "Kick?", 48, "Kick-" },
        { "<>:\"/\\|?*", "", 48, "---------" },
        { juce::String ("a") + juce::juce_wchar (9) + "b" + juce::juce_wchar (127) + "c", "", 48, "a-b-c" },
        { juce::CharPointer_UTF8 ("Caisse claire \xc3\xa9 \xe9\xbc\x93"), "", 48, juce::CharPointer_UTF8 ("Caisse claire \xc3\xa9 \xe9\xbc\x93") },
        { "Tom. . ", "", 48, "Tom" },
        { ".capture-tmp", "Sound", 48, ".capture-tmp" },
        { "con", "", 48, "_con" },
        { "Com3.wav", "", 48, "_Com3.wav" },
        { "LPT9", "", 48, "_LPT9" },
        { "nul.", "", 48, "_nul" },
        { "COM0", "", 48, "COM0" },
        { "COM10", "", 48, "COM10" },
        { "CONSOLE", "", 48, "CONSOLE" },
        { sixty, "", 48, sixty.substring (0, 48) },
        { juce::String::repeatedString ("a", 47) + " b", "", 48, juce::String::repeatedString ("a", 47) },
        { "AUX", "", 3, "_AU" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (sanitiseCaptureFolderName (c.name, c.fallback, c.maximum), c.expected) << c.name;
}

TEST (CaptureFolders, PathLengthIsCountedInUtf16UnitsBelowTheWindowsLimit)
{
    const juce::String emoji = juce::CharPointer_UTF8 ("\xf0\x9f\x98\x80"); // two UTF-16 units

    // Paths of a given length in UTF-16 units on the file system's root ("/" or "C:\").
    const auto root = kalvor::studio::juceTextOf (kalvor::testsupport::fileSystemRoot());
    // Pads the root with "a"s so the whole path is exactly the given number of units long.
    const auto ofLength = [&root] (int units)
    { return root + juce::String::repeatedString ("a", units - root.length()); };
    // Has the same UTF-16 length as ofLength, but 121 emoji count as 242 units while JUCE counts
    // them as 121 characters. The path is refused only when the units exceed the limit, so the
    // check counts units, not characters.
    const auto emojiPath = [&root, &emoji] (int units)
    { return root + juce::String::repeatedString ("a", units - root.length() - 2 * 121) + juce::String::repeatedString (emoji, 121); };

    struct Case
    {
        juce::String path;
        int reserved;
        bool passes;
    };

    // The path length plus the reserved units must stay below 260. So 245 + 14 = 259 passes, 246 +
    // 14 = 260 fails, and 246 + 13 = 259 passes again.
    const Case cases[] = {
        { ofLength (245), 14, true },
        { ofLength (246), 14, false },
        { emojiPath (245), 14, true },
        { emojiPath (245) + "a", 14, false },
        { ofLength (246), 13, true },
    };

    for (const auto& c : cases)
    {
        const juce::File path (c.path);
        // Makes sure juce::File kept the path unchanged, so the length checked is the one built.
        ASSERT_EQ (path.getFullPathName(), c.path);
        EXPECT_EQ (messageOf ([&]
                              { checkCapturePathLength (path, c.reserved); }),
                   c.passes ? std::string (noException) : (tooLong + c.path).toStdString())
            << c.path.length() << " characters, " << c.reserved << " reserved";
    }
}

TEST (CaptureFolders, ReservationNeverReturnsAFolderThatWasAlreadyThere)
{
    TestFolder folder ("reserve");
    const auto parent = fileOf (folder.path());

    // The name is cleaned first. The second call finds "Kick- In" already there and appends -2.
    EXPECT_EQ (reserveUniqueCaptureDirectory (parent, "Kick: In").getFileName(), "Kick- In");
    EXPECT_EQ (reserveUniqueCaptureDirectory (parent, "Kick: In").getFileName(), "Kick- In-2");

    // A file holds a name as firmly as a folder does.
    ASSERT_TRUE (parent.getChildFile ("Kick- In-3").create());
    // "-3" is taken by a plain file, so the search moves on to -4 and creates that folder empty.
    const auto fourth = reserveUniqueCaptureDirectory (parent, "Kick: In");
    EXPECT_EQ (fourth.getFileName(), "Kick- In-4");
    EXPECT_TRUE (fourth.isDirectory());
    EXPECT_EQ (fourth.getNumberOfChildFiles (juce::File::findFilesAndDirectories), 0);

    // A leading dot does not change the numbering.
    EXPECT_EQ (reserveUniqueCaptureDirectory (parent, ".capture-tmp").getFileName(), ".capture-tmp");
    EXPECT_EQ (reserveUniqueCaptureDirectory (parent, ".capture-tmp").getFileName(), ".capture-tmp-2");
}

TEST (CaptureFolders, ReservedNamesAreCutToLeaveRoomForTheAttemptNumber)
{
    TestFolder folder ("reserve");
    const auto parent = fileOf (folder.path());
    const auto base = juce::String::repeatedString ("abcdefghij", 6);

    // With no conflict, the 60-character name is just cut to 48.
    EXPECT_EQ (reserveUniqueCaptureDirectory (parent, base).getFileName(), base.substring (0, 48));

    // Fills attempts 2 to 11, each with the base cut so that base plus suffix is 48 long: "-2"
    // leaves 46 characters and "-10" leaves 45.
    for (int attempt = 2; attempt <= 11; ++attempt)
    {
        const juce::String suffix = "-" + juce::String (attempt);
        ASSERT_TRUE (parent.getChildFile (base.substring (0, 48 - suffix.length()) + suffix).createDirectory());
    }

    // Attempt 12 has the three-character suffix "-12", so the base is cut to 45, giving 48 in
    // total.
    EXPECT_EQ (reserveUniqueCaptureDirectory (parent, base).getFileName(), base.substring (0, 45) + "-12");
}

TEST (CaptureFolders, ReservationFailuresNameThePath)
{
    TestFolder folder ("reserve");
    const auto parent = fileOf (folder.path());

    const auto missingParent = parent.getChildFile ("missing");
    // The message names the folder it tried to create, followed by the system's error text.
    EXPECT_EQ (messageOf ([&]
                          { reserveUniqueCaptureDirectory (missingParent, "Kick"); }),
               "Could not create capture directory: " + missingParent.getChildFile ("Kick").getFullPathName().toStdString() + " (No such file or directory)");

    // Deep enough that the name plus the 12 reserved characters reaches 260 units.
    auto deep = parent;
    // getChildFile only builds a path, so none of these folders exists on disk.
    while (deep.getFullPathName().length() + 1 + 4 + 12 < 260)
        deep = deep.getChildFile ("d");

    EXPECT_EQ (messageOf ([&]
                          { reserveUniqueCaptureDirectory (deep, "Kick"); }),
               (tooLong + deep.getChildFile ("Kick").getFullPathName()).toStdString());
    // The length check refuses before anything is created along the deep path.
    EXPECT_FALSE (deep.exists());
}

TEST (CaptureFolders, BusFoldersAndCaptureFilesAreNumbered)
{
    struct BusCase
    {
        juce::String trackName;
        int busIndex;
        juce::String expected;
    };

    // The 0-based index is written 1-based with at least two digits, so 99 becomes "100". A blank
    // track name falls back to Output_N. Spaces become '_' and ':' becomes '-' after the ends are
    // trimmed.
    const BusCase buses[] = {
        { "Kick In", 0, "01-Kick_In" },
        { "", 4, "05-Output_5" },
        { "  ", 11, "12-Output_12" },
        { " Snare: top ", 2, "03-Snare-_top" },
        { "Room", 99, "100-Room" },
    };

    for (const auto& c : buses)
        EXPECT_EQ (numberedBusFolderName (c.busIndex, busFolderName (c.trackName, c.busIndex)), c.expected) << c.trackName;

    const auto folder = fileOf (kalvor::testsupport::fileSystemRoot() / "captures/01-Kick_In");
    // The 0-based capture index is written 1-based in at least three digits, followed by the
    // velocity in three digits.
    EXPECT_EQ (captureWavFile (folder, 0, 7).getFullPathName(), fileOf (kalvor::testsupport::fileSystemRoot() / "captures/01-Kick_In/001-v007.wav").getFullPathName());
    EXPECT_EQ (captureWavFile (folder, 1, 127).getFileName(), "002-v127.wav");
    // Index 1234 becomes 1235, which simply widens past three digits.
    EXPECT_EQ (captureWavFile (folder, 1234, 127).getFileName(), "1235-v127.wav");
}

TEST (CaptureFolders, AnUnfinishedReservationKilledAtAnyPointLeavesNothingTheNextRunKeeps)
{
    TestFolder folder ("reserve");
    const auto parent = folder / "kit";
    // "Kick" already exists and holds a file, so the reservation must choose "Kick-2" and leave
    // "Kick" untouched.
    writeFile (parent / "Kick" / "Kick.k-studio", "{}");
    const auto before = everythingUnder (parent);

    std::vector<std::vector<std::string>> leftByKills;
    // The callback runs after each change the reservation makes on disk. Each time, it copies the
    // kit as a killed process would leave it and cleans the copy. Then it cleans the live kit
    // while this reservation still holds its mark.
    auto reserved = reserveUnfinishedCaptureDirectory (fileOf (parent), "Kick", [&]
                                                       {
                                                           // A process killed here leaves the disk as it is now and holds no lock: a copy.
                                                           const auto killed = folder / ("killed-" + std::to_string (leftByKills.size()));
                                                           std::filesystem::copy (parent, killed, std::filesystem::copy_options::recursive);
                                                           removeAbandonedCaptureDirectories (fileOf (killed));
                                                           leftByKills.push_back (everythingUnder (killed));

                                                           // Another studio starting a run beside this one leaves it alone.
                                                           removeAbandonedCaptureDirectories (fileOf (parent)); });

    // Without at least one callback, the kill loop below would prove nothing.
    ASSERT_FALSE (leftByKills.empty());
    for (std::size_t kill = 0; kill < leftByKills.size(); ++kill)
        EXPECT_EQ (leftByKills[kill], before) << "killed after change " << kill + 1;

    // The folder comes back still marked, so cleanup in other runs keeps skipping it.
    EXPECT_EQ (reserved.folder, fileOf (parent / "Kick-2"));
    EXPECT_TRUE (reserved.mark.isHeld());
    // The new folder holds only its unfinished marker.
    EXPECT_EQ (everythingUnder (parent), (std::vector<std::string> { "Kick", "Kick-2", "Kick-2/.kalvor-unfinished", "Kick/Kick.k-studio" }));

    // Its own writer takes it away, marker last.
    EXPECT_TRUE (reserved.mark.removeFolder());
    // After the mark removes its folder, the kit matches its listing from before the reservation.
    EXPECT_EQ (everythingUnder (parent), before);
}
