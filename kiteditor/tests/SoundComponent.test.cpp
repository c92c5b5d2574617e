/*
 * Tests for SoundComponent, the instrument pad: its layout, its number, name and footer text, and
 * the name and mixer tracks it reads from a sound project file. They also cover preview-channel
 * limits, the actions menu and what its choices report, and how mouse gestures turn into selection
 * and drag requests. The remaining areas are the colour chooser, the drop hint and how a marked
 * pad is drawn. `PadFixture` places a pad inside a parent, logs every callback as text, and feeds
 * mouse events straight to the pad's handlers. Colour choosers open as desktop windows that the
 * tests find by title and wait to close.
 */
#include "kiteditor/SoundComponent.h"

#include "kit/InstrumentImages.h"
#include "kiteditor/tests/PanelTestSupport.h"

#include "app/TextCase.h"
#include "testsupport/ComponentQueries.h"
#include "testsupport/DrawnText.h"
#include "testsupport/MessageLoop.h"
#include "testsupport/MouseEvents.h"
#include "testsupport/Snapshots.h"
#include "testsupport/TestFolder.h"
#include "ui/style/StudioColours.h"

#include <gtest/gtest.h>

using kalvor::testsupport::coloursMatch;
using kalvor::testsupport::mouseDragEventAt;
using kalvor::testsupport::mouseEventAt;
using kalvor::testsupport::pumpMessagesUntil;
using kalvor::testsupport::TestFolder;
using kalvor::testsupport::writeFile;

namespace
{
    const juce::ModifierKeys leftButton (juce::ModifierKeys::leftButtonModifier);
    const juce::ModifierKeys rightButton (juce::ModifierKeys::rightButtonModifier);
    const juce::ModifierKeys shiftLeft (juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::shiftModifier);
    // Passed to every fixture pad, so strip and frame pixels can be compared against it.
    const juce::Colour padColour (0xffff8833);

    /** A pad in a parent (so that drags have parent coordinates), noting every request. */
    struct PadFixture
    {
        // The pad is built with index 3, so callbacks report 3 and its number shows 4. It sits at
        // (10, 20) inside a 1000x800 parent, so drag reports and pad positions are in the parent's
        // coordinates. The default sound file does not exist, so no name or tracks are read from
        // it.
        explicit PadFixture (const std::filesystem::path& soundFile = "/nowhere/Kick.k-studio", int width = 400, int height = 260)
            : pad (3, "sounds/Kick.k-studio", soundFile, padColour)
        {
            parent.setSize (1000, 800);
            parent.addAndMakeVisible (pad);
            pad.setBounds (10, 20, width, height);

            pad.onDelete = [this] (std::uint64_t index)
            { log.add ("delete " + juce::String (index)); };
            // Logs "pad" only when the callback hands back this fixture's own pad, and adds "
            // extend" for an extended selection.
            pad.onSelect = [this] (SoundComponent& p, bool extend)
            { log.add (juce::String ("select ") + (&p == &pad ? "pad" : "other") + (extend ? " extend" : "")); };
            pad.onDeselect = [this] (SoundComponent&)
            { log.add ("deselect"); };
            pad.onDragStart = [this] (SoundComponent&)
            { log.add ("drag start"); };
            pad.onDragMove = [this] (SoundComponent&, juce::Point<int> p)
            { log.add ("drag move " + p.toString()); };
            pad.onDragEnd = [this] (SoundComponent&, juce::Point<int> p)
            { log.add ("drag end " + p.toString()); };
            pad.onColourChanged = [this] (std::uint64_t index, juce::Colour colour)
            { log.add ("colour " + juce::String (index) + " " + colour.toDisplayString (true)); };
            pad.onImageChosen = [this] (std::uint64_t index, const juce::String& key)
            { log.add ("image " + juce::String (index) + " '" + key + "'"); };
            pad.onChoosePicture = [this] (std::uint64_t index)
            { log.add ("choose picture " + juce::String (index)); };
            pad.onPreviewChannelChanged = [this] (SoundComponent& p)
            { log.add ("preview channel " + juce::String (p.getPreviewChannel())); };
        }

        /** What was requested since the last call. */
        juce::StringArray take()
        {
            auto taken = log;
            log.clear();
            return taken;
        }

