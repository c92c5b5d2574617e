// How long one recalculation of a realistic session takes after a cut toggle, next to
// a plain copy of the audio it touches, and how much memory it needs at its peak.
// The session is described in RecordedSession.h.

#include "RecordedSession.h"
#include "sound/DrumImporter.h"
#include "testsupport/TestFolder.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstring>
#include <fstream>
#include <random>
#include <string>

namespace
{
    using namespace soundbench;

    struct Session
    {
        Session()
        {
            importer = loadRecordedSession (folder.path());
        }

        /** Bytes of the recorded audio the importer holds. */
        std::size_t trackAudioBytes() const
        {
            std::size_t bytes = 0;

            for (const auto& track : *importer->tracks)
                bytes += sizeof (float) * static_cast<std::size_t> (track->buffer->getNumChannels() * track->buffer->getNumSamples());

            return bytes;
        }

        /** Bytes of the multi-layer samples the importer holds. */
        std::size_t fatSampleBytes() const
        {
            std::size_t bytes = 0;

            for (const auto& sample : *importer->fatSamples)
                for (const auto& layer : sample->layers)
                    bytes += sizeof (float) * static_cast<std::size_t> (layer.getNumChannels() * layer.getNumSamples());

            return bytes;
        }

        /** The user toggles the middle cut on every track; only the last tells the importer. */
        void toggleCut()
        {
            const auto position = cutPositions()[numCuts / 2];

            for (int t = numTracks - 1; t >= 0; --t)
                importer->tracks->at (static_cast<std::size_t> (t))->setCutActive (position, t == 0);
        }

        /** The user changes the sample fade-out: every layer is cut anew. */
        void changeFadeOut()
        {
            importer->sampleFadeOutMs = importer->sampleFadeOutMs == 20 ? 21 : 20;
            importer->calculateAlternativeSamples (true);
        }

        /** The user moves the silence threshold by 1 dB: every hit's tail is searched
        again (here the noise floor keeps every tail, so the layers stay). */
        void changeSilenceThreshold()
        {
            importer->silenceDb = importer->silenceDb < -85.0f ? -85.0f : -86.0f;
            importer->calculateAlternativeSamples (false);
        }

        kalvor::testsupport::TestFolder folder { "sound-bench" };
        std::shared_ptr<DrumImporter> importer;
    };

    Session& session()
    {
        static Session instance;
        return instance;
    }

    /** The spans every recalculation reads from the tracks: the chops of every track. */
    struct ChopSpans
    {
        explicit ChopSpans (const Session& s)
        {
            for (const auto& track : *s.importer->tracks)
                for (const auto& [position, chop] : *track->chops)
                {
                    sources.push_back (track->buffer->getReadPointer (0, chop->start));
                    lengths.push_back (static_cast<std::size_t> (chop->length));
                    bytes += sizeof (float) * static_cast<std::size_t> (chop->length);
                }

            destination.resize (bytes / sizeof (float));
            std::memset (destination.data(), 1, bytes); // touched once, so the copy pays no page faults
        }

        void copy()
        {
            auto* target = destination.data();

            for (std::size_t i = 0; i < sources.size(); ++i)
            {
                std::memcpy (target, sources[i], lengths[i] * sizeof (float));
                target += lengths[i];
            }

            benchmark::DoNotOptimize (destination.data());
            benchmark::ClobberMemory();
        }

        std::vector<const float*> sources;
        std::vector<std::size_t> lengths;
        std::vector<float> destination;
        std::size_t bytes = 0;
    };

    double secondsOf (const std::function<void()>& work)
    {
        const auto started = std::chrono::steady_clock::now();
        work();
        return std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    }

    long kilobytesOf (const char* field)
    {
        std::ifstream status ("/proc/self/status");
        std::string line;

        while (std::getline (status, line))
            if (line.rfind (field, 0) == 0)
                return std::stol (line.substr (std::strlen (field)));

        return -1;
    }

    /** Restarts the kernel's peak resident size (VmHWM) from the current size. */
    bool resetPeakMemory()
    {
        std::ofstream clearRefs ("/proc/self/clear_refs");
        clearRefs << "5";
        return static_cast<bool> (clearRefs.flush());
    }
} // namespace

/** A plain copy of everything the recalculation reads from the tracks. */
static void BM_MemcpyOfTouchedAudio (benchmark::State& state)
{
    ChopSpans spans (session());

    for (auto _ : state)
        spans.copy();

    state.SetBytesProcessed (static_cast<std::int64_t> (state.iterations()) * static_cast<std::int64_t> (spans.bytes));
    state.counters["MB"] = static_cast<double> (spans.bytes) / 1e6;
}

