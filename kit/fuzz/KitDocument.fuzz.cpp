// A kit file as the studio opens and exports it: read, validated, given identities and
// names, prepared for export with its device kit map, and written back.

#include "kit/KitDocument.h"
#include "app/JsonWriting.h"
#include "app/Utf8Text.h"
#include "kit/AssetReferences.h"
#include "kit/DeviceKitMap.h"
#include "kit/InstrumentIdentities.h"
#include "kit/KitExport.h"
#include "kit/KitFileUtilities.h"
#include "testsupport/FuzzSupport.h"

using namespace kalvor::testsupport::fuzzing;

namespace
{
    void exportKit (const rapidjson::Document& kit, const std::filesystem::path& kitFile)
    {
        using namespace kalvor::studio;

        const auto instruments = collectKitInstrumentExports (kit, kitFile);

        ExportedSoundNames names;
        for (const auto& sound : soundFilesToExport (instruments))
            checkUniqueSoundNames (names, sound, kalvor::studio::utf8Of (sound.stem()));

        rapidjson::Document map;
        buildDeviceKitMap (map, instruments, names);
        toJsonString (map);
    }
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    prepareProcess();

    const auto kitFile = emptyFolder ("kit") / "Rock.k-studio-kit";
    writeBytes (kitFile, textOf (data, size));

    try
    {
        auto kit = kalvor::studio::readJsonFile (kitFile);

        if (! kitdocument::validateKit (kit))
            return 0; // a legacy kit is converted first (see the conversion's target)

        kitdocument::collectAssetReferences (kit, [] (const std::string&, kitdocument::ReferenceKind) {});
        kitdocument::assignInstrumentIdentities (kit);
        kitdocument::assignInstrumentNames (kit, kalvor::studio::fileOf (kitFile));
        kitdocument::validateKit (kit);
        toJsonString (kit);
        exportKit (kit, kitFile);
    }
    catch (const std::exception&)
    {
    }

    return 0;
}
