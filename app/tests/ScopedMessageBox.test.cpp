/*
 * Checks ScopedMessageBox, a handle that shows an alert window and passes the chosen result to a
 * callback. Clicking "Yes" answers 1 and dismissing answers 0; both arrive through the message
 * loop, so the tests pump messages until the callback runs. Destroying or closing the handle
 * removes the window and no answer is ever delivered. Assigning a new box to the handle answers 0
 * for the old one at once, unless the old one was already answered, which then keeps its own
 * result.
 */
#include "app/ScopedMessageBox.h"

#include "testsupport/ComponentQueries.h"
#include "testsupport/MessageLoop.h"

#include <gtest/gtest.h>

using kalvor::studio::ScopedMessageBox;
using kalvor::testsupport::deliverPostedMessages;
using kalvor::testsupport::findAlertButton;
using kalvor::testsupport::findAlertWindows;
using kalvor::testsupport::pumpMessagesUntil;

namespace
{
    // Two buttons: the tests show "Yes" answering 1, while closing the window answers 0.
    juce::MessageBoxOptions question (const juce::String& title)
    {
        return juce::MessageBoxOptions()
            .withIconType (juce::MessageBoxIconType::QuestionIcon)
            .withTitle (title)
            .withMessage ("Keep going?")
            .withButton ("Yes")
            .withButton ("No");
    }
} // namespace

TEST (ScopedMessageBox, AnswerReachesTheCallback)
{
    int answer = -1;
    auto box = ScopedMessageBox::show (question ("Question"), [&answer] (int result)
                                       { answer = result; });

    ASSERT_TRUE (box.isOpen());
    ASSERT_EQ (findAlertWindows ("Question").size(), 1u);
    EXPECT_EQ (kalvor::testsupport::getAlertMessage (*box.getWindow()), "Keep going?");

    findAlertButton (*box.getWindow(), "Yes")->triggerClick();
    // The result is delivered asynchronously, so the callback has not run yet when the click
    // returns.
    ASSERT_TRUE (pumpMessagesUntil ([&answer]
                                    { return answer != -1; }));

    EXPECT_EQ (answer, 1);
    EXPECT_FALSE (box.isOpen());
    EXPECT_TRUE (findAlertWindows ("Question").empty());
}

TEST (ScopedMessageBox, DismissingAnswersZero)
{
    int answer = -1;
    auto box = ScopedMessageBox::show (question ("Question"), [&answer] (int result)
                                       { answer = result; });

    // Goes through the juce::Component interface to call userTriedToCloseWindow.
    static_cast<juce::Component*> (box.getWindow())->userTriedToCloseWindow(); // the title bar's close button
    ASSERT_TRUE (pumpMessagesUntil ([&answer]
                                    { return answer != -1; }));
    EXPECT_EQ (answer, 0);
}

TEST (ScopedMessageBox, ClosingTheHandleRemovesTheBoxWithoutAnAnswer)
{
    int answers = 0;

    {
        // The handle goes out of scope at the end of this block, which must remove its window.
        auto box = ScopedMessageBox::show (question ("Going away"), [&answers] (int)
                                           { ++answers; });
        ASSERT_EQ (findAlertWindows ("Going away").size(), 1u);
    }

    EXPECT_TRUE (findAlertWindows ("Going away").empty());

    auto box = ScopedMessageBox::show (question ("Closed"), [&answers] (int)
                                       { ++answers; });
    box.close();
    EXPECT_FALSE (box.isOpen());
    // Closing also leaves no modal component registered.
    EXPECT_TRUE (juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0);

    // Any callback posted before the close has now been delivered, so a count of 0 proves none was
    // sent.
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_EQ (answers, 0);
}

TEST (ScopedMessageBox, ABoxReplacedByAnotherAnswersZero)
{
    std::vector<juce::String> answers;
    const auto answerTo = [&answers] (juce::String title)
    {
        return [&answers, title] (int result)
        { answers.push_back (title + " " + juce::String (result)); };
    };

    // Whoever asked the first question hears that it went unanswered, as soon as it goes.
    auto box = ScopedMessageBox::show (question ("First"), answerTo ("First"));
    // "First 0" is already recorded before any message is pumped, so the replaced box answers
    // during the assignment itself.
    box = ScopedMessageBox::show (question ("Second"), answerTo ("Second"));
    EXPECT_EQ (answers, std::vector<juce::String> { "First 0" });
    EXPECT_TRUE (findAlertWindows ("First").empty());
    EXPECT_EQ (findAlertWindows ("Second").size(), 1u);

    // A box the user has answered keeps its answer, even when replaced before it arrives.
    box.getWindow()->exitModalState (1); // as its "Yes" button does
    // Second was answered with 1 just before it was replaced, so its answer must be 1, not the 0 a
    // replaced box gets; that answer still travels through the message loop.
    box = ScopedMessageBox::show (question ("Third"), answerTo ("Third"));
    ASSERT_TRUE (pumpMessagesUntil ([&answers]
                                    { return answers.size() == 2; }));
    EXPECT_EQ (answers.back(), "Second 1");

    // Closing Third adds nothing: the count stays at 2.
    box.close();
    ASSERT_TRUE (deliverPostedMessages());
    EXPECT_EQ (answers.size(), 2u);
}
