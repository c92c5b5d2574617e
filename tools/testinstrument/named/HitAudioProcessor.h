#pragma once

#include "tools/testinstrument/named/HitVoices.h"

#include <pluginterfaces/vst/ivstaudioprocessor.h>

namespace kalvor::testinstrument::named
{
    /** The audio processing every named instrument shares: the design's four output buses
        in their fixed arrangements, each note-on a hit on the first three. The instrument
        that derives from it answers for its interfaces and its reference count. */
    class HitAudioProcessor : public Steinberg::Vst::IAudioProcessor
    {
    public:
        Steinberg::tresult PLUGIN_API setBusArrangements (Steinberg::Vst::SpeakerArrangement* inputs,
                                                          Steinberg::int32 numIns,
                                                          Steinberg::Vst::SpeakerArrangement* outputs,
                                                          Steinberg::int32 numOuts) override;
        Steinberg::tresult PLUGIN_API getBusArrangement (Steinberg::Vst::BusDirection dir,
                                                         Steinberg::int32 index,
                                                         Steinberg::Vst::SpeakerArrangement& arrangement) override;
        Steinberg::tresult PLUGIN_API canProcessSampleSize (Steinberg::int32 symbolicSampleSize) override;
        Steinberg::uint32 PLUGIN_API getLatencySamples() override;
        Steinberg::tresult PLUGIN_API setupProcessing (Steinberg::Vst::ProcessSetup& setup) override;
        Steinberg::tresult PLUGIN_API setProcessing (Steinberg::TBool state) override;
        Steinberg::tresult PLUGIN_API process (Steinberg::Vst::ProcessData& data) override;
        Steinberg::uint32 PLUGIN_API getTailSamples() override;

        /** The arrangement of one of the design's output buses. */
        static Steinberg::Vst::SpeakerArrangement arrangementOf (int bus);

    protected:
        virtual ~HitAudioProcessor() = default;

        /** Silences every sounding hit (the component was switched on or off). */
        void stopHits() { voices.reset(); }

    private:
        HitVoices voices;
    };
} // namespace kalvor::testinstrument::named
