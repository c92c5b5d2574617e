#include "pluginhost/screens/SeparateVst3Controller.h"

#include "pluginhost/screens/Vst3Interfaces.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <atomic>
#include <cstring>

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

                // Cut to the buffer at a whole character, with its terminating zero.
                juce::File::getSpecialLocation (juce::File::currentApplicationFile)
                    .getFileNameWithoutExtension()
                    .copyToUTF16 (reinterpret_cast<juce::CharPointer_UTF16::CharType*> (name), sizeof (vst::String128));
                return sb::kResultOk;
            }

            sb::tresult PLUGIN_API createInstance (sb::TUID, sb::TUID, void** obj) override
            {
                if (obj != nullptr)
                    *obj = nullptr;

                return sb::kNotImplemented;
            }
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

        // The framework hands its controller the component's state the same way, in the
        // SDK's memory stream; a controller that cannot take it still answers with its
        // defaults.
        const auto state = makeOwned<sb::MemoryStream>();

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