        void press (juce::Point<float> at, juce::ModifierKeys mods = leftButton, int clicks = 1)
        {
            // Calls the handler directly, with no real mouse or on-screen window involved.
            // `clicks` sets the event's click count, which lets tests send double clicks.
            pad.mouseDown (mouseEventAt (pad, at, mods, clicks));
        }

        void drag (juce::Point<float> from, juce::Point<float> to, juce::ModifierKeys mods = leftButton)
        {
            // The event carries both the press point and the current point, so the pad can measure
            // how far the mouse has moved since the press.
            pad.mouseDrag (mouseDragEventAt (pad, from, to, mods));
        }

        void release (juce::Point<float> at, juce::ModifierKeys mods = leftButton, int clicks = 1)
        {
            pad.mouseUp (mouseEventAt (pad, at, mods, clicks));
        }

        void click (juce::Point<float> at, juce::ModifierKeys mods = leftButton, int clicks = 1)
        {
            press (at, mods, clicks);
            release (at, mods, clicks);
        }

        juce::Component parent;
        SoundComponent pad;
        juce::StringArray log;
    };

    using paneltest::lines;

    /** Every item of a menu with its submenus, as "id text" (ticked items marked "*",
        submenus as "[text]" followed by their items indented). */
    void describeMenu (const juce::PopupMenu& menu, juce::StringArray& out, const juce::String& indent = {})
    {
        // Walks one menu level and recurses into each submenu with two more spaces of indent. For
        // example, a ticked "Kick" submenu gives "  [Kick]*", then "    117 Silver pearl".
        // Submenus are shown without item IDs.
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
        {
            const auto& item = it.getItem();
            const auto tick = item.isTicked ? juce::String ("*") : juce::String();

            if (item.isSeparator)
                out.add (indent + "---");
            else if (item.subMenu != nullptr)
            {
                out.add (indent + "[" + item.text + "]" + tick);
                describeMenu (*item.subMenu, out, indent + "  ");
            }
            else
                out.add (indent + juce::String (item.itemID) + " " + item.text + tick);
        }
    }

    juce::StringArray describeMenu (const juce::PopupMenu& menu)
    {
        juce::StringArray out;
        describeMenu (menu, out);
        return out;
    }

    // Finds open dialog windows titled "Instrument Colour". The chooser is a separate desktop
    // window, not a child of the pad.
    std::vector<juce::DialogWindow*> colourChoosers()
    {
        return kalvor::testsupport::findDesktopWindows<juce::DialogWindow> ("Instrument Colour");
    }

    /** Closes colour choosers a test left open. */
    void closeColourChoosers()
    {
        // Closing is asynchronous, so this pumps messages until the windows are gone. Otherwise a
        // later check for open choosers could see a leftover one.
        for (auto* window : colourChoosers())
            window->exitModalState (0);

        pumpMessagesUntil ([]
                           { return colourChoosers().empty(); });
    }
} // namespace

