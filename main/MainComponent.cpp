// MainComponent: construction and teardown, the views, the layout and the kit view's callbacks.

#include "main/MainComponent.h"

#include "app/FileChoosers.h"
#include "app/Settings.h"
#include "app/Utf8Text.h"
#include "main/ScreenFiles.h"
#include "pluginhost/screens/PluginCaptureComponent.h"
#include "ui/style/StudioFonts.h"

#include <algorithm>

namespace
{
    constexpr int menuBarHeight = 24;
    constexpr int progressStripHeight = 20;
    constexpr int contentMargin = 2;

    /** Where a view with a margin goes below the menu bar, given the height left for it. */
    juce::Rectangle<int> contentArea (int width, int menuHeight, int remainingHeight)
    {
        // Insets by the margin on every side and clamps width and height at zero, so a window
        // smaller than the margins gets an empty area rather than a negative one.
        return { contentMargin,
                 menuHeight + contentMargin,
                 std::max (width - 2 * contentMargin, 0),
                 std::max (remainingHeight - 2 * contentMargin, 0) };
    }
} // namespace

MainComponent::MainComponent()
{
    setSize (1600, 1024);

    installMonospacedTypeface (lookAndFeel);
    // Made the global default here; the destructor clears the default only while it still points
    // at this member.
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
    setLookAndFeel (&lookAndFeel);

    // As its own key listener the screen also hears the keys its children leave unused.
    setWantsKeyboardFocus (true);
    addKeyListener (this);

    // Added hidden; showKitView() is what makes it visible.
    addChildComponent (kitView);
    addAndMakeVisible (tracksView);
    tracksView.setListener (this);

    menuBar.setModel (this);
    addAndMakeVisible (menuBar);
    // The menu bar starts in the tracks view's style; setChoppingViewVisible() switches it along
    // with the view.
    menuBar.setLookAndFeel (&tracksView.getLookAndFeel());

    progressBar.setColour (juce::ProgressBar::foregroundColourId, juce::Colour (0xff3388ff));
    progressBar.setColour (juce::ProgressBar::backgroundColourId, juce::Colour (0xff101216));
    progressBar.setTextToDisplay ({});
    addAndMakeVisible (progressBar);

    connectKitViewCallbacks();

    // The importer is shared with the tracks view, and the sound player listens to it alongside
    // this screen.
    importer = std::make_shared<DrumImporter> (true);
    importer->addListener (this);
    tracksView.setImporter (importer);

    // Previews play on the device the settings opened, as long as the screen lives.
    soundPlayer = std::make_shared<FatSamplesPlayer>();
    kitPreviewPlayer = std::make_shared<FatSamplesPlayer>();

    // Without a configured device `previewDevice` stays null, and neither player is attached here
    // or detached in the destructor.
    if (auto& device = Settings::getInstance().audioDevice; device != nullptr)
    {
        previewDevice = &device->deviceManager;
        previewDevice->addAudioCallback (&soundPlayer->sourcePlayer);
    }

    tracksView.setPlayer (soundPlayer);
    tracksView.connectTrackListeners();
    importer->addListener (soundPlayer.get());

    if (previewDevice != nullptr)
        previewDevice->addAudioCallback (&kitPreviewPlayer->sourcePlayer);

    // About 30 ticks per second for the screen's timer callback.
    startTimer (33);

    // The window opens on the menu bar alone.
    kitView.setVisible (false);
    // With both views hidden, setChoppingViewVisible(false) also hides the progress bar, whatever
    // work is running.
    tracksView.setVisible (false);
    setChoppingViewVisible (false);
}

MainComponent::~MainComponent()
{
    // Open dialogs and windows are deleted first, before the work and views below are torn down.
    delete kitSaveDialog.getComponent();

    ++promptGeneration;
    migrationPrompt.close();
    passwordWindow.reset();

    // Running loads and background tasks are stopped before the views, players and device
    // callbacks below are torn down.
    cancelSoundLoad();
    taskRunner.cancelAll();
    closeCaptureViews();

    messageBox.close();
    delete audioSettingsWindow.getComponent();
    delete shortcutsWindow.getComponent();

    // JUCE expects components to let go of a look-and-feel before it is destroyed, and
    // `lookAndFeel` is a member that goes with this screen.
    menuBar.setModel (nullptr);
    menuBar.setLookAndFeel (nullptr);
    setLookAndFeel (nullptr);

    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);

    // Detached from the device before the players go, so the device stops calling their
    // sourcePlayer.
    if (previewDevice != nullptr)
    {
        previewDevice->removeAudioCallback (&soundPlayer->sourcePlayer);
        previewDevice->removeAudioCallback (&kitPreviewPlayer->sourcePlayer);
    }

    // Unregisters both listeners added in the constructor, since the importer is shared and held
    // elsewhere too.
    importer->listeners.remove (soundPlayer.get());
    importer->listeners.remove (this);
}

