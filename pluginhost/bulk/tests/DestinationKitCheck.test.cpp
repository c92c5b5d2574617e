/*
 * Tests BulkPluginCaptureComponent's pre-capture checks. checkDestinationKit reads a kit file and
 * either throws a message refusing the plan or returns the names the kit already uses.
 * isTableRowProblem tells which validation messages belong to table rows. Kits are written as JSON
 * text into a fresh TestFolder, and the check helper catches any thrown message through messageOf.
 * Each case therefore compares one error string, or noException when the check passed.
 */
#include "pluginhost/bulk/BulkCaptureValidation.h"
#include "pluginhost/bulk/BulkPluginCaptureComponent.h"
#include "pluginhost/bulk/tests/BulkFixtures.h"

#include "app/Utf8Paths.h"
#include "app/Utf8Text.h"
#include "testsupport/Exceptions.h"
#include "testsupport/TestFolder.h"

#include <gtest/gtest.h>

namespace
{
    using namespace kalvor::pluginhost;
    using namespace kalvor::testsupport;
    using bulkfixtures::row;

    /** An instrument of the kit with articulations of (mapping, ctrlRange lower, upper). */
    std::string instrument (const std::string& name, const std::vector<std::tuple<std::string, int, int>>& articulations = {})
    {
        // Each articulation becomes an object holding its mapping and a two-element ctrlRange,
        // with a comma before every one after the first.
        std::string text = R"({"name":")" + name + R"(","articulations":[)";

        for (std::size_t index = 0; index < articulations.size(); ++index)
        {
            const auto& [mapping, lower, upper] = articulations[index];
            text += (index > 0 ? "," : "") + std::string (R"({"mapping":")") + mapping + R"(","ctrlRange":[)" + std::to_string (lower)
                    + "," + std::to_string (upper) + "]}";
        }

        return text + "]}";
    }

    std::string kitOf (const std::vector<std::string>& instruments)
    {
        std::string text = R"({"instruments":[)";

        for (std::size_t index = 0; index < instruments.size(); ++index)
            text += (index > 0 ? "," : "") + instruments[index];

        return text + "]}";
    }

    std::vector<BulkCaptureInstrument> disabled (BulkCaptureInstrument instrument)
    {
        instrument.enabled = false;
        return { instrument };
    }

    /** Eight pads of two sounds each in one mapping, and `extra` more rows in the first. */
    std::vector<BulkCaptureInstrument> ctrlGroups (int extra)
    {
        std::vector<BulkCaptureInstrument> rows;

        // Pad 0 gets 2 + extra rows and the other seven pads get 2 each, so extra = 0 gives
        // exactly 16 sounds in CTRL groups. Each pad's sounds take controller values 0, 40, 80 and
        // so on.
        for (int pad = 0; pad < 8; ++pad)
            for (int sound = 0; sound < (pad == 0 ? 2 + extra : 2); ++sound)
                rows.push_back (row ("Pad " + juce::String (pad), 40 + pad, sound * 40, "map-" + juce::String (pad)));

        return rows;
    }

    struct Check
    {
        juce::StringArray names;
        std::string error;
    };

    // Writes the kit as Kit/Kit.k-studio-kit under the folder, so relative sound paths resolve
    // inside Kit. The returned names stay empty when the check throws.
    Check check (const TestFolder& folder, const std::string& kitText, std::vector<BulkCaptureInstrument> rows)
    {
        const auto kitFile = folder / "Kit" / "Kit.k-studio-kit";
        writeFile (kitFile, kitText);

        BulkCaptureConfiguration configuration;
        configuration.instruments = std::move (rows);

        Check result;
        result.error = messageOf ([&]
                                  { result.names = BulkPluginCaptureComponent::checkDestinationKit (kalvor::studio::fileOf (kitFile), configuration); });
        return result;
    }
} // namespace

TEST (DestinationKitCheck, RefusesPlansThatDoNotFitTheKit)
{
    const std::string ambiguous = "More than one instrument is named 'SNARE'. Rename one before capturing into this kit.";
    const std::string contains = "Instrument 'Tom' already contains mapping 'tom1'. Its original capture CC values are unknown. Remove or remap those sounds, or use another instrument name, before capturing this CTRL group.";
    const std::string narrow = "The final CTRL range for 'tom1' must span at least 4% to add another sound. Widen it on the pads page before capturing.";
    const std::string different = "Mapping 'snare' is assigned to different instruments. Use the same instrument name for sounds sharing a mapping so the kit can be exported.";
    const std::string limit = "This capture would exceed Kalvor's limit of 16 sounds in CTRL groups. Reduce the selected controller positions before capturing.";
    const std::string unreadable = "Could not read the destination kit before capture.";

    struct Case
    {
        const char* what;
        std::string kit;
        std::vector<BulkCaptureInstrument> rows;
        std::string expected;
    };

    // tomHalves splits tom1 at 50, so adding a sound cuts the final 50 to 100 range. tomNarrow
    // leaves a final range of 97 to 100, only 3%.
    const auto twoSnares = kitOf ({ instrument ("Snare"), instrument (" Snare") });
    const auto tomHalves = kitOf ({ instrument ("Tom", { { "tom1", 0, 50 }, { "tom1", 50, 100 } }) });
    const auto tomNarrow = kitOf ({ instrument ("Tom", { { "tom1", 0, 97 }, { "tom1", 97, 100 } }) });
    const auto kickSnare = kitOf ({ instrument ("Kick", { { "snare", 0, 100 } }) });

    // Instrument names match after trimming and ignoring case, so both 'Snare' and ' Snare' match
    // the row 'SNARE'. A disabled row is not checked at all. A mapping with a single articulation
    // is not range-checked. A planned group of valued rows cannot go into a mapping the instrument
    // already holds. A mapping held by another instrument is refused unless the names match in the
    // same loose way. Sixteen CTRL-group sounds pass and seventeen exceed the limit. A kit with
    // only a sounds list passes, but text that is not a JSON object cannot be read.
    const Case cases[] = {
        { "two instruments of the row's pad name", twoSnares, { row ("SNARE") }, ambiguous },
        { "the same row disabled", twoSnares, disabled (row ("SNARE")), noException },
        { "one more sound in a CTRL group", tomHalves, { row ("Tom", 45, std::nullopt, "tom1") }, noException },
        { "a final range too narrow to split", tomNarrow, { row ("Tom", 45, std::nullopt, "tom1") }, narrow },
        { "a planned CTRL group into a kit's mapping", tomHalves, { row ("Tom", 45, 10, "tom1"), row ("Tom", 45, 90, "tom1") }, contains },
        { "one existing articulation: no range check", kitOf ({ instrument ("Tom", { { "tom1", 98, 100 } }) }), { row ("Tom", 45, std::nullopt, "tom1") }, noException },
        { "a mapping another instrument holds", kickSnare, { row ("Snare", 38, std::nullopt, "snare") }, different },
        { "the holder's name, differently written", kickSnare, { row ("kick ", 38, std::nullopt, "snare") }, noException },
        { "eight CTRL groups of two", kitOf ({}), ctrlGroups (0), noException },
        { "one sound beyond the limit", kitOf ({}), ctrlGroups (1), limit },
        { "a legacy kit", R"({"sounds":[{"path":"sounds/Kick.k-studio"}]})", { row ("Kick") }, noException },
        { "text that is not JSON", "instruments: none", { row ("Kick") }, unreadable },
        { "a root array", "[]", { row ("Kick") }, unreadable },
    };

    for (const auto& c : cases)
    {
        // A fresh folder for each case keeps one case's kit file from being read by the next.
        TestFolder folder ("kit-check");
        EXPECT_EQ (check (folder, c.kit, c.rows).error, c.expected) << c.what;
    }
}

TEST (DestinationKitCheck, ReturnsTheNamesTheKitUsesReadingOnlyRegularFiles)
{
    TestFolder folder ("kit-names");
    writeFile (folder / "Kit" / "sounds" / "Kick.k-studio", R"({"name":"Kick In"})");
    writeFile (folder / "Kit" / "sounds" / "snare.k-studio", R"({"name":"Snare"})");
    writeFile (folder / "Kit" / "sounds" / "Broken.k-studio", "{ not json");
    writeFile (folder / "Elsewhere" / "Ride.k-studio", R"({"name":"Ride Bell"})");
    std::filesystem::create_directories (folder / "Kit" / "sounds" / "Folder.k-studio");

    const auto kit = R"({"instruments":[{"name":"Drums","articulations":[)"
                     R"({"mapping":"kick","soundPath":"sounds/Kick.k-studio"},)"
                     R"({"mapping":"snare","soundPath":"sounds\\snare.k-studio"},)"
                     R"({"mapping":"tom","soundPath":"sounds/Broken.k-studio"},)"
                     R"({"mapping":"tom2","soundPath":"sounds/Missing.k-studio"},)"
                     R"({"mapping":"tom3","soundPath":"sounds/Folder.k-studio"},)"
                     R"({"mapping":"ride","soundPath":")"
                     + kalvor::studio::genericUtf8Of (folder / "Elsewhere" / "Ride.k-studio") + R"("},)"
                                                                                                R"({"mapping":"crash","soundPath":""}]}],)"
                                                                                                R"("sounds":[{"path":"sounds/KICK.k-studio"},{"path":"sounds/Legacy.k-studio"}]})";

    const auto result = check (folder, kit, { row ("Tom", 45) });
    EXPECT_EQ (result.error, noException);
    // Every soundPath adds its file stem. The sound file's name field is added only when the file
    // is regular and holds readable JSON, so Broken, Missing and Folder give just their stems. A
    // backslash separator and an absolute path outside the kit resolve too, while an empty path
    // adds nothing. The legacy sounds list is read as well. KICK adds nothing because Kick is
    // already listed, ignoring case.
    EXPECT_EQ (result.names, (juce::StringArray { "Kick", "Kick In", "snare", "Broken", "Missing", "Folder", "Ride", "Ride Bell", "Legacy" }));
}