// Every row of the table fits picture x = width − margin − side and actions button = (width −
// margin − 24, height − 35). The strip starts 5 pixels above the bottom, 2 pixels in from each
// side. For 400x260 that gives 400 − 18 − 128 = 254 and (358, 225). At 4x4 the formulas still
// apply, giving negative positions and zero sizes.
TEST (SoundComponents, PlaceTheirPartsByTheirSize)
{
    struct Case
    {
        int width, height;
        int margin;
        juce::Rectangle<int> picture;
        int textWidth;
        juce::Rectangle<int> actions, strip;
        int nameHeight, nameLines;
    };

    const Case cases[] = {
        { 400, 260, 18, { 254, 18, 128, 128 }, 224, { 358, 225, 24, 24 }, { 2, 255, 396, 2 }, 174, 4 },
        { 200, 150, 16, { 96, 16, 88, 88 }, 68, { 160, 115, 24, 24 }, { 2, 145, 196, 2 }, 66, 2 },
        { 4, 4, 1, { 3, 1, 0, 0 }, 0, { -21, -31, 24, 24 }, { 2, -1, 0, 2 }, 0, 2 },
    };

    for (const auto& c : cases)
    {
        const auto geometry = SoundComponent::geometryFor (c.width, c.height);
        const auto name = juce::String (c.width) + "x" + juce::String (c.height);
        EXPECT_EQ (geometry.margin, c.margin) << name;
        EXPECT_EQ (geometry.picture, c.picture) << name;
        EXPECT_EQ (geometry.textWidth, c.textWidth) << name;
        EXPECT_EQ (geometry.actionsButton, c.actions) << name;
        EXPECT_EQ (geometry.colourStrip, c.strip) << name;
        EXPECT_EQ (geometry.name.getHeight(), c.nameHeight) << name;
        EXPECT_EQ (geometry.maxNameLines, c.nameLines) << name;
    }

    // The pad itself follows its geometry.
    PadFixture fixture;
    EXPECT_EQ (fixture.pad.pictureBounds(), juce::Rectangle<int> (254, 18, 128, 128));
    // The actions button is the pad's first child.
    auto* actions = dynamic_cast<SoundComponent::ActionsButton*> (fixture.pad.getChildComponent (0));
    ASSERT_NE (actions, nullptr);
    EXPECT_EQ (actions->getBounds(), juce::Rectangle<int> (358, 225, 24, 24));
    EXPECT_EQ (actions->getName(), "Instrument actions");
    EXPECT_EQ (actions->getTooltip(), "Instrument actions");
    EXPECT_FALSE (actions->hasKeyboardFocus (false));

    const auto image = kalvor::testsupport::renderComponent (fixture.pad);
    // The 2-pixel strip covers rows 255 and 256 from x 2 to 397. Row 253 lies above it, so it must
    // not be in the pad colour.
    EXPECT_TRUE (coloursMatch (image.getPixelAt (2, 255), padColour));
    EXPECT_TRUE (coloursMatch (image.getPixelAt (397, 256), padColour));
    EXPECT_FALSE (coloursMatch (image.getPixelAt (200, 253), padColour));
}

TEST (SoundComponents, ShowNumberNameAndFooterAsTold)
{
    PadFixture fixture;
    auto& pad = fixture.pad;

    // The number is the index plus one, shown with at least two digits: 0 gives "01", while 123
    // keeps all three.
    EXPECT_EQ (pad.getPadNumber(), 4) << "index + 1";
    pad.setPadNumber (0);
    EXPECT_EQ (pad.getPadNumberText(), "01");
    pad.setPadNumber (123);
    EXPECT_EQ (pad.getPadNumberText(), "123");

    // Only a count of 1 takes the singular form, and a negative count is shown as 0.
    const std::pair<int, const char*> footers[] = { { 1, "1 articulation" }, { 2, "2 articulations" }, { 0, "0 articulations" }, { -3, "0 articulations" } };
    for (const auto& [count, footer] : footers)
    {
        pad.setInstrumentNameAndCount ("Kick", count);
        EXPECT_EQ (pad.getFooterText(), footer) << count;
    }

    // A name too long for the pad is set in upper case on at most four lines, none of
    // them wider than the text column.
    pad.setInstrumentName ("kick drum with a very long name that cannot fit on four lines of this pad at all");
    kalvor::testsupport::saveSnapshot (kalvor::testsupport::renderComponent (pad), "pad-long-name");
    const auto geometry = SoundComponent::geometryFor (pad.getWidth(), pad.getHeight());
    int nameLines = 0;

    for (const auto& text : kalvor::testsupport::drawnTexts (pad))
    {
        // Only drawn texts with a font height of 20 or more count as name lines, which leaves out
        // the number and the footer.
        if (text.fontHeight < 20.0f)
            continue;

        ++nameLines;
        EXPECT_EQ (text.text, textcase::upperCase (text.text));
        EXPECT_EQ (text.horizontalScale, 1.0f) << text.text;
        // A horizontal scale of 1 means a line was wrapped, not squeezed. Its right end must stay
        // within the name area, with half a pixel of rounding allowed.
        EXPECT_LE (text.start.x + text.width, static_cast<float> (geometry.name.getRight()) + 0.5f) << text.text;
    }

    EXPECT_GE (nameLines, 2);
    EXPECT_LE (nameLines, 4);

    const auto drawn = kalvor::testsupport::drawnTextLines (pad);
    EXPECT_TRUE (drawn.contains ("123"));
    EXPECT_TRUE (drawn.contains ("0 articulations"));
}

