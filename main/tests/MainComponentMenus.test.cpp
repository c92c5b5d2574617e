/*
 * Checks the main screen's menu bar: which items each menu lists and which are enabled with
 * nothing open, in the kit view, in the sound editor and while jobs run. It also checks how
 * keyboard shortcuts map to menu commands in each view, and that the hit, cut and round-robin
 * items reach the selected waveform as the same key presses its keys send. Finally it checks the
 * size of the custom gesture rows in the Cuts menu. The fixture's menu(i) renders top-level menu i
 * as one string, which these expectations compare whole.
 */
#include "main/tests/MainScreenFixture.h"

#include "soundeditor/WaveformComponent.h"
#include "testsupport/Snapshots.h"

using mainscreentest::MainScreenTest;

namespace
{
    using MainScreenMenus = MainScreenTest;

    // Every top-level menu is expected to collapse to this single disabled item while a kit is
    // being saved.
    const juce::String frozenMenu = "(Saving kit...)";

    // Reaches the waveform of the sound editor's selected track. Callers must select a track
    // first, because the track view returned is dereferenced directly.
    WaveformComponent& selectedWaveform (MainComponent& screen)
    {
        auto& editor = screen.getSoundEditor();
        return editor.getTrackView (editor.getSelectedTrack())->getWaveform();
    }
} // namespace

