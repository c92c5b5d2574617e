// Adding sounds and captured sounds, and the articulation and instrument edits of the
// panel, the pads and the keyboard. Each reads the kit file after the edit.

#include "KitEditTestSupport.h"

#include "app/Utf8Text.h"
#include "testsupport/FileSizeLimit.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

using kitedittest::onDisk;
using kitedittest::Sound;
using kitviewtest::KitView;

namespace
{
    // Writes a JSON value as compact text, so that documents can be compared in memory.
    std::string serialised (const rapidjson::Value& value)
    {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer (buffer);
        value.Accept (writer);
        return buffer.GetString();
    }

    // Writes a sound project named `name` into a captures folder beside the kit file. The name is
    // converted from UTF-8 to a path, so names such as Żółw keep their letters.
    std::filesystem::path writeSoundProject (const KitView& kit, const std::string& name)
    {
        const auto file = kit.view.getKitFile().parent_path() / "captures" / kalvor::studio::pathFromUtf8 (name + ".k-studio");
        kalvor::testsupport::writeFile (file, kalvor::testsupport::soundProjectText (name, "[]"));
        return file;
    }

    // Member names in document order, used to check the order of keys as written.
    std::vector<std::string> memberNames (const rapidjson::Value& object)
    {
        std::vector<std::string> names;
        for (const auto& member : object.GetObject())
            names.emplace_back (member.name.GetString());
        return names;
    }
} // namespace

//==============================================================================
TEST (KitViewAdding, CapturesOfAControllerGroupEndInControllerOrder)
{
    KitView kit;
    kit.open (kitedittest::kitText ({ { { "t", "tom" } } }));

    std::vector<KitComponent::CapturedControllerSound> group;

    // The values come out of order: 100, 0, 64. Each call passes the group built so far, so the
    // third call passes all three captures.
    for (const auto value : { 100, 0, 64 })
    {
        const auto file = writeSoundProject (kit, "c" + std::to_string (value));
        group.push_back ({ file, value });
        juce::String failure;
        // The name has blanks around it; the written instrument is named "Hats".
        ASSERT_TRUE (kit.view.addCapturedSounds (file, " Hats ", "hihat", group, &failure, {})) << failure;
    }

    const auto document = kit.kitOnDisk();
    const auto& hats = document["instruments"][1];
    // The new instrument is appended after the existing one, with its keys in this order.
    EXPECT_EQ (memberNames (hats), (std::vector<std::string> { "name", "articulations", "studioId", "image", "imagePath" }));
    EXPECT_STREQ (hats["name"].GetString(), "Hats");
    // The sounds end up sorted by controller value, whatever order they were captured in.
    EXPECT_EQ (kitedittest::summary (hats), "c0 m=hihat [0,25]; c64 m=hihat [25,65]; c100 m=hihat [65,100]");
    // The sound path is stored relative to the kit folder, with forward slashes.
    EXPECT_STREQ (hats["articulations"][0]["soundPath"].GetString(), "captures/c0.k-studio");
}

