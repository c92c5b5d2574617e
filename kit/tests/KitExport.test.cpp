/*
 * Tests for turning a kit document into export records. collectKitInstrumentExports resolves each
 * sound path against the kit file's folder and attaches mapping and controller range, or throws a
 * message that refuses the kit. selectInstrumentExports narrows the list to chosen pads,
 * soundFilesToExport lists each sound project once, and checkUniqueSoundNames guards the names
 * exported sounds get. Kits are written as single-quoted text for kittest::kit, and each result is
 * flattened by summaryOf to one comparable string or replaced by the thrown message. Paths are
 * shown relative to the file system root so expected strings are identical on Windows and Linux.
 */
#include "kit/KitExport.h"
#include "kit/DeviceKitMap.h"

#include "app/Utf8Paths.h"
#include "kit/KitDocument.h"
#include "kit/tests/KitTestHelpers.h"
#include "testsupport/KitFixtures.h"
#include "testsupport/TestFolder.h"

using kalvor::studio::ExportedSoundNames;
using kalvor::studio::KitInstrumentExport;
using kittest::kit;
using kittest::messageOf;

namespace
{
    // Absolute on either system: a drive's root on Windows, "/" on Linux.
    const std::filesystem::path root = kalvor::testsupport::fileSystemRoot();
    // Relative sound paths resolve against this file's folder, kits/Drums, as the expected
    // /kits/Drums/… paths show.
    const std::filesystem::path exportKitFile = root / "kits/Drums/Drums.k-studio-kit";

    /** An absolute path below the root, written with "/" as the kit files write it. */
    std::string absolute (const std::string& below)
    {
        // The generic form separates with "/" on every system.
        return kalvor::studio::genericUtf8Of (root / below);
    }

    /** A path below the root as "/" and the rest, the same text on either system. */
    std::string shown (const std::filesystem::path& path)
    {
        // lexically_relative drops the root (a drive or "/"). Prepending "/" turns
        // root/kits/Drums/a.k-studio into "/kits/Drums/a.k-studio" on either system.
        return "/" + kalvor::studio::genericUtf8Of (path.lexically_relative (root));
    }

    std::string articulation (const std::string& soundPath, const std::string& mapping, const std::string& extra = "")
    {
        // extra is spliced before the closing brace and must start with a comma, e.g.
        // ",'ctrlRange':[0,30]".
        return "{'soundPath':'" + soundPath + "','mapping':'" + mapping + "'" + extra + "}";
    }

    std::string instrument (const std::vector<std::string>& articulations, const std::string& extra = "")
    {
        std::string list;
        for (const auto& a : articulations)
            list += (list.empty() ? "" : ",") + a;
        // extra goes before the articulations and must end with a comma, e.g. "'name':'Empty',".
        return "{" + extra + "'articulations':[" + list + "]}";
    }

    std::string kitOf (const std::vector<std::string>& instruments)
    {
        std::string list;
        for (const auto& i : instruments)
            list += (list.empty() ? "" : ",") + i;
        return "{'instruments':[" + list + "]}";
    }

    // One instrument with `count` sounds sharing `mapping`, even split.
    std::string controllerGroup (int count, const std::string& mapping)
    {
        // Files are named by mapping plus index, e.g. a0.k-studio to a7.k-studio for count 8. Each
        // member is its own project, yet all share one mapping.
        std::vector<std::string> members;
        for (int i = 0; i < count; ++i)
            members.push_back (articulation (mapping + std::to_string (i) + ".k-studio", mapping));
        return instrument (members);
    }

    // "name|studioId|index: sound mapping [l,u]; ..." per instrument, one line each.
    std::string summaryOf (const std::vector<KitInstrumentExport>& instruments)
    {
        std::string text;
        for (const auto& entry : instruments)
        {
            // A missing name or studioId prints as empty, giving lines such as "||1:".
            text += entry.name + "|" + entry.studioId + "|" + std::to_string (entry.instrumentIndex) + ":";
            for (const auto& a : entry.articulations)
            {
                text += " " + shown (a.soundPath) + " '" + a.mapping + "'";
                // A range is printed only when hasRange is set; otherwise its value is ignored.
                if (a.hasRange)
                    text += " [" + std::to_string (a.range.lower) + "," + std::to_string (a.range.upper) + "]";
                text += ";";
            }
            text += "\n";
        }
        return text;
    }

