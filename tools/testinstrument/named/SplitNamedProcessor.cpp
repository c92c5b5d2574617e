/*
 * The split instrument's component and processor. It keeps its own program index, starting at
 * splitComponentProgram, which getState saves and setState restores. process updates that index
 * from kit parameter changes before handing the block to HitAudioProcessor. The constructor names
 * SplitNamedController as the controller class, so the unit and pitch-name information lives only
 * in that separate object.
 */
#include "tools/testinstrument/named/SplitNamedProcessor.h"

#include "tools/testinstrument/NamedInstrumentDesign.h"
#include "tools/testinstrument/named/KitPrograms.h"
#include "tools/testinstrument/named/SplitNamedController.h"
#include "tools/testinstrument/named/String128Text.h"

#include <pluginterfaces/vst/ivstparameterchanges.h>

#include <algorithm>

namespace kalvor::testinstrument::named
{
    using namespace Steinberg;
    using namespace Steinberg::Vst;

    namespace
    {
        constexpr auto programCount = static_cast<int32> (splitProgramNames.size());
    } // namespace

    const TUID SplitNamedProcessor::classId = INLINE_UID (0x4b616c76, 0x4e616d65, 0x64546573, 0x74496e33);

    SplitNamedProcessor::SplitNamedProcessor()
        : program (splitComponentProgram)
    {
        // The host learns the controller class to create from this id.
        setControllerClass (FUID::fromTUID (SplitNamedController::classId));
    }

    tresult PLUGIN_API SplitNamedProcessor::initialize (FUnknown* context)
    {
        if (const auto result = Component::initialize (context); result != kResultOk)
            return result;

        String128 name {};
        toString128 ("MIDI In", name);
        // owned adopts the new bus's initial reference, so the list holds exactly one.
        eventInputs.push_back (owned (new EventBus (name, kMain, BusInfo::kDefaultActive, 16)));

        for (int bus = 0; bus < busCount; ++bus)
        {
            toString128 (busNames[static_cast<std::size_t> (bus)], name);
            // Bus 0 is the main bus and the rest are aux. Their arrangements come from
            // arrangementOf, so they match what the processor reports.
            audioOutputs.push_back (owned (new AudioBus (name, bus == 0 ? kMain : kAux, BusInfo::kDefaultActive, arrangementOf (bus))));
        }

        return kResultOk;
    }

    tresult PLUGIN_API SplitNamedProcessor::setActive (TBool state)
    {
        // The hits are cleared before the base class records the new state.
        stopHits();
        return Component::setActive (state);
    }

    tresult PLUGIN_API SplitNamedProcessor::setState (IBStream* state)
    {
        int32 stored = 0;

        if (! readProgramState (state, stored))
            return kResultFalse;

        // A stored value of 5 with two programs becomes 1, and a negative one becomes 0.
        program = std::clamp (stored, 0, programCount - 1);
        return kResultOk;
    }

    tresult PLUGIN_API SplitNamedProcessor::getState (IBStream* state)
    {
        return writeProgramState (state, program) ? kResultOk : kResultFalse;
    }

    tresult PLUGIN_API SplitNamedProcessor::process (ProcessData& data)
    {
        auto* changes = data.inputParameterChanges;
        const auto changed = changes != nullptr ? changes->getParameterCount() : 0;

        for (int32 index = 0; index < changed; ++index)
        {
            auto* queue = changes->getParameterData (index);

            // Only kit parameter queues that hold at least one point can change the program.
            if (queue == nullptr || queue->getParameterId() != kitList || queue->getPointCount() <= 0)
                continue;

            int32 offset = 0;
            ParamValue value = 0.0;

            // Only the last point counts, so changes earlier in the same block are skipped and the
            // program switches once per block.
            if (queue->getPoint (queue->getPointCount() - 1, offset, value) == kResultOk)
                program = programOfValue (value, programCount);
        }

        // The program index does not reach the sound; audio is produced the same way for every
        // kit.
        return HitAudioProcessor::process (data);
    }
} // namespace kalvor::testinstrument::named
