/*
 * Checks how VST3 note names are read from a test instrument whose design lists named pitches for
 * several programs. The named bundle is opened under different names to get a plain, a split or a
 * failing instrument. Expected maps come from the design arrays, and only named notes are
 * compared. Changing programs goes through playProgram, which plays a block after the change so
 * the plug-in's processor sees it before the names are read.
 */
#include "pluginhost/screens/Vst3NoteNames.h"
#include "pluginhost/screens/MidiNoteName.h"

#include "testsupport/Exceptions.h"
#include "testsupport/TestInstrument.h"
#include "tools/testinstrument/NamedInstrumentDesign.h"

#include <gtest/gtest.h>

#include <map>
#include <optional>

using namespace kalvor;
using namespace kalvor::pluginhost;
namespace named = kalvor::testinstrument::named;

namespace
{
    // Design names are UTF-8 bytes; this turns them into the juce::String that the plug-in is
    // expected to report.
    juce::String utf8Vst3Name (std::string_view utf8)
    {
        return juce::String::fromUTF8 (utf8.data(), static_cast<int> (utf8.size()));
    }

    std::unique_ptr<juce::AudioPluginInstance> createNamedInstrument (std::string_view name)
    {
        // One bundle serves several instruments; the name given in the description picks which one
        // is created.
        return testsupport::createTestPlugin (testsupport::describeTestPlugin (testsupport::namedTestInstrumentBundle(), utf8Vst3Name (name)));
    }

    /** The named notes only, by number. */
    template <typename Names>
    std::map<int, juce::String> namedNotes (const Names& names)
    {
        // Works for any sequence indexed 0 to 127; empty names are skipped, so unnamed notes are
        // left out of the comparison.
        std::map<int, juce::String> found;

        for (int note = 0; note < 128; ++note)
            if (names[static_cast<std::size_t> (note)].isNotEmpty())
                found[note] = names[static_cast<std::size_t> (note)];

        return found;
    }

    /** Selects a program as a host does, and plays a block with it: a plug-in's processor
        learns of the change only while it processes. */
    void playProgram (juce::AudioPluginInstance& instrument, int program)
    {
        // Order matters: the program is set, then the plug-in is prepared at 48 kHz with
        // 512-sample blocks and renders one 512-sample block, then its resources are released.
        instrument.setCurrentProgram (program);
        instrument.prepareToPlay (48000.0, 512);
        testsupport::renderPlugin (instrument, {}, 512, 512);
        instrument.releaseResources();
    }

    template <std::size_t size>
    std::map<int, juce::String> expectedNames (const std::array<named::PitchName, size>& design)
    {
        // Keyed by note number; if the design repeated a note, the later entry would win.
        std::map<int, juce::String> expected;

        for (const auto& pitch : design)
            expected[pitch.note] = utf8Vst3Name (pitch.name);

        return expected;
    }
} // namespace

TEST (Vst3NoteNames, TheUnitOfTheFirstChannelNamesTheNotesOfItsSelectedProgram)
{
    struct Step
    {
        std::optional<int> program; // none: as loaded
        std::map<int, juce::String> names;
    };

    struct Case
    {
        std::string_view instrument;
        std::vector<Step> steps;
    };

    // The split instrument's controller selects "Jazz Kit" until it is handed its component's
    // state, which says "Rock Kit" as loaded and then follows the program played.
    const std::vector<Case> cases {
        { named::instrumentName,
          { { std::nullopt, expectedNames (named::studioKitNames) },
            { named::brushKitProgram, expectedNames (named::brushKitNames) },
            { named::plainKitProgram, {} },
            { named::studioKitProgram, expectedNames (named::studioKitNames) } } },
        { named::splitInstrumentName,
          { { std::nullopt, expectedNames (named::rockKitNames) },
            { named::jazzKitProgram, expectedNames (named::jazzKitNames) },
            { named::rockKitProgram, expectedNames (named::rockKitNames) } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.instrument));
        auto instrument = createNamedInstrument (c.instrument);

        for (const auto& step : c.steps)
        {
            // A step without a program reads the names as the plug-in was loaded.
            if (step.program.has_value())
                playProgram (*instrument, *step.program);

            // The as-loaded step shows up as program -1 in failure messages.
            EXPECT_EQ (namedNotes (readVst3NoteNames (*instrument)), step.names) << "program " << step.program.value_or (-1);
        }
    }
}

TEST (Vst3NoteNames, TheNoteListTrimsWhatThePluginGives)
{
    auto instrument = createNamedInstrument (named::instrumentName);
    // Unlike readVst3NoteNames, this gives one entry for each of the 128 notes, and getLabel joins
    // the note number and the name. Note 60 has no name, so its label is just "60".
    const auto names = readPluginMidiNoteNames (*instrument);

    ASSERT_EQ (names.size(), 128u);
    EXPECT_EQ (names[36].name, "Kick");
    EXPECT_EQ (names[46].name, "Hi-Hat Open");
    EXPECT_EQ (names[49].getLabel(), juce::String (juce::CharPointer_UTF8 ("49 \xe2\x80\x94 Becken gro\xc3\x9f")));
    EXPECT_EQ (names[60].getLabel(), "60");
}

TEST (Vst3NoteNames, AFailingQueryThrowsWithWhatFailed)
{
    auto instrument = createNamedInstrument (named::failingInstrumentName);

    // The query fails on note 0, and the exception's text names the note it was asked for.
    EXPECT_EQ (testsupport::messageOf ([&]
                                       { readVst3NoteNames (*instrument); }),
               "the plug-in reported an internal error when asked for the name of note 0");
}

// The plain fixture instruments report no pitch names, so every note's name is empty and the map
// of named notes is empty.
TEST (Vst3NoteNames, APluginWithoutPitchNamesNamesNothing)
{
    // The framework's own plug-ins answer for their units but name no pitches.
    for (const auto& bundle : { testsupport::testInstrumentBundle(), testsupport::plainTestInstrumentBundle() })
    {
        auto instrument = testsupport::createTestPlugin (bundle);
        EXPECT_TRUE (namedNotes (readVst3NoteNames (*instrument)).empty()) << bundle.getFileName();
    }
}