/** One recalculation after an edit, with the copy baseline measured beside it in every
    iteration, so the ratio compares like with like. */
static void measureRecalculation (benchmark::State& state, void (Session::*edit)())
{
    auto& s = session();
    ChopSpans spans (s);
    double recalculationSeconds = 0.0;
    double copySeconds = 0.0;

    for (auto _ : state)
    {
        const auto recalculation = secondsOf ([&]
                                              { (s.*edit)(); });
        copySeconds += secondsOf ([&]
                                  { spans.copy(); });
        recalculationSeconds += recalculation;
        state.SetIterationTime (recalculation);
    }

    const auto iterations = static_cast<double> (state.iterations());
    state.counters["recalc_ms"] = 1000.0 * recalculationSeconds / iterations;
    state.counters["memcpy_ms"] = 1000.0 * copySeconds / iterations;
    state.counters["x_memcpy"] = recalculationSeconds / copySeconds;
    state.counters["touched_MB"] = static_cast<double> (spans.bytes) / 1e6;
}

/** The resident memory at the peak of one recalculation after an edit, against the
    recorded audio the importer holds. */
static void measurePeakMemory (benchmark::State& state, void (Session::*edit)())
{
    auto& s = session();
    (s.*edit)(); // settle: the previous samples exist, as they do in an editing session

    long peakKb = -1;
    long beforeKb = -1;

    for (auto _ : state)
    {
        if (! resetPeakMemory())
        {
            state.SkipWithError ("cannot reset the peak resident size");
            return;
        }

        beforeKb = kilobytesOf ("VmRSS:");
        (s.*edit)();
        peakKb = std::max (peakKb, kilobytesOf ("VmHWM:"));
    }

    const auto audioMb = static_cast<double> (s.trackAudioBytes()) / 1e6;
    const auto peakMb = static_cast<double> (peakKb) * 1024.0 / 1e6;
    state.counters["tracks_MB"] = audioMb;
    state.counters["samples_MB"] = static_cast<double> (s.fatSampleBytes()) / 1e6;
    state.counters["rss_before_MB"] = static_cast<double> (beforeKb) * 1024.0 / 1e6;
    state.counters["peak_MB"] = peakMb;
    state.counters["peak_x_tracks"] = peakMb / audioMb;
}

/** The goal: after a cut toggle, at most 3 times the copy and a peak under 2.5 times the audio. */
static void BM_RecalculationAfterCutToggle (benchmark::State& state)
{
    measureRecalculation (state, &Session::toggleCut);
}

static void BM_PeakMemoryAfterCutToggle (benchmark::State& state)
{
    measurePeakMemory (state, &Session::toggleCut);
}

/** For comparison: edits after which no hit's layers, or no hit's tail search, can be reused. */
static void BM_RecalculationAfterFadeChange (benchmark::State& state)
{
    measureRecalculation (state, &Session::changeFadeOut);
}

static void BM_PeakMemoryAfterFadeChange (benchmark::State& state)
{
    measurePeakMemory (state, &Session::changeFadeOut);
}

static void BM_RecalculationAfterThresholdChange (benchmark::State& state)
{
    measureRecalculation (state, &Session::changeSilenceThreshold);
}

static void BM_PeakMemoryAfterThresholdChange (benchmark::State& state)
{
    measurePeakMemory (state, &Session::changeSilenceThreshold);
}

// The fade change runs last: it grows the heap, which would spoil the others' peaks.
BENCHMARK (BM_MemcpyOfTouchedAudio)->Unit (benchmark::kMillisecond)->MinTime (2.0);
BENCHMARK (BM_RecalculationAfterCutToggle)->Unit (benchmark::kMillisecond)->UseManualTime()->MinTime (2.0);
BENCHMARK (BM_PeakMemoryAfterCutToggle)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (BM_RecalculationAfterThresholdChange)->Unit (benchmark::kMillisecond)->UseManualTime()->MinTime (2.0);
BENCHMARK (BM_PeakMemoryAfterThresholdChange)->Unit (benchmark::kMillisecond)->Iterations (3);
BENCHMARK (BM_RecalculationAfterFadeChange)->Unit (benchmark::kMillisecond)->UseManualTime()->MinTime (2.0);
BENCHMARK (BM_PeakMemoryAfterFadeChange)->Unit (benchmark::kMillisecond)->Iterations (3);
