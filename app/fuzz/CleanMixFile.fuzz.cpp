// The clean mix file as the kit export reads it: kept when valid, backed up and replaced
// by the template when not.

#include "app/CleanMix.h"
#include "testsupport/FuzzSupport.h"

using namespace kalvor::testsupport::fuzzing;

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    prepareProcess();

    const auto file = emptyFolder ("cleanmix") / "clean.mix.json";
    writeBytes (file, textOf (data, size));

    try
    {
        cleanmix::loadOrRepair (file);
    }
    catch (const std::exception&)
    {
    }

    return 0;
}