TEST (KitViewAdding, CapturedSoundsFindTheirInstrumentOrAreRefused)
{
    struct Case
    {
        const char* label;
        std::string kit;
        juce::String name;
        juce::String mapping;
        /** The instrument's summary afterwards, or the failure text. */
        std::string expected;
        bool refused = false;
    };

    // One instrument with p over [0, edge] and q over [edge, 100], both mapped "bell".
    const auto bells = [] (int edge)
    { return kitedittest::kitText ({ { { "p", "bell", "", { 0, edge } }, { "q", "bell", "", { edge, 100 } } } }); };
    // Builds kit text with one instrument per name, each holding one unmapped sound s0, s1 and so
    // on. Names are kept exactly as given, including blanks and letter case.
    const auto named = [] (std::vector<std::string> names)
    {
        std::string text = "{'name': 'Edits', 'instruments': [";
        for (size_t i = 0; i < names.size(); ++i)
            text += std::string (i > 0 ? ", " : "") + kitedittest::instrumentText (names[i], { { "s" + std::to_string (i), "" } }, static_cast<int> (i) + 1);
        return text + "]}";
    };

    // With edge 97 the last range is 3 wide and the capture is refused. With edge 96 it is 4 wide
    // and is halved: q [96,98], new [98,100]. Instrument names are matched after trimming and
    // without regard to letter case, so "Snare" finds " snare ", and two matches are refused.
    const Case cases[] {
        { "last range [97, 100]", bells (97), "I0", "bell", "The destination controller range is too narrow. Widen it before adding another sound.", true },
        { "last range [96, 100]", bells (96), "I0", "bell", "p m=bell [0,96]; q m=bell [96,98]; new m=bell [98,100]" },
        { "a name with blanks around it", named ({ "Kick", " snare " }), "Snare", "", "s1; new" },
        { "two instruments of one name", named ({ " snare ", "Kick", "SNARE" }), "Snare", "", "More than one instrument is named 'Snare'. Rename one before capturing into this kit.", true },
        { "a controller group without a mapping", named ({ "Kick" }), "Kick", "", "Controller capture ranges require an articulation mapping or shared group", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        KitView kit;
        kit.open (c.kit);
        const auto before = kit.kitBytes();
        const auto file = writeSoundProject (kit, "new");
        std::vector<KitComponent::CapturedControllerSound> group;
        // Only the case whose failure starts with "Controller" gets a one-sound controller group,
        // at value 3. The others pass an empty group.
        if (c.mapping.isEmpty() && c.refused && c.expected.rfind ("Controller", 0) == 0)
            group.push_back ({ file, 3 });

        // Starting with non-empty text proves that success clears it and that a refusal replaces
        // it.
        juce::String failure = "stale";
        const auto added = kit.view.addCapturedSounds (file, c.name, c.mapping, group, &failure, {});

        EXPECT_EQ (added, ! c.refused);

        if (c.refused)
        {
            EXPECT_EQ (failure.toStdString(), c.expected);
            EXPECT_EQ (kit.kitBytes(), before);
        }
        else
        {
            EXPECT_TRUE (failure.isEmpty());
            // The bell cases add to instrument 0. The named cases add to the instrument the name
            // matched, which is at index 1.
            EXPECT_EQ (onDisk (kit, c.name == "I0" ? 0 : 1), c.expected);
        }

        EXPECT_TRUE (kit.take().isEmpty()) << "the commit shows no message";
    }
}

TEST (KitViewAdding, AFailedCaptureWriteLeavesTheDocumentAsItWas)
{
    KitView kit;
    kit.open (kitedittest::kitText ({ { { "t", "tom" } } }));
    const auto file = writeSoundProject (kit, "new");
    // The whole in-memory document is compared afterwards, not only the file.
    const auto before = serialised (kit.view.getDocument());
    juce::String failure;

    {
        // A 64-byte file size limit makes saving the kit fail. The limit is lifted when this scope
        // ends.
        const kalvor::testsupport::ScopedFileSizeLimit limit (64);
        EXPECT_FALSE (kit.view.addCapturedSounds (file, "Unknown", "", {}, &failure, {}));
    }

    // The failure names the kit file, and the in-memory document has been put back as it was.
    EXPECT_EQ (failure, "Could not save kit: " + kalvor::studio::juceTextOf (kit.view.getKitFile()));
    EXPECT_EQ (serialised (kit.view.getDocument()), before);
}

TEST (KitViewAdding, AddArticulationRefusesWhatIsNotASoundProject)
{
    KitView kit;
    const auto folder = kit.open (kitedittest::kitText ({ { { "t", "tom" } } }));
    const auto before = kit.kitBytes();
    // list.k-studio holds a JSON array rather than an object, and folder.k-studio is a directory.
    // Both are used as bad sound files below.
    kalvor::testsupport::writeFile (folder.folder / "list.k-studio", "[1, 2]");
    std::filesystem::create_directories (folder.folder / "folder.k-studio");

    struct Case
    {
        size_t instrument;
        std::filesystem::path file;
        const char* message;
    };

    // Instrument 1 does not exist in this one-instrument kit. A directory, a missing file and an
    // empty path are all reported as not existing, and the array as not a sound project.
    const Case cases[] {
        { 1, folder.folder / "sounds/t.k-studio", "The selected instrument is no longer available" },
        { 0, folder.folder / "folder.k-studio", "The selected sound file does not exist" },
        { 0, folder.folder / "missing.k-studio", "The selected sound file does not exist" },
        { 0, {}, "The selected sound file does not exist" },
        { 0, folder.folder / "list.k-studio", "The selected file is not a sound project" },
    };

    for (const auto& c : cases)
    {
        EXPECT_FALSE (kit.view.addArticulation (c.instrument, c.file));
        // Each refusal shows exactly one prefixed message and leaves the kit file unchanged.
        EXPECT_EQ (kit.take(), juce::StringArray (juce::String ("Cannot add articulation: ") + c.message)) << c.file;
        EXPECT_EQ (kit.kitBytes(), before);
    }

    // Stored as UTF-8 with "/", relative to the kit folder; the new articulation is selected.
    const auto sound = writeSoundProject (kit, "Żółw");
    // The sound becomes the instrument's second articulation, at index 1.
    ASSERT_TRUE (kit.view.addArticulation (0, sound));
    EXPECT_EQ (kitviewtest::textOf (kit.kitOnDisk()["instruments"][0]["articulations"][1], "soundPath"), "captures/Żółw.k-studio");
    EXPECT_EQ (kit.view.getSelectedInstrument(), std::optional<size_t> (0));
    EXPECT_EQ (kit.view.getSelectedArticulation(), 1);
    EXPECT_TRUE (kit.pad (0).isMultiSelected());

    // The new instrument takes its name from the sound project's name.
    ASSERT_TRUE (kit.view.addSoundAsInstrument (sound));
    const auto document = kit.kitOnDisk();
    ASSERT_EQ (document["instruments"].Size(), 2u);
    EXPECT_EQ (kitviewtest::textOf (document["instruments"][1]["articulations"][0], "soundPath"), "captures/Żółw.k-studio");
    EXPECT_EQ (kitviewtest::textOf (document["instruments"][1], "name"), "Żółw");
}

//==============================================================================
TEST (KitViewEdits, MappingChangesWriteOnlyAChange)
{
    struct Case
    {
        const char* label;
        std::vector<Sound> sounds;
        int articulation;
        juce::String mapping;
        /** Empty: nothing written. */
        std::string expected;
    };

    // The cases are as follows. A mapping equal after trimming writes nothing, but a change of
    // letter case is written. Mapping one member of an unmapped group maps all three, with the
    // range split into thirds at 33 and 67. Clearing the mapping of one member of a mapped pair
    // rewrites both.
    const Case cases[] {
        { "blanks around the same mapping", { { "a", "snare" } }, 0, "  snare ", "" },
        { "a change of letter case", { { "a", "snare" } }, 0, "Snare", "a m=Snare" },
        { "a mapping for one of three grouped unmapped sounds", { { "a", "", "G" }, { "b", "", "G" }, { "c", "", "G" } }, 1, "snare", "a m=snare [0,33]; b m=snare [33,67]; c m=snare [67,100]" },
        { "clearing a mapped group of two", { { "a", "hat" }, { "b", "hat" } }, 0, "", "a g [0,50]; b g [50,100]" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        KitView kit;
        kit.open (kitedittest::kitText ({ c.sounds }));
        kit.view.selectPadAt (0);
        const auto before = kit.kitBytes();

        // The call names no instrument. It acts on the selected one, pad 0, chosen above.
        kit.view.updateArticulationMapping (c.articulation, c.mapping);

        if (c.expected.empty())
            EXPECT_EQ (kit.kitBytes(), before);
        else
            EXPECT_EQ (onDisk (kit, 0), c.expected);

        EXPECT_TRUE (kit.take().isEmpty());
    }
}

TEST (KitViewEdits, RemovingMarkedInstrumentsAsksOnce)
{
    KitView kit;
    kit.open (kitviewtest::padsKit (3));
    // Marks pads 0 and 2, so the box should count two instruments.
    kit.pad (0).setMultiSelected (true);
    kit.pad (2).setMultiSelected (true);

    ASSERT_TRUE (kit.view.keyPressed (juce::KeyPress (juce::KeyPress::backspaceKey)));
    auto boxes = kalvor::testsupport::findAlertWindows ("Remove instruments from kit?");
    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_EQ (kalvor::testsupport::getAlertMessage (*boxes[0]),
               "Remove the 2 selected instruments from this kit?\n\nThe sound files and audio will remain on disk.");

    // Asking again while the box is open still reports true but opens no second box.
    EXPECT_TRUE (kit.view.confirmRemoveSelectedSounds());
    EXPECT_EQ (kalvor::testsupport::findAlertWindows ("Remove instruments from kit?").size(), 1u) << "no second box";

    // A rebuild closes the box: its answer can no longer act.
    kit.view.rebuildSoundComponents();
    EXPECT_TRUE (kalvor::testsupport::findAlertWindows ("Remove instruments from kit?").empty());
    // Closing the box without an answer removed nothing.
    EXPECT_EQ (kit.view.getDocument()["instruments"].Size(), 3u);

    // Confirmed, the two instruments go and their sounds are released.
    ASSERT_TRUE (kit.view.confirmRemoveSelectedSounds());
    boxes = kalvor::testsupport::findAlertWindows ("Remove instruments from kit?");
    ASSERT_EQ (boxes.size(), 1u);
    // The click's answer arrives through the message loop, so the test pumps messages until one
    // instrument is left.
    kalvor::testsupport::findAlertButton (*boxes[0], "Remove")->triggerClick();
    ASSERT_TRUE (kalvor::testsupport::pumpMessagesUntil ([&]
                                                         { return kit.view.getDocument()["instruments"].Size() == 1; }));
    EXPECT_EQ (kit.kitOnDisk()["instruments"].Size(), 1u);
    // Each removed instrument's sound is released, in index order.
    EXPECT_EQ (kit.take(), juce::StringArray ({ "released Drums/sounds/pad1.k-studio", "released Drums/sounds/pad3.k-studio" }));
}

TEST (KitViewEdits, RemovalBoxesSayWhatStaysOnDisk)
{
    struct Case
    {
        const char* title;
        std::function<void (KitView&)> ask;
        const char* message;
    };

    // One marked pad names its instrument, and two marked pads give a count. The articulation box
    // names the sound and speaks of a single sound file.
    const Case cases[] = {
        { "Remove instrument from kit?", [] (KitView& kit)
          {
              kit.pad (1).setMultiSelected (true);
              kit.view.confirmRemoveSelectedSounds();
          },
          "Remove \"Pad 2\" from this kit?\n\nThe sound files and audio will remain on disk." },
        { "Remove instruments from kit?", [] (KitView& kit)
          {
              kit.pad (0).setMultiSelected (true);
              kit.pad (2).setMultiSelected (true);
              kit.view.confirmRemoveSelectedSounds();
          },
          "Remove the 2 selected instruments from this kit?\n\nThe sound files and audio will remain on disk." },
        { "Remove articulation?", [] (KitView& kit)
          {
              kit.view.selectPadAt (2);
              kit.view.confirmRemoveArticulation (0);
          },
          "Remove \"pad3\" from this instrument?\n\nThe sound file and audio will remain on disk." },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.title);
        KitView kit;
        kit.open (kitviewtest::padsKit (3));
        c.ask (kit);

        const auto boxes = kalvor::testsupport::findAlertWindows (c.title);
        ASSERT_EQ (boxes.size(), 1u);
        EXPECT_EQ (kalvor::testsupport::getAlertMessage (*boxes[0]), c.message);
    }
}

TEST (KitViewEdits, AnInstrumentThatGoesTakesItsBuiltInPictureAlongUnlessAnotherShowsIt)
{
    // Kick A and Kick B share the default kick picture, Snare has its own default picture, and Tom
    // uses a custom picture.
    const std::string kitText = "{'name': 'Pictures', 'instruments': ["
                                "{'name': 'Kick A', 'image': 'kick', 'imagePath': 'images/default/kick.png', 'articulations': [{'soundPath': 'sounds/a.k-studio', 'mapping': 'n1'}]},"
                                "{'name': 'Kick B', 'image': 'kick', 'imagePath': 'images/default/kick.png', 'articulations': [{'soundPath': 'sounds/b.k-studio', 'mapping': 'n2'}]},"
                                "{'name': 'Snare', 'image': 'snare', 'imagePath': 'images/default/snare.png', 'articulations': [{'soundPath': 'sounds/c.k-studio', 'mapping': 'n3'}]},"
                                "{'name': 'Tom', 'image': 'custom', 'imagePath': 'images/custom/tom.png', 'articulations': [{'soundPath': 'sounds/d.k-studio', 'mapping': 'n4'}]}]}";

    struct Case
    {
        const char* label;
        std::function<void (KitView&)> edit;
        std::vector<std::string> kept, removed;
    };

    // The cases are as follows. Removing Snare deletes its default picture. Moving Snare's only
    // sound to Tom empties it, and the picture goes with it. Removing Kick A keeps kick.png
    // because Kick B still shows it. Removing Tom keeps the custom picture.
    const Case cases[] = {
        { "the instrument removed", [] (KitView& kit)
          { kit.view.removeInstruments ({ 2 }); },
          { "images/default/kick.png", "images/custom/tom.png" },
          { "images/default/snare.png" } },
        { "its last sound moved to another instrument", [] (KitView& kit)
          { ASSERT_TRUE (kit.view.moveArticulationToInstrument (2, 0, 3, kit.view.getRevision(), false)); },
          { "images/default/kick.png", "images/custom/tom.png" },
          { "images/default/snare.png" } },
        { "another instrument shows the same picture", [] (KitView& kit)
          { kit.view.removeInstruments ({ 0 }); },
          { "images/default/kick.png", "images/default/snare.png" },
          {} },
        { "a picture the user chose", [] (KitView& kit)
          { kit.view.removeInstruments ({ 3 }); },
          { "images/custom/tom.png" },
          {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        KitView kit;
        kit.open (kitText);
        const auto folder = kit.view.getKitFile().parent_path();
        const auto instrumentsBefore = kit.view.getDocument()["instruments"].Size();

        c.edit (kit);
        // Every case leaves one instrument fewer, including the move that empties Snare.
        EXPECT_EQ (kit.kitOnDisk()["instruments"].Size(), instrumentsBefore - 1);

        for (const auto& picture : c.kept)
            EXPECT_TRUE (std::filesystem::exists (folder / picture)) << picture;
        for (const auto& picture : c.removed)
            EXPECT_FALSE (std::filesystem::exists (folder / picture)) << picture;
    }
}

TEST (KitViewEdits, RemovingAndMovingInstrumentsCarriesMarksAndSelection)
{
    {
        KitView kit;
        kit.open (kitviewtest::padsKit (5));
        // Selects pad 4 and marks pads 0 and 4 before pad 1's instrument is removed.
        kit.view.selectPadAt (4);
        kit.pad (0).setMultiSelected (true);
        kit.pad (4).setMultiSelected (true);

        // The pad's "Delete instrument" removes its instrument at once.
        kit.pad (1).onDelete (1);

        // With instrument 1 gone, the selection shifts from 4 to 3 and the marks from {0, 4} to
        // {0, 3}.
        EXPECT_EQ (kit.kitOnDisk()["instruments"].Size(), 4u);
        EXPECT_EQ (kit.view.getSelectedInstrument(), std::optional<size_t> (3));
        EXPECT_EQ (kit.view.getSelectedInstrumentIndices(), (std::vector<size_t> { 0, 3 }));
    }

    {
        KitView kit;
        kit.open (kitviewtest::padsKit (5));
        // The indices are unsorted and one is repeated. Indices 1 and 3 are each removed once, Pad
        // 2 and Pad 4 go, and Pad 3 moves to index 1.
        kit.view.removeInstruments ({ 3, 1, 3 });
        const auto document = kit.kitOnDisk();
        ASSERT_EQ (document["instruments"].Size(), 3u);
        EXPECT_EQ (kitviewtest::textOf (document["instruments"][1], "name"), "Pad 3");
        EXPECT_EQ (kit.take(), juce::StringArray ({ "released Drums/sounds/pad2.k-studio", "released Drums/sounds/pad4.k-studio" }));

        // Past the end: reported, nothing changes.
        kit.view.removeInstruments ({ 0, 3 });
        // Index 3 is past the end of the three instruments left, so the whole request is refused,
        // index 0 included.
        EXPECT_EQ (kit.take(), juce::StringArray ("Cannot remove instruments: Sound index is out of range"));
        EXPECT_EQ (kit.view.getDocument()["instruments"].Size(), 3u);
    }

    {
        KitView kit;
        kit.open (kitviewtest::padsKit (4));
        kit.view.selectPadAt (0);
        // Pad 1 moves to the end, the others shift down one place, and the selection follows the
        // moved instrument.
        kit.view.moveInstrument (0, 3);
        const auto document = kit.kitOnDisk();
        EXPECT_EQ (kitviewtest::textOf (document["instruments"][3], "name"), "Pad 1");
        EXPECT_EQ (kitviewtest::textOf (document["instruments"][0], "name"), "Pad 2");
        EXPECT_EQ (kit.view.getSelectedInstrument(), std::optional<size_t> (3));
    }
}

TEST (KitViewEdits, AFailedRemovalWritePutsTheInstrumentsBackAndReleasesNothing)
{
    KitView kit;
    kit.open (kitviewtest::padsKit (3));
    kit.view.selectPadAt (2);
    const auto before = serialised (kit.view.getDocument()["instruments"]);
    const auto revision = kit.view.getRevision();

    {
        const kalvor::testsupport::ScopedFileSizeLimit limit (64);
        // The save fails under the limit, so the removal is undone.
        kit.view.removeInstruments ({ 0 });
    }

    // The only message is the failure, so no sound was released.
    EXPECT_EQ (kit.take(), juce::StringArray ("Cannot remove instrument: Could not save kit: " + kalvor::studio::juceTextOf (kit.view.getKitFile())));
    EXPECT_EQ (serialised (kit.view.getDocument()["instruments"]), before);
    // The revision and the selection are as they were before the attempt.
    EXPECT_EQ (kit.view.getRevision(), revision);
    EXPECT_EQ (kit.view.getSelectedInstrument(), std::optional<size_t> (2));
}

TEST (KitViewEdits, RemovingAnArticulationChecksItsIndices)
{
    KitView kit;
    // a, b and c share mapping x over [0,20], [20,70] and [70,100]; d is mapped y.
    kit.open (kitedittest::kitText ({ { { "a", "x", "", { 0, 20 } }, { "b", "x", "", { 20, 70 } }, { "c", "x", "", { 70, 100 } }, { "d", "y" } } }));
    kit.view.selectPadAt (0);
    // Selects d, at index 3, so the test can check where the selection goes after b is removed.
    kit.view.selectArticulation (3);
    const auto before = kit.kitBytes();

    // Index 4 is past the four articulations, -1 is negative and instrument 1 does not exist. None
    // of the calls writes anything.
    for (const auto& [instrument, articulation] : { std::pair<size_t, int> { 0, 4 }, { 0, -1 }, { 1, 0 } })
    {
        kit.view.removeArticulation (instrument, articulation);
        EXPECT_EQ (kit.kitBytes(), before);
    }

    // When b goes, c's range widens down to 20, and the selection moves from 3 to 2 with d.
    kit.view.removeArticulation (0, 1);
    EXPECT_EQ (onDisk (kit, 0), "a m=x [0,20]; c m=x [20,100]; d m=y");
    EXPECT_EQ (kit.view.getSelectedArticulation(), 2) << "the same sound stays selected";
    EXPECT_EQ (kit.take(), juce::StringArray ("released Drums/sounds/b.k-studio"));
}

TEST (KitViewEdits, LinkingAndControllerLimitsAreSaved)
{
    KitView kit;
    kit.open (kitedittest::kitText ({ { { "a", "x", "", { 0, 50 } }, { "b", "x", "", { 50, 100 } } } }));
    kit.view.selectPadAt (0);

    // A change returns true. The new key is written as the instrument's last member.
    EXPECT_TRUE (kit.view.setLinkCtrlRanges (0, false, kit.view.getRevision()));
    EXPECT_FALSE (kit.kitOnDisk()["instruments"][0]["linkCtrlRanges"].GetBool());
    EXPECT_EQ (memberNames (kit.kitOnDisk()["instruments"][0]).back(), "linkCtrlRanges");

    EXPECT_TRUE (kit.view.setLinkCtrlRanges (0, true, kit.view.getRevision()));
    EXPECT_TRUE (kit.kitOnDisk()["instruments"][0]["linkCtrlRanges"].GetBool());

    const auto before = kit.kitBytes();
    // Setting the current value again, or passing a stale revision, returns false and writes
    // nothing.
    EXPECT_FALSE (kit.view.setLinkCtrlRanges (0, true, kit.view.getRevision()));
    EXPECT_FALSE (kit.view.setLinkCtrlRanges (0, false, kit.view.getRevision() - 1));
    EXPECT_EQ (kit.kitBytes(), before);

    // The first member's lower edge stays at 0; its upper edge moves the boundary.
    EXPECT_FALSE (kit.view.setControllerLimit (0, 0, 10, 50, kit.view.getRevision(), true));
    // Raising a's upper edge to 30 also moves b's lower edge to 30.
    EXPECT_TRUE (kit.view.setControllerLimit (0, 0, 0, 30, kit.view.getRevision(), false));
    EXPECT_EQ (onDisk (kit, 0), "a m=x [0,30]; b m=x [30,100]");
    // The panel entry for b shows the new lower edge.
    EXPECT_EQ (kit.view.getArticulationPanel().getEntries()[1].ctrlLower, 30);
}

TEST (KitViewEdits, RenamingTheSelectedInstrument)
{
    KitView kit;
    kit.open (kitviewtest::padsKit (2));
    kit.view.selectPadAt (1);
    const auto before = kit.kitBytes();

    // A name that is only blanks, and the unchanged name, each write nothing.
    kit.view.renameInstrument ("   ");
    kit.view.renameInstrument ("Pad 2");
    EXPECT_EQ (kit.kitBytes(), before);

    // The name is stored trimmed, and the pad shows it at once.
    kit.view.renameInstrument ("  Floor tom ");
    EXPECT_EQ (kitviewtest::textOf (kit.kitOnDisk()["instruments"][1], "name"), "Floor tom");
    EXPECT_EQ (kit.pad (1).getInstrumentName(), "Floor tom");
}