// A file content of null means no file is written, and "Folder.k-studio" is a directory. When
// there is no string "name", the name falls back to the file's stem. String mixer inputs become
// tracks, an empty one is named "Track <position>" and non-strings are dropped: "Hat", 5, "", "OH"
// gives "Hat", "Track 2", "OH". The channel starts at 0 when there are tracks and -1 when there
// are none. A bad file, such as a top-level array, broken or empty JSON, a missing file or a
// directory, yields just the stem.
TEST (SoundComponents, TakeNameAndPreviewChannelsFromTheSoundProject)
{
    TestFolder folder;
    std::filesystem::create_directories (folder / "Folder.k-studio");

    struct Case
    {
        const char* content; // null: no file
        const char* fileName;
        const char* name;
        juce::StringArray tracks;
        int channel;
    };

    const Case cases[] = {
        { R"({"name": "Kick Top", "mixerInputs": ["", "Kick In"]})", "a.k-studio", "Kick Top", lines ({ "Track 1", "Kick In" }), 0 },
        { R"({"name": "Snare"})", "b.k-studio", "Snare", {}, -1 },
        { R"({"mixerInputs": ["Hat", 5, "", "OH"]})", "Hats.k-studio", "Hats", lines ({ "Hat", "Track 2", "OH" }), 0 },
        { R"({"name": 7, "mixerInputs": "Kick"})", "Odd.k-studio", "Odd", {}, -1 },
        { R"([{"name": "Array"}])", "Array.k-studio", "Array", {}, -1 },
        { R"({"name": "Half)", "Half.k-studio", "Half", {}, -1 },
        { "", "Empty.k-studio", "Empty", {}, -1 },
        { nullptr, "Missing.k-studio", "Missing", {}, -1 },
        { nullptr, "Folder.k-studio", "Folder", {}, -1 },
        { nullptr, "plain", "plain", {}, -1 },
    };

    for (const auto& c : cases)
    {
        const auto file = folder / c.fileName;
        if (c.content != nullptr)
            writeFile (file, c.content);

        // Index 0, with the file name as the stored path and the real file to read from.
        SoundComponent pad (0, c.fileName, file, padColour);
        EXPECT_EQ (pad.getInstrumentName(), c.name) << c.fileName;
        EXPECT_EQ (pad.getTrackNames(), c.tracks) << c.fileName;
        EXPECT_EQ (pad.getPreviewChannel(), c.channel) << c.fileName;
        // The "Preview channel" submenu appears only when the pad has tracks.
        EXPECT_EQ (describeMenu (pad.createActionsMenu()).contains ("[Preview channel]"), ! c.tracks.isEmpty()) << c.fileName;
    }
}

TEST (SoundComponents, KeepThePreviewChannelWithinTheTracksAndReportEveryChoice)
{
    PadFixture fixture;
    auto& pad = fixture.pad;

    // Moving to channel 5 among six tracks is reported.
    pad.setTrackNames (lines ({ "a", "b", "c", "d", "e", "f" }));
    pad.setPreviewChannel (5);
    EXPECT_EQ (fixture.take(), lines ({ "preview channel 5" }));

    // Three tracks leave channel 5 out of range, so it drops to the last one, 2, without a report.
    // The empty name becomes "Track 2".
    pad.setTrackNames (lines ({ "Kick In", "", "Room" }));
    EXPECT_EQ (pad.getPreviewChannel(), 2);
    EXPECT_EQ (pad.getTrackNames(), lines ({ "Kick In", "Track 2", "Room" }));

    // Both values are out of range, so both are ignored: nothing is reported and the channel stays
    // 2.
    pad.setPreviewChannel (-1);
    pad.setPreviewChannel (3);
    EXPECT_TRUE (fixture.take().isEmpty());
    EXPECT_EQ (pad.getPreviewChannel(), 2);

    // Choosing the channel already in use, 2, is still reported. So is the move to 0.
    pad.setPreviewChannel (2);
    pad.setPreviewChannel (0);
    EXPECT_EQ (fixture.take(), lines ({ "preview channel 2", "preview channel 0" }));

    // With no tracks the channel becomes -1.
    pad.setTrackNames ({});
    EXPECT_EQ (pad.getPreviewChannel(), -1);
}