void MainComponent::init()
{
    // Deferred through a SafePointer, which is null if the screen is deleted before the call runs.
    JUCE_ASSERT_MESSAGE_THREAD

    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<juce::Component> (this)]
                                     { runAtEdge (safeThis, "start-up", "Cannot recover drafts", [] (MainComponent& screen)
                                                  {
                                                        // Nothing open yet: an unfinished kit may be offered.
                                                        if (screen.currentKitFile.empty() && screen.currentSoundFile.empty())
                                                            screen.offerDraftRecovery(); }); });
}

//==============================================================================
void MainComponent::showKitView (bool showKit)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (pluginCaptureView != nullptr || bulkCaptureView != nullptr || pluginPickerWindow != nullptr)
        closeCaptureViews();

    // Capture views were closed above, so none of them is left over the new view.
    kitView.setVisible (showKit);
    setChoppingViewVisible (! showKit);
    resized();
}

void MainComponent::setChoppingViewVisible (bool visible)
{
    JUCE_ASSERT_MESSAGE_THREAD

    tracksView.setVisible (visible);

    // Nonzero progress alone also counts as busy.
    const auto busy = loadingSound || operationRunning || progress != 0.0;
    // Over the kit view the bar shows only for a running operation: a sound still loading while
    // the kit view is up leaves it hidden.
    progressBar.setVisible (busy && (visible || (kitView.isVisible() && operationRunning)));

    // The menu bar wears the style of the view below it.
    auto& style = visible ? tracksView.getLookAndFeel() : kitView.getLookAndFeel();

    if (&menuBar.getLookAndFeel() != &style)
        menuBar.setLookAndFeel (&style);
}

void MainComponent::closeSound()
{
    JUCE_ASSERT_MESSAGE_THREAD

    cancelSoundLoad();
    // Capture views close and the tracks view is emptied only after the load has been cancelled.
    closeCaptureViews();
    tracksView.clear();
    trackImportMode.reset();
    currentSoundFile.clear();
}

void MainComponent::returnToKitClicked()
{
    // Returns without effect when no kit is open or a kit save is running.
    JUCE_ASSERT_MESSAGE_THREAD

    if (currentKitFile.empty() || savingKit)
        return;

    // A load in progress is cancelled at once, before the save prompt, and `draftToDiscard` is
    // emptied.
    if (loadingSound)
    {
        cancelSoundLoad();
        draftToDiscard.clear();
    }

    promptToSaveUnsavedChanges ([this]
                                { runAtEdge ("return to kit", "Cannot return to kit", [this]
                                             {
                                                 closeSound();
                                                 showKitView (true); }); },
                                {});
}

//==============================================================================
void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
}

void MainComponent::resized()
{
    const auto width = getWidth();
    const auto height = getHeight();

    // The menu bar gets at most its height, even in a window shorter than that.
    const auto menuHeight = std::min (height, menuBarHeight);
    menuBar.setBounds (0, 0, width, menuHeight);
    auto remaining = height - menuHeight;

    if (kitView.isVisible())
    {
        if (progressBar.isVisible())
        {
            // At 1600 by 1024: menu 24, a 20 pixel strip at the bottom, and the kit view at (2,
            // 26) sized 1596 by 976.
            const auto strip = std::min (remaining, progressStripHeight);
            progressBar.setBounds (0, height - strip, width, strip);
            remaining -= strip;
        }

        kitView.setBounds (contentArea (width, menuHeight, remaining));
    }
    else if (pluginCaptureView != nullptr && pluginCaptureView->isVisible())
    {
        pluginCaptureView->setBounds (contentArea (width, menuHeight, remaining));
    }
    else if (bulkCaptureView != nullptr && bulkCaptureView->isVisible())
    {
        bulkCaptureView->setBounds (contentArea (width, menuHeight, remaining));
    }
    else if (tracksView.isVisible())
    {
        // Refreshed on every layout so the return button follows the current kit file and name.
        tracksView.showReturnToKit (! currentKitFile.empty(), kitName);
        // The tracks view takes the full width without margins, and the bar goes inside its
        // progress area, moved into this screen's coordinates by adding the view's position.
        tracksView.setBounds (0, menuHeight, width, remaining);
        progressBar.setBounds (tracksView.progressArea() + tracksView.getPosition());
    }
}

