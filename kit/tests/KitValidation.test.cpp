/*
 * Table-driven tests for kitdocument::validateKit and the accessors it builds on. validateKit
 * either throws an exception whose message names the first problem it meets, or returns true for a
 * kit in the instrument form and false for the legacy sounds form. outcomeOf turns each result
 * into one string, so every table row compares a single expected text. The rows of each suite
 * follow the order in which the checks run, so a row with two faults shows which one is reported.
 * The later tests check that validation leaves its input unchanged. They also pin down how mapping
 * keys, mapping groups and saved controller ranges are read from possibly malformed members.
 */
#include "kit/KitDocument.h"

#include "kit/tests/KitTestHelpers.h"

using kittest::kit;
using kittest::messageOf;

namespace
{
    // Expected outcome of a valid kit: which form validateKit reports.
    const std::string instrumentForm = "<instrument form>";
    // The angle brackets keep these markers distinct from any validation sentence.
    const std::string legacyForm = "<legacy form>";

    std::string outcomeOf (const rapidjson::Value& document)
    {
        std::string outcome;
        // messageOf runs the lambda and yields the exception message, or "<no exception>" when
        // nothing was thrown. In that case the form marker set inside the lambda is returned; for
        // example, "{'sounds':[]}" returns false and so gives legacyForm.
        const auto message = messageOf ([&]
                                        { outcome = kitdocument::validateKit (document) ? instrumentForm : legacyForm; });
        return message == "<no exception>" ? outcome : message;
    }

    // An instrument whose articulations all share one mapping, with optional ranges.
    std::string sharedMappingKit (int sounds, const char* mapping, bool withRanges)
    {
        // With three sounds and ranges the result holds [0,1], [1,2] and [2,3]: consecutive from 0
        // and allowed to end below 100. With 100 sounds the last range is [99,100].
        std::string articulations;
        for (int i = 0; i < sounds; ++i)
        {
            // A comma goes before every articulation except the first.
            articulations += i == 0 ? "" : ",";
            articulations += "{'soundPath':'s" + std::to_string (i) + ".k-studio','mapping':'" + mapping + "'";
            if (withRanges)
                articulations += ",'ctrlRange':[" + std::to_string (i) + "," + std::to_string (i + 1) + "]";
            articulations += "}";
        }
        return "{'instruments':[{'articulations':[" + articulations + "]}]}";
    }

    // An instrument with twenty unknown keys (checked by sorting rather than pairwise),
    // optionally repeating one of them at the end.
    std::string manyKeysKit (bool repeatOne)
    {
        std::string keys;
        for (int i = 0; i < 20; ++i)
            keys += "'k" + std::to_string (i) + "':" + std::to_string (i) + ",";
        // The repeated 'k7' is placed after k19, thirteen keys away from its first occurrence, so
        // comparing only neighbouring keys would miss it.
        return "{'instruments':[{" + keys + (repeatOne ? "'k7':7," : "") + "'articulations':[]}]}";
    }

    // Two distinct well-formed identities. uuidA is also used in upper case to show that
    // identities are compared without regard to letter case.
    const std::string uuidA = "0f8fad5b-d9cb-469f-a165-70867728950e";
    const std::string uuidB = "7c9e6679-7425-40de-944b-e07fc1f90ae7";

    std::string oneArticulation (const std::string& articulation)
    {
        return "{'instruments':[{'articulations':[" + articulation + "]}]}";
    }

    std::string twoSharing (const std::string& first, const std::string& second)
    {
        // Both articulations use mapping 'hh'. Each argument is either a fragment starting with a
        // comma, such as ",'ctrlRange':[0,50]", or empty, and is appended to that articulation's
        // properties.
        return "{'instruments':[{'articulations':[{'soundPath':'a','mapping':'hh'" + first + "},{'soundPath':'b','mapping':'hh'" + second + "}]}]}";
    }
} // namespace