TEST (SoundComponents, ActionsMenuOffersTheTableAndTicksWhatIsShown)
{
    PadFixture fixture;
    auto& pad = fixture.pad;
    pad.setTrackNames (lines ({ "Kick In", "Kick Out" }));
    pad.setPreviewChannel (1);
    fixture.take();

    pad.setImageKey ("kick-kalvor");
    // IDs: 1 deletes, 2 changes the colour, and 100 to 102 are the image options. Built-in images
    // number from 110, with an instrument's variants in a submenu. Preview channels are 1000 plus
    // the track index. The key "kick-kalvor" ticks both the "Kick" submenu and its "Kalvor" item.
    EXPECT_EQ (describeMenu (pad.createActionsMenu()),
               lines ({ "1 Delete instrument",
                        "2 Change colour",
                        "[Instrument image]",
                        "  102 Choose picture...",
                        "  100 Use default image",
                        "  101 No image",
                        "  ---",
                        "  110 Snare",
                        "  [Kick]*",
                        "    117 Silver pearl",
                        "    118 Kalvor*",
                        "  112 Hi-hat",
                        "  [Rack tom]",
                        "    119 Silver pearl",
                        "    120 Kalvor",
                        "  [Floor tom]",
                        "    121 Silver pearl",
                        "    122 Kalvor",
                        "  115 Ride",
                        "  116 Crash",
                        "[Preview channel]",
                        "  1000 Kick In",
                        "  1001 Kick Out*" }));

    const std::pair<const char*, juce::StringArray> ticks[] = {
        { "kick", lines ({ "  [Kick]*" }) },
        { "custom", lines ({ "  102 Choose picture...*" }) },
        { "none", lines ({ "  101 No image*" }) },
        { "floor-tom-silver-pearl", lines ({ "  [Floor tom]*", "    121 Silver pearl*" }) },
        { "ride", lines ({ "  115 Ride*" }) },
        { "", {} },
    };

    // The ticked preview channel, 1001, is left out, so only image ticks count. A plain key such
    // as "kick" ticks its submenu only, "custom" ticks "Choose picture...", and the empty key
    // ticks nothing, not even "Use default image".
    for (const auto& [key, ticked] : ticks)
    {
        pad.setImageKey (key);
        juce::StringArray found;
        for (const auto& line : describeMenu (pad.createActionsMenu()))
            if (line.endsWith ("*") && ! line.contains ("1001"))
                found.add (line);
        EXPECT_EQ (found, ticked) << key;
    }
}

TEST (SoundComponents, AMenuChoiceOnlyCallsItsCallback)
{
    PadFixture fixture;
    auto& pad = fixture.pad;
    pad.setTrackNames (lines ({ "Kick In", "Kick Out" }));
    pad.setImageKey ("snare");
    fixture.take();

    // 111 gives 'kick' even though "Kick" appears as a submenu. 0 (dismissed), unused IDs between
    // ranges, and 1002 (past the second track) report nothing.
    const std::pair<int, const char*> choices[] = {
        { 1, "delete 3" },
        { 100, "image 3 ''" },
        { 101, "image 3 'none'" },
        { 102, "choose picture 3" },
        { 110, "image 3 'snare'" },
        { 111, "image 3 'kick'" },
        { 118, "image 3 'kick-kalvor'" },
        { 122, "image 3 'floor-tom-kalvor'" },
        { 1001, "preview channel 1" },
        { 0, nullptr },
        { 3, nullptr },
        { 99, nullptr },
        { 103, nullptr },
        { 123, nullptr },
        { 1002, nullptr },
    };

    for (const auto& [choice, request] : choices)
    {
        pad.handleActionsMenuResult (choice);
        EXPECT_EQ (fixture.take(), request != nullptr ? lines ({ request }) : juce::StringArray()) << choice;
        // Image choices are only reported: the pad's key stays "snare" until its owner sets a new
        // one.
        EXPECT_EQ (pad.getImageKey(), "snare") << "the kit view applies the choice";
    }

    // The "..." button opens the menu at once (a menu on a shared test display may lose its
    // focus and close again soon after, so it is looked at right away); dismissing it
    // chooses nothing.
    auto* actions = dynamic_cast<juce::Button*> (pad.getChildComponent (0));
    ASSERT_NE (actions, nullptr);
    // The parent goes on the desktop so the menu has an on-screen window to open from. It is taken
    // off again at the end.
    pad.getParentComponent()->addToDesktop (0);
    pad.getParentComponent()->setVisible (true);
    ASSERT_TRUE (actions->onClick != nullptr);
    actions->onClick();
    // The modal menu is checked right after `onClick`, before anything could close it.
    EXPECT_NE (juce::Component::getCurrentlyModalComponent(), nullptr);
    juce::PopupMenu::dismissAllActiveMenus();
    EXPECT_TRUE (pumpMessagesUntil ([]
                                    { return juce::Component::getCurrentlyModalComponent() == nullptr; }));
    EXPECT_TRUE (fixture.take().isEmpty());
    pad.getParentComponent()->removeFromDesktop();
}

