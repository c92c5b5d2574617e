/*
 * Builds the unit tree and the "Kit" program list that both controller kinds share. Maps the
 * program parameter between normalised values and program indices, and reads and writes the single
 * int32 that forms a component's state. selectStateProgram ties the two together: it reads a state
 * and sets the controller's program parameter to match it.
 */
#include "tools/testinstrument/named/KitPrograms.h"

#include "tools/testinstrument/named/String128Text.h"

#include <algorithm>

namespace kalvor::testinstrument::named
{
    using namespace Steinberg;
    using namespace Steinberg::Vst;

    void addDrumUnit (EditControllerEx1& controller, ParameterContainer& parameters, std::span<const KitProgram> programs)
    {
        String128 name {};
        toString128 ("Root", name);
        // The root unit goes first, since "Drums" names it as its parent; "Drums" also owns the
        // list kitList.
        controller.addUnit (new Unit (name, kRootUnitId, kNoParentUnitId, kNoProgramListId));
        toString128 ("Drums", name);
        controller.addUnit (new Unit (name, drumUnit, kRootUnitId, kitList));

        toString128 (programParameterName, name);
        auto* list = new ProgramListWithPitchNames (name, kitList, drumUnit);

        for (const auto& program : programs)
        {
            toString128 (program.name, name);
            // addProgram returns the new program's index, which setPitchName needs to attach that
            // program's names.
            const auto index = list->addProgram (name);

            for (const auto& pitch : program.pitchNames)
            {
                toString128 (pitch.name, name);
                list->setPitchName (index, static_cast<int16> (pitch.note), name);
            }
        }

        controller.addProgramList (list);
        parameters.addParameter (list->getParameter());
    }

    tresult drumUnitOfBus (MediaType type, BusDirection dir, int32 busIndex, int32 channel, UnitID& unitId)
    {
        if (type == kEvent && dir == kInput && busIndex == 0 && channel == 0)
        {
            unitId = drumUnit;
            return kResultTrue;
        }

        return kResultFalse;
    }

    int32 programOfValue (ParamValue normalised, int32 programCount)
    {
        if (programCount <= 1)
            return 0;

        const auto steps = programCount - 1;
        // With three programs, value 0.5 gives int(1.5) = 1, and value 1.0 gives 3, which is
        // clamped to 2.
        return std::clamp (static_cast<int32> (normalised * (steps + 1)), 0, steps);
    }

    ParamValue valueOfProgram (int32 program, int32 programCount)
    {
        if (programCount <= 1)
            return 0.0;

        const auto steps = programCount - 1;
        // This is the inverse of programOfValue: program 1 of 3 gives 0.5. An out-of-range program
        // is clamped first, so 7 of 3 gives 1.0.
        return static_cast<ParamValue> (std::clamp (program, 0, steps)) / steps;
    }

    bool readProgramState (IBStream* state, int32& program)
    {
        int32 read = 0;
        // The int32 is read as raw bytes in the machine's byte order. A short read counts as
        // failure, so callers discard a partly filled value.
        return state != nullptr && state->read (&program, sizeof (program), &read) == kResultOk && read == sizeof (program);
    }

    bool writeProgramState (IBStream* state, int32 program)
    {
        int32 written = 0;
        return state != nullptr && state->write (&program, sizeof (program), &written) == kResultOk && written == sizeof (program);
    }

    tresult selectStateProgram (EditController& controller, IBStream* state, int32 programCount)
    {
        int32 program = 0;

        if (! readProgramState (state, program))
            return kResultFalse;

        // A program stored beyond the list's end selects the last program, because valueOfProgram
        // clamps it.
        controller.setParamNormalized (kitList, valueOfProgram (program, programCount));
        return kResultOk;
    }
} // namespace kalvor::testinstrument::named