TEST_F (MainScreenMenus, ItemsAndEnabledFlagsFollowTheViewAndTheRunningWork)
{
    // One expected string per top-level menu, in menu order, plus a label printed with any failure
    // so the failing state is named.
    struct Expected
    {
        const char* state;
        juce::String file, track, hits, cuts, roundRobin, help;
    };

    // In the expected strings, items are separated by bars, '-' is a separator, and parentheses
    // mark a disabled item, as Save Kit shows with nothing open. The three rows after the '#'
    // header are the mouse gesture rows that GestureRowsAskForRoomForBothTexts sizes; they read
    // the same in every state here.
    const juce::String cutsIdle = "#With the mouse, on the waveform|Select cut under cursor: Click|Create cut: Right click|Delete cut: Control + Click|-|";
    const juce::String help = "Shortcuts|Show crash reports folder";

    const auto check = [this] (const Expected& e)
    {
        EXPECT_EQ (menu (0), e.file) << e.state;
        EXPECT_EQ (menu (1), e.track) << e.state;
        EXPECT_EQ (menu (2), e.hits) << e.state;
        EXPECT_EQ (menu (3), e.cuts) << e.state;
        EXPECT_EQ (menu (4), e.roundRobin) << e.state;
        EXPECT_EQ (menu (5), e.help) << e.state;
    };

    // Nothing open.
    check ({ "empty",
             "New Kit|Load Kit|Recover Unfinished Kit|(Save Kit)|(Save Kit As...)|-|(Share Kit)|(Export Kit)|(Send Kit to kalvor)|"
             "(Send Selection to kalvor)|(Export Selection)|-|New Sound|Load Sound|(Save Sound)|(Export Sound)|-|Audio",
             "(Add Individual WAVs)|(Add Long WAV)|(Capture VST)|(Remove)|-|(Zoom horizontally in)|(Zoom horizontally out)|(Zoom vertically in)|(Zoom vertically out)",
             "(Show detected hit lines)|(Go to next detected hit)|(Go to previous detected hit)",
             cutsIdle + "(Go to next cut)|(Go to previous cut)|(Enable/disable selected cut)|(Play selected cut)",
             "(Move selected cut to next RR group)|(Move selected cut to previous RR group)",
             help });

    // A kit in the kit view with a pad marked.
    openExampleKit();
    auto& kitView = mainScreen->getKitView();
    kitView.selectPad (*kitView.getPads()[0], false);
    // Kept as a value so later states can reuse its rows and the test can compare against it after
    // the save. The Capture item reads 'Capture VST/AU Kit' here, but '(Capture VST)' in the sound
    // editor.
    const Expected kitView_ { "kit view",
                              "New Kit|Load Kit|Recover Unfinished Kit|Save Kit|Save Kit As...|-|Share Kit|Export Kit|Send Kit to kalvor|"
                              "Send Selection to kalvor|Export Selection|-|New Sound|Load Sound|(Save Sound)|(Export Sound)|-|Audio",
                              "(Add Individual WAVs)|(Add Long WAV)|Capture VST/AU Kit|(Remove)|-|(Zoom horizontally in)|(Zoom horizontally out)|(Zoom vertically in)|(Zoom vertically out)",
                              "(Show detected hit lines)|(Go to next detected hit)|(Go to previous detected hit)",
                              cutsIdle + "(Go to next cut)|(Go to previous cut)|(Enable/disable selected cut)|(Play selected cut)",
                              "(Move selected cut to next RR group)|(Move selected cut to previous RR group)",
                              help };
    check (kitView_);

    // Sending: the cancel item shows between the two send and export items.
    beginBlockingOperation ("exporting kit ... ", { .sendingKit = true });
    // Only File and Track change while sending. The cancel item appears right after Send
    // Selection; Recover Unfinished Kit and every save, share, send and export item turn disabled;
    // Capture keeps its kit-view text but is disabled.
    check ({ "sending",
             "New Kit|Load Kit|(Recover Unfinished Kit)|(Save Kit)|(Save Kit As...)|-|(Share Kit)|(Export Kit)|(Send Kit to kalvor)|"
             "(Send Selection to kalvor)|Cancel Kit Transfer|(Export Selection)|-|New Sound|Load Sound|(Save Sound)|(Export Sound)|-|Audio",
             "(Add Individual WAVs)|(Add Long WAV)|(Capture VST/AU Kit)|(Remove)|-|(Zoom horizontally in)|(Zoom horizontally out)|(Zoom vertically in)|(Zoom vertically out)",
             kitView_.hits,
             kitView_.cuts,
             kitView_.roundRobin,
             help });
    mainScreen->endOperation();

    // Saving a kit freezes every menu, Help included.
    beginBlockingOperation ("saving kit ... ", { .savingKit = true });
    check ({ "saving", frozenMenu, frozenMenu, frozenMenu, frozenMenu, frozenMenu, frozenMenu });
    mainScreen->endOperation();
    // Once the save ends, the menus must come back exactly as they were before it, not stay
    // frozen.
    check (kitView_);

    // The sound editor with a selected track.
    showSoundWithSelectedTrack();
    // In the sound editor, the kit's share, send and export items are disabled. Save Sound, Export
    // Sound, Remove, the zoom items and every hit, cut and round-robin item are enabled. Capture
    // shows disabled because this sound already has a track.
    const Expected soundView { "sound editor",
                               "New Kit|Load Kit|Recover Unfinished Kit|Save Kit|Save Kit As...|-|(Share Kit)|(Export Kit)|(Send Kit to kalvor)|"
                               "(Send Selection to kalvor)|(Export Selection)|-|New Sound|Load Sound|Save Sound|Export Sound|-|Audio",
                               "(Add Individual WAVs)|Add Long WAV|(Capture VST)|Remove|-|Zoom horizontally in|Zoom horizontally out|Zoom vertically in|Zoom vertically out",
                               "Show detected hit lines|Go to next detected hit|Go to previous detected hit",
                               cutsIdle + "Go to next cut|Go to previous cut|Enable/disable selected cut|Play selected cut",
                               "Move selected cut to next RR group|Move selected cut to previous RR group",
                               help };
    // The long-WAV track came in through the importer, not the workflow that records the mode.
    auto expected = soundView;
    expected.track = expected.track.replace ("(Add Individual WAVs)", "Add Individual WAVs");
    check (expected);

    // A job running in the sound editor.
    beginBlockingOperation ("exporting sound ... ");
    // Only File changes while the job runs: Recover Unfinished Kit and every save and export item
    // turn disabled, while New and Load stay enabled.
    auto busy = expected;
    busy.file = "New Kit|Load Kit|(Recover Unfinished Kit)|(Save Kit)|(Save Kit As...)|-|(Share Kit)|(Export Kit)|(Send Kit to kalvor)|"
                "(Send Selection to kalvor)|(Export Selection)|-|New Sound|Load Sound|(Save Sound)|(Export Sound)|-|Audio";
    busy.state = "job in the sound editor";
    check (busy);
}

