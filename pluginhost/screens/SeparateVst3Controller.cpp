#include "pluginhost/screens/SeparateVst3Controller.h"

#include "pluginhost/screens/Vst3Interfaces.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <limits>
#include <new>
#include <vector>

namespace kalvor::pluginhost
{
    namespace
    {
        namespace sb = Steinberg;
        namespace vst = Steinberg::Vst;

        bool sameId (const sb::TUID a, const sb::TUID b)
        {
            return std::memcmp (a, b, sizeof (sb::TUID)) == 0;
        }

        /** The reference count of an object handed to a plug-in, which may hold on to it
            for longer than we use it. */
        template <typename Interface>
        class Counted : public Interface
        {
        public:
            sb::uint32 PLUGIN_API addRef() override { return ++references; }

            sb::uint32 PLUGIN_API release() override
            {
                const auto left = --references;

                if (left == 0)
                    delete this;

                return left;
            }

        protected:
            virtual ~Counted() = default;

            /** Answers for Interface and FUnknown only. */
            sb::tresult answerFor (const sb::TUID queried, const sb::TUID interfaceIid, void** obj)
            {
                if (obj == nullptr)
                    return sb::kInvalidArgument;

                if (sameId (queried, interfaceIid) || sameId (queried, sb::FUnknown_iid))
                {
                    addRef();
                    *obj = static_cast<Interface*> (this);
                    return sb::kResultOk;
                }

                *obj = nullptr;
                return sb::kNoInterface;
            }

        private:
            std::atomic<sb::uint32> references { 1 };
        };

        /** The host as our controller sees it: a name, and no host objects. The name is the
            one the framework's host gives, so the plug-in meets one host. */
        class HostContext final : public Counted<vst::IHostApplication>
        {
        public:
            sb::tresult PLUGIN_API queryInterface (const sb::TUID queried, void** obj) override
            {
                return answerFor (queried, vst::IHostApplication_iid, obj);
            }

            sb::tresult PLUGIN_API getName (vst::String128 name) override
            {
                if (name == nullptr)
                    return sb::kInvalidArgument;

                const auto text = juce::File::getSpecialLocation (juce::File::currentApplicationFile).getFileNameWithoutExtension();
                constexpr std::size_t capacity = sizeof (vst::String128) / sizeof (vst::TChar);
                std::size_t length = 0;

                for (const auto character : text)
                {
                    const auto codePoint = static_cast<std::uint32_t> (character);
                    const std::size_t units = codePoint >= 0x10000 ? 2 : 1;

                    if (length + units >= capacity)
                        break;

                    if (units == 2)
                    {
                        name[length++] = static_cast<vst::TChar> (0xd800 + ((codePoint - 0x10000) >> 10));
                        name[length++] = static_cast<vst::TChar> (0xdc00 + ((codePoint - 0x10000) & 0x3ff));
                    }
                    else
                    {
                        name[length++] = static_cast<vst::TChar> (codePoint);
                    }
                }

                name[length] = 0;
                return sb::kResultOk;
            }

            sb::tresult PLUGIN_API createInstance (sb::TUID, sb::TUID, void** obj) override
            {
                if (obj != nullptr)
                    *obj = nullptr;

                return sb::kNotImplemented;
            }
        };

        /** The component's state on its way to the controller, in memory. */
        class StateStream final : public Counted<sb::IBStream>
        {
        public:
            sb::tresult PLUGIN_API queryInterface (const sb::TUID queried, void** obj) override
            {
                return answerFor (queried, sb::IBStream_iid, obj);
            }

            sb::tresult PLUGIN_API read (void* buffer, sb::int32 numBytes, sb::int32* numBytesRead) override
            {
                if (numBytesRead != nullptr)
                    *numBytesRead = 0;

                if (numBytes < 0 || (buffer == nullptr && numBytes > 0))
                    return sb::kInvalidArgument;

                const auto size = static_cast<sb::int64> (bytes.size());
                const auto count = static_cast<sb::int32> (std::clamp<sb::int64> (size - position, 0, numBytes));

                if (count > 0)
                    std::memcpy (buffer, bytes.data() + position, static_cast<std::size_t> (count));

                position += count;

                if (numBytesRead != nullptr)
                    *numBytesRead = count;

                return sb::kResultOk;
            }

