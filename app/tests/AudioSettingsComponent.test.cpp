/*
 * Tests the audio settings dialog's content: the device selector inside a WholeRowViewport, the
 * endpoint address editor with its help and error label, and Cancel and Apply buttons. The fixture
 * opens the silent device at 48 kHz with 256-sample blocks, writes a stored config and launches
 * the component in a DialogWindow as the main screen does. Each test finds parts by component id
 * and pumps the message loop to let posted work run. The tests cover the layout, that the viewport
 * shows only whole selector rows, and what Apply and Cancel store, restore or leave on screen.
 */
#include "app/AudioSettingsComponent.h"

#include "testsupport/ComponentQueries.h"
#include "testsupport/MessageLoop.h"
#include "testsupport/SilentAudioDevice.h"
#include "testsupport/TestFolder.h"
#include "ui/style/StudioColours.h"

#include <functional>
#include <gtest/gtest.h>
#include <set>

using kalvor::testsupport::findComponentByIdAs;
using kalvor::testsupport::pumpMessagesUntil;
using kalvor::testsupport::readFile;
using kalvor::testsupport::writeFile;

namespace
{
    // The "keep" member is one the settings don't model. Tests check that it survives Apply, and
    // that a rejected or cancelled edit leaves the file byte for byte.
    const std::string storedConfig = "{\n    \"kalvorEndpoint\": \"http://kalvor.local\",\n    \"keep\": true\n}";

    /** The dialog as the main screen opens it: owned content of 600 x 380 in a dialog
        window, on its own settings with the silent device open at 48 kHz. */
    class AudioSettingsDialog : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            kalvor::testsupport::installSilentAudioDevice (deviceManager());
            // The Cancel test expects this first setup, 48 kHz and 256-sample blocks, to come
            // back.
            settings.audioDevice->open ("", kalvor::testsupport::silentDeviceName, 256, 0, 2, 48000.0, 4);
            ASSERT_NE (deviceManager().getCurrentAudioDevice(), nullptr);
            writeFile (settings.configPath, storedConfig);

            auto content = std::make_unique<AudioSettingsComponent> (settings);
            content->setSize (600, 380);
            component = content.get();

            juce::DialogWindow::LaunchOptions options;
            options.dialogTitle = "Audio Settings";
            // The dialog window owns the content from here on. The component pointer stays valid
            // only while the dialog lives.
            options.content.setOwned (content.release());
            options.resizable = false;
            // The SafePointer becomes null once the dialog deletes itself on closing, which
            // dialogClosed waits for.
            dialog = options.launchAsync();
            ASSERT_NE (dialog.getComponent(), nullptr);
            dialog->setContentComponentSize (600, 380); // as the main screen does after launching
        }

        void TearDown() override
        {
            // Deleting the window deletes its owned content. When a test has already closed the
            // dialog, the pointer is null and the delete does nothing.
            delete dialog.getComponent();
            settings.audioDevice.reset();
        }

        juce::AudioDeviceManager& deviceManager() { return settings.audioDevice->deviceManager; }

        // Relies on the first child being the viewport. The layout test checks this with the same
        // cast before using it.
        WholeRowViewport& selectorView() { return *dynamic_cast<WholeRowViewport*> (component->getChildComponent (0)); }

        juce::AudioDeviceSelectorComponent* deviceSelector()
        {
            // The selector is the first child of the component the viewport shows. The result is
            // null if it is not a selector.
            return dynamic_cast<juce::AudioDeviceSelectorComponent*> (selectorView().getViewedComponent()->getChildComponent (0));
        }

        juce::TextEditor& editor() { return *findComponentByIdAs<juce::TextEditor> (*component, "kalvorEndpoint"); }
        juce::Label& errorLabel() { return *findComponentByIdAs<juce::Label> (*component, "kalvorEndpointError"); }
        juce::Button& button (const char* id) { return *findComponentByIdAs<juce::Button> (*component, id); }

        void click (const char* id)
        {
            button (id).triggerClick();
            // triggerClick posts the click, so its handler runs only once the posted messages are
            // delivered here.
            ASSERT_TRUE (kalvor::testsupport::deliverPostedMessages());
        }

        bool dialogClosed()
        {
            // Pumps the message loop until the dialog window has been deleted. The result is
            // whatever pumpMessagesUntil reports, which the callers assert.
            return pumpMessagesUntil ([this]
                                      { return dialog == nullptr; });
        }

        Settings settings;
        AudioSettingsComponent* component = nullptr;
        juce::Component::SafePointer<juce::DialogWindow> dialog;
    };
} // namespace

