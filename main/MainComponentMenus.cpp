// MainComponent: the six menus, their dispatch, the keyboard and the two Help and Audio windows.

#include "main/MainComponent.h"

#include "app/AudioSettingsComponent.h"
#include "app/MenuCommand.h"
#include "app/Settings.h"
#include "app/ShortcutsComponent.h"
#include "app/crash/Crash.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Positions of the menu bar's menus, in the order getMenuBarNames returns them.
    enum MenuIndex
    {
        fileMenu = 0,
        trackMenu,
        hitsMenu,
        cutsMenu,
        roundRobinMenu,
        helpMenu
    };

    // Ids of the items outside the File menu. They stay below 1000 so they never fall in the
    // FileCommand range.
    enum ItemId
    {
        addIndividualWavs = 1,
        addLongWav = 2,
        removeTrack = 3,
        showHitLines = 4,
        nextHit = 5,
        previousHit = 6,
        nextCut = 7,
        previousCut = 8,
        toggleCut = 9,
        playCut = 10,
        selectCutGesture = 11,
        createCutGesture = 12,
        deleteCutGesture = 13,
        zoomHorizontallyIn = 14,
        zoomHorizontallyOut = 15,
        zoomVerticallyIn = 16,
        zoomVerticallyOut = 17,
        nextRoundRobinGroup = 18,
        previousRoundRobinGroup = 19,
        captureVst = 20,
        showShortcuts = 21,
        showCrashReports = 22
    };

    // File menu command ids, counting up from 1000. runMenuItem's range test relies on newKit
    // being first and audioSettings last.
    enum FileCommand
    {
        newKit = 1000,
        loadKit,
        recoverKit,
        saveKit,
        saveKitAs,
        shareKit,
        exportKit,
        sendKit,
        sendSelection,
        cancelTransfer,
        exportSelection,
        newSound,
        loadSound,
        saveSound,
        exportSound,
        audioSettings
    };

    // Keeps the class's public constant equal to the id used here.
    static_assert (audioSettings == MainComponent::audioSettingsCommand);

    /** The one disabled item a frozen menu shows. The framework keeps 0 for "nothing
        chosen", and a disabled item is never chosen, so any id outside the dispatch serves. */
    constexpr int placeholderItemId = -1;

    /** A menu row that names a mouse gesture: the description on the left, the gesture in
        a smaller face on the right. */
    class GestureHintRow : public juce::PopupMenu::CustomComponent
    {
    public:
        // Holds a description and a gesture text for one menu row.
        GestureHintRow (juce::String descriptionText, juce::String gestureText)
            : description (std::move (descriptionText)), gesture (std::move (gestureText))
        {
        }

        // The row is 1.3 font heights tall, plus the text width and two row heights of padding. A
        // font 14 high gives a row of 18 and a width of the text plus 36.
        void getIdealSize (int& idealWidth, int& idealHeight) override
        {
            const auto font = getLookAndFeel().getPopupMenuFont();
            idealHeight = juce::roundToInt (font.getHeight() * 1.3f);
            idealWidth = static_cast<int> (std::ceil (font.getStringWidthFloat (description + "   " + gesture))) + 2 * idealHeight;
        }

        // Lays out the row inside a small margin. For a 200 by 24 row, margin = min(10, 5) = 5 and
        // usable = 198 - 10 = 188. A 15-high font fits under 22 / 1.3 ≈ 16.9, so indent = 15 and
        // rest = 173. The text area then starts at x = 21 and is 170 wide and 22 high.
        void paint (juce::Graphics& g) override
        {
            const auto width = getWidth();
            const auto height = getHeight();
            const auto margin = std::min (width / 20, 5);
            const auto usable = std::max (std::max (width - 2, 0) - 2 * margin, 0);

            auto font = getLookAndFeel().getPopupMenuFont();
            const auto maxFontHeight = static_cast<float> (height - 2) / 1.3f;

            // The clamp keeps the font height positive even for a row 2 pixels high or less.
            if (font.getHeight() > maxFontHeight)
                font.setHeight (std::clamp (maxFontHeight, 0.1f, 10000.0f));

            // The left of the row lines up with where the framework puts item texts.
            const auto indent = std::min (usable, juce::roundToInt (font.getHeight()));
            const auto rest = usable - indent;
            const juce::Rectangle<int> area (margin + 1 + indent, 1, rest - std::min (rest, 3), std::max (height - 2, 0));

            g.setColour (findColour (juce::PopupMenu::headerTextColourId));
            g.setFont (font);
            g.drawFittedText (description, area, juce::Justification::centredLeft, 1);

            // The gesture is drawn right-aligned in the same area at three quarters of the size,
            // slightly narrowed.
            font.setHeight (std::clamp (font.getHeight() * 0.75f, 0.1f, 10000.0f));
            font.setHorizontalScale (0.95f);
            g.setFont (font);
            g.drawText (gesture, area, juce::Justification::centredRight, true);
        }

    private:
        juce::String description, gesture;
    };

    // The plain "description: gesture" text is the item's title. runMenuItem has no case for the
    // gesture ids, so choosing such a row does nothing.
    void addGestureHintItem (juce::PopupMenu& menu, int id, const juce::String& description, const juce::String& gesture)
    {
        menu.addCustomItem (id, std::make_unique<GestureHintRow> (description, gesture), nullptr, description + ": " + gesture);
    }

    // The shortcut text is only shown. The keys themselves are handled by waveformKeyFor and the
    // tracks view.
    void addShortcutItem (juce::PopupMenu& menu, int id, const juce::String& text, const juce::String& shortcut, bool enabled)
    {
        juce::PopupMenu::Item item (text);
        item.itemID = id;
        item.isEnabled = enabled;
        item.shortcutKeyDescription = shortcut;
        menu.addItem (std::move (item));
    }

    // A menu holding a single disabled line, shown while menus are frozen.
    juce::PopupMenu placeholderMenu (const juce::String& text)
    {
        juce::PopupMenu menu;
        menu.addItem (placeholderItemId, text, false);
        return menu;
    }

    /** The waveform key a Hits, Cuts or RoundRobin item stands for. */
    std::optional<juce::KeyPress> waveformKeyFor (int id)
    {
        // A key code, not a character: on Windows the named keys are variables, not constants.
        const auto plain = [] (int keyCode)
        { return juce::KeyPress (keyCode, juce::ModifierKeys(), static_cast<juce::juce_wchar> (keyCode)); };

        switch (id)
        {
            case showHitLines:
                return plain ('s');
            case nextHit:
                return plain ('n');
            case previousHit:
                return plain ('p');
            case nextCut:
                // The Control variants carry ctrlModifier, so the waveform receives the same key
                // as a real Ctrl+N or Ctrl+P.
                return juce::KeyPress ('n', juce::ModifierKeys::ctrlModifier, 'n');
            case previousCut:
                return juce::KeyPress ('p', juce::ModifierKeys::ctrlModifier, 'p');
            case toggleCut:
                return plain (juce::KeyPress::backspaceKey);
            case playCut:
                return plain (juce::KeyPress::spaceKey);
            case nextRoundRobinGroup:
                return plain ('+');
            case previousRoundRobinGroup:
                return plain ('-');
            default:
                return std::nullopt;
        }
    }

    /** The title of the box that shows a menu command's failure; empty where the command's
        workflow shows none (the failure is logged). */
    std::string failureTitleOf (int id)
    {
        // The zoom, Help, cancelTransfer and waveform-key ids fall to the default and get an empty
        // title.
        switch (id)
        {
            case addIndividualWavs:
            case addLongWav:
                return "Loading error";
            case removeTrack:
                return "Cannot remove track";
            case captureVst:
                return "Cannot capture plug-in";
            case newKit:
                return "Cannot create kit";
            case loadKit:
                return "Cannot load kit";
            case recoverKit:
                return "Cannot recover drafts";
            case saveKit:
            case saveKitAs:
                return "Cannot save kit";
            case shareKit:
                return "Cannot share kit";
            case exportKit:
                return "Cannot export kit";
            case sendKit:
                return "Cannot send kit";
            case sendSelection:
                return "Cannot send selection";
            case exportSelection:
                return "Cannot export selection";
            case newSound:
                return "Cannot create sound";
            case loadSound:
                return "Cannot load sound";
            case saveSound:
                return "Cannot save sound";
            case exportSound:
                return "Cannot export sound";
            case audioSettings:
                return "Cannot open audio settings";
            default:
                return {};
        }
    }

    /** Opens a fixed-size dialog that owns its content and closes with Escape. */
    juce::DialogWindow* launchDialog (juce::Component& centreAround, const juce::String& title, std::unique_ptr<juce::Component> content, int width, int height)
    {
        // The content is sized before the window is made. The dialog owns it through setOwned.
        // Callers keep the returned window in a member whose getComponent() tells whether it is
        // still open.
        content->setSize (width, height);

        juce::DialogWindow::LaunchOptions options;
        options.dialogTitle = title;
        options.content.setOwned (content.release());
        options.componentToCentreAround = &centreAround;
        options.escapeKeyTriggersCloseButton = true;
        options.useNativeTitleBar = true;
        options.resizable = false;

        auto* window = options.launchAsync();

        // The framework sizes the window for its own title bar before it switches to the
        // native one, which would leave the content a little larger than asked.
        if (window != nullptr)
            window->setContentComponentSize (width, height);

        return window;
    }
} // namespace

