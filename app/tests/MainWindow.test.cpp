#include "app/MainWindow.h"

#include "app/Settings.h"
#include "main/MainComponent.h"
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
