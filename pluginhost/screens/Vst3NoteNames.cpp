#include "pluginhost/screens/Vst3NoteNames.h"

#include "pluginhost/screens/SeparateVst3Controller.h"
#include "pluginhost/screens/Vst3Interfaces.h"

#include <cmath>
#include <cstdint>
#include <optional>
#include <stdexcept>

namespace kalvor::pluginhost
{
    namespace
    {
        namespace sb = Steinberg;
        namespace vst = Steinberg::Vst;

        constexpr sb::int32 firstMidiChannel = 0;

        /** Asks an object for one of its interfaces; the answer holds its own reference.
            The interface ids come from the headers themselves, so nothing here depends on
            where the framework defined the SDK's id objects. */
        template <typename Interface>
        sb::IPtr<Interface> queryInterfaceOf (sb::FUnknown* object, const sb::TUID iid)
        {
            void* found = nullptr;

            if (object == nullptr || object->queryInterface (iid, &found) != sb::kResultOk || found == nullptr)
                return {};

            return sb::IPtr<Interface> (static_cast<Interface*> (found), false);
        }

        struct ComponentOfInstance : juce::ExtensionsVisitor
        {
            void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }

            vst::IComponent* component = nullptr;
        };

        juce::String describeError (sb::tresult result)
        {
            switch (result)
            {
                case sb::kInvalidArgument:
                    return "an invalid argument";
                case sb::kInternalError:
                    return "an internal error";
                case sb::kNotInitialized:
                    return "that it was not initialised";
                case sb::kOutOfMemory:
                    return "that it ran out of memory";
                case sb::kNoInterface:
                    return "a missing interface";
                default:
                    return "error code " + juce::String (static_cast<int> (result));
            }
        }

        /** True for a yes, false where the plug-in has nothing to say (which is how it
            declines a name it does not have); any other answer is a failed query. */
        bool answeredYes (sb::tresult result, const juce::String& question)
        {
            if (result == sb::kResultOk)
                return true;

            if (result == sb::kResultFalse || result == sb::kNotImplemented)
                return false;

            throw std::runtime_error (("the plug-in reported " + describeError (result) + " when asked for " + question).toStdString());
        }

        /** A plug-in's UTF-16 text, read no further than its buffer; unpaired surrogates
            become U+FFFD, so the result is well-formed whatever the plug-in wrote. */
        juce::String textOf (const vst::String128& units)
        {
            constexpr std::size_t capacity = sizeof (vst::String128) / sizeof (vst::TChar);
            std::array<juce::juce_wchar, capacity + 1> decoded {};
            std::size_t length = 0;

            for (std::size_t i = 0; i < capacity && units[i] != 0; ++i)
            {
                const auto unit = static_cast<std::uint32_t> (static_cast<std::uint16_t> (units[i]));
                auto codePoint = static_cast<juce::juce_wchar> (unit);

                if (unit >= 0xd800 && unit <= 0xdfff)
                {
                    const auto next = i + 1 < capacity ? static_cast<std::uint32_t> (static_cast<std::uint16_t> (units[i + 1])) : 0u;

                    if (unit <= 0xdbff && next >= 0xdc00 && next <= 0xdfff)
                    {
                        codePoint = static_cast<juce::juce_wchar> (0x10000 + ((unit - 0xd800) << 10) + (next - 0xdc00));
                        ++i;
                    }
                    else
                    {
                        codePoint = 0xfffd;
                    }
                }

                decoded[length++] = codePoint;
            }

            return juce::String (juce::CharPointer_UTF32 (decoded.data()));
        }

        /** The unit channel 1 of the first event input plays. A plug-in that names no such
            unit (whatever it answers) plays it with the whole component, the root unit. */
        vst::UnitID unitOfFirstChannel (vst::IUnitInfo& unitInfo)
        {
            vst::UnitID unit = vst::kRootUnitId;

            if (unitInfo.getUnitByBus (vst::kEvent, vst::kInput, 0, firstMidiChannel, unit) == sb::kResultOk)
                return unit;

            return vst::kRootUnitId;
        }

