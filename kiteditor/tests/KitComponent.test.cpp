// The kit view over real kit folders: opening, closing and writing a kit, the layout, the
// keys and what the owner reads.

#include "KitViewTestSupport.h"

#include "app/JsonWriting.h"
#include "app/Utf8Paths.h"
#include "kiteditor/KitFileWriter.h"
#include "testsupport/DrawnText.h"
#include "testsupport/Exceptions.h"
#include "testsupport/FileSizeLimit.h"
#include "testsupport/MouseEvents.h"
#include "testsupport/Snapshots.h"

#include <functional>

using kalvor::testsupport::drawnTextLines;
using kalvor::testsupport::messageOf;
using kitviewtest::KitView;
using kitviewtest::padsKit;
using kitviewtest::textOf;

namespace
{
    /** Four spaces per level and carriage return with line feed ending every line. */
    void expectStudioLayout (const std::string& bytes)
    {
        // The text must open with a brace, a carriage return and line feed, and four spaces before
        // the first key's quote: one indent level.
        EXPECT_NE (bytes.find ("{\r\n    \""), std::string::npos);

        for (size_t i = 0; i < bytes.size(); ++i)
        {
            if (bytes[i] == '\n')
            {
                // Each line feed must follow a carriage return; the i > 0 guard keeps a line feed
                // at the start from reading before the text. The assertion stops at the first bare
                // line feed.
                ASSERT_TRUE (i > 0 && bytes[i - 1] == '\r') << "a line feed without carriage return at " << i;
            }
        }
    }

    /** Whether some drawn line is the text or ends with it (texts drawn on one baseline,
        as the header's "KIT" and its count, read as one line). */
    bool containsLine (const juce::StringArray& lines, const juce::String& text)
    {
        // The leading space in the suffix keeps a line such as "11 INSTRUMENTS" from matching "1
        // INSTRUMENTS", while still matching text drawn after another word on the same baseline.
        for (const auto& line : lines)
            if (line == text || line.endsWith (" " + text))
                return true;

        return false;
    }
} // namespace

