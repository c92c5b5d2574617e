// How long the Export Kit job takes for a kit of 16 sound projects (one per microphone of
// the recorded session the sound benchmarks use: 3 minutes, 400 hits each), next to the
// same work called directly in the same iterations: each project loaded and exported
// into one kit folder, the three kit files written and the folder archived. The job adds
// its temporary export root, per-sound bookkeeping and progress reporting; the ratio
// x_job shows what that costs. Goal: at most 1.1.

#include "kit/KitExport.h"
#include "app/CleanMix.h"
#include "app/Logging.h"
#include "app/Utf8Text.h"
#include "kit/KitArchive.h"
#include "main/KitExportContent.h"
#include "main/KitExportFiles.h"
#include "main/KitExportJob.h"
#include "sound/benchmarks/RecordedSession.h"
#include "testsupport/AudioFixtures.h"
#include "testsupport/TestFolder.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <fstream>

using namespace kalvor::studio;

namespace
{
    double secondsOf (const std::function<void()>& work)
    {
        const auto started = std::chrono::steady_clock::now();
        work();
        return std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    }

    using kalvor::studio::fileOf;

    /** The kit on disk: one sound project per microphone with its recording beside it. */
    struct SessionKit
    {
        SessionKit()
        {
            setLogLevel ("warn");
            const auto levels = soundbench::hitLevelsDb();
            std::vector<Track::Chop> cuts;

            for (const auto position : soundbench::cutPositions())
            {
                Track::Chop cut;
                cut.start = position;
                cuts.push_back (cut);
            }

            std::string instruments;

            for (int t = 0; t < soundbench::numTracks; ++t)
            {
                const auto name = "mic" + std::to_string (t + 1);
                const auto soundFolder = folder / "kit/sounds" / name;
                const auto wav = soundFolder / (name + ".wav");
                std::filesystem::create_directories (soundFolder);
                kalvor::testsupport::writeAudioFile (wav, soundbench::recordTrack (t, levels), soundbench::sampleRate, kalvor::testsupport::TestAudioFormat::wav24);

                DrumImporter importer (false);
                importer.name = name;
                importer.projectFolder = soundFolder;
                importer.projectFile = soundFolder / (name + ".k-studio");
                importer.addTrack ({ juce::URL (fileOf (wav)) }, DrumImporter::TrackImportMode::longWav, cuts);

                if (const auto problem = importer.saveSoundProject(); problem.isNotEmpty())
                    throw std::runtime_error (problem.toStdString());

                instruments += (t == 0 ? "" : ",") + std::string (R"({"name": ")") + name + R"(", "studioId": "00000000-0000-4000-8000-0000000000)"
                               + (t < 9 ? "0" : "") + std::to_string (t + 1) + R"(", "articulations": [{"soundPath": "sounds/)" + name + "/" + name
                               + R"(.k-studio", "mapping": "pad)" + std::to_string (t + 1) + R"("}]})";
            }

            kitFile = folder / "kit/Session.k-studio-kit";
            std::ofstream (kitFile) << R"({"name": "Session", "instruments": [)" << instruments << "]}";

            rapidjson::Document kit;
            const auto text = kalvor::testsupport::readFile (kitFile);
            kit.Parse (text.c_str(), text.size());
            content = collectKitExportContent (kit, kitFile, std::nullopt);
        }

        /** The export job as the Export Kit command runs it. */
        bool runJob() const
        {
            KitExportJob::Request request;
            request.soundFiles = content.soundFiles;
            request.instruments = content.instruments;
            request.destination = folder / "job.kit-zip";
            request.exportName = "Session";
            request.displayName = "Session";
            request.overwrite = true;

            std::atomic<double> progress { 0.0 };
            KitExportJob job (std::move (request), cleanmix::embeddedTemplate(), makeKitExportRoot());
            return job.run ({}, progress, [] (const std::string&) {}).success;
        }

        /** The same steps called one after the other. */
        void runDirectly() const
        {
            const auto kitFolder = folder / "direct/Session";
            std::filesystem::create_directories (kitFolder);
            ExportedSoundNames names;
            std::vector<ExportedSoundEntry> entries;

            for (const auto& soundFile : content.soundFiles)
            {
                DrumImporter importer (false);
                double progress = 0.0;
                importer.loadSoundProject (soundFile, progress, {}, {});
                checkUniqueSoundNames (names, soundFile, importer.name);
                importer.projectFolder = kitFolder;
                importer.exportPath = importer.name;
                importer.exportToFile (progress, false, {});
                entries.push_back (makeExportedSoundEntry (importer.name, { importer.tracks->front()->mixerInput }));
            }

            writeKitPresetIndex (kitFolder, "Session", {}, entries);
            cleanmix::writeValidated (kitFolder / "default.mix.json", cleanmix::embeddedTemplate());
            writeKitMapFile (kitFolder, content.instruments, names);

            double progress = 0.0;
            writeKitArchive (fileOf (kitFolder), fileOf (folder / "direct.kit-zip"), true, progress, {});
            std::filesystem::remove_all (folder / "direct");
        }

        kalvor::testsupport::TestFolder folder { "kit-export-bench" };
        std::filesystem::path kitFile;
        KitExportContent content;
    };
} // namespace

static void KitExportJobAgainstDirectCalls (benchmark::State& state)
{
    static SessionKit kit;
    double jobSeconds = 0.0;
    double directSeconds = 0.0;

    for (auto _ : state)
    {
        // Each goes first every other time: whichever follows meets the other's pages
        // still being written back.
        const bool directFirst = (state.iterations() % 2) == 1;
        double seconds = 0.0;

        if (directFirst)
            directSeconds += secondsOf ([&]
                                        { kit.runDirectly(); });

        seconds = secondsOf ([&]
                             {
                                 if (! kit.runJob())
                                     state.SkipWithError ("the kit export job failed"); });

        if (! directFirst)
            directSeconds += secondsOf ([&]
                                        { kit.runDirectly(); });

        jobSeconds += seconds;
        state.SetIterationTime (seconds);
    }

    state.counters["job_s"] = jobSeconds / static_cast<double> (state.iterations());
    state.counters["direct_s"] = directSeconds / static_cast<double> (state.iterations());
    state.counters["x_job"] = jobSeconds / directSeconds;
}

BENCHMARK (KitExportJobAgainstDirectCalls)->UseManualTime()->Unit (benchmark::kSecond)->Iterations (4);