TEST_F (AudioSettingsDialog, LaysOutTheSelectorAddressRowsAndButtons)
{
    ASSERT_EQ (component->getNumChildComponents(), 7);
    auto* viewport = dynamic_cast<WholeRowViewport*> (component->getChildComponent (0));
    ASSERT_NE (viewport, nullptr);
    auto* selector = deviceSelector();
    ASSERT_NE (selector, nullptr);

    // The selector takes the area above the address rows. It sets its own height to fit
    // the device's controls (the silent device's eight outputs need more than there is
    // room for), so it scrolls there instead of running under the address row.
    EXPECT_EQ (viewport->getBounds(), juce::Rectangle<int> (16, 16, 568, 186));
    EXPECT_EQ (selector->getItemHeight(), 32);
    EXPECT_GT (selector->getHeight(), 186);
    EXPECT_TRUE (viewport->isVerticalScrollBarShown());
    // The address row starts 14 pixels below the viewport's bottom at 202. The label is 132 wide,
    // so the editor starts at 148 and takes the remaining 436 of the 568 inner width.
    EXPECT_EQ (component->getChildComponent (3)->getBounds(), juce::Rectangle<int> (16, 216, 132, 32)); // address label
    EXPECT_EQ (editor().getBounds(), juce::Rectangle<int> (148, 216, 436, 32));
    EXPECT_EQ (component->getChildComponent (5)->getBounds(), juce::Rectangle<int> (148, 252, 436, 22)); // help
    EXPECT_EQ (errorLabel().getBounds(), juce::Rectangle<int> (16, 274, 568, 42));
    // The buttons are 100 wide with 10 between them. Apply ends at 584, the 16-pixel margin from
    // 600, and both end at 364, 16 above the bottom of 380. The error label ends at 316.
    EXPECT_EQ (button ("cancelSettings").getBounds(), juce::Rectangle<int> (374, 330, 100, 34));
    EXPECT_EQ (button ("applySettings").getBounds(), juce::Rectangle<int> (484, 330, 100, 34));

    EXPECT_EQ (editor().getText(), "http://kalvor.local");
    EXPECT_EQ (button ("applySettings").getButtonText(), "Apply");
    EXPECT_TRUE (component->isOpaque());
    // The 4 by 4 snapshot starts at (2, 2), so its pixel (1, 1) is the component's (3, 3), inside
    // the margin where only the background shows.
    EXPECT_EQ (component->createComponentSnapshot ({ 2, 2, 4, 4 }).getPixelAt (1, 1), StudioColours::windowBackground);

    // Squeezed to nothing, every part stays at zero size instead of going negative.
    component->setSize (20, 20);
    // Each child's width and height must be zero or more.
    for (auto* child : component->getChildren())
        EXPECT_TRUE (child->getWidth() >= 0 && child->getHeight() >= 0);
}