    std::string collectedExports (const std::string& kitText)
    {
        std::string summary;
        const auto document = kit (kitText);
        const auto message = messageOf ([&]
                                        { summary = summaryOf (kalvor::studio::collectKitInstrumentExports (document, exportKitFile)); });
        // messageOf returns "<no exception>" when the call does not throw, so the result is either
        // the summary or the message, never both.
        return message == "<no exception>" ? summary : message;
    }
} // namespace

struct CollectCase
{
    const char* label;
    std::string kit;
    std::string expected; // summaryOf the list, or the message
};

// Lets gtest name a failing case by its label.
void PrintTo (const CollectCase& c, std::ostream* os) { *os << c.label; }

class CollectExportsTable : public ::testing::TestWithParam<CollectCase>
{
};

TEST_P (CollectExportsTable, ListsInstrumentsOrRefusesTheKit)
{
    EXPECT_EQ (collectedExports (GetParam().kit), GetParam().expected);
}

// Worked examples. Backslashes count as separators: "sounds\\snare" becomes
// /kits/Drums/sounds/snare.k-studio. "../shared/./ride" normalises to /kits/shared/ride.k-studio,
// and absolute paths stay as they are. A group's saved [0,30] is kept, but the last member's
// [30,60] comes out as [30,100]. [99,100] is 1 wide, under 2%. Eight plus nine group sounds is 17,
// over the limit of 16. A sound-less unshared mapping is simply dropped, while a sound-less member
// of a controller group refuses the kit.
INSTANTIATE_TEST_SUITE_P (
    Kits,
    CollectExportsTable,
    ::testing::Values (
        CollectCase { "legacy kit", "{'sounds':[]}", "Convert this kit before exporting it." },
        CollectCase { "invalid kit", "{'instruments':[{}]}", "Instrument 1.articulations must be an array." },
        CollectCase { "instrument without sounds", kitOf ({ instrument ({ articulation ("", "") }, "'name':'Empty',"), instrument ({}) }), "Empty||0:\n||1:\n" },
        CollectCase { "sounds resolved against the kit folder",
                      kitOf ({ instrument ({ articulation ("sounds\\\\snare.k-studio", ""), articulation ("../shared/./ride.k-studio", "ride bell"), articulation (absolute ("abs/kick.k-studio"), "kick") },
                                           "'name':'Snare','studioId':'7c9e6679-7425-40de-944b-e07fc1f90ae7',") }),
                      "Snare|7c9e6679-7425-40de-944b-e07fc1f90ae7|0: /kits/Drums/sounds/snare.k-studio ''; /kits/shared/ride.k-studio 'ride bell'; /abs/kick.k-studio 'kick';\n" },
        CollectCase { "controller group with saved ranges",
                      kitOf ({ instrument ({ articulation ("a.k-studio", "hh", ",'ctrlRange':[0,30]"), articulation ("x.k-studio", "kick"), articulation ("b.k-studio", "hh", ",'ctrlRange':[30,60]") }) }),
                      "||0: /kits/Drums/a.k-studio 'hh' [0,30]; /kits/Drums/x.k-studio 'kick'; /kits/Drums/b.k-studio 'hh' [30,100];\n" },
        CollectCase { "unmapped group is no controller group",
                      kitOf ({ instrument ({ articulation ("a.k-studio", "", ",'mappingGroup':'g'"), articulation ("b.k-studio", "", ",'mappingGroup':'g'") }) }),
                      "||0: /kits/Drums/a.k-studio ''; /kits/Drums/b.k-studio '';\n" },
        CollectCase { "range without a sound",
                      kitOf ({ instrument ({ articulation ("a.k-studio", "hh"), articulation ("", "hh") }) }),
                      "Choose a sound for every controller range before exporting mapping 'hh'." },
        CollectCase { "mapping without a sound is left out",
                      kitOf ({ instrument ({ articulation ("", "kick") }), instrument ({ articulation ("k.k-studio", "kick") }) }),
                      "||0:\n||1: /kits/Drums/k.k-studio 'kick';\n" },
        CollectCase { "mapping in two instruments",
                      kitOf ({ instrument ({ articulation ("a.k-studio", "kick") }), instrument ({ articulation ("b.k-studio", "snare"), articulation ("c.k-studio", "kick") }) }),
                      "Mapping 'kick' is assigned to more than one instrument. Keep sounds that share a mapping in the same instrument before exporting." },
        CollectCase { "range narrower than 2%",
                      kitOf ({ instrument ({ articulation ("a.k-studio", "hh", ",'ctrlRange':[0,99]"), articulation ("sounds\\\\b.k-studio", "hh", ",'ctrlRange':[99,100]") }) }),
                      "Controller range for mapping 'hh' (b.k-studio) is narrower than 2%. Widen this range before exporting so Kalvor can preserve its limits." },
        CollectCase { "seventeen controller-group sounds",
                      kitOf ({ controllerGroup (8, "a"), controllerGroup (9, "b") }),
                      "Controller groups exceed Kalvor's limit of 16 sounds per kit. Reduce the number of sounds in controller groups before exporting." }));

