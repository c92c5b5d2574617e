#include "app/MainWindow.h"

#include "app/Settings.h"
#include "main/MainComponent.h"
#include "sound/tests/SoundTestSupport.h"
#include "testsupport/ComponentQueries.h"
#include "testsupport/MessageLoop.h"
#include "testsupport/SilentAudioDevice.h"

#include <atomic>
#include <gtest/gtest.h>

using kalvor::testsupport::deliverPostedMessages;
using kalvor::testsupport::findAlertWindows;
using kalvor::testsupport::pumpMessagesUntil;

namespace
{
    juce::Label* findLabelIn (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
        {
            if (auto* label = dynamic_cast<juce::Label*> (child))
                return label;

            if (auto* found = findLabelIn (*child))
                return found;
        }

        return nullptr;
    }

    /** The main window as start-up makes it. A close that goes through asks the
        framework to quit, which ends this process's message loop: a test that lets a
        close through ends with it. */
    class MainWindowClose : public ::testing::Test
    {
    protected:
        void SetUp() override
        {
            Settings::getInstance() = Settings(); // as a new process has them: the last test closed the device
            kalvor::testsupport::installSilentAudioDevice (Settings::getInstance().audioDevice->deviceManager);
            window = std::make_unique<GuiAppApplication::MainWindow> ("Kalvor Studio (2.2.3)");
        }

        void TearDown() override
        {
            release = true;
            window.reset();
            Settings::getInstance().audioDevice.reset();
        }

        void startBlockingJob()
        {
            window->getMainComponent().beginOperation ("exporting preset ... ", {}, [this] (kalvor::studio::CancellationToken token, std::atomic<double>&)
                                                       {
                                                           while (! release && ! token.isCancelled())
                                                               std::this_thread::yield(); });
        }

        static bool quitRequested() { return juce::MessageManager::getInstance()->hasStopMessageBeenSent(); }

        std::unique_ptr<GuiAppApplication::MainWindow> window;
        std::atomic<bool> release { false };
    };
} // namespace

TEST_F (MainWindowClose, WindowShowsTheMainScreenCentredAtItsShare)
{
    EXPECT_EQ (window->getName(), "Kalvor Studio (2.2.3)");
    EXPECT_TRUE (window->isVisible());
    EXPECT_TRUE (window->isUsingNativeTitleBar());
    EXPECT_TRUE (window->isResizable());
    EXPECT_EQ (window->getWidth(), 1280);
    EXPECT_EQ (window->getHeight(), 716);
    EXPECT_EQ (window->getContentComponent(), &window->getMainComponent());
    EXPECT_EQ (window->getMainComponent().getBounds(), juce::Rectangle<int> (0, 0, 1280, 716));

    const auto screen = juce::Desktop::getInstance().getDisplays().getDisplayForRect (window->getScreenBounds())->userArea;
    EXPECT_NEAR (window->getScreenBounds().getCentreX(), screen.getCentreX(), 1);
}

TEST_F (MainWindowClose, BusyMainScreenRefusesAndTheNextRequestAsksAgain)
{
    startBlockingJob();

    window->requestClose();
    EXPECT_FALSE (window->isClosing());
    ASSERT_TRUE (pumpMessagesUntil ([]
                                    { return findAlertWindows ("Studio is busy").size() == 1u; }));

    // The user answers the box; a later close asks again.
    findAlertWindows ("Studio is busy")[0]->exitModalState (0);
    ASSERT_TRUE (pumpMessagesUntil ([]
                                    { return findAlertWindows ("Studio is busy").empty(); }));

    window->closeButtonPressed();
    EXPECT_FALSE (window->isClosing());
    EXPECT_TRUE (pumpMessagesUntil ([]
                                    { return findAlertWindows ("Studio is busy").size() == 1u; }));

    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_FALSE (quitRequested());
    EXPECT_TRUE (window->isVisible());
}

