#include "app/FileChoosers.h"

#include "app/Utf8Text.h"
#include "testsupport/ComponentQueries.h"
#include "testsupport/MessageLoop.h"
#include "testsupport/TestFolder.h"

#include <gtest/gtest.h>
#include <optional>

using kalvor::testsupport::pumpMessagesUntil;

// The test programs drive every chooser through the framework's browser window; on a system
// with a dialog of its own, a chooser that asks for that dialog must come as the browser too.
TEST (FileChoosers, InATestProgramAChooserAskingForTheSystemsDialogShowsTheBrowser)
{
    kalvor::testsupport::TestFolder folder;
    kalvor::testsupport::writeFile (folder / "take.wav", "RIFF");

    const juce::String title ("Pick a take");
    auto chooser = filechoosers::make (title, kalvor::studio::fileOf (folder.path()), "*.wav", filechoosers::Window::systemDialog);

    std::optional<juce::File> chosen;
    chooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                          [&chosen] (const juce::FileChooser& finished)
                          { chosen = finished.getResult(); });

    auto* box = kalvor::testsupport::waitForDesktopWindow<juce::FileChooserDialogBox> (title);
    ASSERT_NE (box, nullptr);

    auto* browser = kalvor::testsupport::findDescendant<juce::FileBrowserComponent> (*box);
    ASSERT_NE (browser, nullptr);
    browser->setFileName ("take.wav");
    auto* open = kalvor::testsupport::findButtonTexted (*box, "Open");
    ASSERT_NE (open, nullptr);
    open->triggerClick();

    ASSERT_TRUE (pumpMessagesUntil ([&chosen]
                                    { return chosen.has_value(); }));
    EXPECT_EQ (*chosen, kalvor::studio::fileOf (folder / "take.wav"));
}