//==============================================================================
bool MainComponent::isSoundEditorActive() const
{
    // True only when the kit view is hidden, the tracks view is shown and no sound is loading.
    return ! kitView.isVisible() && tracksView.isVisible() && ! loadingSound;
}

bool MainComponent::isTrackSelected() const
{
    return tracksView.hasSelectedTrack();
}

// The checks run in order: an idle capture page allows a new capture even while a sound loads. The
// kit view then needs an open kit file, and the sound view needs an importer with no tracks.
bool MainComponent::canStartCaptureFromCurrentView() const
{
    // An idle capture page may be left for a new capture.
    if ((pluginCaptureView != nullptr || bulkCaptureView != nullptr) && ! isCapturePageBusy())
        return true;

    if (loadingSound)
        return false;

    if (kitView.isVisible())
        return ! currentKitFile.empty();

    return tracksView.isVisible() && importer->tracks->empty();
}

juce::StringArray MainComponent::getMenuBarNames()
{
    return { "File", "Track", "Hits", "Cuts", "RoundRobin", "Help" };
}

// Builds a menu each time it is opened. While a kit is saving, every menu, Help included, shows
// one disabled line. A busy bulk capture freezes every menu but Help.
juce::PopupMenu MainComponent::getMenuForIndex (int topLevelMenuIndex, const juce::String&)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (savingKit)
        return placeholderMenu ("Saving kit...");

    if (bulkCaptureView != nullptr && bulkCaptureView->isBusy() && topLevelMenuIndex != helpMenu)
        return placeholderMenu ("Kit capture in progress");

    // A selected track enables the Hits, Cuts and RoundRobin shortcut items.
    const auto trackSelected = isTrackSelected();
    juce::PopupMenu menu;

    switch (topLevelMenuIndex)
    {
        case fileMenu:
            return buildFileMenu();

        case trackMenu:
            return buildTrackMenu();

        case hitsMenu:
            addShortcutItem (menu, showHitLines, "Show detected hit lines", "S", trackSelected);
            addShortcutItem (menu, nextHit, "Go to next detected hit", "N", trackSelected);
            addShortcutItem (menu, previousHit, "Go to previous detected hit", "P", trackSelected);
            break;

        case cutsMenu:
            menu.addSectionHeader ("With the mouse, on the waveform");
            addGestureHintItem (menu, selectCutGesture, "Select cut under cursor", "Click");
            addGestureHintItem (menu, createCutGesture, "Create cut", "Right click");
            addGestureHintItem (menu, deleteCutGesture, "Delete cut", "Control + Click");
            menu.addSeparator();
            addShortcutItem (menu, nextCut, "Go to next cut", "Control + N", trackSelected);
            addShortcutItem (menu, previousCut, "Go to previous cut", "Control + P", trackSelected);
            addShortcutItem (menu, toggleCut, "Enable/disable selected cut", "Backspace", trackSelected);
            addShortcutItem (menu, playCut, "Play selected cut", "Space", trackSelected);
            break;

        case roundRobinMenu:
            addShortcutItem (menu, nextRoundRobinGroup, "Move selected cut to next RR group", "+", trackSelected);
            addShortcutItem (menu, previousRoundRobinGroup, "Move selected cut to previous RR group", "-", trackSelected);
            break;

        case helpMenu:
            menu.addItem (showShortcuts, "Shortcuts");
            menu.addItem (showCrashReports, "Show crash reports folder");
            break;

        default:
            break;
    }

    return menu;
}

