/*
 * Drives the main screen through its test fixture and checks what a user would see. The checks
 * cover the first empty screen, the layouts of the menu bar, kit view, sound editor and progress
 * bar, and moving between the kit view and the sound editor. They also cover message boxes and how
 * one job owns the progress bar. Other tests check that posted work is harmless once the screen is
 * gone, that dialogs open from the menu and keys, and that a running job blocks closing.
 */
#include "main/tests/MainScreenFixture.h"

#include "app/AudioSettingsComponent.h"
#include "app/ShortcutsComponent.h"
#include "testsupport/ComponentQueries.h"
#include "testsupport/Snapshots.h"
#include "ui/style/StudioColours.h"

using kalvor::testsupport::findAlertWindows;
using kalvor::testsupport::pumpMessagesUntil;
using mainscreentest::MainScreenTest;

namespace
{
    using MainScreen = MainScreenTest;

    // Searches only the direct children and returns the first tooltip window, or nullptr when
    // there is none.
    juce::TooltipWindow* findTooltipWindow (juce::Component& parent)
    {
        for (auto* child : parent.getChildren())
            if (auto* tooltips = dynamic_cast<juce::TooltipWindow*> (child))
                return tooltips;

        return nullptr;
    }

    // Matches a desktop dialog by its title, and callers assert the result is not null before
    // using it.
    juce::DialogWindow* waitForDialog (const juce::String& title)
    {
        return kalvor::testsupport::waitForDesktopWindow<juce::DialogWindow> (title);
    }
} // namespace

