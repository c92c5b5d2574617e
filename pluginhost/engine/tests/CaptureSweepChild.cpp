// A child program for tests that kill a velocity sweep half-way: starts a sweep into the
// capture folder given, hands it its first capture, says so, and waits until it is killed
// (or its input ends, when it leaves as a finished program would).
//   kalvor_capture_sweep_child <capture folder>

#include "pluginhost/engine/AutomaticPluginSampler.h"

#include <cmath>
#include <cstdio>

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <capture folder>\n", argv[0]);
        return 2;
    }

    using namespace kalvor::pluginhost;

    try
    {
        AutomaticSamplingSettings settings;
        settings.sampleRate = 8000.0;
        settings.noteLengthSeconds = 0.1;
        settings.maximumCaptureSeconds = 1.0;

        const auto sampler = std::make_shared<AutomaticPluginSampler> (settings, juce::File (juce::String::fromUTF8 (argv[1])), PluginOutputMapping {}, nullptr);

        juce::AudioBuffer<float> audio (1, 4000);
        audio.clear();
        for (int i = 0; i < 400; ++i)
            audio.setSample (0, i, 0.5f * std::sin (0.1f * static_cast<float> (i)));

        CaptureResult capture;
        capture.sampleRate = settings.sampleRate;
        capture.sampleCount = audio.getNumSamples();
        capture.buses.push_back ({ 0, "Main", juce::AudioChannelSet::mono(), std::move (audio) });
        sampler->addCapture (0, std::move (capture));

        std::printf ("capturing %s\n", sampler->getStagingDirectory().getFullPathName().toRawUTF8());
        std::fflush (stdout);

        while (std::getchar() != EOF)
        {
        }
    }
    catch (const std::exception& failure)
    {
        std::fprintf (stderr, "%s\n", failure.what());
        return 1;
    }

    return 0;
}
