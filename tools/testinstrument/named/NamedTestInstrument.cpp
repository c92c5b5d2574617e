#include "tools/testinstrument/named/NamedTestInstrument.h"

#include "tools/testinstrument/NamedInstrumentDesign.h"

#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/vst/ivstevents.h>
#include <pluginterfaces/vst/vstspeaker.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace kalvor::testinstrument::named
{
    using namespace Steinberg;
    using namespace Steinberg::Vst;

    namespace
    {
        constexpr ProgramListID kitList = 1;

        /** UTF-8 text (well-formed, from the design) as a terminated UTF-16 String128. */
        void toString128 (std::string_view utf8, String128 out)
        {
            std::size_t written = 0;

            for (std::size_t i = 0; i < utf8.size() && written + 2 < 128;)
            {
                const auto lead = static_cast<unsigned char> (utf8[i]);
                const auto extra = lead < 0x80 ? 0 : lead < 0xe0 ? 1
                                                 : lead < 0xf0   ? 2
                                                                 : 3;
                std::uint32_t codePoint = extra == 0 ? lead : lead & (0x3fu >> extra);

                for (int k = 1; k <= extra && i + static_cast<std::size_t> (k) < utf8.size(); ++k)
                    codePoint = (codePoint << 6) | (static_cast<unsigned char> (utf8[i + static_cast<std::size_t> (k)]) & 0x3fu);

                i += static_cast<std::size_t> (extra) + 1;

                if (codePoint >= 0x10000)
                {
                    codePoint -= 0x10000;
                    out[written++] = static_cast<TChar> (0xd800 + (codePoint >> 10));
                    out[written++] = static_cast<TChar> (0xdc00 + (codePoint & 0x3ff));
                }
                else
                {
                    out[written++] = static_cast<TChar> (codePoint);
                }
            }

            out[written] = 0;
        }

        template <std::size_t size>
        void nameNotes (ProgramListWithPitchNames& list, int32 program, const std::array<PitchName, size>& names)
        {
            for (const auto& pitch : names)
            {
                String128 name {};
                toString128 (pitch.name, name);
                list.setPitchName (program, static_cast<int16> (pitch.note), name);
            }
        }
    } // namespace

    // Class ids of the bundle's two instruments.
    const TUID NamedTestInstrument::namedClassId = INLINE_UID (0x4b616c76, 0x4e616d65, 0x64546573, 0x74496e31);
    const TUID NamedTestInstrument::failingClassId = INLINE_UID (0x4b616c76, 0x4e616d65, 0x64546573, 0x74496e32);

    NamedTestInstrument::NamedTestInstrument (bool failing)
        : failingNames (failing)
    {
    }

    tresult PLUGIN_API NamedTestInstrument::initialize (FUnknown* context)
    {
        if (const auto result = EditControllerEx1::initialize (context); result != kResultOk)
            return result;

        String128 name {};
        toString128 ("Root", name);
        addUnit (new Unit (name, kRootUnitId, kNoParentUnitId, kNoProgramListId));
        toString128 ("Drums", name);
        addUnit (new Unit (name, drumUnit, kRootUnitId, kitList));

        toString128 (programParameterName, name);
        auto* list = new ProgramListWithPitchNames (name, kitList, drumUnit);

        for (const auto& program : programNames)
        {
            toString128 (program, name);
            list->addProgram (name);
        }

        nameNotes (*list, studioKitProgram, studioKitNames);
        nameNotes (*list, brushKitProgram, brushKitNames);

        addProgramList (list);
        parameters.addParameter (list->getParameter());
        return kResultOk;
    }

    tresult PLUGIN_API NamedTestInstrument::terminate()
    {
        return EditControllerEx1::terminate();
    }

    int32 NamedTestInstrument::currentProgram()
    {
        const auto* list = getProgramList (kitList);

        if (list == nullptr || list->getCount() <= 1)
            return 0;

        const auto steps = list->getCount() - 1;
        const auto normalised = getParamNormalized (kitList);
        return std::clamp (static_cast<int32> (normalised * (steps + 1)), 0, steps);
    }

    tresult PLUGIN_API NamedTestInstrument::setState (IBStream* state)
    {
        int32 program = 0;
        int32 read = 0;

        if (state == nullptr || state->read (&program, sizeof (program), &read) != kResultOk || read != sizeof (program))
            return kResultFalse;

        const auto* list = getProgramList (kitList);
        const auto steps = list != nullptr ? list->getCount() - 1 : 0;

        if (steps > 0)
            setParamNormalized (kitList, static_cast<ParamValue> (std::clamp (program, 0, steps)) / steps);

        return kResultOk;
    }

    tresult PLUGIN_API NamedTestInstrument::getState (IBStream* state)
    {
        auto program = currentProgram();
        int32 written = 0;

        if (state == nullptr || state->write (&program, sizeof (program), &written) != kResultOk || written != sizeof (program))
            return kResultFalse;

        return kResultOk;
    }

    tresult PLUGIN_API NamedTestInstrument::setComponentState (IBStream* state)
    {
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
        if (index < 0 || index >= getBusCount (type, dir))
            return kInvalidArgument;

        bus.mediaType = type;
        bus.direction = dir;
        bus.flags = BusInfo::kDefaultActive;

        if (type == kEvent)
        {
            bus.channelCount = 16;
            bus.busType = kMain;
            toString128 ("MIDI In", bus.name);
            return kResultOk;
        }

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

        if (type == kAudio)
            activeBuses[static_cast<std::size_t> (index)] = state != 0;

        return kResultOk;
    }

    tresult PLUGIN_API NamedTestInstrument::setActive (TBool)
    {
        voices.reset();
        return kResultOk;
    }

    //==============================================================================
    SpeakerArrangement NamedTestInstrument::arrangementOf (int bus) const
    {
        return busChannels[static_cast<std::size_t> (bus)] == 1 ? SpeakerArr::kMono : SpeakerArr::kStereo;
    }

    tresult PLUGIN_API NamedTestInstrument::setBusArrangements (SpeakerArrangement*, int32 numIns, SpeakerArrangement* outputs, int32 numOuts)
    {
        if (numIns != 0 || numOuts != busCount || outputs == nullptr)
            return kResultFalse;

        for (int bus = 0; bus < busCount; ++bus)
            if (outputs[bus] != arrangementOf (bus))
                return kResultFalse;

        return kResultTrue;
    }

    tresult PLUGIN_API NamedTestInstrument::getBusArrangement (BusDirection dir, int32 index, SpeakerArrangement& arrangement)
    {
        if (dir != kOutput || index < 0 || index >= busCount)
            return kInvalidArgument;

        arrangement = arrangementOf (index);
        return kResultOk;
    }

    tresult PLUGIN_API NamedTestInstrument::canProcessSampleSize (int32 symbolicSampleSize)
    {
        return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
    }

    uint32 PLUGIN_API NamedTestInstrument::getLatencySamples()
    {
        return 0;
    }

    tresult PLUGIN_API NamedTestInstrument::setupProcessing (ProcessSetup& setup)
    {
        voices.prepare (setup.sampleRate);
        return kResultOk;
    }

    tresult PLUGIN_API NamedTestInstrument::setProcessing (TBool)
    {
        return kResultOk;
    }

    tresult PLUGIN_API NamedTestInstrument::process (ProcessData& data)
    {
        auto* events = data.inputEvents;
        const auto eventCount = events != nullptr ? events->getEventCount() : 0;
        int32 eventIndex = 0;
        Event event {};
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
            while (pending && event.sampleOffset <= i)
            {
                if (event.type == Event::kNoteOnEvent && event.noteOn.velocity > 0.0f)
                    voices.start (event.noteOn.pitch, event.noteOn.velocity);

                ++eventIndex;
                pending = eventIndex < eventCount && events->getEvent (eventIndex, event) == kResultOk;
            }

            const auto sample = voices.next();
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

    uint32 PLUGIN_API NamedTestInstrument::getTailSamples()
    {
        return kNoTail;
    }

    //==============================================================================
    tresult PLUGIN_API NamedTestInstrument::getUnitByBus (MediaType type, BusDirection dir, int32 busIndex, int32 channel, UnitID& unitId)
    {
        if (type == kEvent && dir == kInput && busIndex == 0 && channel == 0)
        {
            unitId = drumUnit;
            return kResultTrue;
        }

        return kResultFalse;
    }

    tresult PLUGIN_API NamedTestInstrument::getProgramPitchName (ProgramListID listId, int32 programIndex, int16 midiPitch, String128 name)
    {
        if (failingNames)
            return kInternalError;

        return EditControllerEx1::getProgramPitchName (listId, programIndex, midiPitch, name);
    }
} // namespace kalvor::testinstrument::named