// Five pixels from the press, (104, 103), still counts as a click, while (106, 100) starts a drag.
// Drag reports give the mouse point in parent coordinates. The pad at (10, 20) gets (106, 100),
// reports 116, 120 and moves to (16, 20). Then (130, 140) reports 146, 160 and the pad moves on by
// (30, 40) to (46, 60), so the release reports 176, 200. Right presses only deselect and never
// move the pad. A press on the strip released outside its reach does nothing.
TEST (SoundComponents, MouseGesturesBecomeSelectionAndDragRequests)
{
    struct Step
    {
        enum Kind
        {
            press,
            drag,
            release
        } kind;
        juce::Point<float> at;
        juce::ModifierKeys mods = leftButton;
        int clicks = 1;
    };

    struct Case
    {
        const char* name;
        bool marked;
        std::vector<Step> steps;
        juce::StringArray requests;
        juce::Point<int> padPosition;
    };

    const juce::Point<float> p (100.0f, 100.0f);
    const Case cases[] = {
        { "click", false, { { Step::press, p }, { Step::release, p } }, lines ({ "select pad" }), { 10, 20 } },
        { "a move of 5 pixels is a click", false, { { Step::press, p }, { Step::drag, { 104, 103 } }, { Step::release, { 104, 103 } } }, lines ({ "select pad" }), { 10, 20 } },
        { "drag", false, { { Step::press, p }, { Step::drag, { 106, 100 } }, { Step::drag, { 130, 140 } }, { Step::release, { 130, 140 } } }, lines ({ "drag start", "drag move 116, 120", "drag move 146, 160", "drag end 176, 200" }), { 46, 60 } },
        { "right click", false, { { Step::press, p, rightButton }, { Step::release, p, rightButton } }, lines ({ "deselect" }), { 10, 20 } },
        { "right drag", false, { { Step::press, p, rightButton }, { Step::drag, { 160, 160 }, rightButton }, { Step::release, { 160, 160 }, rightButton } }, lines ({ "deselect" }), { 10, 20 } },
        { "strip drag", false, { { Step::press, { 100, 256 } }, { Step::drag, { 100, 200 } }, { Step::release, { 100, 200 } } }, {}, { 10, 20 } },
        { "shift click", false, { { Step::press, p, shiftLeft }, { Step::release, p, shiftLeft } }, lines ({ "select pad extend" }), { 10, 20 } },
        { "shift click on a marked pad", true, { { Step::press, p, shiftLeft }, { Step::release, p, shiftLeft } }, lines ({ "deselect" }), { 10, 20 } },
        { "shift double click", false, { { Step::press, p, shiftLeft, 2 }, { Step::release, p, shiftLeft, 2 } }, {}, { 10, 20 } },
        { "double click", true, { { Step::press, p, leftButton, 2 }, { Step::release, p, leftButton, 2 } }, lines ({ "select pad" }), { 10, 20 } },
    };

    for (const auto& c : cases)
    {
        PadFixture fixture;
        fixture.pad.setMultiSelected (c.marked);
        // Each drag event carries the latest press point as where the gesture began.
        auto pressAt = p;

        for (const auto& step : c.steps)
        {
            if (step.kind == Step::press)
            {
                pressAt = step.at;
                fixture.press (step.at, step.mods, step.clicks);
            }
            else if (step.kind == Step::drag)
                fixture.drag (pressAt, step.at, step.mods);
            else
                fixture.release (step.at, step.mods, step.clicks);
        }

        EXPECT_EQ (fixture.take(), c.requests) << c.name;
        EXPECT_EQ (fixture.pad.getPosition(), c.padPosition) << c.name;
        // The pad must end fully opaque, and no gesture may leave a colour chooser open.
        EXPECT_EQ (fixture.pad.getAlpha(), 1.0f) << c.name;
        EXPECT_TRUE (colourChoosers().empty()) << c.name;
    }
}

