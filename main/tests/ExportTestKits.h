#pragma once

// Kits on disk for the export, send and share tests: real sound projects over real WAV
// files, written through the shared kit folder fixtures.

#include "app/Utf8Text.h"
#include "sound/DrumImporter.h"
#include "testsupport/KitFolderFixtures.h"
#include "testsupport/TestFolder.h"

#include <filesystem>
#include <juce_core/juce_core.h>
#include <rapidjson/document.h>
#include <set>
#include <string>
#include <vector>

namespace maintest
{
    /** A sound project "<soundProject>" named `name` over one long-WAV track beside it with
        one hit, which renders one sample unless `renders` is false (its cut is inactive). */
    inline void writeSoundProject (const std::filesystem::path& soundProject, const std::string& name, bool renders = true)
    {
        const auto wav = soundProject.parent_path() / (kalvor::studio::utf8Of (soundProject.stem()) + ".wav");
        kalvor::testsupport::writeTestWav (wav);

        DrumImporter importer (false);
        importer.name = name;
        importer.projectFolder = soundProject.parent_path();
        importer.projectFile = soundProject;
        Track::Chop cut;
        cut.start = 100;
        cut.active = renders;
        importer.addTrack ({ juce::URL (kalvor::studio::fileOf (wav)) }, DrumImporter::TrackImportMode::longWav, { cut });

        if (const auto problem = importer.saveSoundProject(); problem.isNotEmpty())
            throw std::runtime_error (problem.toStdString());
    }

    /** A kit "<name>" with a picture and one instrument per sound name ("Kick", "Snare",
        "Hat"), each with the sound project "sounds/<sound>.k-studio" of that name, which
        renders one sample. */
    inline kalvor::testsupport::ExampleKitFolder writeThreeSoundKit (const std::filesystem::path& parent,
                                                                     const std::string& name = "Drums",
                                                                     const std::vector<std::string>& sounds = { "Kick", "Snare", "Hat" })
    {
        std::string instruments;

        for (std::size_t i = 0; i < sounds.size(); ++i)
        {
            writeSoundProject (parent / name / "sounds" / (sounds[i] + ".k-studio"), sounds[i]);
            instruments += (i == 0 ? "" : ",") + std::string ("{'name': '") + sounds[i] + "', 'studioId': '00000000-0000-4000-8000-00000000000" + std::to_string (i + 1)
                           + "', 'articulations': [{'soundPath': 'sounds/" + sounds[i] + ".k-studio', 'mapping': 'pad" + std::to_string (i + 1) + "'}]}";
        }

        return kalvor::testsupport::writeKitFolder (parent, name, "{'name': '" + name + "', 'picture': 'images/custom/kit.png', 'instruments': [" + instruments + "]}");
    }

    /** The kit file parsed. */
    inline rapidjson::Document readKit (const std::filesystem::path& kitFile)
    {
        const auto text = kalvor::testsupport::readFile (kitFile);
        rapidjson::Document kit;
        kit.Parse (text.c_str(), text.size());
        return kit;
    }

    /** The names of the archive's entries. */
    inline std::set<std::string> zipEntries (const std::filesystem::path& archive)
    {
        juce::ZipFile zip (kalvor::studio::fileOf (archive));
        std::set<std::string> names;

        for (int i = 0; i < zip.getNumEntries(); ++i)
            names.insert (zip.getEntry (i)->filename.toStdString());

        return names;
    }

    /** Unpacks the archive into the folder. */
    inline void unzipInto (const std::filesystem::path& archive, const std::filesystem::path& folder)
    {
        juce::ZipFile zip (kalvor::studio::fileOf (archive));
        zip.uncompressTo (kalvor::studio::fileOf (folder));
    }

    /** The "kalvor-kit-export-*" folders in the temporary folder. */
    inline std::vector<std::string> exportRootsLeft()
    {
        std::vector<std::string> left;

        for (const auto& entry : std::filesystem::directory_iterator (std::filesystem::temp_directory_path()))
            if (kalvor::studio::utf8Of (entry.path().filename()).rfind ("kalvor-kit-export-", 0) == 0)
                left.push_back (kalvor::studio::utf8Of (entry.path().filename()));

        return left;
    }
} // namespace maintest