TEST_F (MainWindowClose, RequestWhileAQuestionIsOpenDoesNothing)
{
    // An idle screen agrees at once; the quit is posted, so the question is still open.
    window->requestClose();
    EXPECT_TRUE (window->isClosing());
    EXPECT_FALSE (quitRequested());

    // Were this second request asked, the busy screen would show its box.
    startBlockingJob();
    window->requestClose();
    EXPECT_TRUE (findAlertWindows ("Studio is busy").empty());
    EXPECT_TRUE (window->isClosing());

    EXPECT_TRUE (pumpMessagesUntil ([]
                                    { return quitRequested(); }));
}

TEST_F (MainWindowClose, AQuestionReplacedByAnotherBoxCancelsTheClose)
{
    auto& screen = window->getMainComponent();
    screen.getImporter()->name = "Edited";
    ASSERT_TRUE (screen.getImporter()->hasUnsavedChanges());

    window->requestClose();
    ASSERT_TRUE (pumpMessagesUntil ([]
                                    { return findAlertWindows ("Unsaved changes").size() == 1u; }));
    EXPECT_TRUE (window->isClosing());

    // A result that arrives meanwhile takes the question's place: the close is off, and
    // the next close asks again.
    screen.showMessageBox ("Kit ready to share", "The kit was copied.", juce::MessageBoxIconType::InfoIcon);
    ASSERT_TRUE (pumpMessagesUntil ([]
                                    { return findAlertWindows ("Unsaved changes").empty() && findAlertWindows ("Kit ready to share").size() == 1u; }));
    EXPECT_FALSE (window->isClosing());

    window->closeButtonPressed();
    EXPECT_TRUE (pumpMessagesUntil ([]
                                    { return findAlertWindows ("Unsaved changes").size() == 1u; }));
    EXPECT_TRUE (window->isClosing());
    EXPECT_FALSE (quitRequested());
}

TEST_F (MainWindowClose, CtrlSSavesTheSoundAfterASoundPropertyWasTypedAndEntered)
{
    kalvor::testsupport::TestFolder folder ("typed-property");
    const auto project = folder / "Snare.k-studio";
    {
        DrumImporter sound (false);
        kalvor::testsupport::writeRecording (folder / "Snare.wav", soundtest::hitsAt ({ 4800, 9600 }, { 0.0f, -6.0f }, 14400));
        sound.addTrack ({ soundtest::urlOf (folder / "Snare.wav") }, DrumImporter::TrackImportMode::longWav, soundtest::cutsAt ({ 4800, 9600 }));
        sound.projectFile = project;
        sound.projectFolder = folder.path();
        sound.name = "Snare";
        ASSERT_TRUE (sound.saveSoundProject().isEmpty());
    }

    auto& screen = window->getMainComponent();
    screen.loadChopping (project, true);
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return screen.getCurrentSoundFile() == project && ! screen.isLoadingSound(); }));

    // The load's end posts the whole sound to every view, and the properties panel builds
    // its rows anew from it: the box to type into is one of those rows. (One looked up
    // before would be deleted, with the typed text, by that rebuild.)
    ASSERT_TRUE (deliverPostedMessages());

    auto* row = screen.getSoundEditor().getInfo().findProperty ("Sound Name");
    ASSERT_NE (row, nullptr);
    auto* label = findLabelIn (*row);
    ASSERT_NE (label, nullptr);

    // The user clicks into the box, types a name and presses Return, which closes the box
    // and leaves no control with the keyboard.
    label->showEditor();
    auto* editor = label->getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    {
                                        window->toFront (true);
                                        editor->grabKeyboardFocus();
                                        return editor->hasKeyboardFocus (false); }));
    editor->setText ("Snare two");
    window->getPeer()->handleKeyPress (juce::KeyPress (juce::KeyPress::returnKey));
    ASSERT_TRUE (deliverPostedMessages());
    ASSERT_EQ (label->getCurrentTextEditor(), nullptr);

    // Ctrl+S saves the sound all the same.
    window->getPeer()->handleKeyPress (juce::KeyPress ('s', juce::ModifierKeys::ctrlModifier, 19));
    EXPECT_TRUE (pumpMessagesUntil ([&]
                                    { return kalvor::testsupport::readFile (project).find ("Snare two") != std::string::npos; }));
}
