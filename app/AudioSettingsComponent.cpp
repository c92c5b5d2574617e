/*
 * Builds the body of the audio settings dialog and turns its two buttons into changes of the
 * settings. The constructor records the manager's set-up before the selector can alter it. Cancel
 * hands that record back through restoreInitialSetup() and always closes. Apply checks the typed
 * address, passes it to the settings through applyChanges(), and closes only on success. Failures
 * go to message boxes that this component does not own.
 */
#include "app/AudioSettingsComponent.h"

#include "app/DeviceAddress.h"
#include "app/ScopedMessageBox.h"
#include "app/Utf8Text.h"
#include "ui/style/StudioColours.h"

#include <fmt/format.h>
#include <stdexcept>

namespace
{
    constexpr const char* failureTitle = "Audio settings";

    void showFailure (const std::exception& failure)
    {
        // Unowned: a failure met while cancelling is still shown after the dialog closes.
        kalvor::studio::showUnownedMessageBox (kalvor::studio::makeWarningBoxOptions (failureTitle, kalvor::studio::juceText (failure.what())));
    }
} // namespace

// The set-up is copied in the initialiser list, before the selector exists, so it is the one in
// use when the dialog opened.
AudioSettingsComponent::AudioSettingsComponent (Settings& settingsToUse)
    : settings (settingsToUse),
      initialSetup (settingsToUse.audioDevice->deviceManager.getAudioDeviceSetup())
{
    setOpaque (true);

    // Offers no input channels and up to 32 output channels shown as stereo pairs. It shows no
    // MIDI choices and displays the advanced options without a button.
    deviceSelector = std::make_unique<juce::AudioDeviceSelectorComponent> (settings.audioDevice->deviceManager,
                                                                           0,
                                                                           0,
                                                                           0,
                                                                           32,
                                                                           false,
                                                                           false,
                                                                           true,
                                                                           false);
    deviceSelector->setItemHeight (32);

    // A content width of 0 holds only until the first resized() passes the real width.
    selectorViewport.setContent (deviceSelector.get(), 0);

    addAndMakeVisible (selectorViewport);
    addAndMakeVisible (cancelButton);
    addAndMakeVisible (applyButton);
    addAndMakeVisible (addressLabel);
    addAndMakeVisible (addressEditor);
    addAndMakeVisible (helpLabel);
    addAndMakeVisible (errorLabel);

    addressLabel.setText ("kalvor address", juce::dontSendNotification);

    addressEditor.setComponentID ("kalvorEndpoint");
    addressEditor.setTooltip ("The kalvor that receives kits sent from Studio.");
    addressEditor.setMultiLine (false);
    addressEditor.setJustification (juce::Justification::centredLeft);
    addressEditor.setIndents (7, 0);
    addressEditor.setText (kalvor::studio::juceText (settings.deviceAddress), false);

    helpLabel.setText ("Host name or IP address, with optional port.", juce::dontSendNotification);
    helpLabel.setFont (helpLabel.getFont().withHeight (11.0f));

    errorLabel.setComponentID ("kalvorEndpointError");
    errorLabel.setColour (juce::Label::textColourId, StudioColours::error);
    errorLabel.setFont (errorLabel.getFont().withHeight (13.0f));

    cancelButton.setButtonText ("Cancel");
    cancelButton.setComponentID ("cancelSettings");
    applyButton.setButtonText ("Apply");
    applyButton.setComponentID ("applySettings");

    // Any edit removes the rejection shown by the last Apply.
    addressEditor.onTextChange = [this]
    { clearAddressError(); };

    cancelButton.addListener (this);
    applyButton.addListener (this);
}

AudioSettingsComponent::~AudioSettingsComponent()
{
    // The listeners added in the constructor are removed before the member buttons are destroyed.
    cancelButton.removeListener (this);
    applyButton.removeListener (this);
}

void AudioSettingsComponent::paint (juce::Graphics& g)
{
    g.fillAll (StudioColours::windowBackground);
}