TEST_F (MainScreen, OpensOnTheMenuBarAloneInTheStudiosStyle)
{
    EXPECT_EQ (mainScreen->getWidth(), 1600);
    EXPECT_EQ (mainScreen->getHeight(), 1024);
    // The screen installs its own look and feel as the default, and the check after reset confirms
    // it is taken off again.
    EXPECT_NE (dynamic_cast<MyLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
    // weak_from_this only locks when the screen is owned by a shared_ptr, so this checks the
    // fixture's ownership.
    EXPECT_NE (mainScreen->weak_from_this().lock(), nullptr);

    EXPECT_EQ (mainScreen->getMenuBarNames().joinIntoString ("|"), "File|Track|Hits|Cuts|RoundRobin|Help");
    EXPECT_TRUE (mainScreen->getMenuBar().isVisible());
    EXPECT_EQ (mainScreen->getMenuBar().getBounds(), juce::Rectangle<int> (0, 0, 1600, 24));
    EXPECT_FALSE (mainScreen->isShowingKitView());
    EXPECT_FALSE (mainScreen->isShowingSoundEditor());
    EXPECT_FALSE (mainScreen->getProgressBar().isVisible());
    // The menu bar and the kit view share one look and feel object.
    EXPECT_EQ (&mainScreen->getMenuBar().getLookAndFeel(), &mainScreen->getKitView().getLookAndFeel());

    // The sound editor's parts are wired to the screen's sound and player.
    auto& editor = mainScreen->getSoundEditor();
    EXPECT_EQ (editor.getImporter(), mainScreen->getImporter());
    EXPECT_TRUE (mainScreen->getImporter()->notificationsEnabled);
    EXPECT_EQ (editor.getPlayer(), mainScreen->getPreviewPlayer());
    EXPECT_TRUE (mainScreen->getImporter()->listeners.contains (mainScreen->getPreviewPlayer().get()));
    // The kit view's preview uses a separate player from the sound editor's player.
    EXPECT_NE (mainScreen->getKitPreviewPlayer(), mainScreen->getPreviewPlayer());

    // Tooltips show in the studio's colours.
    auto* tooltips = findTooltipWindow (*mainScreen);
    ASSERT_NE (tooltips, nullptr);
    EXPECT_EQ (tooltips->findColour (juce::TooltipWindow::backgroundColourId), StudioColours::headerBackground);

    mainScreen->init(); // nothing open: the posted step finds no workflow to offer yet
    // The step posted by init only runs when the queued messages are delivered.
    ASSERT_TRUE (kalvor::testsupport::deliverPostedMessages());

    const auto image = kalvor::testsupport::renderComponent (*mainScreen);
    kalvor::testsupport::saveSnapshot (image, "main-screen-empty");
    // The point at (800, 600) lies well below the 24 pixel menu bar, so with no view open it must
    // show the plain window background.
    EXPECT_TRUE (kalvor::testsupport::coloursMatch (image.getPixelAt (800, 600), StudioColours::windowBackground)) << "no view below the menu bar";

    mainScreen.reset();
    EXPECT_EQ (dynamic_cast<MyLookAndFeel*> (&juce::LookAndFeel::getDefaultLookAndFeel()), nullptr);
}

TEST_F (MainScreen, LaysOutTheMenuBarTheVisibleViewAndTheProgressBar)
{
    auto kit = openExampleKit();
    auto& kitView = mainScreen->getKitView();
    auto& editor = mainScreen->getSoundEditor();
    auto& bar = mainScreen->getProgressBar();
    ASSERT_TRUE (mainScreen->isShowingKitView());
    EXPECT_FALSE (mainScreen->isShowingSoundEditor());

    // Worked layouts: at 1600x1024 the kit view sits 2 pixels inside the area below the bar,
    // giving 1600-4=1596 wide and 1024-26-2=996 high. A job puts a 20 pixel bar at y=1004 and
    // takes 20 from the kit view, leaving 976. At 800x30 the bar gets only the 6 pixels below the
    // menu bar and the kit view drops to 0 high. At 3x20 the menu bar is clipped to 20 and the kit
    // view sizes clamp at 0.
    const struct
    {
        int width, height;
        bool job;
        juce::Rectangle<int> menuBar, kitView, progressBar;
    } cases[] = {
        { 1600, 1024, false, { 0, 0, 1600, 24 }, { 2, 26, 1596, 996 }, {} },
        { 1600, 1024, true, { 0, 0, 1600, 24 }, { 2, 26, 1596, 976 }, { 0, 1004, 1600, 20 } },
        { 800, 30, true, { 0, 0, 800, 24 }, { 2, 26, 796, 0 }, { 0, 24, 800, 6 } },
        { 3, 20, false, { 0, 0, 3, 20 }, { 2, 22, 0, 0 }, {} },
    };

    for (const auto& c : cases)
    {
        // Each case with a job ends it at the bottom of the loop, so the bar's visibility checked
        // below reflects only the current case.
        if (c.job)
            beginBlockingOperation ("working ... ");

        mainScreen->setSize (c.width, c.height);
        EXPECT_EQ (mainScreen->getMenuBar().getBounds(), c.menuBar) << c.width << "x" << c.height;
        EXPECT_EQ (kitView.getBounds(), c.kitView) << c.width << "x" << c.height;
        EXPECT_EQ (bar.isVisible(), c.job);
        if (c.job)
        {
            EXPECT_EQ (bar.getBounds(), c.progressBar) << c.width << "x" << c.height;
            mainScreen->endOperation();
        }
    }

    // The sound editor fills the rest without margin and keeps the bar in its band.
    mainScreen->setSize (1200, 800);
    mainScreen->showKitView (false);
    EXPECT_TRUE (mainScreen->isShowingSoundEditor());
    EXPECT_FALSE (kitView.isVisible());
    // The editor starts right under the 24 pixel menu bar, with no 2 pixel inset, so its height is
    // 800-24=776.
    EXPECT_EQ (editor.getBounds(), juce::Rectangle<int> (0, 24, 1200, 776));
    EXPECT_TRUE (editor.getKitBackButton().isVisible()) << "a kit is open";
    EXPECT_EQ (&mainScreen->getMenuBar().getLookAndFeel(), &editor.getLookAndFeel());

    beginBlockingOperation ("working ... ");
    EXPECT_TRUE (bar.isVisible());
    // In the sound editor the bar takes the editor's own progress area, moved into screen
    // coordinates by the editor's position.
    EXPECT_EQ (bar.getBounds(), editor.progressArea() + editor.getPosition());
    EXPECT_LE (bar.getHeight(), 16);

    const auto image = kalvor::testsupport::renderComponent (*mainScreen);
    kalvor::testsupport::saveSnapshot (image, "main-screen-sound-editor-busy");
}

TEST_F (MainScreen, ReturnToKitLeavesTheSoundEditorOnlyWithAKitOpenAndNoSaveRunning)
{
    mainScreen->showKitView (false);
    mainScreen->returnToKitClicked();
    // With no kit open, a return request leaves the sound editor showing.
    EXPECT_TRUE (mainScreen->isShowingSoundEditor()) << "no kit to return to";

    openExampleKit();
    mainScreen->showKitView (false);

    // The savingKit option marks the job as a kit save, and returning is refused while it runs.
    beginBlockingOperation ("saving kit ... ", { .savingKit = true });
    mainScreen->returnToKitClicked();
    EXPECT_TRUE (mainScreen->isShowingSoundEditor()) << "a kit save runs";
    mainScreen->endOperation();

    mainScreen->getSoundEditor().getKitBackButton().triggerClick();
    // The back button reaches the screen through posted messages, so the test pumps until the kit
    // view shows.
    EXPECT_TRUE (pumpMessagesUntil ([this]
                                    { return mainScreen->isShowingKitView(); }));
    EXPECT_FALSE (mainScreen->isShowingSoundEditor());
}

TEST_F (MainScreen, KitViewCallbacksReachTheScreen)
{
    openExampleKit();
    auto& kitView = mainScreen->getKitView();

    // A rename shows on the sound editor's way back.
    kitView.renameKit ("Live Set");
    // A kit rename changes the back button's label.
    EXPECT_TRUE (mainScreen->getSoundEditor().getKitBackButton().getButtonText().contains ("Live Set"));

    // A failed edit is shown in the screen's message box.
    kitView.onError ("Cannot rename kit", "Kit file is not set");
    // onError shows its box through a posted message, so the test waits for it, and the box has a
    // single "ok " button.
    ASSERT_TRUE (pumpMessagesUntil ([]
                                    { return findAlertWindows ("Cannot rename kit").size() == 1; }));
    auto* box = findAlertWindows ("Cannot rename kit")[0];
    EXPECT_EQ (kalvor::testsupport::getAlertMessage (*box), "Kit file is not set");
    EXPECT_NE (kalvor::testsupport::findAlertButton (*box, "ok "), nullptr);
    EXPECT_EQ (box->getNumButtons(), 1);

    EXPECT_TRUE (kitView.onAddInstrumentClicked != nullptr && kitView.onKitPictureClicked != nullptr && kitView.onOpenSound != nullptr);
}

TEST_F (MainScreen, MessageBoxesReplaceEachOtherAndIgnoreAGoneScreen)
{
    mainScreen->showMessageBox ("First", "one", juce::MessageBoxIconType::InfoIcon);
    mainScreen->showMessageBox ("Second", "two", juce::MessageBoxIconType::WarningIcon);
    ASSERT_TRUE (pumpMessagesUntil ([]
                                    { return findAlertWindows ("Second").size() == 1; }));
    // Opening a second box closes the first instead of stacking them.
    EXPECT_TRUE (findAlertWindows ("First").empty());

    // A box posted by a screen that is gone before it arrives shows nothing.
    mainScreen->showMessageBox ("Late", "three", juce::MessageBoxIconType::InfoIcon);
    mainScreen->resetProgressBar();
    mainScreen.reset();
    ASSERT_TRUE (kalvor::testsupport::deliverPostedMessages());
    EXPECT_TRUE (findAlertWindows ("Late").empty());
    EXPECT_TRUE (findAlertWindows ("Second").empty()) << "closed with its screen";
}

TEST_F (MainScreen, AJobsContinuationAfterTheScreenWentDoesNothing)
{
    std::atomic<bool> posted { false };
    // The job sets full progress and posts endOperation, and the SafePointer it captures lets
    // getSafeMainComponent give nothing once the screen is destroyed.
    ASSERT_TRUE (mainScreen->beginOperation ("exporting kit ... ", {}, [&posted, safeThis = juce::Component::SafePointer<juce::Component> (mainScreen.get())] (kalvor::studio::CancellationToken, std::atomic<double>& progress)
                                             {
                                                 progress = 1.0;
                                                 juce::MessageManager::callAsync ([safeThis]
                                                                                  {
                                                                                      if (auto* screen = getSafeMainComponent (safeThis))
                                                                                          screen->endOperation(); });
                                                 posted = true; }));

    // A second job is refused while the first one holds the bar.
    EXPECT_FALSE (mainScreen->beginOperation ("another ... ", {}, {})) << "one job owns the bar";
    ASSERT_TRUE (pumpMessagesUntil ([&posted]
                                    { return posted.load(); }));

    mainScreen.reset(); // joins the job; its posted continuation is still queued
    // Delivering the queued continuation after the screen is gone must run without touching it.
    EXPECT_TRUE (kalvor::testsupport::deliverPostedMessages());
}

TEST_F (MainScreen, HelpShortcutsAndCtrlCommaOpenTheirWindowsAndEscapeClosesThem)
{
    mainScreen->menuItemSelected (21, 5);
    auto* shortcuts = waitForDialog ("kalvor Studio Keyboard Shortcuts");
    ASSERT_NE (shortcuts, nullptr);
    EXPECT_NE (dynamic_cast<ShortcutsComponent*> (shortcuts->getContentComponent()), nullptr);
    EXPECT_EQ (shortcuts->getContentComponent()->getWidth(), 620);
    EXPECT_EQ (shortcuts->getContentComponent()->getHeight(), 460);
    EXPECT_FALSE (shortcuts->isResizable());
    EXPECT_TRUE (static_cast<juce::Component*> (shortcuts)->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    // Escape is handled by the dialog, and the screen's pointer to it clears only after posted
    // messages run.
    EXPECT_TRUE (pumpMessagesUntil ([this]
                                    { return mainScreen->getShortcutsWindow() == nullptr; }));

    // Ctrl+comma is taken by the screen's key handler and opens the audio settings dialog.
    EXPECT_TRUE (mainScreen->keyPressed (juce::KeyPress (',', juce::ModifierKeys::ctrlModifier, ','), mainScreen.get()));
    auto* audio = waitForDialog ("Audio Settings");
    ASSERT_NE (audio, nullptr);
    EXPECT_NE (dynamic_cast<AudioSettingsComponent*> (audio->getContentComponent()), nullptr);
    EXPECT_EQ (audio->getContentComponent()->getWidth(), 600);
    EXPECT_EQ (audio->getContentComponent()->getHeight(), 380);

    // Both would drive the same device manager: a second command shows the open one.
    mainScreen->menuItemSelected (MainComponent::audioSettingsCommand, 0);
    // Only one audio settings dialog exists after the second command.
    EXPECT_EQ (kalvor::testsupport::findDesktopWindows<juce::DialogWindow> ("Audio Settings").size(), 1u);

    EXPECT_TRUE (static_cast<juce::Component*> (audio)->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)));
    EXPECT_TRUE (pumpMessagesUntil ([this]
                                    { return mainScreen->getAudioSettingsWindow() == nullptr; }));
}