// Builds the File menu from fileMenuCommands in table order, working out each command's enabled
// state from the screen's state. Commands without a case here, such as newKit or loadSound, stay
// enabled.
juce::PopupMenu MainComponent::buildFileMenu()
{
    const auto kitShown = kitView.isVisible();
    const auto soundActive = isSoundEditorActive();
    const auto idle = ! operationRunning;
    const auto kitOpen = ! currentKitFile.empty();
    const auto kitIdle = kitShown && idle;

    juce::PopupMenu menu;

    for (const auto& command : fileMenuCommands)
    {
        bool enabled = true;

        switch (command.commandId)
        {
            case recoverKit:
                enabled = idle;
                break;
            case saveKit:
            case saveKitAs:
                enabled = kitOpen && idle;
                break;
            case shareKit:
                enabled = kitIdle && kitOpen;
                break;
            case exportKit:
            case sendKit:
            case exportSelection:
                enabled = kitIdle;
                break;
            case sendSelection:
                enabled = kitIdle && ! kitView.getSelectedInstrumentIndices().empty();
                break;
            case cancelTransfer:
                // Cancel Transfer is listed only while a kit is being sent.
                if (! sendingKit)
                    continue;
                break;
            case saveSound:
            case exportSound:
                enabled = soundActive && idle;
                break;
            default:
                break;
        }

        // The separator goes before these three commands, starting a new group at each.
        if (command.commandId == shareKit || command.commandId == newSound || command.commandId == audioSettings)
            menu.addSeparator();

        menu.addItem (command.createMenuItem (enabled, kitShown, soundActive));
    }

    return menu;
}