void AudioSettingsComponent::resized()
{
    // Juce's rectangle operations never go below zero size, so a tiny dialog only
    // squeezes the rows.
    auto area = getLocalBounds().reduced (16);

    auto buttonRow = area.removeFromBottom (34);
    applyButton.setBounds (buttonRow.removeFromRight (100));
    buttonRow.removeFromRight (10);
    cancelButton.setBounds (buttonRow.removeFromRight (100));

    area.removeFromBottom (14);

    // The 100-pixel block holds a 32-pixel address row, a 4-pixel gap and a 22-pixel help line,
    // which leaves 42 pixels for the error label.
    auto addressBlock = area.removeFromBottom (100);
    auto addressRow = addressBlock.removeFromTop (32);
    addressLabel.setBounds (addressRow.removeFromLeft (132));
    addressEditor.setBounds (addressRow);

    addressBlock.removeFromTop (4);
    auto helpLine = addressBlock.removeFromTop (22);
    // The help line is indented by the label's 132-pixel width, so its text lines up with the
    // editor.
    helpLine.removeFromLeft (132);
    helpLabel.setBounds (helpLine);
    errorLabel.setBounds (addressBlock);

    area.removeFromBottom (14);
    // The selector gets whatever height remains above the address block.
    layOutSelector (area);
}

void AudioSettingsComponent::layOutSelector (juce::Rectangle<int> area)
{
    selectorViewport.setBounds (area);

    // The selector keeps the height it chooses; room for the scroll bar is kept free
    // so that the controls don't move when it appears.
    selectorViewport.setContent (deviceSelector.get(), juce::jmax (area.getWidth() - selectorViewport.getScrollBarThickness(), 0));
}

void AudioSettingsComponent::buttonClicked (juce::Button* button)
{
    // Cancel closes the dialog even when restoring fails.
    if (button == &cancelButton)
    {
        restoreInitialSetup();
        closeDialog();
    }
    else if (button == &applyButton)
    {
        applyChanges();
    }
}

void AudioSettingsComponent::applyChanges()
{
    JUCE_ASSERT_MESSAGE_THREAD

    std::string address;

    try
    {
        // Only std::invalid_argument from the address check is caught here; any other exception
        // leaves the method.
        address = kalvor::studio::normaliseDeviceAddress (addressEditor.getText().toStdString());
    }
    catch (const std::invalid_argument& rejection)
    {
        errorLabel.setText (kalvor::studio::juceText (rejection.what()), juce::dontSendNotification);
        addressEditor.setColour (juce::TextEditor::outlineColourId, StudioColours::error);
        addressEditor.setColour (juce::TextEditor::focusedOutlineColourId, StudioColours::error);
        addressEditor.grabKeyboardFocus();
        // Returning keeps the dialog open with focus in the editor, and nothing has been stored.
        return;
    }

    try
    {
        settings.applyAudioSettings (address);
        // The editor is refilled from the settings, so it shows the address as stored, not as
        // typed.
        addressEditor.setText (kalvor::studio::juceText (settings.deviceAddress), false);
        closeDialog();
    }
    catch (const std::exception& failure)
    {
        // A failed apply leaves the dialog open.
        showFailure (failure);
    }
}

void AudioSettingsComponent::restoreInitialSetup()
{
    JUCE_ASSERT_MESSAGE_THREAD

    try
    {
        const auto error = settings.audioDevice->deviceManager.setAudioDeviceSetup (initialSetup, true);

        // The framework reports failure as text, so it is turned into an exception that shares the
        // one failure path.
        if (error.isNotEmpty())
            throw std::runtime_error (fmt::format ("could not restore audio device setup: {}", error.toStdString()));

        // This is reached only when the manager accepted the set-up, so the settings never record
        // one that failed.
        settings.setAudioDeviceSetup (initialSetup);
    }
    catch (const std::exception& failure)
    {
        showFailure (failure);
    }
}

void AudioSettingsComponent::closeDialog()
{
    // With no enclosing dialog window, nothing happens.
    if (auto* dialog = findParentComponentOfClass<juce::DialogWindow>())
        dialog->exitModalState (0);
}

void AudioSettingsComponent::clearAddressError()
{
    // Clears the message that a rejected Apply put under the address row.
    errorLabel.setText ({}, juce::dontSendNotification);

    // Without its own outline colours the editor takes the look-and-feel's again.
    addressEditor.removeColour (juce::TextEditor::outlineColourId);
    addressEditor.removeColour (juce::TextEditor::focusedOutlineColourId);
    addressEditor.repaint();
}