TEST_F (AudioSettingsDialog, EverySelectorRowIsWholeOrHiddenWhereverItIsScrolled)
{
    auto& view = selectorView();

    // The selector's controls as the user sees them, with where they are in the dialog.
    std::vector<juce::Component*> controls;
    // Stops at the first combo box, list box or button, taking it as one row's control without
    // looking inside. Hidden components are skipped along with their children.
    std::function<void (juce::Component&)> collect = [&] (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            if (! child->isVisible())
                continue;
            if (dynamic_cast<juce::ComboBox*> (child) != nullptr || dynamic_cast<juce::ListBox*> (child) != nullptr || dynamic_cast<juce::Button*> (child) != nullptr)
                controls.push_back (child);
            else
                collect (*child);
        }
    };
    collect (*deviceSelector());
    ASSERT_GE (controls.size(), 4u) << "device, channels, sample rate and buffer size";

    // Puts a control's bounds in dialog coordinates, so view, band and controls compare in one
    // space.
    const auto inDialog = [this] (juce::Component& c)
    { return component->getLocalArea (&c, c.getLocalBounds()); };

    std::set<juce::Component*> seenWhole;

    for (int step = 0; step < 100; ++step)
    {
        // getMaximumVisibleWidth leaves out the scrollbar, so a control is not counted as shown
        // under it.
        const auto viewArea = inDialog (view).withWidth (view.getMaximumVisibleWidth());
        // Controls that fit inside this band count as seen whole at this scroll position.
        const auto whole = component->getLocalArea (&view, view.getWholeRowsArea());
        const auto image = component->createComponentSnapshot (component->getLocalBounds());

        for (auto* control : controls)
        {
            const auto bounds = inDialog (*control);
            const auto shown = bounds.getIntersection (viewArea);
            if (shown.isEmpty())
                continue; // scrolled out of the view

            if (whole.contains (bounds))
            {
                seenWhole.insert (control);
                continue;
            }

            // Not whole: then not seen at all, only the dialog's background is.
            const auto covered = shown.getIntersection (whole);
            EXPECT_TRUE (covered.isEmpty()) << control->getName() << " " << bounds.toString() << " cut at " << whole.toString();

            // Every third pixel in each direction is sampled to keep the check fast. Each sampled
            // point outside the band must be plain background.
            for (int y = shown.getY(); y < shown.getBottom(); y += 3)
            {
                for (int x = shown.getX(); x < shown.getRight(); x += 3)
                {
                    if (! whole.contains (x, y))
                    {
                        ASSERT_EQ (image.getPixelAt (x, y), StudioColours::windowBackground) << control->getName() << " shows at " << x << ", " << y;
                    }
                }
            }

            // hitTest takes coordinates relative to the view, so the view area's origin is
            // subtracted from the centre of the control's shown part.
            EXPECT_FALSE (view.hitTest (shown.getCentreX() - viewArea.getX(), shown.getCentreY() - viewArea.getY())) << "a hidden row takes no clicks";
        }

        // Scrolled on as by the wheel, a few pixels at a time, to the end.
        const auto before = view.getViewPositionY();
        view.setViewPosition (0, before + 5);
        // A step that leaves the position unchanged means the end is reached. The outer loop also
        // stops after 100 steps.
        if (view.getViewPositionY() == before)
            break;
        // The row stops must be sorted ascending for binary_search, and each position reached must
        // be one of them.
        EXPECT_TRUE (std::binary_search (view.getRowStops().begin(), view.getRowStops().end(), view.getViewPositionY())) << "scrolls from row to row";
    }

    // Every control must have been seen whole at some scroll position.
    EXPECT_EQ (seenWhole.size(), controls.size()) << "every row can be seen whole";

    // And back up to the first row.
    for (int step = 0; step < 100 && view.getViewPositionY() > 0; ++step)
        view.setViewPosition (0, view.getViewPositionY() - 5);
    // Scrolling up in 5-pixel steps must reach the top row within 100 steps.
    EXPECT_EQ (view.getViewPositionY(), 0);
}

