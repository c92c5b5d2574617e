/*
 * Loads several test plug-ins on the capture page and checks the MIDI note box built from the
 * names each reports. Named notes get their labels and the rest plain numbers; the same holds for
 * names that come from a separate controller, while a plug-in whose name query fails gets numbers
 * throughout and a warning appended to the loaded status. Every case also checks that each item's
 * ID is its note plus one, that the note chosen before the names arrived stays chosen, and that
 * the box's tooltip follows a new selection.
 */
#include "pluginhost/screens/tests/CapturePageFixture.h"

#include "testsupport/TestInstrument.h"
#include "tools/testinstrument/NamedInstrumentDesign.h"

#include <map>

using namespace kalvor;
namespace named = kalvor::testinstrument::named;

namespace
{
    juce::String utf8NoteName (std::string_view utf8)
    {
        // Passes the length explicitly, since a string view need not end in a null.
        return juce::String::fromUTF8 (utf8.data(), static_cast<int> (utf8.size()));
    }

    juce::String loadedNoteNameText (const juce::String& name)
    {
        // The loaded status sentence, built around the given plug-in's name.
        return "Loaded " + name + ". Assign every bus to a mixer input or choose Unused before capturing.";
    }

    juce::String namedLabel (int note, const char* name)
    {
        // The expected label of a named note: number, separator and name, with separator and name
        // both given as UTF-8 bytes.
        return juce::String (note) + " " + juce::String (juce::CharPointer_UTF8 ("\xe2\x80\x94")) + " " + juce::String (juce::CharPointer_UTF8 (name));
    }
} // namespace

TEST_F (CapturePageTest, TheNoteBoxShowsThePluginsNamesAndNumbersForTheRest)
{
    struct Case
    {
        const char* what;
        juce::File bundle;
        juce::String name;
        std::map<int, juce::String> labels; // the notes named; every other item is its number
        juce::String warning;
    };

    const std::vector<Case> cases {
        { "names",
          testsupport::namedTestInstrumentBundle(),
          utf8NoteName (named::instrumentName),
          { { 36, namedLabel (36, "Kick") },
            { 38, namedLabel (38, "Snare") },
            { 42, namedLabel (42, "Hi-Hat Closed") },
            { 46, namedLabel (46, "Hi-Hat Open") },
            { 49, namedLabel (49, "Becken gro\xc3\x9f") } },
          {} },
        { "names from a separate controller",
          testsupport::namedTestInstrumentBundle(),
          utf8NoteName (named::splitInstrumentName),
          { { 35, namedLabel (35, "Kick Tight") },
            { 40, namedLabel (40, "Snare Rimshot") },
            { 56, namedLabel (56, "Cloche \xc3\xa0 vache") },
            { 57, namedLabel (57, "Crash \xf0\x9f\xa5\x81") } },
          {} },
        { "failing names",
          testsupport::namedTestInstrumentBundle(),
          utf8NoteName (named::failingInstrumentName),
          {},
          " MIDI note names could not be read (the plug-in reported an internal error when asked for the name of note 0)." },
        { "framework plug-in", testsupport::testInstrumentBundle(), utf8NoteName (testinstrument::instrumentName), {}, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A new page for each case, reset at the end of the loop.
        loadPage (testsupport::describeTestPlugin (c.bundle, c.name));
        // A warning, when there is one, follows the loaded sentence straight away, so it carries
        // its own leading space.
        ASSERT_TRUE (waitForStatus (loadedNoteNameText (c.name) + c.warning));

        auto& box = page->getMidiNoteBox();
        ASSERT_EQ (box.getNumItems(), 128);

        for (int note = 0; note < 128; ++note)
        {
            const auto named = c.labels.find (note);
            // Items are read by index, and index n holds note n.
            EXPECT_EQ (box.getItemText (note), named != c.labels.end() ? named->second : juce::String (note)) << "note " << note;
            // IDs start at 1 because a combo box treats an ID of 0 as no selection.
            EXPECT_EQ (box.getItemId (note), note + 1);
        }

        // The note chosen before the names arrived stays chosen.
        EXPECT_EQ (page->getSelectedMidiNote(), 60);
        EXPECT_EQ (box.getText(), "60");

        // The lowest named note, or 36 when nothing is named; its label should become the box's
        // tooltip.
        const auto chosen = c.labels.empty() ? 36 : c.labels.begin()->first;
        selectNote (chosen);
        EXPECT_EQ (box.getTooltip(), c.labels.empty() ? juce::String ("36") : c.labels.begin()->second);
        // Destroyed so that each case starts without the previous page.
        page.reset();
    }
}
