#pragma once

#include "pluginhost/bulk/BulkCaptureNoteTable.h"
#include "pluginhost/bulk/BulkCaptureNoteTableGroup.h"
#include "pluginhost/bulk/BulkCaptureNoteTableRow.h"
#include "pluginhost/bulk/tests/BulkFixtures.h"

#include <gtest/gtest.h>
#include <vector>

/** A bulk instrument table inside a page-like parent (where its pop-ups open), counting
    its onChange and onAudition calls, and the user's gestures on it. */
class BulkNoteTableTest : public ::testing::Test
{
protected:
    using Table = kalvor::pluginhost::BulkCaptureNoteTable;
    using Instrument = kalvor::pluginhost::BulkCaptureInstrument;

    BulkNoteTableTest();
    ~BulkNoteTableTest() override;

    /** Shows the rows; the table keeps its size. */
    void show (std::vector<Instrument> instruments) { table.setInstruments (std::move (instruments)); }
    /** Gives the table a size; the page around it grows to hold it. */
    void setTableSize (int width, int height);

    Table::Row& rowAt (int index);
    Table::Group& groupOf (int index);
    Instrument instrument (int index) const { return table.getInstruments().at ((size_t) index); }
    std::vector<juce::String> names() const;

    /** Runs everything posted so far by posting a sentinel and waiting for it. */
    static void settle();

    /** A left click: press and release in the middle of the component, delivered to it. */
    static void click (juce::Component& component);
    /** Opens the label's editor, types the text over its content and presses return;
        waits until the label has taken the text. */
    static void typeInto (juce::Label& label, const juce::String& text);
    /** Opens the label's editor and types the text over its content, leaving it open. */
    static void startTyping (juce::Label& label, const juce::String& text);
    /** Waits until no pop-up or editor holds the modal state, so that clicks reach the
        table again. */
    static void waitForPopupsToClose();
    /** The "-" (false) or "+" (true) button of a note control. */
    static juce::Button& noteStepButton (kalvor::pluginhost::MidiNoteControl& control, bool increment);

    /** A press on a grip, moves and a release, at positions in the table. */
    void pressGrip (juce::Component& grip);
    void dragTo (juce::Point<int> tablePosition);
    void releaseAt (juce::Point<int> tablePosition);
    /** All three, with one move to the release point on the way. */
    void dragAndDrop (juce::Component& grip, juce::Point<int> tablePosition);
    /** A point of the table at y pixels below the top of a content component (a row or
        a group), in the middle of the name column. */
    juce::Point<int> pointIn (const juce::Component& rowOrGroup, int y);

    /** The page around the table: the top-level component its pop-ups open in. */
    juce::Component page;
    Table table;
    int changes = 0;
    std::vector<Instrument> auditions;

private:
    // A rebuild may delete the pressed grip; the framework then delivers its drag and
    // release to nothing, and so do the helpers.
    juce::Component::SafePointer<juce::Component> pressedGrip;
    bool gripPressed = false;
    juce::Point<float> pressPosition;
};