TEST_F (MainScreen, IdleScreenLetsTheStudioClose)
{
    int closes = 0, stays = 0;
    mainScreen->confirmClose ([&closes]
                              { ++closes; },
                              [&stays]
                              { ++stays; });

    // With no job running the close callback runs at once and no box opens.
    EXPECT_EQ (closes, 1);
    EXPECT_EQ (stays, 0);
    EXPECT_FALSE (mainScreen->getMessageBox().isOpen());

    mainScreen->confirmClose ([&closes]
                              { ++closes; },
                              {}); // the cancel callback may be empty
    EXPECT_EQ (closes, 2);
}

TEST_F (MainScreen, RunningJobKeepsTheStudioOpen)
{
    beginBlockingOperation ("exporting preset ... ");

    int closes = 0, stays = 0;
    mainScreen->confirmClose ([&closes]
                              { ++closes; },
                              [&stays]
                              { ++stays; });

    // A running job makes confirmClose call the stay callback at once, and the warning box comes
    // only after posted messages run.
    EXPECT_EQ (closes, 0);
    EXPECT_EQ (stays, 1);

    ASSERT_TRUE (kalvor::testsupport::deliverPostedMessages());
    const auto boxes = findAlertWindows ("Studio is busy");
    ASSERT_EQ (boxes.size(), 1u);
    EXPECT_EQ (kalvor::testsupport::getAlertMessage (*boxes[0]), "Wait for the current operation to finish before closing Studio.");

    // The box goes with the main screen, which also stops and joins the job.
    mainScreen.reset();
    // Destroying the screen also closes the busy box it had shown.
    EXPECT_TRUE (findAlertWindows ("Studio is busy").empty());
}
