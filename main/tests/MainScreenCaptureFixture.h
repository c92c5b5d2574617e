#pragma once

#include "main/tests/MainScreenFixture.h"

#include "app/Utf8Text.h"
#include "main/ScreenFiles.h"
#include "pluginhost/screens/PluginCaptureComponent.h"
#include "pluginhost/screens/PluginSelectionComponent.h"
#include "testsupport/ComponentQueries.h"
#include "testsupport/TestInstrument.h"

#include <chrono>
#include <optional>

namespace capturescreentest
{
    constexpr int newSoundCommand = 1011, captureCommand = 20;
    constexpr auto sweepTimeout = std::chrono::minutes (4);
} // namespace capturescreentest

/** The real main screen on the paced silent test device with settings in the test folder,
    and the steps of a capture journey: answering boxes and choosers, and choosing the test
    instrument in the picker. */
class MainScreenCapture : public mainscreentest::IsolatedMainScreenTest
{
protected:
    void SetUp() override
    {
        IsolatedMainScreenTest::SetUp();

        if (! IsSkipped())
            Settings::getInstance().audioDevice->open ("", kalvor::testsupport::silentDeviceName, 256, 0, 2, 44100.0, 2);
    }

    /** Waits for the box titled so, checks its message and presses its button. */
    void answerBox (const juce::String& title, const juce::String& message, const juce::String& button = "ok ")
    {
        kalvor::testsupport::pumpMessagesUntil ([&]
                                                { return ! kalvor::testsupport::findAlertWindows (title).empty(); });
        const auto boxes = kalvor::testsupport::findAlertWindows (title);
        ASSERT_FALSE (boxes.empty()) << title;
        EXPECT_EQ (kalvor::testsupport::getAlertMessage (*boxes.back()), message) << title;
        auto* answer = kalvor::testsupport::findAlertButton (*boxes.back(), button);
        ASSERT_NE (answer, nullptr) << button;
        juce::Component::SafePointer<juce::Component> answered (boxes.back());
        answer->triggerClick();
        ASSERT_TRUE (kalvor::testsupport::pumpMessagesUntil ([&]
                                                             { return answered == nullptr; }));
        ASSERT_TRUE (kalvor::testsupport::deliverPostedMessages());
    }

    /** While a capture page works, closing the studio is refused as busy and opening a
        sound waits for the capture to be cancelled. */
    void expectLeavingRefused (const std::filesystem::path& soundToOpen)
    {
        bool cancelled = false;
        mainScreen->confirmClose ([]
                                  { FAIL() << "closed while capturing"; },
                                  [&]
                                  { cancelled = true; });
        EXPECT_TRUE (cancelled);
        answerBox ("Studio is busy", "Wait for the current operation to finish before saving or changing the kit.");

        mainScreen->getKitView().onOpenSound (soundToOpen);
        answerBox ("Kit capture is running", "Cancel the capture before closing or changing the kit. Completed sounds are already saved.");
    }

    /** Types a name into the save chooser on screen and saves. */
    void answerSaveChooser (const std::filesystem::path& inFolder, const juce::String& name)
    {
        juce::FileChooserDialogBox* dialog = nullptr;
        ASSERT_TRUE (kalvor::testsupport::pumpMessagesUntil ([&]
                                                             {
                                            auto* modal = juce::Component::getCurrentlyModalComponent();
                                            dialog = dynamic_cast<juce::FileChooserDialogBox*> (modal);
                                            return dialog != nullptr; }));
        auto* browser = mainscreentest::findDescendant<juce::FileBrowserComponent> (*dialog);
        ASSERT_NE (browser, nullptr);
        std::filesystem::create_directories (inFolder);
        browser->setRoot (kalvor::studio::fileOf (inFolder));
        browser->setFileName (name);
        auto* save = mainscreentest::findButtonTexted (*dialog, "Save");
        ASSERT_NE (save, nullptr);
        save->triggerClick();
        ASSERT_TRUE (kalvor::testsupport::deliverPostedMessages());
    }

    /** The picker's page, once the picker window is on screen. */
    kalvor::pluginhost::PluginSelectionComponent* waitForPicker()
    {
        kalvor::testsupport::pumpMessagesUntil ([this]
                                                { return mainScreen->getPluginPickerWindow() != nullptr && mainScreen->getPluginPickerWindow()->isShowing(); });
        auto* window = mainScreen->getPluginPickerWindow();
        return window != nullptr ? mainscreentest::findDescendant<kalvor::pluginhost::PluginSelectionComponent> (*window) : nullptr;
    }

    /** Chooses the test instrument in the picker, as a user would after a scan found it. */
    void chooseTestInstrument (kalvor::pluginhost::PluginSelectionComponent& picker)
    {
        picker.getCatalog()->getKnownPlugins().addType (kalvor::testsupport::describeTestPlugin());
        ASSERT_TRUE (kalvor::testsupport::pumpMessagesUntil ([&]
                                                             { return picker.getPluginListComponent()->getTableListBox().getNumRows() == 1; }));
        picker.selectInstrument (0);
    }

    /** Opens the capture page for the test instrument on an empty sound saved as Snare. */
    kalvor::pluginhost::PluginCaptureComponent* openCapturePage()
    {
        mainScreen->menuItemSelected (capturescreentest::newSoundCommand, 0);
        mainScreen->menuItemSelected (capturescreentest::captureCommand, 0);
        answerSaveChooser (folder / "sounds", "Snare");
        auto* picker = waitForPicker();
        if (picker == nullptr)
            return nullptr;
        chooseTestInstrument (*picker);
        kalvor::testsupport::pumpMessagesUntil ([this]
                                                { return mainScreen->getPluginCaptureView() != nullptr; });
        auto* page = mainScreen->getPluginCaptureView();
        if (page != nullptr)
            kalvor::testsupport::pumpMessagesUntil ([page]
                                                    { return ! page->isBusy(); });
        return page;
    }
};