TEST (SoundComponents, AReleaseOnTheColourStripOpensTheColourChooser)
{
    PadFixture fixture;
    auto& pad = fixture.pad;

    // Pressed and released within the strip's reach (5 pixels around it), even after a move.
    fixture.press ({ 100.0f, 251.0f });
    fixture.drag ({ 100.0f, 251.0f }, { 300.0f, 259.0f });
    fixture.release ({ 300.0f, 259.0f });
    ASSERT_EQ (colourChoosers().size(), 1u);

    auto* window = colourChoosers().front();
    auto* content = window->getContentComponent();
    ASSERT_NE (content, nullptr);
    EXPECT_EQ (content->getWidth(), 260);
    EXPECT_EQ (content->getHeight(), 260);

    // Sixteen swatches 49 pixels wide, four to a row, 10 apart, 16 from the edges.
    const auto image = kalvor::testsupport::renderComponent (*content);
    // Swatch columns and rows start every 59 pixels: 49 for the swatch plus a 10-pixel gap. Each
    // check samples a swatch's centre, at +24, and a point in the gap to its right, at +53.
    const int columns[] = { 16, 75, 134, 193 };

    for (int i = 0; i < 16; ++i)
    {
        const auto x = columns[i % 4];
        const auto y = columns[i / 4];
        const auto swatch = StudioColours::instrumentColourSwatches[static_cast<size_t> (i)];
        EXPECT_TRUE (coloursMatch (image.getPixelAt (x + 24, y + 24), swatch)) << i;
        EXPECT_TRUE (coloursMatch (image.getPixelAt (x + 49 + 4, y + 24), StudioColours::panelBackground)) << i;
    }

    // The pad's own colour (the first swatch, outlined as the selection) sends nothing.
    EXPECT_TRUE (coloursMatch (image.getPixelAt (16 + 1, 16 + 24), StudioColours::textPrimary));
    // Clicking the first swatch, the pad's current colour, closes the chooser without reporting
    // anything.
    content->mouseUp (mouseEventAt (*content, { 16.0f, 16.0f }));
    EXPECT_TRUE (pumpMessagesUntil ([]
                                    { return colourChoosers().empty(); }));
    EXPECT_TRUE (fixture.take().isEmpty());

    // "Change colour" in the menu opens it too; another colour is taken and reported.
    pad.handleActionsMenuResult (2);
    ASSERT_EQ (colourChoosers().size(), 1u);
    content = colourChoosers().front()->getContentComponent();
    // The point (182, 75) is in column 2 of row 1, so it picks swatch 6. Unlike an image choice,
    // the new colour is applied to the pad and reported.
    content->mouseUp (mouseEventAt (*content, { 134.0f + 48.0f, 75.0f }));
    EXPECT_EQ (fixture.take(), lines ({ "colour 3 FFFF2A00" }));
    EXPECT_EQ (pad.getColour(), juce::Colour (0xffff2a00));
    EXPECT_TRUE (pumpMessagesUntil ([]
                                    { return colourChoosers().empty(); }));

    // Escape closes the chooser without a choice.
    fixture.click ({ 100.0f, 256.0f });
    ASSERT_EQ (colourChoosers().size(), 1u);
    static_cast<juce::Component*> (colourChoosers().front())->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    EXPECT_TRUE (pumpMessagesUntil ([]
                                    { return colourChoosers().empty(); }));
    EXPECT_TRUE (fixture.take().isEmpty());

    // A press on the strip released outside its reach does nothing at all.
    fixture.press ({ 100.0f, 250.0f });
    fixture.release ({ 100.0f, 249.0f });
    EXPECT_TRUE (colourChoosers().empty());
    EXPECT_TRUE (fixture.take().isEmpty());
    closeColourChoosers();
}

