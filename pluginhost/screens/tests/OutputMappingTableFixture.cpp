/*
 * Builds output mappings and drives the output mapping table in tests. `makeMapping` turns name
 * and channel pairs into bus infos and asks `makeDefaultOutputMapping` for the default mapping of
 * a fixed description, and `makeAssignedMapping` also assigns mixer inputs. The remaining helpers
 * reach rows, edit their controls and simulate grip drags, delivering posted messages after each
 * edit so that `changes` and the mapping are current. `pressGrip` stores the press position and
 * modifiers that `dragGripTo` and `releaseGripAt` reuse, so a press must come first.
 */
#include "pluginhost/screens/tests/OutputMappingTableFixture.h"

#include "app/MixerInputs.h"
#include "pluginhost/engine/OutputBuses.h"
#include "testsupport/MessageLoop.h"
#include "testsupport/MouseEvents.h"

using namespace kalvor::pluginhost;

OutputMappingTableTest::OutputMappingTableTest()
{
    // Counts every change the table reports, so tests can check that an edit reported exactly
    // once.
    table.onChange = [this]
    { ++changes; };
}

PluginOutputMapping OutputMappingTableTest::makeMapping (const std::vector<Bus>& buses, const juce::String& pluginIdentifier)
{
    juce::PluginDescription description;
    description.name = "Test Drums";
    description.pluginFormatName = "VST3";
    description.manufacturerName = "Kalvor";
    description.fileOrIdentifier = pluginIdentifier;
    description.uniqueId = 1;

    std::vector<OutputBusInfo> infos;
    for (std::size_t i = 0; i < buses.size(); ++i)
    {
        OutputBusInfo info;
        // Bus indices follow the order of `buses`, starting at 0.
        info.index = static_cast<int> (i);
        info.name = buses[i].name;
        // A bus given zero channels is reported disabled.
        info.enabled = buses[i].channels > 0;
        info.channelCount = buses[i].channels;
        infos.push_back (info);
    }

    return makeDefaultOutputMapping (description, infos);
}

PluginOutputMapping OutputMappingTableTest::makeAssignedMapping (int busCount)
{
    std::vector<Bus> buses;
    for (int i = 0; i < busCount; ++i)
        buses.push_back ({ "Out " + juce::String (i), 2 });

    auto mapping = makeMapping (buses);
    // Inputs cycle through `mixerInputNames`, so with more buses than names the assignment wraps
    // back to the first name.
    for (std::size_t i = 0; i < mapping.outputs.size(); ++i)
        mapping.outputs[i].setMixerInput (juce::String (std::string (mixerInputNames[i % mixerInputNames.size()])));

    return mapping;
}

OutputMappingTableTest::RowComponent& OutputMappingTableTest::row (int index)
{
    auto* found = table.getRow (index);
    // Throws instead of returning null, so a missing row fails the test rather than crashing it.
    if (found == nullptr)
        throw std::out_of_range ("no row " + std::to_string (index));
    return *found;
}

OutputBusMapping OutputMappingTableTest::bus (int index) const
{
    // `at` throws on an index past the last output.
    return table.getMapping().outputs.at (static_cast<std::size_t> (index));
}

std::vector<int> OutputMappingTableTest::busOrder() const
{
    std::vector<int> order;
    for (const auto& output : table.getMapping().outputs)
        order.push_back (output.busIndex);
    return order;
}

void OutputMappingTableTest::settle()
{
    // A failing `ASSERT` returns only from this helper, not from the calling test.
    ASSERT_TRUE (kalvor::testsupport::deliverPostedMessages());
}

void OutputMappingTableTest::typeInto (juce::ComboBox& box, const juce::String& text)
{
    // The box's text field is its label child; an edit there reaches the box as the
    // user's typing does.
    for (auto* child : box.getChildren())
    {
        if (auto* label = dynamic_cast<juce::Label*> (child))
        {
            // The notification is sent asynchronously, so the box sees the edit only after
            // `settle`.
            label->setText (text, juce::sendNotification);
            settle();
            return;
        }
    }

    FAIL() << "the combo box has no text field";
}

void OutputMappingTableTest::typeTrackName (int rowIndex, const juce::String& text)
{
    // Passing `true` sends the change message, which is delivered through the message queue. That
    // is why `settle` follows.
    row (rowIndex).getTrackNameEditor().setText (text, true);
    settle();
}

void OutputMappingTableTest::clickToggle (juce::ToggleButton& toggle)
{
    // `triggerClick` posts its click, and `settle` delivers it.
    toggle.triggerClick();
    settle();
}

juce::Point<float> OutputMappingTableTest::gripPoint (int rowIndex, juce::Point<int> tablePosition)
{
    // Converts a point from table coordinates to grip coordinates, because the mouse events go to
    // the grip.
    return row (rowIndex).getGrip().getLocalPoint (&table, tablePosition).toFloat();
}

void OutputMappingTableTest::pressGrip (int rowIndex, juce::ModifierKeys mods)
{
    auto& grip = row (rowIndex).getGrip();
    // The press is at the grip's centre, and later drag events measure from this same point.
    pressPosition = grip.getLocalBounds().getCentre().toFloat();
    pressMods = mods;
    grip.mouseDown (kalvor::testsupport::mouseEventAt (grip, pressPosition, mods));
}

void OutputMappingTableTest::dragGripTo (int rowIndex, juce::Point<int> tablePosition)
{
    auto& grip = row (rowIndex).getGrip();
    // The event carries the stored press position as its mouse-down origin, so the drag distance
    // is measured from the press.
    grip.mouseDrag (kalvor::testsupport::mouseDragEventAt (grip, pressPosition, gripPoint (rowIndex, tablePosition), pressMods));
}

void OutputMappingTableTest::releaseGripAt (int rowIndex, juce::Point<int> tablePosition)
{
    auto& grip = row (rowIndex).getGrip();
    grip.mouseUp (kalvor::testsupport::mouseDragEventAt (grip, pressPosition, gripPoint (rowIndex, tablePosition), pressMods));
}

juce::Point<int> OutputMappingTableTest::slotPosition (int slot)
{
    // Points 3 pixels into the slot's row (row height × slot) in the rows container, converted to
    // table coordinates so it can be passed straight to the drag helpers.
    return table.getLocalPoint (&table.getRowsContainer(), juce::Point<int> (300, slot * PluginOutputMappingComponent::rowHeight + 3));
}
