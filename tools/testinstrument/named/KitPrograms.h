#pragma once

// The unit information both kinds of named instrument give: the unit "Drums" that MIDI
// channel 1 plays, its program list "Kit" with pitch names, and the component state that
// carries the selected program.

#include "tools/testinstrument/NamedInstrumentDesign.h"

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <public.sdk/source/vst/vsteditcontroller.h>

#include <span>
#include <string_view>

namespace kalvor::testinstrument::named
{
    /** The id of the program list "Kit", which is also the id of its program parameter. */
    inline constexpr Steinberg::Vst::ProgramListID kitList = 1;

    struct KitProgram
    {
        std::string_view name;
        std::span<const PitchName> pitchNames;
    };

    /** Gives the controller the root unit and the unit "Drums", whose program list "Kit"
        holds these programs with their pitch names, and adds the list's program parameter to
        the controller's parameters. */
    void addDrumUnit (Steinberg::Vst::EditControllerEx1& controller,
                      Steinberg::Vst::ParameterContainer& parameters,
                      std::span<const KitProgram> programs);

    /** The unit that plays a bus channel: "Drums" for channel 1 of the event input. */
    Steinberg::tresult drumUnitOfBus (Steinberg::Vst::MediaType type,
                                      Steinberg::Vst::BusDirection dir,
                                      Steinberg::int32 busIndex,
                                      Steinberg::int32 channel,
                                      Steinberg::Vst::UnitID& unitId);

    /** The program a normalised program parameter value selects among programCount, and the
        value that selects a program. */
    Steinberg::int32 programOfValue (Steinberg::Vst::ParamValue normalised, Steinberg::int32 programCount);
    Steinberg::Vst::ParamValue valueOfProgram (Steinberg::int32 program, Steinberg::int32 programCount);

    /** A component's state is its selected program, as a 32-bit integer. False when the
        stream fails. */
    bool readProgramState (Steinberg::IBStream* state, Steinberg::int32& program);
    bool writeProgramState (Steinberg::IBStream* state, Steinberg::int32 program);

    /** Sets the controller's program parameter to the program a component's state carries,
        among programCount; kResultFalse when the state cannot be read. */
    Steinberg::tresult selectStateProgram (Steinberg::Vst::EditController& controller,
                                           Steinberg::IBStream* state,
                                           Steinberg::int32 programCount);
} // namespace kalvor::testinstrument::named
