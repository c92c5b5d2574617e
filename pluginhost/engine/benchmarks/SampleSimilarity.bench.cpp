// How long the duplicate analysis of one sweep takes, next to the transforms it cannot do
// without, measured in the same iterations:
//  - analyseSampleSimilarity over 127 and 381 captures (127 velocities, 1 and 3 passes) of
//    one stereo bus at 44.1 kHz with the default settings (single channel, FFT size
//    32768), built as a sampled instrument plays a sweep (four velocity layers, each its
//    own sample, every capture a few samples off the others), against the bare transforms
//    the analysis needs: one forward real transform per capture and one inverse per
//    compared pair through the same juce::dsp::FFT. Goal: at most 1.5 times.
//  - juce::dsp::FFT's forward plus inverse real transform at size 32768 against FFTW
//    called directly with FFTW_ESTIMATE plans doing the same (inverse scaled by 1/N):
//    on aligned memory out of place (x_fftw), in place on aligned memory (x_fftw_in_place),
//    and in place with FFTW_UNALIGNED as JUCE plans it (x_fftw_unaligned). Goal: at most
//    1.2 times x_fftw_unaligned; JUCE's own fallback transform misses it by far.
//    JUCE's transforms take any float pointer and work in place, so it plans every FFT
//    with FFTW_UNALIGNED, which keeps FFTW from its vector code: x_fftw against
//    x_fftw_in_place shows that working in place costs nothing, x_fftw_unaligned that the
//    planning flag is the whole difference. FFTW through JUCE is FFTW planned as JUCE must
//    plan it, so that is the baseline; x_fftw is what only another FFT interface could
//    reach.

#include "pluginhost/engine/SampleSimilarityAnalysis.h"
#include "pluginhost/engine/tests/SimilarityFixtures.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <fftw3.h>
#include <juce_dsp/juce_dsp.h>
#include <map>

using namespace kalvor::pluginhost;

namespace
{
    constexpr double rate = 44100.0;
    constexpr int fftOrder = 15;

    double secondsOf (const std::function<void()>& work)
    {
        const auto started = std::chrono::steady_clock::now();
        work();
        return std::chrono::duration<double> (std::chrono::steady_clock::now() - started).count();
    }

    const std::vector<SampleSimilarityCapture>& sweepOf (int passes)
    {
        static std::map<int, std::vector<SampleSimilarityCapture>> sweeps;
        auto& captures = sweeps[passes];

        if (captures.empty())
        {
            const auto analysisSamples = kalvor::pluginhost::sampleSimilarityAnalysisSamples (rate, {});
            captures = similarityfixtures::sweep (passes, 4, analysisSamples, 2 * 44100);
        }

        return captures;
    }

    /** One forward transform per capture (its first channel, zero-padded, as the analysis
        compares it) and one inverse per pair, from a product spectrum copied into place. */
    void bareTransforms (const std::vector<SampleSimilarityCapture>& captures, std::uint64_t pairs, const juce::dsp::FFT& fft, std::vector<float>& scratch)
    {
        const auto n = static_cast<size_t> (fft.getSize());
        std::vector<float> spectrum;

        for (const auto& capture : captures)
        {
            const auto& audio = capture.busWindows.front().audio;
            std::fill (scratch.begin(), scratch.end(), 0.0f);
            std::copy_n (audio.getReadPointer (0), audio.getNumSamples(), scratch.begin());
            fft.performRealOnlyForwardTransform (scratch.data(), true);

            if (spectrum.empty())
                spectrum.assign (scratch.begin(), scratch.begin() + static_cast<std::ptrdiff_t> (n + 2));
        }

        for (std::uint64_t pair = 0; pair < pairs; ++pair)
        {
            std::memcpy (scratch.data(), spectrum.data(), (n + 2) * sizeof (float));
            fft.performRealOnlyInverseTransform (scratch.data());
        }

        benchmark::DoNotOptimize (scratch.data());
    }
} // namespace

/** The analysis against its bare transforms. Goal: at most 1.5 times. */
static void BM_AnalyseSweep (benchmark::State& state)
{
    const auto passes = static_cast<int> (state.range (0));
    const auto& captures = sweepOf (passes);
    const juce::dsp::FFT fft (fftOrder);
    std::vector<float> scratch (2 * static_cast<size_t> (fft.getSize()));

    double analysisSeconds = 0.0;
    double transformSeconds = 0.0;
    SampleSimilarityResult result;

    for (auto _ : state)
    {
        const auto seconds = secondsOf ([&]
                                        { result = analyseSampleSimilarity (captures, rate, {}, {}, {}); });

        transformSeconds += secondsOf ([&]
                                       { bareTransforms (captures, result.comparedPairCount, fft, scratch); });
        analysisSeconds += seconds;
        state.SetIterationTime (seconds);
    }

    const auto iterations = static_cast<double> (state.iterations());
    state.counters["captures"] = static_cast<double> (captures.size());
    state.counters["pairs"] = static_cast<double> (result.comparedPairCount);
    state.counters["matches"] = static_cast<double> (result.matches.size());
    state.counters["groups"] = static_cast<double> (result.groups.size());
    state.counters["analysis_ms"] = 1000.0 * analysisSeconds / iterations;
    state.counters["transforms_ms"] = 1000.0 * transformSeconds / iterations;
    state.counters["x_transforms"] = analysisSeconds / transformSeconds;
}

