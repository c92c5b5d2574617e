#include "kit/InstrumentIdentities.h"
#include "kit/KitDocument.h"

#include "app/Utf8Paths.h"
#include "kit/tests/KitTestHelpers.h"
#include "testsupport/TestFolder.h"

using kalvor::testsupport::TestFolder;
using kalvor::testsupport::writeFile;
using kittest::kit;
using kittest::messageOf;

namespace
{
    bool isDashedLowerCaseUuid (const std::string& text)
    {
        return text.size() == 36 && text == juce::Uuid (juce::String (text)).toDashedString().toStdString() && ! juce::Uuid (juce::String (text)).isNull();
    }

    std::string replaceAll (std::string text, const std::string& from, const std::string& to)
    {
        for (auto at = text.find (from); at != std::string::npos; at = text.find (from, at + to.size()))
            text.replace (at, from.size(), to);
        return text;
    }
} // namespace

TEST (AssignInstrumentIdentities, AddsMissingIdentitiesOnceAndKeepsOthers)
{
    const std::string existing = "7C9E6679-7425-40DE-944B-E07FC1F90AE7";
    auto document = kit ("{'instruments':[{'articulations':[]},{'studioId':'" + existing + "','articulations':[]},{'articulations':[]}]}");

    ASSERT_TRUE (kitdocument::assignInstrumentIdentities (document));

    const auto& instruments = document["instruments"];
    const std::string first = instruments[0]["studioId"].GetString();
    const std::string third = instruments[2]["studioId"].GetString();
    EXPECT_TRUE (isDashedLowerCaseUuid (first)) << first;
    EXPECT_TRUE (isDashedLowerCaseUuid (third)) << third;
    EXPECT_NE (first, third);
    EXPECT_EQ (instruments[1]["studioId"].GetString(), existing);
    EXPECT_TRUE (kitdocument::validateKit (document));

    const auto after = kittest::compact (document);
    EXPECT_FALSE (kitdocument::assignInstrumentIdentities (document));
    EXPECT_EQ (kittest::compact (document), after);
}

TEST (AssignInstrumentIdentities, RefusesLegacyAndInvalidKitsWithoutChangingThem)
{
    auto legacy = kit ("{'sounds':[{'path':'a.k-studio'}]}");
    auto invalid = kit ("{'instruments':[{'articulations':[]},{'name':1}]}");

    EXPECT_EQ (messageOf ([&]
                          { kitdocument::assignInstrumentIdentities (legacy); }),
               "Convert the kit before assigning instrument identities.");
    EXPECT_EQ (messageOf ([&]
                          { kitdocument::assignInstrumentNames (legacy, {}); }),
               "Convert the kit to instruments before assigning instrument names.");
    EXPECT_EQ (messageOf ([&]
                          { kitdocument::assignInstrumentIdentities (invalid); }),
               "Instrument 2.name must be text.");
    EXPECT_EQ (messageOf ([&]
                          { kitdocument::assignInstrumentNames (invalid, {}); }),
               "Instrument 2.name must be text.");

    EXPECT_EQ (kittest::compact (legacy), "{'sounds':[{'path':'a.k-studio'}]}");
    EXPECT_FALSE (invalid["instruments"][0].HasMember ("studioId"));
}

struct NameCase
{
    const char* label;
    std::string instruments; // "{folder}" stands for the kit folder's absolute path
    std::vector<std::string> names;
    bool withKitFile = true;
};

void PrintTo (const NameCase& c, std::ostream* os) { *os << c.label; }