TEST (CollectKitInstrumentExports, AcceptsSixteenControllerGroupSounds)
{
    // Eight plus eight is exactly the limit of 16; the third instrument's lone mapping "c" forms
    // no group and is not counted.
    const auto document = kit (kitOf ({ controllerGroup (8, "a"), controllerGroup (8, "b"), instrument ({ articulation ("c.k-studio", "c") }) }));
    const auto instruments = kalvor::studio::collectKitInstrumentExports (document, exportKitFile);
    ASSERT_EQ (instruments.size(), 3u);
    // Eight even shares of 0–100 are 12.5 wide, so the eighth starts at 7 × 12.5 = 87.5, shown as
    // 88, and ends at 100.
    EXPECT_EQ (instruments[1].articulations[7].range, (kitdocument::CtrlRange { 88, 100 }));
}

TEST (CollectKitInstrumentExports, RefusesALargeKitBeyondTheModulesLimits)
{
    // Valid as a document, but far more controller-group sounds than the module keeps.
    const auto document = kit (kalvor::testsupport::largeKitText (128, 8));
    // The large kit passes validateKit, so the refusal comes from the export's limit and not from
    // the document check.
    EXPECT_TRUE (kitdocument::validateKit (document));
    EXPECT_EQ (messageOf ([&]
                          { kalvor::studio::collectKitInstrumentExports (document, exportKitFile); }),
               "Controller groups exceed Kalvor's limit of 16 sounds per kit. Reduce the number of sounds in controller groups before exporting.");
}

struct SelectCase
{
    const char* label;
    std::vector<unsigned> selected;
    std::string expected; // indices of the selected instruments, or the message
};

void PrintTo (const SelectCase& c, std::ostream* os) { *os << c.label; }

class SelectExportsTable : public ::testing::TestWithParam<SelectCase>
{
};

TEST_P (SelectExportsTable, SelectsPadsOrRefuses)
{
    // Pads 0 and 1 share a sound; pad 3 has no identity.
    const auto document = kit (kitOf ({ instrument ({ articulation ("shared.k-studio", "a") }, "'studioId':'7c9e6679-7425-40de-944b-e07fc1f90ae7',"),
                                        instrument ({ articulation ("./shared.k-studio", "b") }, "'studioId':'0f8fad5b-d9cb-469f-a165-70867728950e',"),
                                        instrument ({ articulation ("own.k-studio", "c") }, "'studioId':'6fa459ea-ee8a-3ca4-894e-db77e160355e',"),
                                        instrument ({ articulation ("last.k-studio", "d") }) }));
    // Collected once; each table case then selects from the same four pads.
    const auto all = kalvor::studio::collectKitInstrumentExports (document, exportKitFile);

    std::string indices;
    const auto message = messageOf ([&]
                                    {
        for (const auto& entry : kalvor::studio::selectInstrumentExports (all, GetParam().selected))
            indices += std::to_string (entry.instrumentIndex); });

    EXPECT_EQ (message == "<no exception>" ? indices : message, GetParam().expected);
}

// {2,1,2,0} gives "012": kit order, each pad once. In {0,4}, 4 is past the four pads. Pad 1's
// "./shared.k-studio" normalises to pad 0's file, so pad 1 alone is refused. Pad 3 has no
// studioId.
INSTANTIATE_TEST_SUITE_P (
    Selections,
    SelectExportsTable,
    ::testing::Values (
        SelectCase { "nothing", {}, "Select one or more instrument pads to send." },
        SelectCase { "beyond the kit", { 0, 4 }, "The instrument selection changed. Select the pads again." },
        SelectCase { "twice and out of order", { 2, 1, 2, 0 }, "012" },
        SelectCase { "one pad", { 2 }, "2" },
        SelectCase { "pad without identity", { 3 }, "Reopen this kit to assign instrument identities before sending a selection." },
        SelectCase { "half of a shared sound", { 1 }, "A selected instrument shares a sound with an unselected instrument. Select all instruments using that sound before sending." }));

