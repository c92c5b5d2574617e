#include "main/MainComponent.h"

#include "app/AudioSettingsComponent.h"
#include "app/MenuCommand.h"
#include "app/Settings.h"
#include "app/Utf8Text.h"
#include "ui/style/StudioColours.h"
#include "ui/style/StudioFonts.h"

namespace
{
    /** The File menu's commands that precede a separator. */
    bool startsMenuSection (int commandId)
    {
        return commandId == 1005 || commandId == 1011 || commandId == MainComponent::audioSettingsCommand;
    }

    /** The command that only shows while a kit is being sent. */
    constexpr int cancelKitTransferCommand = 1009;
} // namespace

MainComponent::MainComponent()
{
    installMonospacedTypeface (lookAndFeel);
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    menuBar.setModel (this);
    addAndMakeVisible (menuBar);

    // Previews play on the device the settings opened, as long as the screen lives.
    if (auto& device = Settings::getInstance().audioDevice; device != nullptr)
    {
        previewDevice = &device->deviceManager;
        previewDevice->addAudioCallback (&previewPlayer->sourcePlayer);
    }

    importer->addListener (previewPlayer.get());

    soundEditor.setListener (this);
    soundEditor.setImporter (importer);
    soundEditor.setPlayer (previewPlayer);
    addAndMakeVisible (soundEditor);

    // A failed kit edit is shown in a warning box under the edit's own title.
    kitView.onError = [this] (const std::string& title, const std::string& message)
    {
        messageBox = kalvor::studio::ScopedMessageBox::show (kalvor::studio::makeWarningBoxOptions (kalvor::studio::juceText (title), kalvor::studio::juceText (message))
                                                                 .withAssociatedComponent (this));
    };
    addChildComponent (kitView);

    setSize (1600, 1024);
}

MainComponent::~MainComponent()
{
    taskRunner.cancelAll();

    messageBox.close();
    delete audioSettingsWindow.getComponent();

    menuBar.setModel (nullptr);

    importer->listeners.remove (previewPlayer.get());

    if (previewDevice != nullptr)
        previewDevice->removeAudioCallback (&previewPlayer->sourcePlayer);

    if (&juce::LookAndFeel::getDefaultLookAndFeel() == &lookAndFeel)
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
}

void MainComponent::init()
{
    JUCE_ASSERT_MESSAGE_THREAD

    juce::MessageManager::callAsync ([safeThis = juce::Component::SafePointer<MainComponent> (this)]
                                     {
                                         // Offering an unfinished kit draft for recovery joins
                                         // here with the kit workflows; until then there is
                                         // nothing to open.
                                         if (safeThis == nullptr)
                                             return; });
}

void MainComponent::confirmClose (std::function<void()> onClose, std::function<void()> onStay)
{
    JUCE_ASSERT_MESSAGE_THREAD

    if (taskRunner.runningCount() > 0)
    {
        messageBox = kalvor::studio::ScopedMessageBox::show (kalvor::studio::makeWarningBoxOptions ("Studio is busy",
                                                                                                    "Wait for the current operation to finish before closing Studio.")
                                                                 .withAssociatedComponent (this));
        if (onStay)
            onStay();
        return;
    }

    // Nothing can be unsaved yet: no kit or sound is open on this screen.
    if (onClose)
        onClose();
}

void MainComponent::returnToKitClicked()
{
    JUCE_ASSERT_MESSAGE_THREAD

    soundEditor.setVisible (false);
    kitView.setVisible (true);
}

juce::StringArray MainComponent::getMenuBarNames()
{
    return { "File" };
}

juce::PopupMenu MainComponent::getMenuForIndex (int topLevelMenuIndex, const juce::String&)
{
    juce::PopupMenu menu;

    if (topLevelMenuIndex != 0)
        return menu;

    for (const auto& command : fileMenuCommands)
    {
        if (command.commandId == cancelKitTransferCommand)
            continue; // no kit is being sent

        if (startsMenuSection (command.commandId))
            menu.addSeparator();

        // Only the audio settings work here until the kit and sound workflows arrive. The
        // shortcuts shown are those of the view on screen: the sound editor, or the kit
        // view that leaving it goes back to.
        const bool soundViewVisible = isShowingSoundEditor();
        menu.addItem (command.createMenuItem (command.commandId == audioSettingsCommand, ! soundViewVisible, soundViewVisible));
    }

    return menu;
}

void MainComponent::menuItemSelected (int menuItemID, int)
{
    if (menuItemID == audioSettingsCommand)
        openAudioSettings();
}

void MainComponent::paint (juce::Graphics& g)
{
    g.fillAll (StudioColours::windowBackground);
}

void MainComponent::resized()
{
    auto area = getLocalBounds();
    menuBar.setBounds (area.removeFromTop (juce::LookAndFeel::getDefaultLookAndFeel().getDefaultMenuBarHeight()));
    soundEditor.setBounds (area);
    kitView.setBounds (area);
}

void MainComponent::openAudioSettings()
{
    JUCE_ASSERT_MESSAGE_THREAD

    // One dialog at a time: both would drive the same device manager.
    if (auto* open = audioSettingsWindow.getComponent())
    {
        open->toFront (true);
        return;
    }

    auto content = std::make_unique<AudioSettingsComponent> (Settings::getInstance());
    content->setSize (600, 380);

    juce::DialogWindow::LaunchOptions options;
    options.dialogTitle = "Audio Settings";
    options.content.setOwned (content.release());
    options.componentToCentreAround = this;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;

    audioSettingsWindow = options.launchAsync();

    // The framework sizes the window for its own title bar before it switches to the
    // native one, which would leave the content a little larger than asked.
    if (auto* window = audioSettingsWindow.getComponent())
        window->setContentComponentSize (600, 380);
}
