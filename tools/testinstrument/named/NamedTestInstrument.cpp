/*
 * Serves as component, processor and controller in one object. initialize builds the Drums unit
 * with three kits. The component state is not kept in a field of its own: getState turns the kit
 * list parameter into a program index, and setState and setComponentState set that parameter back.
 * The buses are fixed at one 16-channel event input and busCount audio outputs. In failing mode,
 * pitch-name queries return an error even though the list holds the names.
 */
#include "tools/testinstrument/named/NamedTestInstrument.h"

#include "tools/testinstrument/NamedInstrumentDesign.h"
#include "tools/testinstrument/named/KitPrograms.h"
#include "tools/testinstrument/named/String128Text.h"

#include <cstring>

namespace kalvor::testinstrument::named
{
    using namespace Steinberg;
    using namespace Steinberg::Vst;

    namespace
    {
        // Each entry's position is its program index. The plain kit carries an empty span, so no
        // pitch names are set for it.
        const std::array<KitProgram, 3> kitPrograms { { { programNames[studioKitProgram], studioKitNames },
                                                        { programNames[brushKitProgram], brushKitNames },
                                                        { programNames[plainKitProgram], {} } } };
    } // namespace

    // Class ids of the bundle's two instruments that are one object each.
    const TUID NamedTestInstrument::namedClassId = INLINE_UID (0x4b616c76, 0x4e616d65, 0x64546573, 0x74496e31);
    const TUID NamedTestInstrument::failingClassId = INLINE_UID (0x4b616c76, 0x4e616d65, 0x64546573, 0x74496e32);

    NamedTestInstrument::NamedTestInstrument (bool failing)
        : failingNames (failing)
    {
    }

    tresult PLUGIN_API NamedTestInstrument::initialize (FUnknown* context)
    {
        // The base class must initialise before units and parameters can be added; if it fails,
        // nothing is built.
        if (const auto result = EditControllerEx1::initialize (context); result != kResultOk)
            return result;

        addDrumUnit (*this, parameters, kitPrograms);
        return kResultOk;
    }

    tresult PLUGIN_API NamedTestInstrument::terminate()
    {
        return EditControllerEx1::terminate();
    }

    int32 NamedTestInstrument::currentProgram()
    {
        // The program comes from the parameter's current value; with three kits, a value of 1.0
        // gives program 2.
        return programOfValue (getParamNormalized (kitList), static_cast<int32> (kitPrograms.size()));
    }

    tresult PLUGIN_API NamedTestInstrument::setState (IBStream* state)
    {
        return selectStateProgram (*this, state, static_cast<int32> (kitPrograms.size()));
    }

    tresult PLUGIN_API NamedTestInstrument::getState (IBStream* state)
    {
        // The saved program is the one the parameter selects at this moment.
        return writeProgramState (state, currentProgram()) ? kResultOk : kResultFalse;
    }

    tresult PLUGIN_API NamedTestInstrument::setComponentState (IBStream* state)
    {
        // The component's state and the controller's state are the same object's, so the state the
        // host passes to the controller is read as this object's own.
        return setState (state);
    }

    tresult PLUGIN_API NamedTestInstrument::connect (IConnectionPoint* other)
    {
        // Messages to itself need no connection, and holding itself as its peer would keep
        // it alive until the host disconnects it.
        if (other == static_cast<IConnectionPoint*> (this))
            return kResultOk;

        return EditControllerEx1::connect (other);
    }

    //==============================================================================
    tresult PLUGIN_API NamedTestInstrument::getControllerClassId (TUID classId)
    {
        // A zeroed id with kResultFalse reports that there is no separate controller class to
        // create.
        std::memset (classId, 0, sizeof (TUID));
        return kResultFalse;
    }

    tresult PLUGIN_API NamedTestInstrument::setIoMode (IoMode)
    {
        return kNotImplemented;
    }

    int32 PLUGIN_API NamedTestInstrument::getBusCount (MediaType type, BusDirection dir)
    {
        if (type == kAudio && dir == kOutput)
            return busCount;

        if (type == kEvent && dir == kInput)
            return 1;

        return 0;
    }

    tresult PLUGIN_API NamedTestInstrument::getBusInfo (MediaType type, BusDirection dir, int32 index, BusInfo& bus)
    {
        // getBusCount returns 0 for any type and direction it does not list, so every index for
        // those is rejected.
        if (index < 0 || index >= getBusCount (type, dir))
            return kInvalidArgument;

        bus.mediaType = type;
        bus.direction = dir;
        bus.flags = BusInfo::kDefaultActive;

        if (type == kEvent)
        {
            // The event bus has 16 channels, one for each MIDI channel; only channel 0 maps to the
            // Drums unit.
            bus.channelCount = 16;
            bus.busType = kMain;
            toString128 ("MIDI In", bus.name);
            return kResultOk;
        }

        // The index was checked against busCount above, so busChannels and busNames are read in
        // range.
        bus.channelCount = busChannels[static_cast<std::size_t> (index)];
        bus.busType = index == 0 ? kMain : kAux;
        toString128 (busNames[static_cast<std::size_t> (index)], bus.name);
        return kResultOk;
    }

    tresult PLUGIN_API NamedTestInstrument::getRoutingInfo (RoutingInfo&, RoutingInfo&)
    {
        return kNotImplemented;
    }

    tresult PLUGIN_API NamedTestInstrument::activateBus (MediaType type, BusDirection dir, int32 index, TBool state)
    {
        if (index < 0 || index >= getBusCount (type, dir))
            return kInvalidArgument;

        // Only audio buses record their activation; the event bus is accepted without being
        // stored.
        if (type == kAudio)
            activeBuses[static_cast<std::size_t> (index)] = state != 0;

        return kResultOk;
    }

    tresult PLUGIN_API NamedTestInstrument::setActive (TBool)
    {
        // The state is ignored, because switching on and switching off both silence the hits.
        stopHits();
        return kResultOk;
    }

    //==============================================================================
    tresult PLUGIN_API NamedTestInstrument::getUnitByBus (MediaType type, BusDirection dir, int32 busIndex, int32 channel, UnitID& unitId)
    {
        return drumUnitOfBus (type, dir, busIndex, channel, unitId);
    }

    tresult PLUGIN_API NamedTestInstrument::getProgramPitchName (ProgramListID listId, int32 programIndex, int16 midiPitch, String128 name)
    {
        // The names are still in the program list; failing mode refuses them before the base
        // class's lookup.
        if (failingNames)
            return kInternalError;

        return EditControllerEx1::getProgramPitchName (listId, programIndex, midiPitch, name);
    }
} // namespace kalvor::testinstrument::named