//==============================================================================
void MainComponent::connectKitViewCallbacks()
{
    // The kit view is a member: it cannot outlive the screen its callbacks point at.
    kitView.onAddInstrumentClicked = [this] (juce::Button& button)
    { runAtEdge ("add sound button", "Cannot add sound", [&]
                 { showAddSoundMenu (button); }); };

    kitView.onAddArticulationClicked = [this] (juce::Button&, size_t instrument)
    { runAtEdge ("add articulation button", "Cannot add articulations", [&]
                 { chooseArticulationsForInstrument (instrument); }); };

    kitView.onKitPictureClicked = [this] (juce::Button&)
    { runAtEdge ("kit picture button", "Cannot change kit picture", [this]
                 { chooseKitPicture(); }); };

    kitView.onOpenSound = [this] (const std::filesystem::path& soundFile)
    {
        promptToSaveUnsavedChanges ([this, soundFile]
                                    { runAtEdge ("open sound", "Cannot load sound", [&]
                                                 {
                                                     // The kit view is hidden before the current sound is
                                                     // closed and the new one loaded.
                                                     showKitView (false);
                                                     closeSound();
                                                     loadChopping (soundFile, false); }); },
                                    {});
    };

    kitView.onPreviewRequested = [this]
    { runAtEdge ("preview request", "Cannot preview sound", [this]
                 { previewSelectedSound(); }); };

    kitView.onSoundReleased = [this] (const std::filesystem::path& soundFile)
    { runAtEdge ("sound released", {}, [&]
                 { forgetKitPreview (soundFile); }); };

    kitView.onAllSoundsReleased = [this]
    { runAtEdge ("kit closed", {}, [this]
                 { clearKitPreviewCache(); }); };

    kitView.onKitRenamed = [this] (const juce::String& name)
    {
        // Only the stored name and the tracks view's return button change, with no runAtEdge
        // wrapper around them.
        kitName = name;
        tracksView.showReturnToKit (! currentKitFile.empty(), kitName);
    };

    kitView.onError = [this] (const std::string& title, const std::string& message)
    { showMessageBox (title, message, juce::MessageBoxIconType::WarningIcon); };
}

void MainComponent::showAddSoundMenu (juce::Button& anchor)
{
    juce::PopupMenu menu;
    menu.addItem (1, "Open Existing Sound");
    menu.addItem (2, "Create New Sound");
    menu.addItem (3, "Capture VST/AU Kit");

    menu.showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&anchor),
                        [safeThis = juce::Component::SafePointer<juce::Component> (this)] (int result)
                        {
                            // A dismissed menu gives 0, which selects the last title but matches
                            // none of the three actions below.
                            const auto* title = result == 1 ? "Cannot add sound" : result == 2 ? "Cannot create sound"
                                                                                               : "Cannot capture kit";
                            runAtEdge (safeThis, "add sound menu", title, [result] (MainComponent& screen)
                                       {
                                           if (result == 1)
                                               screen.chooseSoundForCurrentKit();
                                           else if (result == 2)
                                               screen.createSoundForCurrentKit ({});
                                           else if (result == 3)
                                               screen.pluginCaptureButtonClicked(); });
                        });
}

void MainComponent::chooseKitPicture()
{
    // Kept in a member because launchAsync returns before the user chooses.
    fileChooser = filechoosers::make ("Choose kit picture...",
                                      screenfiles::chooserStart (Settings::getInstance().lastKitFolder),
                                      "*.png;*.jpg;*.jpeg",
                                      filechoosers::Window::systemDialog);

    fileChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                              [safeThis = juce::Component::SafePointer<juce::Component> (this)] (const juce::FileChooser& chooser)
                              {
                                  runAtEdge (safeThis, "kit picture chooser", "Cannot change kit picture", [&chooser] (MainComponent& screen)
                                             {
                                                 // A cancelled dialog yields an empty File, and the
                                                 // picture stays as it was.
                                                 if (const auto chosen = chooser.getResult(); chosen != juce::File())
                                                     screen.kitView.setKitPicture (kalvor::studio::pathOf (chosen)); });
                              });
}

MainComponent* getSafeMainComponent (const juce::Component::SafePointer<juce::Component>& pointer)
{
    // Null both when the screen has been deleted and when the pointer holds another component
    // type.
    return dynamic_cast<MainComponent*> (pointer.getComponent());
}