TEST_F (MainScreenMenus, FileShortcutsReachTheCommandOfTheViewOnScreen)
{
    openExampleKit();
    const auto ctrl = juce::ModifierKeys::ctrlModifier;
    const auto shift = juce::ModifierKeys::shiftModifier;

    // keyPressed returns true when the screen consumed the key; the screen itself is passed as the
    // originating component.
    const auto press = [this] (int code, int modifiers)
    { return mainScreen->keyPressed (juce::KeyPress (code, juce::ModifierKeys (modifiers), 0), mainScreen.get()); };

    // Ctrl+. reaches Cancel Kit Transfer while a send runs.
    beginBlockingOperation ("exporting kit ... ", { .sendingKit = true });
    EXPECT_TRUE (press ('.', ctrl));
    EXPECT_EQ (mainScreen->getStatusText(), "cancelling kit transfer ... ");

    // A mouse button held while pressing still matches.
    mainScreen->endOperation();
    beginBlockingOperation ("exporting kit ... ", { .sendingKit = true });
    // Mouse-button flags are ignored when matching, as the shortcut table's Ctrl+D row with both
    // buttons also shows.
    EXPECT_TRUE (press ('.', ctrl | juce::ModifierKeys::leftButtonModifier));
    EXPECT_EQ (mainScreen->getStatusText(), "cancelling kit transfer ... ");
    mainScreen->endOperation();

    // Ctrl+E while a job runs is swallowed: Export Kit is disabled.
    beginBlockingOperation ("working ... ");
    // A shortcut whose item is disabled is still consumed, so it does not fall through to other
    // handlers. The unchanged status text shows that nothing was started.
    EXPECT_TRUE (press ('E', ctrl));
    EXPECT_TRUE (press ('R', ctrl | shift)) << "Recover Unfinished Kit is disabled too";
    EXPECT_EQ (mainScreen->getStatusText(), "working ... ");
    mainScreen->endOperation();

    // Ctrl+, opens the audio settings from any view.
    EXPECT_TRUE (press (',', ctrl));
    // The settings window appears asynchronously, so messages are pumped until it exists.
    EXPECT_TRUE (kalvor::testsupport::pumpMessagesUntil ([this]
                                                         { return mainScreen->getAudioSettingsWindow() != nullptr; }));
    // Deleting the window closes it, so it does not stay open for the steps after this one.
    delete mainScreen->getAudioSettingsWindow();

    // Ctrl+Shift+S belongs to the kit view only: in the sound editor it goes on to the
    // waveform, which leaves Ctrl keys alone.
    EXPECT_TRUE (press ('S', ctrl | shift));
    showSoundWithSelectedTrack();
    // The shortcut table gives Ctrl+Shift+S no command in the sound editor, so the key goes
    // unconsumed and keyPressed returns false.
    EXPECT_FALSE (press ('S', ctrl | shift));
}

TEST (MenuShortcuts, EachKeyMeansTheFirstRowOfItsView)
{
    const auto ctrl = juce::ModifierKeys::ctrlModifier;
    const auto shift = juce::ModifierKeys::shiftModifier;
    const auto alt = juce::ModifierKeys::altModifier;
    const auto mouse = juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::rightButtonModifier;

    // Each row gives the command id a key should map to with the kit view shown, with the sound
    // editor shown, and with neither; 0 means no command. The rows show that letter case does not
    // matter ('s' and 'S') and that an extra modifier breaks a match (Ctrl+Alt+O). Leaving out
    // Ctrl also breaks it (Shift+E), while mouse buttons are ignored (Ctrl+D). Plain Ctrl+N means
    // nothing, while Ctrl+Alt+N and Ctrl+Shift+N mean two different commands.
    const struct
    {
        int code, modifiers, inKitView, inSoundEditor, withNoView;
    } cases[] = {
        { 'S', ctrl, 1003, 1013, 0 },
        { 's', ctrl, 1003, 1013, 0 },
        { 'E', ctrl, 1006, 1014, 0 },
        { 'S', ctrl | shift, 1004, 0, 0 },
        { 'O', ctrl, 1001, 1001, 1001 },
        { 'O', ctrl | shift, 1012, 1012, 1012 },
        { 'N', ctrl | alt, 1000, 1000, 1000 },
        { 'N', ctrl | shift, 1011, 1011, 1011 },
        { 'D', ctrl | mouse, 1007, 1007, 1007 },
        { '.', ctrl, 1009, 1009, 1009 },
        { ',', ctrl, 1015, 1015, 1015 },
        { 'N', ctrl, 0, 0, 0 },
        { 'O', ctrl | alt, 0, 0, 0 },
        { 'E', shift, 0, 0, 0 },
    };

    for (const auto& c : cases)
    {
        const juce::KeyPress key (c.code, juce::ModifierKeys (c.modifiers), 0);
        // The two flags say whether the kit view and whether the sound editor is on screen. The
        // key's text description labels any failure.
        EXPECT_EQ (findShortcutCommand (key, true, false), c.inKitView) << key.getTextDescription();
        EXPECT_EQ (findShortcutCommand (key, false, true), c.inSoundEditor) << key.getTextDescription();
        EXPECT_EQ (findShortcutCommand (key, false, false), c.withNoView) << key.getTextDescription();
    }
}