            sb::tresult PLUGIN_API write (void* buffer, sb::int32 numBytes, sb::int32* numBytesWritten) override
            {
                if (numBytesWritten != nullptr)
                    *numBytesWritten = 0;

                if (numBytes < 0 || (buffer == nullptr && numBytes > 0))
                    return sb::kInvalidArgument;

                // A plug-in's own calls: an allocation failure must not unwind through it.
                try
                {
                    const auto end = static_cast<std::size_t> (position) + static_cast<std::size_t> (numBytes);

                    if (end > bytes.size())
                        bytes.resize (end);
                }
                catch (const std::bad_alloc&)
                {
                    return sb::kOutOfMemory;
                }
                catch (const std::length_error&)
                {
                    return sb::kOutOfMemory;
                }

                if (numBytes > 0)
                    std::memcpy (bytes.data() + position, buffer, static_cast<std::size_t> (numBytes));

                position += numBytes;

                if (numBytesWritten != nullptr)
                    *numBytesWritten = numBytes;

                return sb::kResultOk;
            }

            sb::tresult PLUGIN_API seek (sb::int64 pos, sb::int32 mode, sb::int64* result) override
            {
                sb::int64 base = 0;

                if (mode == kIBSeekCur)
                    base = position;
                else if (mode == kIBSeekEnd)
                    base = static_cast<sb::int64> (bytes.size());
                else if (mode != kIBSeekSet)
                    return sb::kInvalidArgument;

                // Positions stay within what a vector can hold, so a write there cannot overflow.
                constexpr auto limit = static_cast<sb::int64> (std::numeric_limits<std::int32_t>::max());

                if (pos < -limit || pos > limit || base + pos < 0 || base + pos > limit)
                    return sb::kInvalidArgument;

                position = base + pos;

                if (result != nullptr)
                    *result = position;

                return sb::kResultOk;
            }

            sb::tresult PLUGIN_API tell (sb::int64* pos) override
            {
                if (pos == nullptr)
                    return sb::kInvalidArgument;

                *pos = position;
                return sb::kResultOk;
            }

        private:
            std::vector<char> bytes;
            sb::int64 position = 0;
        };

        template <typename Object>
        sb::IPtr<Object> makeOwned()
        {
            return sb::IPtr<Object> (new Object(), false);
        }

        bool isNull (const sb::TUID id)
        {
            return std::all_of (id, id + sizeof (sb::TUID), [] (char byte)
                                { return byte == 0; });
        }
    } // namespace

    SeparateVst3Controller::SeparateVst3Controller (vst::IComponent& component, const juce::String& pluginFile)
        : library (pluginFile.toStdString())
    {
        JUCE_ASSERT_MESSAGE_THREAD

        sb::TUID controllerClass {};

        if (component.getControllerClassId (controllerClass) != sb::kResultOk || isNull (controllerClass))
            return;

        using GetFactory = sb::IPluginFactory*(PLUGIN_API*) ();
        const auto getFactory = reinterpret_cast<GetFactory> (library.findFunction ("GetPluginFactory"));

        if (getFactory == nullptr)
            return;

        // The library made its factory for the framework's first call; every later call
        // hands out a reference of its own.
        const sb::IPtr<sb::IPluginFactory> factory (getFactory(), false);
        void* created = nullptr;

        if (factory == nullptr
            || factory->createInstance (controllerClass, vst::IEditController_iid, &created) != sb::kResultOk
            || created == nullptr)
            return;

        auto* made = static_cast<vst::IEditController*> (created);

        // A controller that failed to initialise is released without being terminated, as
        // the framework's host does with a component.
        if (made->initialize (makeOwned<HostContext>().get()) != sb::kResultOk)
        {
            made->release();
            return;
        }

        controller = made;

        // The framework hands its controller the component's state the same way; a
        // controller that cannot take it still answers with its defaults.
        const auto state = makeOwned<StateStream>();

        if (component.getState (state.get()) == sb::kResultOk && state->seek (0, sb::IBStream::kIBSeekSet, nullptr) == sb::kResultOk)
            controller->setComponentState (state.get());
    }

    SeparateVst3Controller::~SeparateVst3Controller()
    {
        if (controller != nullptr)
        {
            controller->terminate();
            controller->release();
        }
    }
} // namespace kalvor::pluginhost