// A drag the pad is not interested in does not highlight it. An interested drag does, even when it
// arrives by `itemDragMove` with no enter beforehand. While highlighted, the footer shows the
// hint; leaving restores the articulation count. An unwanted drop clears the highlight but is not
// passed on. Once the interest callback is null, no drag is wanted.
TEST (SoundComponents, ShowADropHintWhileAnAcceptableDragHovers)
{
    PadFixture fixture;
    auto& pad = fixture.pad;
    pad.setInstrumentNameAndCount ("Kick", 2);
    pad.isInterestedInDrag = [] (const juce::DragAndDropTarget::SourceDetails& details)
    { return details.description == "articulation"; };
    juce::StringArray dropped;
    pad.onItemDropped = [&dropped] (const juce::DragAndDropTarget::SourceDetails& details)
    { dropped.add (details.description.toString()); };

    const juce::DragAndDropTarget::SourceDetails wanted ("articulation", nullptr, { 10, 10 });
    const juce::DragAndDropTarget::SourceDetails unwanted ("file", nullptr, { 10, 10 });

    pad.itemDragEnter (unwanted);
    EXPECT_FALSE (pad.isDropHighlighted());
    pad.itemDragMove (wanted);
    EXPECT_TRUE (pad.isDropHighlighted());
    EXPECT_EQ (pad.getFooterText(), "Drop to move here");

    const auto hint = kalvor::testsupport::renderComponent (pad);
    kalvor::testsupport::saveSnapshot (hint, "pad-drop-hint");
    EXPECT_TRUE (coloursMatch (hint.getPixelAt (1, 130), StudioColours::accent, 40));
    const auto footer = kalvor::testsupport::drawnTexts (pad);
    const auto hintText = std::find_if (footer.begin(), footer.end(), [] (const auto& text)
                                        { return text.text == "Drop to move here"; });
    ASSERT_NE (hintText, footer.end());
    EXPECT_EQ (hintText->colour, StudioColours::accent);

    pad.itemDragExit (wanted);
    EXPECT_FALSE (pad.isDropHighlighted());
    EXPECT_EQ (pad.getFooterText(), "2 articulations");

    pad.itemDragEnter (wanted);
    pad.itemDropped (unwanted);
    EXPECT_FALSE (pad.isDropHighlighted());
    pad.itemDropped (wanted);
    EXPECT_EQ (dropped, lines ({ "articulation" }));

    // Without the interest callback nothing is wanted.
    pad.isInterestedInDrag = nullptr;
    pad.itemDragEnter (wanted);
    EXPECT_FALSE (pad.isDropHighlighted());
}

TEST (SoundComponents, AMarkedPadIsDrawnSelectedWithItsPicture)
{
    PadFixture fixture;
    auto& pad = fixture.pad;
    pad.setInstrumentNameAndCount ("Kick", 3);
    pad.setPadNumber (7);
    EXPECT_EQ (pad.getImageKey(), "");
    EXPECT_TRUE (pad.getImage().isValid()) << "the default picture for the name";

    const auto plain = kalvor::testsupport::renderComponent (pad);
    pad.setMultiSelected (true);
    const auto marked = kalvor::testsupport::renderComponent (pad);
    kalvor::testsupport::saveSnapshot (marked, "pad-marked");

    // Marking the pad changes its background. The accent outline is checked on the outermost
    // column with alpha ignored, since the line is only half a pixel there.
    EXPECT_TRUE (coloursMatch (plain.getPixelAt (10, 150), StudioColours::panelBackground));
    EXPECT_TRUE (coloursMatch (marked.getPixelAt (10, 150), StudioColours::headerBackground));
    // The outline's outer half pixel: the accent when marked.
    EXPECT_TRUE (coloursMatch (marked.getPixelAt (0, 150).withAlpha (1.0f), StudioColours::accent, 8));
    EXPECT_FALSE (coloursMatch (plain.getPixelAt (0, 150).withAlpha (1.0f), StudioColours::accent, 8));
    // The frame is drawn in the pad colour at the picture's left edge, x 254, and the well colour
    // fills the frame around the picture.
    EXPECT_TRUE (coloursMatch (marked.getPixelAt (254, 80), padColour, 40)) << "the picture frame";
    EXPECT_TRUE (coloursMatch (marked.getPixelAt (260, 24), StudioColours::wellBackground)) << "inside the frame, outside the picture";

    const auto drawn = kalvor::testsupport::drawnTextLines (pad);
    EXPECT_TRUE (drawn.contains ("07"));
    EXPECT_TRUE (drawn.contains ("KICK"));
    EXPECT_TRUE (drawn.contains ("3 articulations"));

    // "none" means no picture. It is kept when the name changes, while the empty key falls back to
    // the built-in image for the current name in lower case.
    pad.setImageKey ("none");
    EXPECT_FALSE (pad.getImage().isValid());
    pad.setInstrumentName ("Snare");
    EXPECT_FALSE (pad.getImage().isValid()) << "a chosen key is kept when the name changes";
    pad.setImageKey ({});
    EXPECT_TRUE (pad.getImage() == instrumentimages::builtInImage ("snare"));
}
