// How long exporting the recorded session takes (RecordedSession.h), next to what the
// same output costs without the studio, measured in the same iterations:
//  - a WAV export against writing the same bytes with plain file writes;
//  - a FLAC export against the reference `flac` encoder (Debian package flac) on the
//    same audio at the same compression level.
// Each export is measured without and with the ".sound-zip" archive. The ratios are
// given for wall time (x_...) and for processor time over all threads (cpu_x_...): the
// export renders tracks on several cores, the baselines run on one.

#include "RecordedSession.h"
#include "app/Utf8Paths.h"
#include "sound/DrumImporter.h"
#include "testsupport/TestFolder.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <sys/resource.h>
#include <unistd.h>

namespace
{
    // JUCE's FLAC writer with quality option 0 leaves libFLAC at its default settings,
    // which are those of compression level 5, the encoder's own default.
    constexpr int flacCompressionLevel = 5;

    double secondsOf (const std::function<void()>& work)
    {
        const auto started = std::chrono::steady_clock::now();
        work();
        return std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    }

    double cpuSeconds (int who)
    {
        rusage usage {};
        getrusage (who, &usage);
        return static_cast<double> (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec)
               + 1e-6 * static_cast<double> (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
    }

    std::string readWholeFile (const std::filesystem::path& file)
    {
        std::ifstream stream (file, std::ios::binary);
        std::ostringstream bytes;
        bytes << stream.rdbuf();
        return bytes.str();
    }

    std::uintmax_t bytesUnder (const std::filesystem::path& folder, const std::string& extension)
    {
        std::uintmax_t total = 0;

        for (const auto& entry : std::filesystem::recursive_directory_iterator (folder))
            if (entry.is_regular_file() && entry.path().extension() == extension)
                total += entry.file_size();

        return total;
    }

    struct ExportSession
    {
        ExportSession()
        {
            importer = soundbench::loadRecordedSession (folder.path());
            importer->name = "Session";
            importer->projectFolder = folder.path();

            // The reference layer files the baselines work from: the session as 24-bit WAV.
            exportSound ("wav24bit", false, "reference");

            for (const auto& entry : std::filesystem::directory_iterator (folder / "reference/render"))
                referenceFiles.push_back (entry.path());

            std::sort (referenceFiles.begin(), referenceFiles.end());

            for (const auto& file : referenceFiles)
                referenceBytes.push_back (readWholeFile (file));

            std::filesystem::create_directories (folder / "plain");
            std::filesystem::create_directories (folder / "flac-cli");
        }

        int exportSound (const std::string& type, bool makeArchive, const std::string& target)
        {
            importer->fileExportType = type;
            importer->exportPath = folder / target;
            double progress = 0.0;
            return importer->exportToFile (progress, makeArchive, {});
        }

        /** The reference files' bytes written again with open, write and close, each file
            replaced as the export replaces its files: the old one removed, a new one made
            (truncating a file in place costs more on ext4, which then flushes it early). */
        void writePlainFiles() const
        {
            for (std::size_t i = 0; i < referenceBytes.size(); ++i)
            {
                const auto path = folder / "plain" / referenceFiles[i].filename();
                std::filesystem::remove (path);
                const auto descriptor = ::open (path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);

                if (descriptor < 0)
                    throw std::runtime_error ("cannot create " + kalvor::studio::utf8Of (path));

                const auto& bytes = referenceBytes[i];
                std::size_t done = 0;

                while (done < bytes.size())
                {
                    const auto written = ::write (descriptor, bytes.data() + done, bytes.size() - done);

                    if (written <= 0)
                        throw std::runtime_error ("cannot write " + kalvor::studio::utf8Of (path));

                    done += static_cast<std::size_t> (written);
                }

                ::close (descriptor);
            }
        }

        /** The reference files encoded by the flac command-line encoder, in one run. */
        void runFlacEncoder() const
        {
            std::string command = "flac -" + std::to_string (flacCompressionLevel) + " --silent --force --output-prefix='"
                                  + kalvor::studio::utf8Of (folder / "flac-cli") + "/'";

            for (const auto& file : referenceFiles)
                command += " '" + kalvor::studio::utf8Of (file) + "'";

            command += " > /dev/null 2>&1"; // it warns about the plain WAV header JUCE writes for 24 bits

            if (std::system (command.c_str()) != 0)
                throw std::runtime_error ("the flac encoder failed: " + command);
        }

        std::uintmax_t referenceSize() const
        {
            std::uintmax_t total = 0;

            for (const auto& bytes : referenceBytes)
                total += bytes.size();

            return total;
        }

        kalvor::testsupport::TestFolder folder { "sound-export-bench" };
        std::shared_ptr<DrumImporter> importer;
        std::vector<std::filesystem::path> referenceFiles;
        std::vector<std::string> referenceBytes;
    };

    ExportSession& session()
    {
        static ExportSession instance;
        return instance;
    }
} // namespace

/** The export against the plain write of the same WAV bytes. Goal: at most 1.5 times. */
static void measureWavExport (benchmark::State& state, bool makeArchive)
{
    auto& s = session();
    double exportSeconds = 0.0;
    double baselineSeconds = 0.0;
    double exportCpu = 0.0;
    double baselineCpu = 0.0;
    int exported = 0;

    for (auto _ : state)
    {
        // Each goes first every other time: whichever follows meets the other's pages
        // still being written back.
        const bool baselineFirst = (state.iterations() % 2) == 1;
        double seconds = 0.0;

        const auto writePlain = [&]
        {
            const auto cpuBefore = cpuSeconds (RUSAGE_SELF);
            baselineSeconds += secondsOf ([&]
                                          { s.writePlainFiles(); });
            baselineCpu += cpuSeconds (RUSAGE_SELF) - cpuBefore;
        };

        if (baselineFirst)
            writePlain();

        const auto cpuBefore = cpuSeconds (RUSAGE_SELF);
        seconds = secondsOf ([&]
                             { exported = s.exportSound ("wav24bit", makeArchive, "wav-export"); });
        exportCpu += cpuSeconds (RUSAGE_SELF) - cpuBefore;

        if (! baselineFirst)
            writePlain();

        exportSeconds += seconds;
        state.SetIterationTime (seconds);
    }

    const auto iterations = static_cast<double> (state.iterations());
    state.counters["hits"] = exported;
    state.counters["export_ms"] = 1000.0 * exportSeconds / iterations;
    state.counters["plain_write_ms"] = 1000.0 * baselineSeconds / iterations;
    state.counters["x_plain_write"] = exportSeconds / baselineSeconds;
    state.counters["cpu_x_plain_write"] = exportCpu / baselineCpu;
    state.counters["wav_MB"] = static_cast<double> (s.referenceSize()) / 1e6;
}

/** The export against the flac encoder on the same audio. Goal: at most 1 time (wall). */
static void measureFlacExport (benchmark::State& state, bool makeArchive)
{
    auto& s = session();
    double exportSeconds = 0.0;
    double exportCpu = 0.0;
    double encoderSeconds = 0.0;
    double encoderCpu = 0.0;

    for (auto _ : state)
    {
        const auto cpuBefore = cpuSeconds (RUSAGE_SELF);
        const auto seconds = secondsOf ([&]
                                        { s.exportSound ("flac24bit", makeArchive, "flac-export"); });
        exportCpu += cpuSeconds (RUSAGE_SELF) - cpuBefore;

        const auto childrenBefore = cpuSeconds (RUSAGE_CHILDREN);
        encoderSeconds += secondsOf ([&]
                                     { s.runFlacEncoder(); });
        encoderCpu += cpuSeconds (RUSAGE_CHILDREN) - childrenBefore;
        exportSeconds += seconds;
        state.SetIterationTime (seconds);
    }

    const auto iterations = static_cast<double> (state.iterations());
    state.counters["export_ms"] = 1000.0 * exportSeconds / iterations;
    state.counters["flac_cli_ms"] = 1000.0 * encoderSeconds / iterations;
    state.counters["x_flac_cli"] = exportSeconds / encoderSeconds;
    state.counters["cpu_x_flac_cli"] = exportCpu / encoderCpu;
    state.counters["flac_cli_MB"] = static_cast<double> (bytesUnder (s.folder / "flac-cli", ".flac")) / 1e6;

    if (! makeArchive)
        state.counters["export_flac_MB"] = static_cast<double> (bytesUnder (s.folder / "flac-export/render", ".flac")) / 1e6;
}

static void BM_ExportWav24 (benchmark::State& state) { measureWavExport (state, false); }
static void BM_ExportWav24WithArchive (benchmark::State& state) { measureWavExport (state, true); }
static void BM_ExportFlac24 (benchmark::State& state) { measureFlacExport (state, false); }
static void BM_ExportFlac24WithArchive (benchmark::State& state) { measureFlacExport (state, true); }

BENCHMARK (BM_ExportWav24)->Unit (benchmark::kMillisecond)->UseManualTime()->Iterations (5);
BENCHMARK (BM_ExportFlac24)->Unit (benchmark::kMillisecond)->UseManualTime()->Iterations (3);
BENCHMARK (BM_ExportWav24WithArchive)->Unit (benchmark::kMillisecond)->UseManualTime()->Iterations (1);
BENCHMARK (BM_ExportFlac24WithArchive)->Unit (benchmark::kMillisecond)->UseManualTime()->Iterations (1);
