/*
 * Test fixture for the bulk instrument table. It puts the table inside a larger page, counts its
 * change callbacks, records what it auditions, and acts out user gestures by sending synthetic
 * mouse events straight to components and pumping the message loop. The grip helpers share the
 * pressed grip, a flag and the press position, so calls must go press, then drags, then release.
 * The destructor turns editing off and waits for every modal pop-up to close before the table goes
 * away.
 */
#include "pluginhost/bulk/tests/BulkNoteTableFixture.h"

#include "testsupport/MessageLoop.h"
#include "testsupport/MouseEvents.h"

using namespace kalvor::pluginhost;

BulkNoteTableTest::BulkNoteTableTest()
{
    page.addAndMakeVisible (table);
    // The page is 400 pixels wider and 300 taller than the table: a 900x400 table sits in a
    // 1300x700 page, which leaves room for pop-ups opened beside or below it.
    setTableSize (900, 400);
    table.onChange = [this]
    { ++changes; };
    // Keeps a copy of each auditioned instrument, in the order the table reports them.
    table.onAudition = [this] (const Instrument& heard)
    { auditions.push_back (heard); };
}

BulkNoteTableTest::~BulkNoteTableTest()
{
    // Pop-ups left open go with their boxes, which the framework deletes later.
    table.setEditable (false);
    // Asserts inside the destructor, so a pop-up that never closes fails the test instead of
    // hanging it.
    waitForPopupsToClose();
}

void BulkNoteTableTest::setTableSize (int width, int height)
{
    page.setSize (width + 400, height + 300);
    table.setBounds (0, 0, width, height);
}

BulkCaptureNoteTable::Row& BulkNoteTableTest::rowAt (int index)
{
    auto* found = table.getRow (index);
    // Throwing makes a test fail loudly instead of dereferencing a null row.
    if (found == nullptr)
        throw std::out_of_range ("no row " + std::to_string (index));
    return *found;
}

BulkCaptureNoteTable::Group& BulkNoteTableTest::groupOf (int index)
{
    auto* found = table.groupForRow (index);
    if (found == nullptr)
        throw std::out_of_range ("row " + std::to_string (index) + " has no group");
    return *found;
}

std::vector<juce::String> BulkNoteTableTest::names() const
{
    std::vector<juce::String> result;
    for (const auto& each : table.getInstruments())
        result.push_back (each.name);
    return result;
}

void BulkNoteTableTest::settle()
{
    // Fails the test if the sentinel is not delivered.
    ASSERT_TRUE (kalvor::testsupport::deliverPostedMessages());
}

void BulkNoteTableTest::click (juce::Component& component)
{
    // Press and release land on the same point, so the component sees a click and not a drag.
    const auto centre = component.getLocalBounds().getCentre().toFloat();
    component.mouseDown (kalvor::testsupport::mouseEventAt (component, centre));
    component.mouseUp (kalvor::testsupport::mouseEventAt (component, centre));
}

void BulkNoteTableTest::startTyping (juce::Label& label, const juce::String& text)
{
    label.showEditor();
    auto* editor = label.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    // Selecting everything first makes the inserted text replace the label's content.
    editor->selectAll();
    editor->insertTextAtCaret (text);
}

void BulkNoteTableTest::typeInto (juce::Label& label, const juce::String& text)
{
    startTyping (label, text);
    auto* editor = label.getCurrentTextEditor();
    ASSERT_NE (editor, nullptr);
    editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey));

    // The editor reports the key from the message loop; the label may be gone after it.
    juce::Component::SafePointer<juce::Label> watched (&label);
    // Succeeds once the label is deleted or no longer has an open editor.
    ASSERT_TRUE (kalvor::testsupport::pumpMessagesUntil ([&watched]
                                                         { return watched == nullptr || watched->getCurrentTextEditor() == nullptr; }));
}

void BulkNoteTableTest::waitForPopupsToClose()
{
    ASSERT_TRUE (kalvor::testsupport::pumpMessagesUntil ([]
                                                         { return juce::ModalComponentManager::getInstance()->getNumModalComponents() == 0; }));
}

juce::Button& BulkNoteTableTest::noteStepButton (MidiNoteControl& control, bool increment)
{
    // The slider makes its "+" button before its "-" button.
    std::vector<juce::Button*> buttons;
    // Collects the button children in child order, which is creation order.
    for (auto* child : control.getChildren())
        if (auto* button = dynamic_cast<juce::Button*> (child))
            buttons.push_back (button);

    // Exactly two buttons are expected.
    if (buttons.size() != 2)
        throw std::logic_error ("the note control has no -/+ buttons");

    // Prefers a match on the button text, so the lookup works whatever the child order.
    for (auto* button : buttons)
        if (button->getButtonText() == (increment ? "+" : "-"))
            return *button;

    // Falls back to creation order: index 0 for "+" and index 1 for "-".
    return *buttons[increment ? 0 : 1];
}

void BulkNoteTableTest::pressGrip (juce::Component& grip)
{
    // The SafePointer clears itself if a rebuild deletes the grip, while gripPressed stays true to
    // show that a press did happen.
    pressedGrip = &grip;
    gripPressed = true;
    // The press point, in grip coordinates, is sent as the start of every later drag event.
    pressPosition = grip.getLocalBounds().getCentre().toFloat();
    grip.mouseDown (kalvor::testsupport::mouseEventAt (grip, pressPosition));
}

void BulkNoteTableTest::dragTo (juce::Point<int> tablePosition)
{
    ASSERT_TRUE (gripPressed);
    // The grip was deleted, so the move goes nowhere, as it would in the framework.
    if (pressedGrip == nullptr)
        return;

    // Converts the table position into the grip's own coordinates.
    const auto position = pressedGrip->getLocalPoint (&table, tablePosition).toFloat();
    pressedGrip->mouseDrag (kalvor::testsupport::mouseDragEventAt (*pressedGrip, pressPosition, position, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
}

void BulkNoteTableTest::releaseAt (juce::Point<int> tablePosition)
{
    ASSERT_TRUE (gripPressed);
    if (pressedGrip == nullptr)
        return;

    const auto position = pressedGrip->getLocalPoint (&table, tablePosition).toFloat();
    // The release carries the press position too, so the grip sees the end of a drag and not a
    // fresh click.
    pressedGrip->mouseUp (kalvor::testsupport::mouseDragEventAt (*pressedGrip, pressPosition, position, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier)));
}

void BulkNoteTableTest::dragAndDrop (juce::Component& grip, juce::Point<int> tablePosition)
{
    pressGrip (grip);
    dragTo (tablePosition);
    releaseAt (tablePosition);
}

juce::Point<int> BulkNoteTableTest::pointIn (const juce::Component& rowOrGroup, int y)
{
    const auto cells = table.getColumns().getCellBounds (rowOrGroup.getLocalBounds());
    // Takes the centre of the third cell across and y in the row's own coordinates, then converts
    // the point to table coordinates.
    return table.getLocalPoint (&rowOrGroup, juce::Point<int> (cells[2].getCentreX(), y));
}
