#pragma once

#include "app/platform/LoadedPluginLibrary.h"

#include <juce_core/juce_core.h>

namespace Steinberg::Vst
{
    class IComponent;
    class IEditController;
} // namespace Steinberg::Vst

namespace kalvor::pluginhost
{
    /** An edit controller of our own for a hosted VST3 plug-in whose edit controller is an
        object apart from its component, as most instruments' is: the framework keeps the
        controller it made to itself and hands a host only the component.

        It is made from the plug-in's own factory (the plug-in's library, already loaded by
        the framework, is held while it lives), initialised with a host context of ours and
        handed the component's state, so it answers as the framework's controller does, the
        selected program included. It is connected to nothing and only answers questions;
        it is terminated and released when this goes.

        Only the plug-in host's VST3 queries use it. Message thread. */
    class SeparateVst3Controller
    {
    public:
        /** pluginFile is the plug-in's file as its description names it. Holds no controller
            when the component names no controller class, the plug-in's library or factory
            is not found, or the controller cannot be made or initialised. */
        SeparateVst3Controller (Steinberg::Vst::IComponent& component, const juce::String& pluginFile);
        ~SeparateVst3Controller();

        /** The controller, or null; it stays this object's own. */
        Steinberg::Vst::IEditController* get() const noexcept { return controller; }

    private:
        studio::platform::LoadedPluginLibrary library;
        Steinberg::Vst::IEditController* controller = nullptr;

        JUCE_DECLARE_NON_COPYABLE (SeparateVst3Controller)
    };
} // namespace kalvor::pluginhost