TEST_F (MainScreenMenus, HitsCutsAndRoundRobinItemsActOnTheSelectedWaveformAsItsKeysDo)
{
    // The selected waveform passes the keys it takes on to its listeners.
    struct KeyRecorder : WaveformListener
    {
        void keyPressedInWaveform (const juce::KeyPress& key) override { keys.add (key); }
        juce::Array<juce::KeyPress> keys;
    } recorder;

    showSoundWithSelectedTrack();
    auto& waveform = selectedWaveform (*mainScreen);
    waveform.addWaveformListener (&recorder);

    // Each row pairs a menu item id with the key that should have the same effect on the waveform.
    const struct
    {
        int item;
        juce::KeyPress key;
    } cases[] = {
        { 4, juce::KeyPress ('s', {}, 's') },
        { 9, juce::KeyPress (juce::KeyPress::backspaceKey, {}, 8) },
        { 10, juce::KeyPress (juce::KeyPress::spaceKey, {}, ' ') },
        { 18, juce::KeyPress ('+', {}, '+') },
        { 19, juce::KeyPress ('-', {}, '-') },
    };

    for (const auto& c : cases)
    {
        // Cleared per case, so only the item's key and the pressed key are counted.
        recorder.keys.clear();
        mainScreen->menuItemSelected (c.item, 2);
        EXPECT_TRUE (mainScreen->keyPressed (c.key, mainScreen.get())) << c.item;
        // Exactly two entries are expected: one from selecting the item, one from the key. Equal
        // entries prove the item becomes the very same key press. ASSERT stops the test before a
        // shorter array is indexed.
        ASSERT_EQ (recorder.keys.size(), 2) << "item " << c.item << " and its key";
        EXPECT_EQ (recorder.keys[0], recorder.keys[1]) << c.item;
        EXPECT_EQ (recorder.keys[0], c.key) << c.item;
    }

    // Zooming reaches every waveform.
    const auto zoom = waveform.getZoom();
    // Items 14 and 15 are expected to undo each other exactly: zooming in and then out returns the
    // zoom to its starting value.
    mainScreen->menuItemSelected (14, 1);
    EXPECT_GT (waveform.getZoom(), zoom);
    mainScreen->menuItemSelected (15, 1);
    EXPECT_DOUBLE_EQ (waveform.getZoom(), zoom);
    // Detaches the stack-local recorder before Remove takes the track and its waveform away.
    waveform.clearWaveformListeners();

    // Remove takes the selected track.
    mainScreen->menuItemSelected (3, 1);
    EXPECT_EQ (mainScreen->getSoundEditor().getNumTracks(), 0);
    // Removing must clear both the editor's track views and the importer's track list.
    EXPECT_TRUE (mainScreen->getImporter()->tracks->empty());
}

TEST_F (MainScreenMenus, GestureRowsAskForRoomForBothTexts)
{
    // getMenuForIndex builds the Cuts menu the menu bar would show. Only items that carry a custom
    // component are counted as rows.
    const auto cuts = mainScreen->getMenuForIndex (3, "Cuts");
    int rows = 0;

    for (juce::PopupMenu::MenuItemIterator item (cuts); item.next();)
    {
        auto* row = item.getItem().customComponent.get();
        if (row == nullptr)
            continue;

        ++rows;
        int width = 0, height = 0;
        row->getIdealSize (width, height);
        const auto font = row->getLookAndFeel().getPopupMenuFont();
        // The row is 1.3 font heights tall, rounded, so a 10-pixel font gives 13. Its width must
        // exceed two heights plus the width of the text before the colon. With that font, that
        // means more than 26 plus the label's width, so both texts have room.
        EXPECT_EQ (height, juce::roundToInt (font.getHeight() * 1.3f));
        EXPECT_GT (width, 2 * height + font.getStringWidth (item.getItem().text.upToFirstOccurrenceOf (":", false, false)));

        row->setSize (width, height);
        // Renders the row at its ideal size and requires a non-null image.
        EXPECT_FALSE (kalvor::testsupport::renderComponent (*row).isNull());
    }

    // These are the three gesture rows listed in cutsIdle.
    EXPECT_EQ (rows, 3);
}
