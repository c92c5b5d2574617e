#pragma once

// The split instrument's component, its audio processor: the usual build of a VST3
// instrument, whose edit controller is a class apart (SplitNamedController). It answers for
// no unit information; it keeps the selected program, which it learns from the program
// parameter while it processes, in its state.

#include "tools/testinstrument/named/HitAudioProcessor.h"

#include <public.sdk/source/vst/vstcomponent.h>

#include <atomic>

namespace kalvor::testinstrument::named
{
    class SplitNamedProcessor : public Steinberg::Vst::Component,
                                public HitAudioProcessor
    {
    public:
        SplitNamedProcessor();

        static const Steinberg::TUID classId;

        Steinberg::tresult PLUGIN_API initialize (Steinberg::FUnknown* context) override;
        Steinberg::tresult PLUGIN_API setActive (Steinberg::TBool state) override;
        Steinberg::tresult PLUGIN_API setState (Steinberg::IBStream* state) override;
        Steinberg::tresult PLUGIN_API getState (Steinberg::IBStream* state) override;
        Steinberg::tresult PLUGIN_API process (Steinberg::Vst::ProcessData& data) override;

        OBJ_METHODS (SplitNamedProcessor, Component)
        DEFINE_INTERFACES
        DEF_INTERFACE (IAudioProcessor)
        END_DEFINE_INTERFACES (Component)
        REFCOUNT_METHODS (Component)

    private:
        // Written while processing, read by the host's state calls.
        std::atomic<Steinberg::int32> program;
    };
} // namespace kalvor::testinstrument::named