TEST (KitView, OpeningWritesBackOnlyAKitThatWasCompleted)
{
    struct Case
    {
        const char* label;
        std::string text;
        bool rewritten;
    };

    // The first kit has every field and must come back byte for byte. Each of the others lacks one
    // instrument field (name, studioId or imagePath) and must be rewritten.
    const Case cases[] {
        { "complete", padsKit (2), false },
        { "an instrument without name", "{'name': 'Kit', 'instruments': [{'studioId': '00000000-0000-4000-8000-000000000061', 'image': 'none', 'imagePath': '', 'articulations': [{'soundPath': 'sounds/Kick.k-studio', 'mapping': ''}]}]}", true },
        { "an instrument without identity", "{'name': 'Kit', 'instruments': [{'name': 'Kick', 'image': 'none', 'imagePath': '', 'articulations': []}]}", true },
        { "an instrument without image path", "{'name': 'Kit', 'instruments': [{'name': 'Snare', 'studioId': '00000000-0000-4000-8000-000000000061', 'articulations': []}]}", true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        KitView kit;
        auto folder = kalvor::testsupport::writeKitFolder (kit.folder.path(), "Drums", c.text);
        const auto before = kalvor::testsupport::readFile (folder.kitFile);

        kit.view.openKit (folder.kitFile);
        const auto after = kit.kitBytes();

        // The file changes exactly when opening had to complete the document.
        EXPECT_EQ (after != before, c.rewritten);

        if (c.rewritten)
        {
            expectStudioLayout (after);
            // What was written equals the document held in memory, so disk and view agree after
            // completion.
            EXPECT_EQ (toJsonString (kit.kitOnDisk()), toJsonString (kit.view.getDocument())) << "the file is the completed document";
        }
    }

    // What the completion wrote.
    KitView kit;
    // This instrument has nothing but one articulation. Completion takes the name "Floor Tom" from
    // the sound's file name and adds a 36-character identity (the length of the identities written
    // out in these tests), an image key and a path. The image file itself is written into the kit
    // folder.
    kit.open ("{'name': 'Kit', 'instruments': [{'articulations': [{'soundPath': 'sounds/Floor Tom.k-studio', 'mapping': ''}]}]}");
    const auto onDisk = kit.kitOnDisk();
    const auto& instrument = onDisk["instruments"][0];
    EXPECT_EQ (textOf (instrument, "name"), "Floor Tom");
    EXPECT_EQ (textOf (instrument, "studioId").size(), 36u);
    EXPECT_EQ (textOf (instrument, "image"), "floor-tom-silver-pearl");
    EXPECT_EQ (textOf (instrument, "imagePath"), "images/default/floor-tom-silver-pearl.png");
    EXPECT_TRUE (std::filesystem::exists (kit.view.getKitFile().parent_path() / "images/default/floor-tom-silver-pearl.png"));
}

TEST (KitView, ALegacyKitIsRefusedAndTheOpenKitStaysEditable)
{
    KitView kit;
    const auto open = kit.open (padsKit (3));
    const auto legacy = kalvor::testsupport::writeKitFolder (kit.folder.path(), "Old", "{'name': 'Old', 'sounds': [{'path': 'sounds/snare.k-studio'}]}");
    // The revision is taken before the failed opens; it must not change.
    const auto revision = kit.view.getRevision();

    EXPECT_EQ (messageOf ([&]
                          { kit.view.openKit (legacy.kitFile); }),
               "This kit needs conversion before it can be opened");
    // A file that does not exist is reported with its full path.
    EXPECT_EQ (messageOf ([&]
                          { kit.view.openKit (kit.folder / "missing.k-studio-kit"); }),
               "can't open: " + kalvor::studio::utf8Of (kit.folder / "missing.k-studio-kit"));

    // Both refused opens leave the file, the three pads and the revision of the kit that was
    // already open.
    EXPECT_EQ (kit.view.getKitFile(), open.kitFile);
    EXPECT_EQ (kit.view.getPads().size(), 3u);
    EXPECT_EQ (kit.view.getRevision(), revision);

    kit.view.renameKit ("Still Mine");
    // The kit that was already open still accepts edits: the rename reaches its file and is
    // reported to the owner.
    EXPECT_EQ (textOf (kit.kitOnDisk(), "name"), "Still Mine");
    EXPECT_EQ (kit.take(), juce::StringArray ("renamed 'Still Mine'"));
}

TEST (KitView, ReopeningKeepsTheGridScrolledAndAnotherKitStartsAtTheTop)
{
    KitView kit;
    const auto first = kit.open (padsKit (20));
    auto& viewport = kit.view.getPadViewport();

    // 100000 is far past the end. The viewport clamps it to its furthest position, and the
    // assertion only needs that to be above 0.
    viewport.setViewPosition (0, 100000);
    const auto scrolled = viewport.getViewPositionY();
    ASSERT_GT (scrolled, 0);

    kit.view.openKit (first.kitFile);
    // Opening the same file again keeps the scrolled position.
    EXPECT_EQ (viewport.getViewPositionY(), scrolled);

    kit.open (padsKit (20), "Other");
    // A different kit file starts again at the top.
    EXPECT_EQ (viewport.getViewPositionY(), 0);
}

TEST (KitView, TheTitleShowsTheKitsNameOrItsFileName)
{
    struct Case
    {
        const char* text;
        const char* title;
    };

    // A document without a name takes its title from the file name "Drums". An empty name stays
    // empty and is not replaced. A given name is shown as written.
    for (const auto& c : { Case { "{'instruments': []}", "Drums" }, Case { "{'name': '', 'instruments': []}", "" }, Case { "{'name': 'Live Set', 'instruments': []}", "Live Set" } })
    {
        SCOPED_TRACE (c.text);
        KitView kit;
        kit.open (c.text);
        EXPECT_EQ (kit.view.getKitTitle().getText(), c.title);
        EXPECT_EQ (kit.view.getKitName(), c.title);
    }

    // The name taken from the file reaches the disk with the next edit.
    KitView kit;
    kit.open ("{'instruments': [{'name': 'Kick', 'studioId': '00000000-0000-4000-8000-000000000061', 'image': 'none', 'imagePath': '', 'articulations': [{'soundPath': 'sounds/Kick.k-studio', 'mapping': ''}]}]}");
    EXPECT_EQ (textOf (kit.view.getDocument(), "name"), "Drums");
    // The name taken from the file lives only in memory; the file on disk still has no name, which
    // textOf reads as "<absent>".
    EXPECT_EQ (textOf (kit.kitOnDisk(), "name"), "<absent>");
    kit.view.setInstrumentColour (0, juce::Colour (0xff3388ff));
    // Any edit writes the whole document, so the colour change carries the name to disk with it.
    EXPECT_EQ (textOf (kit.kitOnDisk(), "name"), "Drums");
}

TEST (KitView, LayoutPlacesPanelDividerAndHeader)
{
    KitView kit;
    kit.open (padsKit (1));

    // Widths across the view add up as 16 + 912 + 16 + 320 + 16 = 1280. The panel's top at 96 and
    // height 656 leave 48 pixels below it at full width.
    EXPECT_EQ (kit.view.getArticulationPanel().getBounds(), juce::Rectangle<int> (944, 96, 320, 656));
    EXPECT_EQ (kit.view.getDivider().getBounds(), juce::Rectangle<int> (928, 96, 16, 656));
    EXPECT_EQ (kit.view.getPadViewport().getBounds(), juce::Rectangle<int> (16, 96, 912, 656));
    EXPECT_EQ (kit.view.getPictureButton().getBounds(), juce::Rectangle<int> (1160, 36, 104, 30));
    // The title runs from 16 to 1152, leaving an 8-pixel gap before the picture button at 1160.
    EXPECT_EQ (kit.view.getKitTitle().getBounds(), juce::Rectangle<int> (16, 36, 1136, 30));

    auto lines = drawnTextLines (kit.view);
    EXPECT_TRUE (containsLine (lines, "1 INSTRUMENT")) << lines.joinIntoString ("|");
    EXPECT_TRUE (containsLine (lines, "CLICK AN INSTRUMENT TO VIEW ITS ARTICULATIONS  /  SPACE TO PREVIEW"));

    // The picture button is a plain button with its caption; the add card carries the "+".
    EXPECT_EQ (drawnTextLines (kit.view.getPictureButton()), juce::StringArray ("PICTURE"));
    EXPECT_EQ (drawnTextLines (kit.view.getAddButton()), juce::StringArray ("+", "ADD INSTRUMENT"));

    // Narrower than 480 pixels the hint and its band are gone.
    kit.view.setSize (470, 800);
    // 800 − 32 − 64 − 16 = 688, which is 32 more than the 656 at full width: the hint band's
    // height is given back to the panel.
    EXPECT_EQ (kit.view.getArticulationPanel().getHeight(), 800 - 32 - 64 - 16);
    lines = drawnTextLines (kit.view);
    EXPECT_FALSE (containsLine (lines, "CLICK AN INSTRUMENT TO VIEW ITS ARTICULATIONS  /  SPACE TO PREVIEW"));

    kit.view.closeKit();
    kit.view.setSize (1280, 800);
    // After closing there are no instruments, so the count reads in the plural form "0
    // INSTRUMENTS".
    EXPECT_TRUE (containsLine (drawnTextLines (kit.view), "0 INSTRUMENTS"));
}

TEST (KitView, DraggingTheDividerKeepsBothSidesUsable)
{
    KitView kit;
    kit.open (padsKit (4));
    auto& divider = kit.view.getDivider();

    struct Case
    {
        float dragBy;
        int padsWidth;
        int panelWidth;
    };

    // b = 1232: the pads keep at least 260 pixels and the panel at least 320.
    for (const auto& c : { Case { -5000.0f, 260, 972 }, Case { 5000.0f, 912, 320 }, Case { -300.0f, 612, 620 } })
    {
        SCOPED_TRACE (c.dragBy);
        const juce::Point<float> grip (8.0f, 300.0f);
        divider.mouseDown (kalvor::testsupport::mouseEventAt (divider, grip));
        divider.mouseDrag (kalvor::testsupport::mouseDragEventAt (divider, grip, grip.translated (c.dragBy, 0.0f), juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));

        EXPECT_EQ (kit.view.getPadViewport().getWidth(), c.padsWidth);
        EXPECT_EQ (kit.view.getArticulationPanel().getWidth(), c.panelWidth);
        // However far it is dragged, the divider stays directly to the left of the panel.
        EXPECT_EQ (kit.view.getDivider().getRight(), kit.view.getArticulationPanel().getX());
    }
}

TEST (KitView, AFailedWriteLeavesKitDocumentPadsAndRevisionAsTheyWere)
{
    struct Case
    {
        const char* label;
        std::function<void (KitView&)> breakWriting;
        bool fileStays;
    };

    // The first case leaves the folder alone and lets the 100-byte limit below make the write
    // fail. The second removes the kit folder, so the file itself is gone.
    const Case cases[] {
        { "a disk that fills up", [] (KitView&) {}, true },
        { "a kit folder that is gone", [] (KitView& kit)
          { std::filesystem::remove_all (kit.view.getKitFile().parent_path()); },
          false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        KitView kit;
        kit.open ("{'name': 'Kit', 'instruments': [{'name': 'Snare', 'studioId': '00000000-0000-4000-8000-000000000061', 'image': 'custom', 'imagePath': 'images/custom/snare.png', 'articulations': [{'soundPath': 'sounds/Snare.k-studio', 'mapping': 'snare'}]}]}");

        const auto bytes = kit.kitBytes();
        const auto document = toJsonString (kit.view.getDocument());
        const auto revision = kit.view.getRevision();
        // The address of pad 0 is kept to check that a failed write does not rebuild the pads.
        const auto* pad = &kit.pad (0);
        const auto image = pad->getImage();
        c.breakWriting (kit);

        {
            // The limit lives only in this scope, so only the image change's write runs under it.
            const kalvor::testsupport::ScopedFileSizeLimit limit (100);
            kit.view.setInstrumentImage (0, "none");
        }

        // The failure reaches the owner as one message that names the edit and the kit file.
        EXPECT_EQ (kit.take(), juce::StringArray ("Cannot change instrument image: Could not save kit: " + kalvor::studio::utf8Of (kit.view.getKitFile())));
        EXPECT_EQ (toJsonString (kit.view.getDocument()), document);
        EXPECT_EQ (kit.view.getRevision(), revision);
        // The same pad object remains, and it still shows the custom image it had.
        EXPECT_EQ (&kit.pad (0), pad);
        EXPECT_EQ (pad->getImageKey(), "custom");
        EXPECT_TRUE (pad->getImage() == image);

        if (c.fileStays)
        {
            EXPECT_EQ (kit.kitBytes(), bytes);
            // Only the kit file and its two folders remain, so the failed write left no side file
            // next to the kit.
            EXPECT_EQ (kalvor::testsupport::entryNames (kit.view.getKitFile().parent_path()),
                       (std::vector<std::string> { "Drums.k-studio-kit", "images", "sounds" }))
                << "no temporary file is left";
        }
    }
}

TEST (KitView, TheKitWriterChecksWhatItWrites)
{
    kalvor::testsupport::TestFolder folder;
    const auto kitFile = folder / "Kit.k-studio-kit";
    // The kit file already holds "old kit"; every failed save below must leave that content in
    // place.
    kalvor::testsupport::writeFile (kitFile, "old kit");

    rapidjson::Document kit;
    kit.Parse (R"({"name": "Kit", "instruments": [{"name": "A fairly long instrument name that makes the text long enough", "articulations": []}]})");

    {
        // 64 bytes is far less than the document with its long instrument name, so the write fails
        // partway.
        const kalvor::testsupport::ScopedFileSizeLimit limit (64);
        EXPECT_EQ (messageOf ([&]
                              { saveKitDocument (kitFile, kit); }),
                   "Could not save kit: " + kalvor::studio::utf8Of (kitFile));
    }

    EXPECT_EQ (kalvor::testsupport::readFile (kitFile), "old kit");
    // The failed save also leaves no extra file in the folder.
    EXPECT_EQ (kalvor::testsupport::entryNames (folder.path()), std::vector<std::string> { "Kit.k-studio-kit" });

    EXPECT_EQ (messageOf ([&]
                          { saveKitDocument ({}, kit); }),
               "Kit file is not set");

    rapidjson::Document invalid;
    invalid.Parse (R"({"name": "Kit", "instruments": 5})");
    // "instruments" as a number is refused before writing. Any exception counts, and the old
    // content stays.
    EXPECT_NE (messageOf ([&]
                          { saveKitDocument (kitFile, invalid); }),
               kalvor::testsupport::noException);
    EXPECT_EQ (kalvor::testsupport::readFile (kitFile), "old kit");

    saveKitDocument (kitFile, kit);
    // A successful save uses the same four-space, carriage-return layout as a kit completed on
    // opening.
    expectStudioLayout (kalvor::testsupport::readFile (kitFile));
}

TEST (KitView, TheEmptyViewReportsThatItHasNoKitFile)
{
    KitView kit;
    kalvor::testsupport::writeTestPng (kit.folder / "picture.png");

    kit.view.renameKit ("New Name");
    kit.view.setKitPicture (kit.folder / "picture.png");
    // With no kit open there is no instrument 0, so the colour change reports the index before any
    // missing file.
    kit.view.setInstrumentColour (0, juce::Colour (0xff3388ff));

    EXPECT_EQ (kit.take(),
               juce::StringArray ("Cannot rename kit: Kit file is not set",
                                  "Cannot change kit picture: Kit file is not set",
                                  "Cannot change sound colour: Sound index is out of range"));
    EXPECT_EQ (kit.view.getKitTitle().getText(), "New Name") << "the name stays in memory, as the title shows";
    // The picture is not copied anywhere: the folder holds only the source picture.
    EXPECT_EQ (kalvor::testsupport::filesUnder (kit.folder.path()), std::vector<std::string> { "picture.png" });
}

TEST (KitView, EditsNeedAnEditableKit)
{
    struct Case
    {
        const char* document;
        const char* reported;
    };

    for (const auto& c : { Case { "[]", "Cannot rename kit: Invalid kit document" },
                           Case { R"({"name": "Old", "sounds": []})", "Cannot rename kit: This kit needs conversion before it can be edited" },
                           Case { R"({"instruments": [{"name": 5}]})", "Cannot rename kit: Instrument 1.name must be text." } })
    {
        SCOPED_TRACE (c.document);
        KitView kit;
        const auto folder = kit.open (padsKit (1));
        const auto bytes = kit.kitBytes();

        // Stands in for a document an edit left behind in memory.
        auto& document = const_cast<rapidjson::Document&> (kit.view.getDocument());
        document.Parse (c.document);

        kit.view.renameKit ("New");
        // The rename is refused with the reason for each document: not an object, a kit in the old
        // "sounds" form, or a name that is not text. Instruments are numbered from 1 in the
        // message.
        EXPECT_EQ (kit.take(), juce::StringArray (c.reported));
        // None of the refused renames touch the file.
        EXPECT_EQ (kit.kitBytes(), bytes);
    }
}

TEST (KitView, ClosingEmptiesTheView)
{
    KitView kit;
    kit.open (padsKit (3));
    kit.view.selectPadAt (1);
    const auto revision = kit.view.getRevision();

    kit.view.closeKit();

    // Closing releases every sound at once and reports that.
    EXPECT_EQ (kit.take(), juce::StringArray ("all released"));
    EXPECT_TRUE (kit.view.getKitFile().empty());
    EXPECT_TRUE (kit.view.getPads().empty());
    EXPECT_EQ (toJsonString (kit.view.getDocument()), "{}");
    // Closing counts as one change of the revision.
    EXPECT_EQ (kit.view.getRevision(), revision + 1);
    EXPECT_EQ (kit.view.getKitTitle().getText(), "");
    EXPECT_FALSE (kit.view.getSelectedInstrument().has_value());
    EXPECT_FALSE (kit.view.getArticulationPanel().hasInstrument());
    // With no pads left, the add card takes the first pad's place.
    EXPECT_EQ (kit.view.getAddButton().getBounds(), kit.view.padBounds (0));
    EXPECT_FALSE (kit.view.keyPressed (juce::KeyPress (juce::KeyPress::rightKey))) << "no pads to move between";
}

TEST (KitView, KeysPreviewAndLeaveThePanelsKeysAlone)
{
    KitView kit;
    // The view is put on the desktop so the panel below can take the keyboard focus.
    kit.view.addToDesktop (0);
    kit.view.setVisible (true);
    kit.open (padsKit (2));

    kit.view.selectPadAt (1);
    EXPECT_TRUE (kit.view.keyPressed (juce::KeyPress (' ', {}, ' ')));
    EXPECT_TRUE (kit.view.keyPressed (juce::KeyPress (' ', juce::ModifierKeys::shiftModifier, ' ')));
    // Space and Shift+Space both preview the selected pad's sound. Pad index 1 plays "pad2", so
    // the sound names here are counted from 1.
    EXPECT_EQ (kit.take(), juce::StringArray ("preview Drums/sounds/pad2.k-studio", "preview Drums/sounds/pad2.k-studio"));

    // The pad viewport lets plain arrows through to the view and keeps the others.
    EXPECT_FALSE (kit.view.getPadViewport().keyPressed (juce::KeyPress (juce::KeyPress::leftKey)));

    // With the keyboard focus in the panel the view leaves every key to it.
    // (Test programs share the display; another one's window may take the focus away.)
    ASSERT_TRUE (kalvor::testsupport::pumpMessagesUntil ([&]
                                                         {
                                                             kit.view.getArticulationPanel().grabKeyboardFocus();
                                                             return kit.view.getArticulationPanel().hasKeyboardFocus (true); }));
    EXPECT_FALSE (kit.view.keyPressed (juce::KeyPress (' ', {}, ' ')));
    EXPECT_FALSE (kit.view.keyPressed (juce::KeyPress (juce::KeyPress::leftKey)));
    EXPECT_TRUE (kit.take().isEmpty());
    // With the focus in the panel the view handled no key: nothing was logged and pad 1 is still
    // selected.
    EXPECT_EQ (kit.view.getSelectedInstrument(), std::optional<size_t> (1));

    kit.view.removeFromDesktop();
}

TEST (KitView, TheSelectionGettersFollowPadsArticulationsAndGroups)
{
    KitView kit;
    kit.open ("{'name': 'Kit', 'instruments': ["
              "{'name': 'Hats', 'studioId': '00000000-0000-4000-8000-000000000061', 'image': 'none', 'imagePath': '', 'articulations': ["
              "{'soundPath': 'sounds/closed.k-studio', 'mapping': 'hihat'}, {'soundPath': 'sounds/open.k-studio', 'mapping': 'hihat'}, {'soundPath': 'sounds/pedal.k-studio', 'mapping': 'pedal'}]},"
              "{'name': 'Snare', 'studioId': '00000000-0000-4000-8000-000000000062', 'image': 'none', 'imagePath': '', 'articulations': [{'soundPath': 'sounds/snare.k-studio', 'mapping': 'snare'}]},"
              "{'name': 'Nothing', 'studioId': '00000000-0000-4000-8000-000000000063', 'image': 'none', 'imagePath': '', 'articulations': []}]}");

    auto& panel = kit.view.getArticulationPanel();

    struct Step
    {
        const char* label;
        std::function<void()> action;
        const char* sound;
        const char* sounds;
        const char* marked;
    };

    const auto all = [&]
    {
        juce::StringArray texts;
        for (const auto& sound : kit.view.getSelectedSoundPaths())
            texts.add (kit.relative (sound));
        return texts.joinIntoString (" ");
    };

    const auto marks = [&]
    {
        juce::StringArray texts;
        for (const auto index : kit.view.getSelectedInstrumentIndices())
            texts.add (juce::String (index));
        return texts.joinIntoString (" ");
    };

    // The steps build on one another, so each expectation reflects every step before it. "closed"
    // and "open" share "hihat"; "pedal" is the only sound with its mapping.
    const Step steps[] {
        { "nothing selected", [] {}, "<none>", "", "" },
        { "a click on the first pad", [&]
          { kit.view.selectPad (kit.pad (0), false); },
          "Drums/sounds/closed.k-studio",
          "Drums/sounds/closed.k-studio Drums/sounds/open.k-studio Drums/sounds/pedal.k-studio",
          "0" },
        { "an articulation", [&]
          { panel.onArticulationSelected (2); },
          "Drums/sounds/pedal.k-studio",
          "Drums/sounds/pedal.k-studio",
          "0" },
        { "the shared mapping", [&]
          { panel.onGroupSelected (0); },
          "<none>",
          "Drums/sounds/closed.k-studio Drums/sounds/open.k-studio",
          "0" },
        { "a lone articulation is no group", [&]
          { panel.onGroupSelected (2); },
          "<none>",
          "Drums/sounds/closed.k-studio Drums/sounds/open.k-studio",
          "0" },
        { "a shift-click on the second pad", [&]
          { kit.view.selectPad (kit.pad (1), true); },
          "Drums/sounds/snare.k-studio",
          "Drums/sounds/closed.k-studio Drums/sounds/open.k-studio Drums/sounds/pedal.k-studio Drums/sounds/snare.k-studio",
          "0 1" },
        { "the arrows move the selection, not the marks", [&]
          { kit.view.keyPressed (juce::KeyPress (juce::KeyPress::rightKey)); },
          "<none>",
          "Drums/sounds/closed.k-studio Drums/sounds/open.k-studio Drums/sounds/pedal.k-studio Drums/sounds/snare.k-studio",
          "0 1" },
        { "a click on the empty instrument", [&]
          { kit.view.selectPad (kit.pad (2), false); },
          "<none>",
          "",
          "2" },
        { "deselecting it", [&]
          { kit.view.deselectPad (kit.pad (2)); },
          "<none>",
          "",
          "" },
    };

    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.label);
        step.action();
        // The single selected sound, every sound of the selection, and the marked pad indices are
        // checked after each step.
        EXPECT_EQ (kit.relative (kit.view.getSelectedSoundPath()), step.sound);
        EXPECT_EQ (all(), step.sounds);
        EXPECT_EQ (marks(), step.marked);
    }

    // Deselecting the pads released their sounds.
    const auto released = kit.take();
    // Sounds of pads that left the selection are reported as released.
    EXPECT_TRUE (released.contains ("released Drums/sounds/closed.k-studio")) << released.joinIntoString ("|");
    EXPECT_TRUE (released.contains ("released Drums/sounds/snare.k-studio"));
}