// Builds the Track menu. Once tracks are imported one way, trackImportMode disables the other way:
// with individualWavs set, only "Add Individual WAVs" stays enabled. With no mode set, both are
// enabled.
juce::PopupMenu MainComponent::buildTrackMenu()
{
    const auto soundActive = isSoundEditorActive();
    const auto trackSelected = isTrackSelected();
    const auto mode = trackImportMode;

    juce::PopupMenu menu;
    menu.addItem (addIndividualWavs, "Add Individual WAVs", soundActive && (! mode || *mode == DrumImporter::TrackImportMode::individualWavs));
    menu.addItem (addLongWav, "Add Long WAV", soundActive && (! mode || *mode == DrumImporter::TrackImportMode::longWav));
    // The capture item is named for the kit view or the sound view and needs no running operation.
    menu.addItem (captureVst,
                  kitView.isVisible() ? "Capture VST/AU Kit" : "Capture VST",
                  ! operationRunning && canStartCaptureFromCurrentView());
    menu.addItem (removeTrack, "Remove", soundActive && trackSelected);
    menu.addSeparator();
    addShortcutItem (menu, zoomHorizontallyIn, "Zoom horizontally in", "Control + Scroll", trackSelected);
    addShortcutItem (menu, zoomHorizontallyOut, "Zoom horizontally out", "Control + Scroll", trackSelected);
    addShortcutItem (menu, zoomVerticallyIn, "Zoom vertically in", "Alt + Scroll", trackSelected);
    addShortcutItem (menu, zoomVerticallyOut, "Zoom vertically out", "Alt + Scroll", trackSelected);
    return menu;
}