class AssignNamesTable : public ::testing::TestWithParam<NameCase>
{
protected:
    void SetUp() override
    {
        writeFile (folder / "kit" / "sounds" / "snare.k-studio", R"({"name": "Snare Top", "audioFiles": []})");
        writeFile (folder / "kit" / "sounds" / "spaced.k-studio", R"({"name": "  Ride  "})");
        writeFile (folder / "kit" / "sounds" / "blank.k-studio", R"({"name": " \t "})");
        writeFile (folder / "kit" / "sounds" / "Kick Deep.k-studio", R"({"audioFiles": []})");
        writeFile (folder / "kit" / "sounds" / "bom.k-studio", "\xEF\xBB\xBF{\"name\": \"Tom\"}");
        writeFile (folder / "kit" / "sounds" / "broken.k-studio", "{\"name\": ");
        writeFile (folder / "kit" / "sounds" / "array.k-studio", R"(["name"])");
        std::filesystem::create_directories (folder / "kit" / "sounds" / "folder.k-studio");
    }

    TestFolder folder;
};

TEST_P (AssignNamesTable, FillsMissingNamesFromTheFirstSound)
{
    const auto& c = GetParam();
    const auto kitFolder = kalvor::studio::genericUtf8Of (folder / "kit"); // no backslash to escape in the JSON
    auto document = kit ("{'instruments':[" + replaceAll (c.instruments, "{folder}", kitFolder) + "]}");
    const auto kitFile = c.withKitFile ? juce::File (kitFolder + "/Drums.k-studio-kit") : juce::File();

    const bool changed = kitdocument::assignInstrumentNames (document, kitFile);

    std::vector<std::string> names;
    for (const auto& instrument : document["instruments"].GetArray())
        names.push_back (instrument.HasMember ("name") ? instrument["name"].GetString() : "<none>");
    EXPECT_EQ (names, c.names);
    EXPECT_TRUE (changed);

    // Filled once: a second pass finds nothing missing.
    const auto after = kittest::compact (document);
    EXPECT_FALSE (kitdocument::assignInstrumentNames (document, kitFile));
    EXPECT_EQ (kittest::compact (document), after);
}

namespace
{
    std::string withSounds (std::initializer_list<const char*> soundPaths)
    {
        std::string text;
        for (const auto* path : soundPaths)
            text += std::string (text.empty() ? "" : ",") + "{'soundPath':'" + path + "','mapping':''}";
        return "{'articulations':[" + text + "]}";
    }
} // namespace

INSTANTIATE_TEST_SUITE_P (
    Kits,
    AssignNamesTable,
    ::testing::Values (
        NameCase { "project name", withSounds ({ "sounds/snare.k-studio" }), { "Snare Top" } },
        NameCase { "named instrument kept, blank name replaced in place",
                   "{'name':'Mine','articulations':[]},{'name':'   ','articulations':[{'soundPath':'sounds/snare.k-studio','mapping':''}]}",
                   { "Mine", "Snare Top" } },
        NameCase { "no articulations gives the position", "{'name':'A','articulations':[]},{'articulations':[]}", { "A", "Instrument 2" } },
        NameCase { "empty and blank sound paths skipped", withSounds ({ "", " ", "sounds/snare.k-studio" }), { "Snare Top" } },
        NameCase { "only the first sound is read", withSounds ({ "sounds/missing.k-studio", "sounds/snare.k-studio" }), { "missing" } },
        NameCase { "spaces of the project name kept", withSounds ({ "sounds/spaced.k-studio" }), { "  Ride  " } },
        NameCase { "blank project name gives the file name", withSounds ({ "sounds/blank.k-studio" }), { "blank" } },
        NameCase { "backslash path resolves to the project", withSounds ({ "sounds\\\\snare.k-studio" }), { "Snare Top" } },
        NameCase { "backslash path without project name", withSounds ({ "sounds\\\\Kick Deep.k-studio" }), { "Kick Deep" } },
        NameCase { "byte-order mark skipped", withSounds ({ "sounds/bom.k-studio" }), { "Tom" } },
        NameCase { "invalid JSON", withSounds ({ "sounds/broken.k-studio" }), { "broken" } },
        NameCase { "root not an object", withSounds ({ "sounds/array.k-studio" }), { "array" } },
        NameCase { "folder instead of a file", withSounds ({ "sounds/folder.k-studio" }), { "folder" } },
        NameCase { "dot file name gives the position", "{'articulations':[]}," + withSounds ({ "sounds/.k-studio" }), { "Instrument 1", "Instrument 2" } },
        NameCase { "absolute path", withSounds ({ "{folder}/sounds/snare.k-studio" }), { "Snare Top" } },
        NameCase { "absolute path without kit file", withSounds ({ "{folder}/sounds/snare.k-studio" }), { "Snare Top" }, false },
        NameCase { "relative path without kit file", withSounds ({ "sounds/snare.k-studio" }), { "snare" }, false }));