TEST (SoundFilesToExport, ListsEachProjectOnceInOrderOfFirstUse)
{
    // "sub/../a.k-studio" normalises to the same file as "a.k-studio", so a is listed once at its
    // first use, giving the order b, a, c.
    const auto document = kit (kitOf ({ instrument ({ articulation ("b.k-studio", ""), articulation ("a.k-studio", "x") }),
                                        instrument ({ articulation ("sub/../a.k-studio", "y"), articulation ("c.k-studio", "") }) }));
    const auto files = kalvor::studio::soundFilesToExport (kalvor::studio::collectKitInstrumentExports (document, exportKitFile));
    EXPECT_EQ (files, (std::vector<std::filesystem::path> { root / "kits/Drums/b.k-studio", root / "kits/Drums/a.k-studio", root / "kits/Drums/c.k-studio" }));
}

TEST (CheckUniqueSoundNames, RefusesNamesThatDifferOnlyInCase)
{
    ExportedSoundNames names;
    kalvor::studio::checkUniqueSoundNames (names, root / "kits/a.k-studio", "Snare");
    // The same project under another spelling, with the same name, is no clash.
    kalvor::studio::checkUniqueSoundNames (names, root / "kits/x/../a.k-studio", "Snare"); // same project again

    // Names compare without regard to case: "SNARE" clashes with "Snare", and "Ärger"/"ärger" show
    // this holds beyond ASCII.
    EXPECT_EQ (messageOf ([&]
                          { kalvor::studio::checkUniqueSoundNames (names, root / "kits/b.k-studio", "SNARE"); }),
               "Two sounds are named 'SNARE'. Rename one sound before exporting this kit.");
    EXPECT_EQ (messageOf ([&]
                          { kalvor::studio::checkUniqueSoundNames (names, root / "kits/c.k-studio", "Ärger"); }),
               "<no exception>");
    EXPECT_EQ (messageOf ([&]
                          { kalvor::studio::checkUniqueSoundNames (names, root / "kits/d.k-studio", "ärger"); }),
               "Two sounds are named 'ärger'. Rename one sound before exporting this kit.");

    // A project renamed on a second pass replaces its earlier name.
    kalvor::studio::checkUniqueSoundNames (names, root / "kits/a.k-studio", "Snare Top");
    // Refused names are not recorded, so b and d are absent, and a's entry now holds its new name.
    EXPECT_EQ (names, (ExportedSoundNames { { root / "kits/a.k-studio", "Snare Top" }, { root / "kits/c.k-studio", "Ärger" } }));
    // "snare" is free again, since a was renamed away from "Snare".
    EXPECT_EQ (messageOf ([&]
                          { kalvor::studio::checkUniqueSoundNames (names, root / "kits/b.k-studio", "snare"); }),
               "<no exception>");
}

TEST (CheckUniqueSoundNames, RefusesNamesThatWouldLeaveTheExportFolder)
{
    // Each of these names, used as a file name, would reach outside the export folder or name a
    // folder. A refusal leaves the map empty.
    for (const auto& name : std::vector<std::string> { "../kick", "a/b", "a\\b", "..", "." })
    {
        ExportedSoundNames names;
        EXPECT_EQ (messageOf ([&]
                              { kalvor::studio::checkUniqueSoundNames (names, "/kits/a.k-studio", name); }),
                   "The sound name '" + name + "' cannot be used as a file name: it must not contain '/' or '\\' or be '.' or '..'. Rename the sound before exporting this kit.");
        EXPECT_TRUE (names.empty());
    }

    // A NUL would cut the name short where the file is created.
    ExportedSoundNames names;
    // The explicit length 4 keeps the NUL and the trailing x in the string; only the start of the
    // message is checked.
    EXPECT_TRUE (messageOf ([&]
                            { kalvor::studio::checkUniqueSoundNames (names, "/kits/a.k-studio", std::string ("..\0x", 4)); })
                     .starts_with ("The sound name '.."));
    EXPECT_TRUE (names.empty());

    // Dots inside a name are allowed; only the whole names "." and ".." are refused.
    EXPECT_EQ (messageOf ([&]
                          { kalvor::studio::checkUniqueSoundNames (names, "/kits/a.k-studio", "kick..v2"); }),
               "<no exception>");
}

TEST (NormalisedSoundPath, IsAbsoluteAndLexicallyNormal)
{
    // Normalisation is lexical: "." and "b/.." are removed without consulting the disk.
    EXPECT_EQ (kalvor::studio::normalisedSoundPath (root / "a/./b/../c.k-studio"), root / "a/c.k-studio");
    // A relative path is made absolute against the current working directory.
    EXPECT_EQ (kalvor::studio::normalisedSoundPath ("x.k-studio"), std::filesystem::current_path() / "x.k-studio");
}