TEST (KitView, PanelRequestsReachTheOwner)
{
    KitView kit;
    kit.open ("{'name': 'Kit', 'instruments': [{'name': 'Snare', 'studioId': '00000000-0000-4000-8000-000000000061', 'image': 'none', 'imagePath': '', 'articulations': ["
              "{'soundPath': 'sounds/snare.k-studio', 'mapping': 'snare'}, {'soundPath': '', 'mapping': 'rim'}]}]}");
    auto& panel = kit.view.getArticulationPanel();

    panel.onAddArticulation (kit.view.getAddButton());
    // Without a selected instrument, a request to add an articulation logs nothing.
    EXPECT_EQ (kit.take(), juce::StringArray()) << "no instrument selected";

    kit.view.selectPadAt (0);
    panel.onOpenSoundEditor (0);
    panel.onPreviewArticulation (0);
    panel.onOpenSoundEditor (1); // no sound to open or preview
    panel.onPreviewArticulation (1);
    panel.onAddArticulation (kit.view.getAddButton());
    kit.view.getAddButton().triggerClick();
    kit.view.getPictureButton().triggerClick();

    // Pumps messages until at least five entries are logged. The seven requests above yield only
    // five, because articulation 1 has no sound path and its open and preview log nothing.
    EXPECT_TRUE (kalvor::testsupport::pumpMessagesUntil ([&]
                                                         { return kit.log.size() >= 5; }));
    EXPECT_EQ (kit.take(),
               juce::StringArray ("open Drums/sounds/snare.k-studio",
                                  "preview Drums/sounds/snare.k-studio",
                                  "add articulation 0",
                                  "add instrument kit-add-sound",
                                  "kit picture picture"));
    // After these requests the panel's selected articulation is 1.
    EXPECT_EQ (kit.view.getSelectedArticulation(), 1);
}

