// The bundle's plug-in factory and the entry points a host looks up on each system.

#include "tools/testinstrument/NamedInstrumentDesign.h"
#include "tools/testinstrument/named/NamedTestInstrument.h"
#include "tools/testinstrument/named/SplitNamedController.h"
#include "tools/testinstrument/named/SplitNamedProcessor.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/vsttypes.h>

#include <cstring>
#include <string_view>

namespace kalvor::testinstrument::named
{
    using namespace Steinberg;

    namespace
    {
        /** The split instrument's controller class; hosts list only the instruments. */
        constexpr std::string_view splitControllerName = "Kalvor Split Named Test Instrument Controller";

        // Truncates to size - 1 and always ends with a terminating zero, so a 10-byte field holds
        // at most 9 characters.
        template <std::size_t size>
        void copyText (char8 (&target)[size], std::string_view text)
        {
            const auto length = std::min (text.size(), size - 1);
            std::memcpy (target, text.data(), length);
            target[length] = 0;
        }

        /** A new object with the one reference its creator holds. */
        using Create = FUnknown* (*) ();

        struct ClassEntry
        {
            // Held by reference to the static class ids, which outlive this table.
            const TUID& classId;
            std::string_view name;
            const char* category;
            Create create;
        };

        // The table's order sets the indices that countClasses, getClassInfo and getClassInfo2
        // use. Each creator casts to one interface, so the FUnknown it returns points at a single
        // base of the multiply inherited object.
        const std::array<ClassEntry, 4> classes { {
            { NamedTestInstrument::namedClassId,
              instrumentName,
              kVstAudioEffectClass,
              []() -> FUnknown*
              { return static_cast<Vst::IComponent*> (new NamedTestInstrument (false)); } },
            { NamedTestInstrument::failingClassId,
              failingInstrumentName,
              kVstAudioEffectClass,
              []() -> FUnknown*
              { return static_cast<Vst::IComponent*> (new NamedTestInstrument (true)); } },
            { SplitNamedProcessor::classId,
              splitInstrumentName,
              kVstAudioEffectClass,
              []() -> FUnknown*
              { return static_cast<Vst::IComponent*> (new SplitNamedProcessor()); } },
            { SplitNamedController::classId,
              splitControllerName,
              kVstComponentControllerClass,
              []() -> FUnknown*
              { return static_cast<Vst::IEditController*> (new SplitNamedController()); } },
        } };

        /** Lives as long as the library; the host's references to it cost nothing. */
        class Factory : public IPluginFactory2
        {
        public:
            tresult PLUGIN_API queryInterface (const TUID interfaceId, void** obj) override
            {
                // The same object answers all three ids. No reference is added, since the count is
                // not tracked.
                if (FUnknownPrivate::iidEqual (interfaceId, IPluginFactory2::iid) || FUnknownPrivate::iidEqual (interfaceId, IPluginFactory::iid)
                    || FUnknownPrivate::iidEqual (interfaceId, FUnknown::iid))
                {
                    *obj = this;
                    return kResultOk;
                }

                *obj = nullptr;
                return kNoInterface;
            }

            // The factory is a static object that is never deleted, so both counts are fixed at 1.
            uint32 PLUGIN_API addRef() override { return 1; }
            uint32 PLUGIN_API release() override { return 1; }

            tresult PLUGIN_API getFactoryInfo (PFactoryInfo* info) override
            {
                if (info == nullptr)
                    return kInvalidArgument;

                *info = {};
                copyText (info->vendor, manufacturerName);
                // The URL and email fields are left empty.
                copyText (info->url, "");
                copyText (info->email, "");
                info->flags = PFactoryInfo::kNoFlags;
                return kResultOk;
            }

            int32 PLUGIN_API countClasses() override { return static_cast<int32> (classes.size()); }

            tresult PLUGIN_API getClassInfo (int32 index, PClassInfo* info) override
            {
                return describeClass (index, info) ? kResultOk : kInvalidArgument;
            }

            tresult PLUGIN_API getClassInfo2 (int32 index, PClassInfo2* info) override
            {
                // describeClass has already filled the fields shared with PClassInfo; only the
                // PClassInfo2 extras follow.
                if (! describeClass (index, info))
                    return kInvalidArgument;

                // Every class, the controller included, gets these subcategories.
                copyText (info->subCategories, "Instrument|Drum");
                copyText (info->vendor, manufacturerName);
                copyText (info->version, "1.0.0");
                copyText (info->sdkVersion, kVstVersionString);
                return kResultOk;
            }

            tresult PLUGIN_API createInstance (FIDString cid, FIDString interfaceId, void** obj) override
            {
                *obj = nullptr;

                for (const auto& entry : classes)
                {
                    if (! FUnknownPrivate::iidEqual (cid, entry.classId))
                        continue;

                    // The new object starts with the creator's single reference. A successful
                    // queryInterface adds one for the caller, and release then drops the
                    // creator's. When the interface is refused, that release is the last
                    // reference.
                    auto* object = entry.create();
                    const auto result = object->queryInterface (interfaceId, obj);
                    object->release();
                    return result;
                }

                // An unknown class id leaves obj null and reports no interface.
                return kNoInterface;
            }

        private:
            /** Fills what both kinds of class description share, the rest cleared. */
            template <typename Info>
            bool describeClass (int32 index, Info* info)
            {
                // A null info or an out-of-range index reports failure, and the callers turn that
                // into kInvalidArgument.
                if (info == nullptr || index < 0 || index >= countClasses())
                    return false;

                const auto& entry = classes[static_cast<std::size_t> (index)];
                *info = {};
                // The 16-byte class id is copied as it stands.
                std::memcpy (info->cid, entry.classId, sizeof (TUID));
                info->cardinality = PClassInfo::kManyInstances;
                copyText (info->category, entry.category);
                copyText (info->name, entry.name);
                return true;
            }
        };

        // Created once with the library; GetPluginFactory hands out its address.
        Factory factory;
    } // namespace
} // namespace kalvor::testinstrument::named

extern "C"
{
    SMTG_EXPORT_SYMBOL Steinberg::IPluginFactory* PLUGIN_API GetPluginFactory()
    {
        // Every call returns the same object, so a host that asks twice shares one factory.
        return &kalvor::testinstrument::named::factory;
    }

#if SMTG_OS_WINDOWS
    SMTG_EXPORT_SYMBOL bool PLUGIN_API InitDll()
    {
        // There is nothing to set up or tear down per library, so all four entry points simply
        // report success.
        return true;
    }

    SMTG_EXPORT_SYMBOL bool PLUGIN_API ExitDll()
    {
        return true;
    }
#else
    SMTG_EXPORT_SYMBOL bool ModuleEntry (void*)
    {
        return true;
    }

    SMTG_EXPORT_SYMBOL bool ModuleExit()
    {
        return true;
    }
#endif
}