namespace
{
    /** How a DirectFftw calls FFTW. */
    enum class Placement
    {
        outOfPlace, // on aligned memory, as one would call FFTW oneself
        inPlace, // on aligned memory
        inPlaceUnaligned // with FFTW_UNALIGNED, as JUCE plans it, which keeps FFTW from its vector code
    };

    /** FFTW's forward and inverse real transforms of one buffer, planned with
        FFTW_ESTIMATE as JUCE plans them. */
    class DirectFftw
    {
    public:
        DirectFftw (const float* input, int size, Placement placement)
            : n (size),
              real (fftwf_alloc_real (static_cast<size_t> (2 * size))),
              complex (placement != Placement::outOfPlace ? reinterpret_cast<fftwf_complex*> (real) : fftwf_alloc_complex (static_cast<size_t> (size / 2 + 1)))
        {
            const unsigned flags = FFTW_ESTIMATE | (placement == Placement::inPlaceUnaligned ? FFTW_UNALIGNED : 0u);
            forward = fftwf_plan_dft_r2c_1d (n, real, complex, flags);
            inverse = fftwf_plan_dft_c2r_1d (n, complex, real, flags);
            std::fill (real, real + 2 * n, 0.0f);
            std::copy_n (input, n / 2, real);
        }

        ~DirectFftw()
        {
            fftwf_destroy_plan (forward);
            fftwf_destroy_plan (inverse);

            if (reinterpret_cast<float*> (complex) != real)
                fftwf_free (complex);

            fftwf_free (real);
        }

        void forwardAndInverse() const
        {
            fftwf_execute (forward);
            fftwf_execute (inverse);
            juce::FloatVectorOperations::multiply (real, 1.0f / static_cast<float> (n), n);
        }

        const float* data() const { return real; }

    private:
        int n;
        float* real;
        fftwf_complex* complex;
        fftwf_plan forward = nullptr;
        fftwf_plan inverse = nullptr;
    };
} // namespace

/** juce::dsp::FFT against FFTW called directly. Goal: at most 1.2 times FFTW planned as
    JUCE plans it (x_fftw_unaligned). */
static void BM_ForwardInverse32768 (benchmark::State& state)
{
    constexpr int repeats = 200;
    const int n = 1 << fftOrder;
    const auto input = similarityfixtures::burst (1, n / 2, 1);

    const juce::dsp::FFT fft (fftOrder);
    std::vector<float> juceBuffer (2 * static_cast<size_t> (n), 0.0f);
    std::copy_n (input.getReadPointer (0), n / 2, juceBuffer.begin());

    const DirectFftw aligned (input.getReadPointer (0), n, Placement::outOfPlace);
    const DirectFftw inPlace (input.getReadPointer (0), n, Placement::inPlace);
    const DirectFftw likeJuce (input.getReadPointer (0), n, Placement::inPlaceUnaligned);

    double juceSeconds = 0.0;
    double alignedSeconds = 0.0;
    double inPlaceSeconds = 0.0;
    double likeJuceSeconds = 0.0;

    // Forward, inverse and the 1/N scaling bring back the input, so every repeat
    // transforms the same numbers.
    const auto timeRepeats = [] (auto&& transform)
    {
        return secondsOf ([&]
                          {
                              for (int i = 0; i < repeats; ++i)
                                  transform(); });
    };

    for (auto _ : state)
    {
        const auto seconds = timeRepeats ([&]
                                          {
                                              fft.performRealOnlyForwardTransform (juceBuffer.data(), true);
                                              fft.performRealOnlyInverseTransform (juceBuffer.data()); });
        alignedSeconds += timeRepeats ([&]
                                       { aligned.forwardAndInverse(); });
        inPlaceSeconds += timeRepeats ([&]
                                       { inPlace.forwardAndInverse(); });
        likeJuceSeconds += timeRepeats ([&]
                                        { likeJuce.forwardAndInverse(); });

        benchmark::DoNotOptimize (juceBuffer.data());
        benchmark::DoNotOptimize (aligned.data());
        benchmark::DoNotOptimize (inPlace.data());
        benchmark::DoNotOptimize (likeJuce.data());
        juceSeconds += seconds;
        state.SetIterationTime (seconds / repeats);
    }

    const auto transforms = static_cast<double> (state.iterations()) * repeats;
    state.counters["juce_us"] = 1.0e6 * juceSeconds / transforms;
    state.counters["fftw_us"] = 1.0e6 * alignedSeconds / transforms;
    state.counters["fftw_in_place_us"] = 1.0e6 * inPlaceSeconds / transforms;
    state.counters["fftw_unaligned_us"] = 1.0e6 * likeJuceSeconds / transforms;
    state.counters["x_fftw"] = juceSeconds / alignedSeconds;
    state.counters["x_fftw_in_place"] = juceSeconds / inPlaceSeconds;
    state.counters["x_fftw_unaligned"] = juceSeconds / likeJuceSeconds;
}

BENCHMARK (BM_AnalyseSweep)->Arg (1)->Arg (3)->Unit (benchmark::kMillisecond)->UseManualTime()->Iterations (2);
BENCHMARK (BM_ForwardInverse32768)->Unit (benchmark::kMicrosecond)->UseManualTime()->Iterations (20);
