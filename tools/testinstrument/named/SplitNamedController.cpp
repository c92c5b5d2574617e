/*
 * The split instrument's controller. initialize builds the Drums unit with two kits,
 * setComponentState turns the program the processor saved into the kit parameter's value, and
 * getUnitByBus names Drums for channel 1 of the event input. It keeps no state of its own beyond
 * the parameter.
 */
#include "tools/testinstrument/named/SplitNamedController.h"

#include "tools/testinstrument/NamedInstrumentDesign.h"
#include "tools/testinstrument/named/KitPrograms.h"

#include <array>

namespace kalvor::testinstrument::named
{
    using namespace Steinberg;
    using namespace Steinberg::Vst;

    namespace
    {
        // The index each entry sits at is the program number that the processor's state stores and
        // that the parameter selects.
        const std::array<KitProgram, 2> kitPrograms { { { splitProgramNames[jazzKitProgram], jazzKitNames },
                                                        { splitProgramNames[rockKitProgram], rockKitNames } } };
    } // namespace

    const TUID SplitNamedController::classId = INLINE_UID (0x4b616c76, 0x4e616d65, 0x64546573, 0x74436f33);

    tresult PLUGIN_API SplitNamedController::initialize (FUnknown* context)
    {
        // Units can be added only after the base class has initialised; if it fails, nothing is
        // built.
        if (const auto result = EditControllerEx1::initialize (context); result != kResultOk)
            return result;

        addDrumUnit (*this, parameters, kitPrograms);
        return kResultOk;
    }

    tresult PLUGIN_API SplitNamedController::setComponentState (IBStream* state)
    {
        // Reads the int32 that SplitNamedProcessor::getState wrote; an unreadable stream gives
        // kResultFalse and leaves the parameter as it was.
        return selectStateProgram (*this, state, static_cast<int32> (kitPrograms.size()));
    }

    tresult PLUGIN_API SplitNamedController::getUnitByBus (MediaType type, BusDirection dir, int32 busIndex, int32 channel, UnitID& unitId)
    {
        return drumUnitOfBus (type, dir, busIndex, channel, unitId);
    }
} // namespace kalvor::testinstrument::named
