/*
 * Processes audio for a VST3 variant whose fixed output buses have set widths and no inputs.
 * setupProcessing prepares the voices for the sample rate. process then walks the block sample by
 * sample, starting voices at note-on events and writing one voice sample into the buses at fixed
 * per-channel levels. It marks the spare bus as silent.
 */
#include "tools/testinstrument/named/HitAudioProcessor.h"

#include "tools/testinstrument/NamedInstrumentDesign.h"

#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/vstspeaker.h>

namespace kalvor::testinstrument::named
{
    using namespace Steinberg;
    using namespace Steinberg::Vst;

    SpeakerArrangement HitAudioProcessor::arrangementOf (int bus)
    {
        // A width of one is mono, and any other width is stereo.
        return busChannels[static_cast<std::size_t> (bus)] == 1 ? SpeakerArr::kMono : SpeakerArr::kStereo;
    }

    tresult PLUGIN_API HitAudioProcessor::setBusArrangements (SpeakerArrangement*, int32 numIns, SpeakerArrangement* outputs, int32 numOuts)
    {
        // Accepts only the exact designed arrangement and refuses any other proposal.
        if (numIns != 0 || numOuts != busCount || outputs == nullptr)
            return kResultFalse;

        for (int bus = 0; bus < busCount; ++bus)
            if (outputs[bus] != arrangementOf (bus))
                return kResultFalse;

        return kResultTrue;
    }

    tresult PLUGIN_API HitAudioProcessor::getBusArrangement (BusDirection dir, int32 index, SpeakerArrangement& arrangement)
    {
        if (dir != kOutput || index < 0 || index >= busCount)
            return kInvalidArgument;

        arrangement = arrangementOf (index);
        return kResultOk;
    }

    tresult PLUGIN_API HitAudioProcessor::canProcessSampleSize (int32 symbolicSampleSize)
    {
        // Only 32-bit samples are processed.
        return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
    }

    uint32 PLUGIN_API HitAudioProcessor::getLatencySamples()
    {
        return 0;
    }

    tresult PLUGIN_API HitAudioProcessor::setupProcessing (ProcessSetup& setup)
    {
        voices.prepare (setup.sampleRate);
        return kResultOk;
    }

    tresult PLUGIN_API HitAudioProcessor::setProcessing (TBool)
    {
        return kResultOk;
    }

    tresult PLUGIN_API HitAudioProcessor::process (ProcessData& data)
    {
        auto* events = data.inputEvents;
        const auto eventCount = events != nullptr ? events->getEventCount() : 0;
        int32 eventIndex = 0;
        Event event {};
        // Reads one event ahead. pending turns false when the events run out or getEvent fails,
        // and no later events are read after that.
        bool pending = eventIndex < eventCount && events->getEvent (eventIndex, event) == kResultOk;

        const auto channelOf = [&data] (int bus, int channel) -> Sample32*
        {
            if (bus >= data.numOutputs || data.outputs == nullptr)
                return nullptr;

            auto& buffers = data.outputs[bus];
            return channel < buffers.numChannels && buffers.channelBuffers32 != nullptr ? buffers.channelBuffers32[channel] : nullptr;
        };

        for (int32 i = 0; i < data.numSamples; ++i)
        {
            // Expects events sorted by sampleOffset, handling each one before the sample it is due
            // on. Offsets below 0 apply at sample 0.
            while (pending && event.sampleOffset <= i)
            {
                // Note-offs, note-ons with zero velocity and other event types are skipped.
                if (event.type == Event::kNoteOnEvent && event.noteOn.velocity > 0.0f)
                    voices.start (event.noteOn.pitch, event.noteOn.velocity);

                ++eventIndex;
                pending = eventIndex < eventCount && events->getEvent (eventIndex, event) == kResultOk;
            }

            const auto sample = voices.next();
            // Sets the level of each bus channel: bus 0 gets full level on both channels, bus 1
            // gets half on the right, bus 2 uses its left channel only, and bus 3 gets silence.
            const std::array<std::array<float, 2>, busCount> levels { { { sample, sample }, { sample, 0.5f * sample }, { sample, 0.0f }, { 0.0f, 0.0f } } };

            for (int bus = 0; bus < busCount; ++bus)
                for (int channel = 0; channel < busChannels[static_cast<std::size_t> (bus)]; ++channel)
                    if (auto* out = channelOf (bus, channel))
                        out[i] = levels[static_cast<std::size_t> (bus)][static_cast<std::size_t> (channel)];
        }

        for (int32 bus = 0; bus < data.numOutputs && data.outputs != nullptr; ++bus)
            data.outputs[bus].silenceFlags = bus == spareBus ? (1u << busChannels[spareBus]) - 1u : 0u;

        return kResultOk;
    }

    uint32 PLUGIN_API HitAudioProcessor::getTailSamples()
    {
        return kNoTail;
    }
} // namespace kalvor::testinstrument::named