TEST (RepresentativeArticulation, IsTheFirstWithASoundElseTheFirst)
{
    auto document = kit ("[{'articulations':[{'soundPath':'','c':0},{'soundPath':'b','c':1},{'soundPath':'c','c':2}]},"
                         "{'articulations':[{'soundPath':'','c':0},{'c':1}]},{'articulations':[]},{'name':'x'}]");

    EXPECT_EQ ((*kitdocument::representativeArticulation (std::as_const (document)[0]))["c"].GetInt(), 1);
    EXPECT_EQ ((*kitdocument::representativeArticulation (document[1]))["c"].GetInt(), 0);
    EXPECT_EQ (kitdocument::representativeArticulation (document[2]), nullptr);
    EXPECT_EQ (kitdocument::representativeArticulation (document[3]), nullptr);
}

TEST (AnyArticulationUsesSound, ResolvesStoredPathsAgainstTheKitFolder)
{
    const auto document = kit ("[{'soundPath':'sounds/a.k-studio'},{'soundPath':'sounds\\\\b.k-studio'},{'soundPath':'/abs/c.k-studio'},{'mapping':'x'}]");
    const auto first = document.Begin();
    const auto last = document.End();
    const std::filesystem::path kitFile ("/kits/Drums/Drums.k-studio-kit");

    EXPECT_TRUE (kitdocument::anyArticulationUsesSound (first, last, kitFile, "/kits/Drums/sounds/a.k-studio"));
    EXPECT_TRUE (kitdocument::anyArticulationUsesSound (first, last, kitFile, "/kits/Drums/sounds/b.k-studio"));
    EXPECT_TRUE (kitdocument::anyArticulationUsesSound (first, last, kitFile, "/abs/c.k-studio"));
    EXPECT_FALSE (kitdocument::anyArticulationUsesSound (first, last, kitFile, "/kits/Drums/sounds/../sounds/a.k-studio"));
    EXPECT_FALSE (kitdocument::anyArticulationUsesSound (first, last, kitFile, "/kits/Drums/sounds/A.k-studio"));
    EXPECT_FALSE (kitdocument::anyArticulationUsesSound (first, first + 1, kitFile, "/abs/c.k-studio"));

    // Without a kit file a relative path is compared as written.
    EXPECT_TRUE (kitdocument::anyArticulationUsesSound (first, last, {}, "sounds/a.k-studio"));
    EXPECT_FALSE (kitdocument::anyArticulationUsesSound (first, last, {}, "/kits/Drums/sounds/a.k-studio"));
}

TEST (AnyArticulationHasMappingKey, ComparesKeysByteForByte)
{
    const auto document = kit ("[{'mapping':'kick'},{'mapping':'','mappingGroup':'g1'},{'mapping':'Snare'}]");

    EXPECT_TRUE (kitdocument::anyArticulationHasMappingKey (document.Begin(), document.End(), "mapping:kick"));
    EXPECT_TRUE (kitdocument::anyArticulationHasMappingKey (document.Begin(), document.End(), "group:g1"));
    EXPECT_FALSE (kitdocument::anyArticulationHasMappingKey (document.Begin(), document.End(), "mapping:snare"));
    EXPECT_FALSE (kitdocument::anyArticulationHasMappingKey (document.Begin(), document.End(), "kick"));
    EXPECT_FALSE (kitdocument::anyArticulationHasMappingKey (document.Begin(), document.Begin(), "mapping:kick"));
}
