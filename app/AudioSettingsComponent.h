#pragma once

#include "app/Settings.h"
#include "app/WholeRowViewport.h"
#include "ui/style/StudioColours.h"

#include <juce_audio_utils/juce_audio_utils.h>
#include <memory>

/** The content of the "Audio Settings" dialog: the framework's device selector working
    live on the studio's device manager, and the address of the module that receives
    kits. Apply stores both in the settings file and closes the dialog; Cancel puts back
    the device set-up found when the dialog opened and closes it. Message thread only.

    The selector sets its own height to fit the controls of the device it shows, which
    for a device with many outputs is more than the dialog has room for; it sits in a
    scrolling view that shows only whole rows, so that none runs under the address rows. */
class AudioSettingsComponent : public juce::Component,
                               public juce::Button::Listener
{
public:
    explicit AudioSettingsComponent (Settings& settings);
    ~AudioSettingsComponent() override;

    void paint (juce::Graphics&) override;
    void resized() override;
    void buttonClicked (juce::Button*) override;

    /** Checks and normalises the typed address, stores it with the device set-up now in
        use and closes the dialog. A rejected address is shown under the address row and
        nothing is stored; a failed save is shown in a message box. */
    void applyChanges();

    /** Puts the device set-up found at construction back on the device manager and into
        the settings (in memory only). A failure is shown in a message box. */
    void restoreInitialSetup();

    /** Ends the modal state of the enclosing dialog window, if there is one. */
    void closeDialog();

private:
    void clearAddressError();
    void layOutSelector (juce::Rectangle<int> area);

    Settings& settings;
    juce::AudioDeviceManager::AudioDeviceSetup initialSetup;
    std::unique_ptr<juce::AudioDeviceSelectorComponent> deviceSelector;
    WholeRowViewport selectorViewport { StudioColours::windowBackground };
    juce::Label addressLabel;
    juce::TextEditor addressEditor;
    juce::Label helpLabel;
    juce::Label errorLabel;
    juce::TextButton cancelButton;
    juce::TextButton applyButton;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AudioSettingsComponent)
};