// Ignores every choice while a kit is saving. Other choices run through runAtEdge, titled by
// failureTitleOf.
void MainComponent::menuItemSelected (int menuItemID, int)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (savingKit)
        return;

    runAtEdge ("menu command", failureTitleOf (menuItemID), [this, menuItemID]
               { runMenuItem (menuItemID); });
}

// Waveform-key items are turned into key presses first. Ids from newKit to audioSettings go to
// runFileCommand.
void MainComponent::runMenuItem (int menuItemID)
{
    if (const auto key = waveformKeyFor (menuItemID))
    {
        forwardKeyToSelectedWaveform (*key);
        return;
    }

    switch (menuItemID)
    {
        case addIndividualWavs:
            addTrackButtonClicked (DrumImporter::TrackImportMode::individualWavs);
            break;
        case addLongWav:
            addTrackButtonClicked (DrumImporter::TrackImportMode::longWav);
            break;
        case removeTrack:
            if (tracksView.hasSelectedTrack())
            {
                tracksView.removeTrack (tracksView.getSelectedTrack());

                // Removing the last track clears the import mode, so either kind of import is
                // offered again.
                if (importer->tracks->empty())
                    trackImportMode.reset();
            }
            break;
        case zoomHorizontallyIn:
        case zoomHorizontallyOut:
            tracksView.zoomAllHorizontally (menuItemID == zoomHorizontallyIn);
            break;
        case zoomVerticallyIn:
        case zoomVerticallyOut:
            tracksView.zoomAllVertically (menuItemID == zoomVerticallyIn);
            break;
        case captureVst:
            pluginCaptureButtonClicked();
            break;
        case showShortcuts:
            openShortcutsWindow();
            break;
        case showCrashReports:
            kalvor::studio::crash::showCrashReportsFolder();
            break;
        default:
            if (menuItemID >= newKit && menuItemID <= audioSettings)
                runFileCommand (menuItemID);
            break;
    }
}

// Runs one File menu command. Recover Kit first asks to leave the current project, as loading and
// creating do.
void MainComponent::runFileCommand (int commandId)
{
    switch (commandId)
    {
        case newKit:
            newKitButtonClicked();
            break;
        case FileCommand::loadKit:
            loadKitButtonClicked();
            break;
        case recoverKit:
            promptToLeaveCurrentProject ([this]
                                         { runAtEdge ("recover kit", "Cannot recover drafts", [this]
                                                      { offerDraftRecovery(); }); },
                                         {});
            break;
        case saveKit:
            saveKitButtonClicked (false, {}, true);
            break;
        case saveKitAs:
            saveKitButtonClicked (true, {}, true);
            break;
        case shareKit:
            shareButtonClicked();
            break;
        case exportKit:
            exportKitButtonClicked();
            break;
        case sendKit:
            exportKitToKalvorButtonClicked (false);
            break;
        case sendSelection:
            exportKitToKalvorButtonClicked (true);
            break;
        case cancelTransfer:
            cancelKitTransfer();
            break;
        case exportSelection:
            exportSelectionButtonClicked();
            break;
        case newSound:
            newButtonClicked();
            break;
        case loadSound:
            openButtonClicked();
            break;
        case saveSound:
            saveButtonClicked();
            break;
        case exportSound:
            exportButtonClicked();
            break;
        case audioSettings:
            openAudioSettings();
            break;
        default:
            break;
    }
}

//==============================================================================
bool MainComponent::keyPressed (const juce::KeyPress& key, juce::Component*)
{
    // Every key is swallowed while a kit is saving.
    JUCE_ASSERT_MESSAGE_THREAD

    if (savingKit)
        return true;

    // A key whose step failed counts as handled: it must not reach other components.
    auto handled = true;
    // Only a space in the kit view previews a sound, so only that key gets a failure title.
    const auto previews = key.getKeyCode() == juce::KeyPress::spaceKey && kitView.isVisible();
    runAtEdge ("key press", previews ? "Cannot preview sound" : "", [&]
               { handled = handleKey (key); });
    return handled;
}

