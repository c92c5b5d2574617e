#include "kit/DeviceKitMap.h"
#include "kit/KitExport.h"

#include "app/TextCase.h"
#include "app/Utf8Paths.h"
#include "kit/tests/KitTestHelpers.h"

#include <juce_core/juce_core.h>

using kalvor::studio::ExportedSoundNames;
using kalvor::studio::KitInstrumentExport;
using kittest::kit;
using kittest::messageOf;

namespace
{
    const std::filesystem::path kitFile ("/kits/Drums/Drums.k-studio-kit");

    // Every sound exported under its file name without extension, upper-cased, except those
    // listed as not exported.
    ExportedSoundNames exportAll (const std::vector<KitInstrumentExport>& instruments, const std::vector<std::string>& notExported = {})
    {
        ExportedSoundNames names;
        for (const auto& file : kalvor::studio::soundFilesToExport (instruments))
        {
            const auto stem = kalvor::studio::utf8Of (file.stem());
            if (std::find (notExported.begin(), notExported.end(), stem) == notExported.end())
                kalvor::studio::checkUniqueSoundNames (names, file, textcase::upperCase (juce::String (stem)).toStdString());
        }
        return names;
    }

    std::string mapOf (const std::vector<KitInstrumentExport>& instruments, const ExportedSoundNames& names)
    {
        rapidjson::Document map;
        map.Parse ("[1,2,3]"); // replaced by the map
        std::string text;
        const auto message = messageOf ([&]
                                        {
            kalvor::studio::buildDeviceKitMap (map, instruments, names);
            text = kittest::compact (map); });
        return message == "<no exception>" ? text : message;
    }
} // namespace

struct MapCase
{
    const char* label;
    std::string kit;
    std::string expected; // the map in compact JSON with ' for ", or the message
    std::vector<std::string> notExported = {};
};

void PrintTo (const MapCase& c, std::ostream* os) { *os << c.label; }

class DeviceKitMapTable : public ::testing::TestWithParam<MapCase>
{
};

TEST_P (DeviceKitMapTable, WritesPadsNotesAndRanges)
{
    const auto& c = GetParam();
    const auto document = kit (c.kit);
    const auto instruments = kalvor::studio::collectKitInstrumentExports (document, kitFile);
    EXPECT_EQ (mapOf (instruments, exportAll (instruments, c.notExported)), c.expected);
}

INSTANTIATE_TEST_SUITE_P (
    Kits,
    DeviceKitMapTable,
    ::testing::Values (
        MapCase { "empty kit", "{'instruments':[]}", "{'pads':[]}" },
        MapCase { "pads without sounds",
                  "{'instruments':[{'name':'Spare','articulations':[{'soundPath':'','mapping':''}]},{'articulations':[]}]}",
                  "{'pads':[{'name':'Spare','notes':[]},{'name':'Instrument 2','notes':[]}]}" },
        MapCase { "unmapped sound and identity",
                  "{'instruments':[{'name':'Kick','studioId':'7c9e6679-7425-40de-944b-e07fc1f90ae7','articulations':[{'soundPath':'kick.k-studio','mapping':''}]}]}",
                  "{'pads':[{'name':'Kick','studioId':'7c9e6679-7425-40de-944b-e07fc1f90ae7','notes':[{'sounds':['KICK']}]}]}" },
        MapCase { "name from the first exported sound",
                  "{'instruments':[{'articulations':[{'soundPath':'snare.k-studio','mapping':'snare'},{'soundPath':'rim.k-studio','mapping':'snare rim'}]}]}",
                  "{'pads':[{'name':'SNARE','notes':[{'articulation':'snare','sounds':['SNARE']},{'articulation':'snare rim','sounds':['RIM']}]}]}" },
        MapCase { "controller group becomes one note",
                  "{'instruments':[{'name':'Hats','articulations':[{'soundPath':'closed.k-studio','mapping':'hihat bow','ctrlRange':[0,40]},"
                  "{'soundPath':'pedal.k-studio','mapping':'hihat chick'},{'soundPath':'open.k-studio','mapping':'hihat bow','ctrlRange':[40,90]}]}]}",
                  "{'pads':[{'name':'Hats','notes':[{'articulation':'hihat bow','ctrl':{'ranges':[{'range':[0,40],'sounds':['CLOSED']},{'range':[40,100],'sounds':['OPEN']}]}},"
                  "{'articulation':'hihat chick','sounds':['PEDAL']}]}]}" },
        MapCase { "sound not exported",
                  "{'instruments':[{'name':'A','articulations':[{'soundPath':'a.k-studio','mapping':''},{'soundPath':'sub/b.k-studio','mapping':''}]}]}",
                  "Cannot map an articulation whose sound was not exported: b.k-studio",
                  { "b" } },
        MapCase { "group member not exported",
                  "{'instruments':[{'name':'A','articulations':[{'soundPath':'a.k-studio','mapping':'hh'},{'soundPath':'c.k-studio','mapping':'hh'}]}]}",
                  "Cannot map an articulation whose sound was not exported: c.k-studio",
                  { "c" } }));

TEST (BuildDeviceKitMap, RefusesAnIncompleteControllerGroup)
{
    KitInstrumentExport entry;
    entry.name = "Hats";
    entry.articulations = { { "/k/a.k-studio", "hh", { 0, 50 }, true }, { "/k/b.k-studio", "hh", {}, false } };

    ExportedSoundNames names { { "/k/a.k-studio", "A" }, { "/k/b.k-studio", "B" } };
    EXPECT_EQ (mapOf ({ entry }, names), "Cannot export an incomplete controller group for mapping 'hh'.");

    // An empty exported name counts as not exported.
    names["/k/b.k-studio"] = "";
    entry.articulations[1].hasRange = true;
    EXPECT_EQ (mapOf ({ entry }, names), "Cannot map an articulation whose sound was not exported: b.k-studio");
}