TEST (DestinationKitCheck, TableRowProblemsAreTheOnesTheTablesShow)
{
    auto configuration = bulkfixtures::validConfiguration();
    configuration.instruments = { row ("Bad/Name", 36), row ("Kick", 36, std::nullopt, "", "", "") };
    configuration.mapping.outputs.front().mixerInput = {};

    // The first row problem and the first output-mapping problem are both ones a table row shows,
    // while unrelated text such as a missing kit folder is not.
    const auto rowProblems = validateBulkCaptureInstruments (configuration.instruments);
    ASSERT_FALSE (rowProblems.empty());
    EXPECT_TRUE (BulkPluginCaptureComponent::isTableRowProblem (configuration, rowProblems.front().message));

    const auto mappingProblems = validateOutputMapping (configuration.mapping);
    ASSERT_FALSE (mappingProblems.empty());
    EXPECT_TRUE (BulkPluginCaptureComponent::isTableRowProblem (configuration, mappingProblems.front().message));

    EXPECT_FALSE (BulkPluginCaptureComponent::isTableRowProblem (configuration, "The destination kit folder does not exist"));

    // The plug-in's own buses and a group's pad name are not shown by a row.
    configuration.mapping.outputs.clear();
    EXPECT_FALSE (BulkPluginCaptureComponent::isTableRowProblem (configuration, validateOutputMapping (configuration.mapping).front().message));

    configuration.instruments = { row ("Hat", 42, 0, "hihat bow", "g1", "") };
    for (const auto& problem : validateBulkCaptureInstruments (configuration.instruments))
    {
        // Only padName problems are asserted here, and the other problems this row raises are not
        // checked.
        if (problem.field == BulkCaptureField::padName)
        {
            EXPECT_FALSE (BulkPluginCaptureComponent::isTableRowProblem (configuration, problem.message)) << problem.message;
        }
    }
}