// label names the row in failure output, kit is written in the single-quote notation read by
// kittest::kit, and expected is an error sentence or one of the two form markers.
struct ValidationCase
{
    const char* label;
    std::string kit;
    std::string expected;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the label, instead of the
// struct's raw bytes, for a failing parameter.
void PrintTo (const ValidationCase& c, std::ostream* os) { *os << c.label; }

class ValidateKitTable : public ::testing::TestWithParam<ValidationCase>
{
};

TEST_P (ValidateKitTable, GivesTheFirstProblemOrTheForm)
{
    const auto& c = GetParam();
    // kit() also fails the test when the row's text does not parse, so a typo in a row cannot pass
    // as an expected error.
    const auto document = kit (c.kit);
    EXPECT_EQ (outcomeOf (document), c.expected) << c.kit;
}

// In the order in which the validator checks, so each row also shows which check wins.
INSTANTIATE_TEST_SUITE_P (
    KitLevel,
    ValidateKitTable,
    ::testing::Values (
        ValidationCase { "root array", "[]", "Kit must be an object." },
        ValidationCase { "repeated key with equal values", "{'instruments':[],'instruments':[]}", "Kit contains a repeated property." },
        ValidationCase { "empty object", "{}", "The kit must contain either sounds or instruments, but not both." },
        ValidationCase { "both lists", "{'instruments':[],'sounds':[]}", "The kit must contain either sounds or instruments, but not both." },
        ValidationCase { "instruments object", "{'instruments':{}}", "Kit.instruments must be an array." },
        ValidationCase { "sounds text", "{'sounds':'x'}", "Kit.sounds must be an array." },
        ValidationCase { "empty instruments", "{'instruments':[]}", instrumentForm },
        ValidationCase { "empty sounds", "{'sounds':[]}", legacyForm },
        ValidationCase { "unknown keys kept", "{'instruments':[],'name':3,'picture':false,'extra':{}}", instrumentForm }));

INSTANTIATE_TEST_SUITE_P (
    Instruments,
    ValidateKitTable,
    ::testing::Values (
        ValidationCase { "instrument not an object", "{'instruments':[[]]}", "Instrument 1 must be an object." },
        ValidationCase { "instrument repeats a key", "{'instruments':[{'articulations':[],'name':'a','name':'a'}]}", "Instrument 1 contains a repeated property." },
        ValidationCase { "many keys, one repeated", manyKeysKit (true), "Instrument 1 contains a repeated property." },
        ValidationCase { "many distinct keys", manyKeysKit (false), instrumentForm },
        ValidationCase { "name before studioId", "{'instruments':[{'name':1,'studioId':2}]}", "Instrument 1.name must be text." },
        ValidationCase { "studioId not text", "{'instruments':[{'studioId':2}]}", "Instrument 1.studioId must be text." },
        ValidationCase { "all-zero UUID", "{'instruments':[{'studioId':'00000000-0000-0000-0000-000000000000','articulations':[]}]}", "Instrument 1.studioId must be a UUID." },
        ValidationCase { "UUID in braces", "{'instruments':[{'studioId':'{" + uuidA + "}','articulations':[]}]}", "Instrument 1.studioId must be a UUID." },
        ValidationCase { "UUID without dashes", "{'instruments':[{'studioId':'0f8fad5bd9cb469fa16570867728950e','articulations':[]}]}", "Instrument 1.studioId must be a UUID." },
        ValidationCase { "UUID before image", "{'instruments':[{'studioId':'x','image':1}]}", "Instrument 1.studioId must be a UUID." },
        ValidationCase { "upper-case UUID", "{'instruments':[{'studioId':'0F8FAD5B-D9CB-469F-A165-70867728950E','articulations':[]}]}", instrumentForm },
        ValidationCase { "same identity in two letter cases",
                         "{'instruments':[{'studioId':'" + uuidA + "','articulations':[]},{'studioId':'0F8FAD5B-D9CB-469F-A165-70867728950E','articulations':[]}]}",
                         "Two instruments have the same Studio identity." },
        ValidationCase { "distinct identities", "{'instruments':[{'studioId':'" + uuidA + "','articulations':[]},{'studioId':'" + uuidB + "','articulations':[]}]}", instrumentForm },
        ValidationCase { "image not text", "{'instruments':[{'image':1,'imagePath':1}]}", "Instrument 1.image must be text." },
        ValidationCase { "imagePath not text", "{'instruments':[{'imagePath':1}]}", "Instrument 1.imagePath must be text." },
        ValidationCase { "linkCtrlRanges text", "{'instruments':[{'linkCtrlRanges':'true'}]}", "Instrument 1.linkCtrlRanges must be true or false." },
        ValidationCase { "no articulations", "{'instruments':[{'name':'Kick'}]}", "Instrument 1.articulations must be an array." },
        ValidationCase { "second instrument checked after the first", "{'instruments':[{'articulations':[]},{'articulations':{}}]}", "Instrument 2.articulations must be an array." },
        ValidationCase { "first instrument checked completely first",
                         "{'instruments':[{'articulations':[{'soundPath':'a','mapping':'','ctrlRange':[0,100]}]},{'name':1}]}",
                         "Instrument 1, articulation 1: controller ranges require at least two sounds in the same mapping group." }));

INSTANTIATE_TEST_SUITE_P (
    Articulations,
    ValidateKitTable,
    ::testing::Values (
        ValidationCase { "not an object", oneArticulation ("'x'"), "Instrument 1, articulation 1 must be an object." },
        ValidationCase { "repeated key", oneArticulation ("{'soundPath':'a','mapping':'','mapping':''}"), "Instrument 1, articulation 1 contains a repeated property." },
        ValidationCase { "no soundPath", oneArticulation ("{'mapping':''}"), "Instrument 1, articulation 1.soundPath must be text." },
        ValidationCase { "no mapping", oneArticulation ("{'soundPath':''}"), "Instrument 1, articulation 1.mapping must be text." },
        ValidationCase { "mappingGroup number", oneArticulation ("{'soundPath':'','mapping':'','mappingGroup':3}"), "Instrument 1, articulation 1.mappingGroup must be text." },
        ValidationCase { "color number", oneArticulation ("{'soundPath':'','mapping':'','color':3}"), "Instrument 1, articulation 1.color must be text." },
        ValidationCase { "empty mapping, no group", oneArticulation ("{'soundPath':'','mapping':''}"), instrumentForm },
        ValidationCase { "empty group before any range check",
                         "{'instruments':[{'articulations':[{'soundPath':'a','mapping':'solo','ctrlRange':[0,100]},{'soundPath':'b','mapping':'','mappingGroup':''}]}]}",
                         "Instrument 1, articulation 2.mappingGroup must be nonempty text." }));

INSTANTIATE_TEST_SUITE_P (
    ControllerRanges,
    ValidateKitTable,
    ::testing::Values (
        ValidationCase { "101 sounds in a group", sharedMappingKit (101, "hh", false), "Instrument 1, mapping 'hh' cannot contain more than 100 controller ranges." },
        ValidationCase { "100 sounds with ranges", sharedMappingKit (100, "hh", true), instrumentForm },
        ValidationCase { "range on a lone sound", oneArticulation ("{'soundPath':'a','mapping':'kick','ctrlRange':[0,100]}"), "Instrument 1, articulation 1: controller ranges require at least two sounds in the same mapping group." },
        ValidationCase { "fractional number", twoSharing (",'ctrlRange':[0,50.0]", ",'ctrlRange':[50,100]"), "Instrument 1, articulation 1.ctrlRange must contain two whole percentages with 0 <= lower < upper <= 100." },
        ValidationCase { "exponent number", twoSharing (",'ctrlRange':[0,5e1]", ",'ctrlRange':[50,100]"), "Instrument 1, articulation 1.ctrlRange must contain two whole percentages with 0 <= lower < upper <= 100." },
        ValidationCase { "empty range", twoSharing (",'ctrlRange':[0,50]", ",'ctrlRange':[50,50]"), "Instrument 1, articulation 2.ctrlRange must contain two whole percentages with 0 <= lower < upper <= 100." },
        ValidationCase { "beyond 100", twoSharing (",'ctrlRange':[0,101]", ",'ctrlRange':[50,100]"), "Instrument 1, articulation 1.ctrlRange must contain two whole percentages with 0 <= lower < upper <= 100." },
        ValidationCase { "three numbers", twoSharing (",'ctrlRange':[0,50,100]", ",'ctrlRange':[50,100]"), "Instrument 1, articulation 1.ctrlRange must contain two whole percentages with 0 <= lower < upper <= 100." },
        ValidationCase { "some without range", twoSharing (",'ctrlRange':[0,50]", ""), "Instrument 1, mapping 'hh' must save ctrlRange for every sound or omit it for every sound." },
        ValidationCase { "gap between ranges", twoSharing (",'ctrlRange':[0,30]", ",'ctrlRange':[40,100]"), "Instrument 1, mapping 'hh' must start at 0% and have consecutive controller ranges in articulation order." },
        ValidationCase { "not starting at 0", twoSharing (",'ctrlRange':[10,50]", ",'ctrlRange':[50,100]"), "Instrument 1, mapping 'hh' must start at 0% and have consecutive controller ranges in articulation order." },
        ValidationCase { "last range short of 100", twoSharing (",'ctrlRange':[0,30]", ",'ctrlRange':[30,60]"), instrumentForm },
        ValidationCase { "group without ranges", twoSharing ("", ""), instrumentForm },
        ValidationCase { "unmapped group out of order",
                         "{'instruments':[{'articulations':[{'soundPath':'a','mapping':'','mappingGroup':'g','ctrlRange':[50,100]},{'soundPath':'b','mapping':'','mappingGroup':'g','ctrlRange':[0,50]}]}]}",
                         "Instrument 1, unmapped group must start at 0% and have consecutive controller ranges in articulation order." },
        ValidationCase { "mapping wins over its group name",
                         "{'instruments':[{'articulations':[{'soundPath':'a','mapping':'kick','mappingGroup':'g','ctrlRange':[0,50]},{'soundPath':'b','mapping':'','mappingGroup':'g','ctrlRange':[50,100]}]}]}",
                         "Instrument 1, articulation 1: controller ranges require at least two sounds in the same mapping group." },
        ValidationCase { "members apart in a second instrument",
                         "{'instruments':[{'articulations':[]},{'articulations':[{'soundPath':'a','mapping':'hh','ctrlRange':[0,40]},{'soundPath':'b','mapping':'kick'},{'soundPath':'c','mapping':'hh','ctrlRange':[50,100]}]}]}",
                         "Instrument 2, mapping 'hh' must start at 0% and have consecutive controller ranges in articulation order." }));

INSTANTIATE_TEST_SUITE_P (
    LegacySounds,
    ValidateKitTable,
    ::testing::Values (
        ValidationCase { "not an object", "{'sounds':[1]}", "Sound 1 must be an object." },
        ValidationCase { "repeated key", "{'sounds':[{'path':'a','path':'a'}]}", "Sound 1 contains a repeated property." },
        ValidationCase { "no path", "{'sounds':[{'path':'a'},{'color':'ff'}]}", "Sound 2.path must be text." },
        ValidationCase { "color number", "{'sounds':[{'path':'a','color':1}]}", "Sound 1.color must be text." },
        ValidationCase { "with soundPath", "{'sounds':[{'path':'a','soundPath':'a'}]}", "Sound 1 mixes old sound properties with articulation properties." },
        ValidationCase { "with mapping", "{'sounds':[{'path':'a','mapping':'kick'}]}", "Sound 1 mixes old sound properties with articulation properties." },
        ValidationCase { "extra keys accepted", "{'sounds':[{'path':'a','color':'ff3388ff','mappingGroup':'','ctrlRange':7}]}", legacyForm }));

TEST (ValidateKit, LeavesTheDocumentAsItWas)
{
    const auto document = kit (twoSharing (",'ctrlRange':[0,30]", ",'ctrlRange':[30,60]"));
    // Compact serializations taken before and after validation must match, so validation may not
    // reorder or add members.
    const auto before = kittest::compact (document);
    EXPECT_TRUE (kitdocument::validateKit (document));
    EXPECT_EQ (kittest::compact (document), before);
}

TEST (KitDocumentAccessors, ReadMissingOrWrongMembersAsEmpty)
{
    // Articulation 0 has a numeric mapping, articulation 3 is the number 7, and instrument 2's
    // articulations is an object, not an array.
    const auto document = kit ("{'instruments':[{'articulations':[{'mapping':3,'mappingGroup':'g'},{'mapping':'kick','mappingGroup':'g'},{'mapping':'','mappingGroup':'g'},7]},{'articulations':{}}]}");
    const auto& instruments = document["instruments"];
    const auto& articulations = instruments[0]["articulations"];

    EXPECT_EQ (kitdocument::articulationsOf (instruments[1]), nullptr);
    EXPECT_EQ (kitdocument::articulationsOf (articulations[3]), nullptr);
    // A member that is missing, of the wrong type, or read from a value that is not an object
    // comes back empty rather than throwing.
    EXPECT_EQ (kitdocument::mappingOf (articulations[0]), "");
    EXPECT_EQ (kitdocument::mappingGroupOf (articulations[3]), "");

    // A non-empty mapping gives "mapping:<name>", otherwise a non-empty group gives
    // "group:<name>", otherwise the key is empty. Articulation 0's numeric mapping therefore reads
    // as empty and falls through to "group:g".
    EXPECT_EQ (kitdocument::mappingKeyOf (articulations[0]), "group:g");
    EXPECT_EQ (kitdocument::mappingKeyOf (articulations[1]), "mapping:kick");
    EXPECT_EQ (kitdocument::mappingKeyOf (articulations[3]), "");
    EXPECT_EQ (kitdocument::mappingKey ("", ""), "");

    // The indices returned share the given articulation's key: 0 and 2 both give "group:g". Index
    // 3 yields only itself. Out-of-range indices, including -1, and an instrument without an
    // articulations array yield an empty list.
    EXPECT_EQ (kitdocument::articulationsSharingMapping (instruments[0], 2), (std::vector<unsigned> { 0, 2 }));
    EXPECT_EQ (kitdocument::articulationsSharingMapping (instruments[0], 1), (std::vector<unsigned> { 1 }));
    EXPECT_EQ (kitdocument::articulationsSharingMapping (instruments[0], 3), (std::vector<unsigned> { 3 }));
    EXPECT_TRUE (kitdocument::articulationsSharingMapping (instruments[0], 4).empty());
    EXPECT_TRUE (kitdocument::articulationsSharingMapping (instruments[0], -1).empty());
    EXPECT_TRUE (kitdocument::articulationsSharingMapping (instruments[1], 0).empty());
}

TEST (KitDocumentAccessors, SavedRangesStopAtTheFirstBadOne)
{
    const auto document = kit ("[{'ctrlRange':[0,30]},{'ctrlRange':[30,60]},{'ctrlRange':[70,80]},{'ctrlRange':[0,300]}]");
    std::vector<kitdocument::CtrlRange> ranges;

    // Ranges are read in the order given and appended to the output until the first one that is
    // invalid or does not continue from the previous one.
    EXPECT_TRUE (kitdocument::savedControllerRanges (document, { 0, 1 }, ranges));
    EXPECT_EQ (ranges, (std::vector<kitdocument::CtrlRange> { { 0, 30 }, { 30, 60 } }));

    // The output is cleared first: [70,80] does not follow 60, so only the two earlier ranges
    // remain. The next call starts at [30,60], not at 0, so its output ends up empty.
    EXPECT_FALSE (kitdocument::savedControllerRanges (document, { 0, 1, 2 }, ranges));
    EXPECT_EQ (ranges, (std::vector<kitdocument::CtrlRange> { { 0, 30 }, { 30, 60 } }));

    EXPECT_FALSE (kitdocument::savedControllerRanges (document, { 1, 0 }, ranges));
    EXPECT_TRUE (ranges.empty());

    // Two integers are handed back even when they do not form a valid range.
    kitdocument::CtrlRange read;
    // [0,300] is refused, yet both integers are still stored in read.
    EXPECT_FALSE (kitdocument::readCtrlRange (document[3], read));
    EXPECT_EQ (read, (kitdocument::CtrlRange { 0, 300 }));
}

TEST (KitDocumentChecks, NameThePlaceTheCallerGives)
{
    const auto document = kit ("{'a':1,'b':'x'}");
    // The third argument is the place named in the message. The fourth allows the key to be
    // absent, but a value of the wrong type fails either way.
    EXPECT_EQ (messageOf ([&]
                          { kitdocument::requireText (document, "a", "Thing", true); }),
               "Thing.a must be text.");
    EXPECT_EQ (messageOf ([&]
                          { kitdocument::requireText (document, "c", "Thing", false); }),
               "Thing.c must be text.");
    EXPECT_EQ (messageOf ([&]
                          { kitdocument::requireText (document, "c", "Thing", true); }),
               "<no exception>");
    EXPECT_EQ (messageOf ([&]
                          { kitdocument::validateObject (document["a"], "Thing"); }),
               "Thing must be an object.");
    // validateControllerRanges takes a single instrument and prefixes its messages with the
    // caller's place, here "Pad".
    EXPECT_EQ (messageOf ([&]
                          { kitdocument::validateControllerRanges (kit ("{'articulations':[{'mapping':'x','ctrlRange':[0,100]}]}"), "Pad"); }),
               "Pad, articulation 1: controller ranges require at least two sounds in the same mapping group.");
}
