#pragma once

// A plain VST3 instrument on the SDK's own base classes: one object is its component, its
// audio processor and its edit controller (with unit information), the way a host that
// sees only the component can still read the names it gives its notes.

#include "tools/testinstrument/NamedInstrumentDesign.h"
#include "tools/testinstrument/named/HitAudioProcessor.h"

#include <pluginterfaces/vst/ivstcomponent.h>
#include <public.sdk/source/vst/vsteditcontroller.h>

#include <array>

namespace kalvor::testinstrument::named
{
    class NamedTestInstrument : public Steinberg::Vst::EditControllerEx1,
                                public Steinberg::Vst::IComponent,
                                public HitAudioProcessor
    {
    public:
        /** With failingNames, every pitch name query is answered with an internal error. */
        explicit NamedTestInstrument (bool failingNames);

        static const Steinberg::TUID namedClassId;
        static const Steinberg::TUID failingClassId;

        //==============================================================================
        // Both base lines declare these; one definition serves the component and the
        // controller alike.
        Steinberg::tresult PLUGIN_API initialize (Steinberg::FUnknown* context) override;
        Steinberg::tresult PLUGIN_API terminate() override;
        Steinberg::tresult PLUGIN_API setState (Steinberg::IBStream* state) override;
        Steinberg::tresult PLUGIN_API getState (Steinberg::IBStream* state) override;

        // A component that is its own controller is its own peer.
        Steinberg::tresult PLUGIN_API connect (Steinberg::Vst::IConnectionPoint* other) override;

        //==============================================================================
        Steinberg::tresult PLUGIN_API getControllerClassId (Steinberg::TUID classId) override;
        Steinberg::tresult PLUGIN_API setIoMode (Steinberg::Vst::IoMode mode) override;
        Steinberg::int32 PLUGIN_API getBusCount (Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir) override;
        Steinberg::tresult PLUGIN_API getBusInfo (Steinberg::Vst::MediaType type,
                                                  Steinberg::Vst::BusDirection dir,
                                                  Steinberg::int32 index,
                                                  Steinberg::Vst::BusInfo& bus) override;
        Steinberg::tresult PLUGIN_API getRoutingInfo (Steinberg::Vst::RoutingInfo& inInfo, Steinberg::Vst::RoutingInfo& outInfo) override;
        Steinberg::tresult PLUGIN_API activateBus (Steinberg::Vst::MediaType type,
                                                   Steinberg::Vst::BusDirection dir,
                                                   Steinberg::int32 index,
                                                   Steinberg::TBool state) override;
        Steinberg::tresult PLUGIN_API setActive (Steinberg::TBool state) override;

        //==============================================================================
        Steinberg::tresult PLUGIN_API setComponentState (Steinberg::IBStream* state) override;
        Steinberg::tresult PLUGIN_API getUnitByBus (Steinberg::Vst::MediaType type,
                                                    Steinberg::Vst::BusDirection dir,
                                                    Steinberg::int32 busIndex,
                                                    Steinberg::int32 channel,
                                                    Steinberg::Vst::UnitID& unitId) override;
        Steinberg::tresult PLUGIN_API getProgramPitchName (Steinberg::Vst::ProgramListID listId,
                                                           Steinberg::int32 programIndex,
                                                           Steinberg::int16 midiPitch,
                                                           Steinberg::Vst::String128 name) override;

        OBJ_METHODS (NamedTestInstrument, EditControllerEx1)
        DEFINE_INTERFACES
        DEF_INTERFACE (IComponent)
        DEF_INTERFACE (IAudioProcessor)
        END_DEFINE_INTERFACES (EditControllerEx1)
        REFCOUNT_METHODS (EditControllerEx1)

    private:
        Steinberg::int32 currentProgram();

        const bool failingNames;
        std::array<bool, busCount> activeBuses { true, true, true, true };
    };
} // namespace kalvor::testinstrument::named