TEST (KitView, SavedSoundsShowTheirNewNamesAndTracks)
{
    KitView kit;
    const auto folder = kit.open ("{'name': 'Kit', 'instruments': ["
                                  "{'name': 'Hats', 'studioId': '00000000-0000-4000-8000-000000000061', 'image': 'none', 'imagePath': '', 'articulations': [{'soundPath': 'sounds/closed.k-studio', 'mapping': 'hihat'}, {'soundPath': 'sounds/open.k-studio', 'mapping': 'open'}]},"
                                  "{'name': 'Other', 'studioId': '00000000-0000-4000-8000-000000000062', 'image': 'none', 'imagePath': '', 'articulations': [{'soundPath': 'sounds/open.k-studio', 'mapping': 'x'}]}]}");
    kit.view.selectPadAt (0);
    kit.view.selectArticulation (1);
    const auto open = folder.folder / "sounds/open.k-studio";

    kit.view.refreshSoundName (open, "Open Wide");
    // Only the entry that uses the renamed sound changes; the entry for "closed" keeps its
    // file-derived name.
    EXPECT_EQ (kit.view.getArticulationPanel().getEntries()[1].soundName, "Open Wide");
    EXPECT_EQ (kit.view.getArticulationPanel().getEntries()[0].soundName, "closed");
    EXPECT_EQ (kit.pad (1).getInstrumentName(), "Other") << "an instrument's own name stays";

    kit.view.refreshSoundTrackNames (open, { "Close", "Room" });
    EXPECT_EQ (kit.pad (0).getTrackNames(), juce::StringArray ("Close", "Room"));
    // New track names for "open" reach both pads that use it.
    EXPECT_EQ (kit.pad (1).getTrackNames(), juce::StringArray ("Close", "Room"));
    EXPECT_EQ (kit.view.getArticulationPanel().getEntries()[0].trackNames, juce::StringArray ("Close", "Room"));

    kit.view.refreshSoundTrackNames (folder.folder / "sounds/closed.k-studio", { "Only" });
    EXPECT_EQ (kit.pad (0).getTrackNames(), juce::StringArray ("Only"));
    // Changing the tracks of "closed" changes pad 0 only; pad 1, which uses "open", keeps "Close"
    // and "Room".
    EXPECT_EQ (kit.pad (1).getTrackNames(), juce::StringArray ("Close", "Room"));
}

