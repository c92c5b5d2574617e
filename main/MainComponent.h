#pragma once

#include "app/ScopedMessageBox.h"
#include "app/TaskRunner.h"
#include "kiteditor/KitComponent.h"
#include "sound/DrumImporter.h"
#include "sound/FatSamplesPlayer.h"
#include "soundeditor/TracksViewComponent.h"
#include "ui/style/MyLookAndFeel.h"

#include <functional>
#include <juce_gui_basics/juce_gui_basics.h>
#include <memory>

/** The main screen: the main window's only content. It carries the studio's menus, owns
    the background jobs of its workflows and decides whether the studio may close.

    This is the main screen as far as the foundation needs it: its size, its deferred
    initialisation, the close question, the File menu's "Audio" command, the sound editor
    page over an empty sound of its own, and the kit view, which the editor's way back to
    the kit shows. The capture views and the kit and sound workflows join it later.
    Message thread only.
*/
class MainComponent : public juce::Component,
                      public juce::MenuBarModel,
                      public TracksViewComponent::Listener,
                      public std::enable_shared_from_this<MainComponent>
{
public:
    /** Sets the main screen's size to 1600 x 1024, makes its style the application's
        default look-and-feel and plays its previews on the settings' audio device. */
    MainComponent();

    /** Cancels and joins every background job before anything else goes. */
    ~MainComponent() override;

    /** Posts the rest of the initialisation to the message loop; called once, right
        after the main window has made the main screen. */
    void init();

    /** Decides a close request. While a background job runs it shows "Studio is busy"
        and calls onStay at once; otherwise it calls onClose. Either callback may be
        empty. */
    void confirmClose (std::function<void()> onClose, std::function<void()> onStay);

    /** The sound editor's request to go back to the kit view: the editor page is left. */
    void returnToKitClicked() override;

    /** The sound editor page. */
    TracksViewComponent& getSoundEditor() noexcept { return soundEditor; }

    /** True while the sound editor page is the screen's content. */
    bool isShowingSoundEditor() const noexcept { return soundEditor.isVisible(); }

    /** The kit view, the only owner of the open kit. */
    KitComponent& getKitView() noexcept { return kitView; }

    /** True while the kit view is the screen's content. */
    bool isShowingKitView() const noexcept { return kitView.isVisible(); }

    /** The sound the editor page shows. */
    const std::shared_ptr<DrumImporter>& getImporter() const noexcept { return importer; }

    /** The preview player of the sound editor. */
    const std::shared_ptr<FatSamplesPlayer>& getPreviewPlayer() const noexcept { return previewPlayer; }

    /** The runner of the main screen's background jobs. */
    TaskRunner& getTaskRunner() noexcept { return taskRunner; }

    /** The audio settings dialog while it is open, else null. */
    juce::DialogWindow* getAudioSettingsWindow() const noexcept { return audioSettingsWindow.getComponent(); }

    /** The box the main screen shows at the moment, if any. */
    const kalvor::studio::ScopedMessageBox& getMessageBox() const noexcept { return messageBox; }

    // juce::MenuBarModel
    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex (int topLevelMenuIndex, const juce::String& menuName) override;
    void menuItemSelected (int menuItemID, int topLevelMenuIndex) override;

    void paint (juce::Graphics&) override;
    void resized() override;

    /** The File menu's command that opens the audio settings dialog. */
    static constexpr int audioSettingsCommand = 1015;

private:
    void openAudioSettings();

    kalvor::studio::ScopedMessageBox messageBox;
    MyLookAndFeel lookAndFeel;
    juce::MenuBarComponent menuBar;
    juce::Component::SafePointer<juce::DialogWindow> audioSettingsWindow;
    TaskRunner taskRunner;
    std::shared_ptr<DrumImporter> importer = std::make_shared<DrumImporter> (true);
    std::shared_ptr<FatSamplesPlayer> previewPlayer = std::make_shared<FatSamplesPlayer>();
    juce::AudioDeviceManager* previewDevice = nullptr;
    TracksViewComponent soundEditor;
    KitComponent kitView;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MainComponent)
};
