#pragma once

// The split instrument's edit controller, a class apart from its component: the unit
// information with the program list and its pitch names lives here only. It selects the
// program its component's state carries once it is handed that state.

#include <public.sdk/source/vst/vsteditcontroller.h>

namespace kalvor::testinstrument::named
{
    class SplitNamedController : public Steinberg::Vst::EditControllerEx1
    {
    public:
        static const Steinberg::TUID classId;

        Steinberg::tresult PLUGIN_API initialize (Steinberg::FUnknown* context) override;
        Steinberg::tresult PLUGIN_API setComponentState (Steinberg::IBStream* state) override;
        Steinberg::tresult PLUGIN_API getUnitByBus (Steinberg::Vst::MediaType type,
                                                    Steinberg::Vst::BusDirection dir,
                                                    Steinberg::int32 busIndex,
                                                    Steinberg::int32 channel,
                                                    Steinberg::Vst::UnitID& unitId) override;

        OBJ_METHODS (SplitNamedController, EditControllerEx1)
        REFCOUNT_METHODS (EditControllerEx1)
    };
} // namespace kalvor::testinstrument::named