TEST (KitView, SnapshotWithPicturesAMarkedPadAndAnExpandedGroup)
{
    KitView kit;
    kit.open ("{'name': 'Studio Kit', 'picture': 'images/custom/room.png', 'instruments': ["
              "{'name': 'Kick', 'articulations': [{'soundPath': 'sounds/kick.k-studio', 'mapping': 'kick', 'color': 'ffff3388'}]},"
              "{'name': 'Snare', 'articulations': [{'soundPath': 'sounds/snare.k-studio', 'mapping': 'snare'}, {'soundPath': 'sounds/rim.k-studio', 'mapping': 'rim'}]},"
              "{'name': 'Hi-hat', 'articulations': [{'soundPath': 'sounds/closed.k-studio', 'mapping': 'hihat', 'ctrlRange': [0, 40]}, {'soundPath': 'sounds/half.k-studio', 'mapping': 'hihat', 'ctrlRange': [40, 75]},"
              "  {'soundPath': 'sounds/open.k-studio', 'mapping': 'hihat', 'ctrlRange': [75, 100]}, {'soundPath': 'sounds/pedal.k-studio', 'mapping': 'pedal'}]},"
              "{'name': 'Floor Tom', 'articulations': [{'soundPath': 'sounds/floor.k-studio', 'mapping': 'tom3'}]},"
              "{'name': 'Ride', 'articulations': [{'soundPath': 'sounds/ride.k-studio', 'mapping': 'ride'}]},"
              "{'name': 'Crash', 'articulations': [{'soundPath': 'sounds/crash.k-studio', 'mapping': 'crash'}]}]}");

    kit.view.selectPad (kit.pad (2), false);
    auto* collapse = kalvor::testsupport::findComponentByIdAs<juce::Button> (kit.view, "kit-articulation-group-collapse-0");
    ASSERT_NE (collapse, nullptr);
    // The first group's collapse button toggles the hi-hat group open. The loop then waits until
    // the view state records "mapping:hihat" as expanded.
    collapse->triggerClick();
    ASSERT_TRUE (kalvor::testsupport::pumpMessagesUntil ([&]
                                                         { return kit.view.getArticulationPanel().getViewState().expandedGroups.contains ("mapping:hihat"); }));

    EXPECT_TRUE (kit.pad (2).isMultiSelected());
    EXPECT_TRUE (kit.pad (0).getImage().isValid());
    EXPECT_TRUE (kit.view.getKitPicture().isValid());

    const auto snapshot = kit.view.createComponentSnapshot (kit.view.getLocalBounds());
    kalvor::testsupport::saveSnapshot (snapshot, "kit-view");

    // The marked pad's outline is drawn in the accent blue.
    const auto cell = kit.view.getLocalArea (&kit.pad (2), kit.pad (2).getLocalBounds());
    const auto outline = snapshot.getPixelAt (cell.getCentreX(), cell.getY() + 1);
    // The pixel one row inside the top of pad 2's cell must be clearly blue: its blue channel
    // exceeds its red by more than 60.
    EXPECT_GT (outline.getBlue(), outline.getRed() + 60) << outline.toDisplayString (true).toStdString();
}