TEST_F (AudioSettingsDialog, RejectedAddressIsShownAndNothingIsStored)
{
    editor().setText ("   ");
    // An address of spaces only is refused.
    click ("applySettings");

    EXPECT_TRUE (errorLabel().getText().startsWith ("The kalvor address is empty.")) << errorLabel().getText();
    EXPECT_EQ (editor().findColour (juce::TextEditor::outlineColourId), StudioColours::error);
    EXPECT_EQ (editor().findColour (juce::TextEditor::focusedOutlineColourId), StudioColours::error);
    EXPECT_NE (dialog.getComponent(), nullptr);
    // Neither the file nor deviceAddress changes after the refusal.
    EXPECT_EQ (readFile (settings.configPath), storedConfig);
    EXPECT_EQ (settings.deviceAddress, "http://kalvor.local");

    // The next edit clears the marking, so the style's colours apply again.
    editor().insertTextAtCaret ("k");
    // The error label is cleared by posted work, so the test pumps messages until it is empty.
    EXPECT_TRUE (pumpMessagesUntil ([this]
                                    { return errorLabel().getText().isEmpty(); }));
    // The colours are removed, not set to other ones, so the style's own outline colours take
    // effect again.
    EXPECT_FALSE (editor().isColourSpecified (juce::TextEditor::outlineColourId));
    EXPECT_FALSE (editor().isColourSpecified (juce::TextEditor::focusedOutlineColourId));
}

TEST_F (AudioSettingsDialog, ApplyStoresTheNormalisedAddressAndCloses)
{
    editor().setText ("192.168.1.20");
    click ("applySettings");

    ASSERT_TRUE (dialogClosed());
    EXPECT_EQ (settings.deviceAddress, "http://192.168.1.20");

    const auto stored = juce::JSON::parse (readFile (settings.configPath));
    EXPECT_EQ (stored["kalvorEndpoint"].toString(), "http://192.168.1.20");
    EXPECT_EQ (stored["audioDeviceOut"].toString(), kalvor::testsupport::silentDeviceName);
    EXPECT_EQ ((int) stored["sampleRate"], 48000);
    EXPECT_TRUE ((bool) stored["keep"]); // members the settings don't know survive
}

TEST_F (AudioSettingsDialog, CancelPutsTheFirstSetupBackWithoutWriting)
{
    // A choice made in the selector applies at once.
    auto changed = deviceManager().getAudioDeviceSetup();
    // Applied to both the manager and the settings, as a choice in the selector would be.
    changed.sampleRate = 96000.0;
    changed.bufferSize = 512;
    ASSERT_TRUE (deviceManager().setAudioDeviceSetup (changed, true).isEmpty());
    settings.setAudioDeviceSetup (changed);
    editor().setText ("10.0.0.9");

    // Delivers the change messages so the selector has seen the new setup before Cancel.
    ASSERT_TRUE (kalvor::testsupport::deliverPostedMessages()); // the selector follows the change
    click ("cancelSettings");

    ASSERT_TRUE (dialogClosed());
    const auto restored = deviceManager().getAudioDeviceSetup();
    // Cancel returns the manager, the open device and the settings to the fixture's 48000 Hz and
    // 256 samples.
    EXPECT_EQ (restored.sampleRate, 48000.0);
    EXPECT_EQ (restored.bufferSize, 256);
    EXPECT_EQ (deviceManager().getCurrentAudioDevice()->getCurrentSampleRate(), 48000.0);
    EXPECT_EQ (settings.sampleRate, 48000.0);
    EXPECT_EQ (settings.bufferSize, 256);
    EXPECT_EQ (settings.deviceAddress, "http://kalvor.local");
    EXPECT_EQ (readFile (settings.configPath), storedConfig);
}

TEST_F (AudioSettingsDialog, FailedSaveIsReportedAndTheDialogStays)
{
    // A folder where the settings file should be makes the save fail.
    std::filesystem::remove (settings.configPath);
    // The file is removed first so a directory can take its path.
    std::filesystem::create_directory (settings.configPath);

    editor().setText ("192.168.1.20");
    click ("applySettings");

    // The failure appears in an alert window titled "Audio settings", which opens asynchronously.
    ASSERT_TRUE (pumpMessagesUntil ([]
                                    { return ! kalvor::testsupport::findAlertWindows ("Audio settings").empty(); }));
    EXPECT_NE (dialog.getComponent(), nullptr);
    EXPECT_EQ (settings.deviceAddress, "http://kalvor.local");

    // Deletes the alert windows so none stays open into later tests.
    for (auto* box : kalvor::testsupport::findAlertWindows ("Audio settings"))
        delete box;
}