        std::optional<vst::ProgramListID> programListOf (vst::IUnitInfo& unitInfo, vst::UnitID unit)
        {
            const auto unitCount = unitInfo.getUnitCount();

            for (sb::int32 index = 0; index < unitCount; ++index)
            {
                vst::UnitInfo info {};

                if (answeredYes (unitInfo.getUnitInfo (index, info), "unit " + juce::String (index)) && info.id == unit)
                {
                    if (info.programListId == vst::kNoProgramListId)
                        return std::nullopt;

                    return info.programListId;
                }
            }

            return std::nullopt;
        }

        sb::int32 programCountOf (vst::IUnitInfo& unitInfo, vst::ProgramListID list)
        {
            const auto listCount = unitInfo.getProgramListCount();

            for (sb::int32 index = 0; index < listCount; ++index)
            {
                vst::ProgramListInfo info {};

                if (answeredYes (unitInfo.getProgramListInfo (index, info), "program list " + juce::String (index)) && info.id == list)
                    return info.programCount;
            }

            return 0;
        }

        /** The program the unit plays: its program-change parameter's value, or the first
            program when it has none the host can read (a parameter whose description cannot
            be read is passed over, as the framework's host does). */
        sb::int32 selectedProgram (vst::IEditController* controller, vst::UnitID unit, sb::int32 programCount)
        {
            if (controller == nullptr)
                return 0;

            const auto parameterCount = controller->getParameterCount();

            for (sb::int32 index = 0; index < parameterCount; ++index)
            {
                vst::ParameterInfo info {};

                if (controller->getParameterInfo (index, info) != sb::kResultOk
                    || (info.flags & vst::ParameterInfo::kIsProgramChange) == 0
                    || info.unitId != unit)
                    continue;

                const auto normalised = controller->getParamNormalized (info.id);
                const auto steps = info.stepCount > 0 ? info.stepCount : programCount - 1;

                if (! std::isfinite (normalised) || steps <= 0)
                    return 0;

                // A discrete parameter's normalised value covers its steps in equal parts.
                const auto step = static_cast<sb::int32> (juce::jlimit (0.0, 1.0, normalised) * (steps + 1));
                return juce::jlimit (0, programCount - 1, std::min (step, steps));
            }

            return 0;
        }
    } // namespace

    std::array<juce::String, 128> readVst3NoteNames (juce::AudioPluginInstance& instance)
    {
        JUCE_ASSERT_MESSAGE_THREAD

        std::array<juce::String, 128> names;

        ComponentOfInstance found;
        instance.getExtensions (found);

        if (found.component == nullptr)
            return names;

        // Declared first, so that it terminates its controller only once nothing below
        // holds the controller any more.
        std::optional<SeparateVst3Controller> separate;

        auto controller = queryInterfaceOf<vst::IEditController> (found.component, vst::IEditController_iid);
        auto unitInfo = queryInterfaceOf<vst::IUnitInfo> (found.component, vst::IUnitInfo_iid);

        if (unitInfo == nullptr)
            unitInfo = queryInterfaceOf<vst::IUnitInfo> (controller.get(), vst::IUnitInfo_iid);

        if (unitInfo == nullptr && controller == nullptr)
        {
            separate.emplace (*found.component, instance.getPluginDescription().fileOrIdentifier);
            controller = queryInterfaceOf<vst::IEditController> (separate->get(), vst::IEditController_iid);
            unitInfo = queryInterfaceOf<vst::IUnitInfo> (separate->get(), vst::IUnitInfo_iid);
        }

        if (unitInfo == nullptr)
            return names;

        const auto unit = unitOfFirstChannel (*unitInfo);
        const auto list = programListOf (*unitInfo, unit);

        if (! list.has_value())
            return names;

        const auto programCount = programCountOf (*unitInfo, *list);

        if (programCount <= 0)
            return names;

        const auto program = selectedProgram (controller.get(), unit, programCount);

        if (! answeredYes (unitInfo->hasProgramPitchNames (*list, program), "the note names of program " + juce::String (program)))
            return names;

        for (int note = 0; note < static_cast<int> (names.size()); ++note)
        {
            vst::String128 name {};

            if (answeredYes (unitInfo->getProgramPitchName (*list, program, static_cast<sb::int16> (note), name), "the name of note " + juce::String (note)))
                names[static_cast<std::size_t> (note)] = textOf (name);
        }

        return names;
    }
} // namespace kalvor::pluginhost