// Tries, in order: refuse while a modal component blocks, Control shortcuts of the File menu,
// space to preview in the kit view, then the selected waveform.
bool MainComponent::handleKey (const juce::KeyPress& key)
{
    if (isCurrentlyBlockedByAnotherModalComponent())
        return false;

    if (key.getModifiers().isCtrlDown()
        && matchMenuShortcut (key, kitView.isVisible(), isSoundEditorActive(), getMenuForIndex (fileMenu, "File"), *this))
        return true;

    if (key.getKeyCode() == juce::KeyPress::spaceKey && kitView.isVisible() && previewSelectedSound())
        return true;

    return forwardKeyToSelectedWaveform (key);
}

bool MainComponent::forwardKeyToSelectedWaveform (const juce::KeyPress& key)
{
    return tracksView.isVisible() && tracksView.keyPressedInSelectedTrack (key);
}

// Returns the id of the first fileMenuCommands row that applies to the shown view and matches the
// key, or 0. Mouse-button flags are stripped, and the remaining modifiers must equal Control plus
// the row's own ones exactly. Codes under 256 are compared lower-cased, so S and s match the same
// row.
int findShortcutCommand (const juce::KeyPress& key, bool kitViewShown, bool soundEditorActive)
{
    constexpr auto mouseButtons = juce::ModifierKeys::leftButtonModifier | juce::ModifierKeys::rightButtonModifier | juce::ModifierKeys::middleButtonModifier;
    const auto modifiers = key.getModifiers().getRawFlags() & ~mouseButtons;
    const auto code = key.getKeyCode();

    const auto keyMatches = [code] (int rowCode)
    {
        return code == rowCode
               || (code < 256 && rowCode < 256 && juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) code) == juce::CharacterFunctions::toLowerCase ((juce::juce_wchar) rowCode));
    };

    for (const auto& command : fileMenuCommands)
    {
        const auto applies = command.scope == MenuCommand::anyView
                             || (command.scope == MenuCommand::kitView && kitViewShown)
                             || (command.scope == MenuCommand::soundView && soundEditorActive);

        if (applies && modifiers == (juce::ModifierKeys::ctrlModifier | command.modifiers) && keyMatches (command.keyCode))
            return command.commandId;
    }

    return 0;
}

// Returns false only when no command matches, letting the key go on to other handlers. A matched
// command runs only if its built menu item is enabled.
bool matchMenuShortcut (const juce::KeyPress& key, bool kitViewShown, bool soundEditorActive, const juce::PopupMenu& builtFileMenu, MainComponent& mainScreen)
{
    const auto commandId = findShortcutCommand (key, kitViewShown, soundEditorActive);

    if (commandId == 0)
        return false;

    for (juce::PopupMenu::MenuItemIterator item (builtFileMenu); item.next();)
    {
        if (item.getItem().itemID == commandId)
        {
            if (item.getItem().isEnabled)
                mainScreen.menuItemSelected (commandId, fileMenu);
            break;
        }
    }

    // A disabled command's shortcut is swallowed too.
    return true;
}

//==============================================================================
void MainComponent::openShortcutsWindow()
{
    // An open shortcuts window is brought to the front instead of opening a second one.
    if (auto* open = shortcutsWindow.getComponent())
    {
        open->toFront (true);
        return;
    }

    shortcutsWindow = launchDialog (*this, "kalvor Studio Keyboard Shortcuts", std::make_unique<ShortcutsComponent>(), 620, 460);
}

void MainComponent::openAudioSettings()
{
    // One dialog at a time: both would drive the same device manager.
    if (auto* open = audioSettingsWindow.getComponent())
    {
        open->toFront (true);
        return;
    }

    // The audio settings content is built on the shared Settings instance in a 600 by 380 dialog.
    audioSettingsWindow = launchDialog (*this, "Audio Settings", std::make_unique<AudioSettingsComponent> (Settings::getInstance()), 600, 380);
}
