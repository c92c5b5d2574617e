// A draft's marker as the studio judges it when it lists drafts and decides whether the
// open kit is a draft.

#include "kit/KitDrafts.h"
#include "testsupport/FuzzSupport.h"

using namespace kalvor::testsupport::fuzzing;

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    prepareProcess();

    // The id the committed seeds use.
    const auto root = emptyFolder ("draft-root");
    const auto draft = root / "drafts" / "0b6e9d1c-3f2a-4c5b-8d7e-9f0a1b2c3d4e";
    std::filesystem::create_directories (draft);
    writeBytes (draft / kalvor::studio::draftKitFileName, R"({"name": "Untitled Kit", "instruments": []})");
    writeBytes (draft / kalvor::studio::draftMarkerFileName, textOf (data, size));

    kalvor::studio::hasValidDraftMarker (draft / kalvor::studio::draftKitFileName);

    try
    {
        kalvor::studio::findDraftKits (root);
    }
    catch (const std::exception&)
    {
    }

    return 0;
}
