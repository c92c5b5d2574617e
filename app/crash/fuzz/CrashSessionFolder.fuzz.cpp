// A session folder of an earlier run as the next start finds it: its "session.json" (the
// input up to its first zero byte) and "recovery.json" (the rest, when there is a zero
// byte), read and turned into a report archive.

#include "app/crash/CrashSessionFiles.h"
#include "testsupport/FuzzSupport.h"

#include "app/Utf8Text.h"

using namespace kalvor::testsupport::fuzzing;

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    prepareProcess();

    const auto [session, recovery] = splitAtFirstZero (textOf (data, size));
    const auto root = emptyFolder ("crash-reports");

    // The folder's name is the one the committed seeds use as their "sessionId".
    const auto folder = root / "Sessions" / "0123456789abcdef0123456789abcdef";
    std::filesystem::create_directories (folder);
    std::filesystem::create_directories (root / "Reports");
    writeBytes (folder / "session.json", session);

    if (! recovery.empty())
        writeBytes (folder / "recovery.json", recovery);

    using namespace kalvor::studio::crash;
    PendingReports result;
    examineSessionFolder (kalvor::studio::fileOf (root), {}, kalvor::studio::fileOf (folder), juce::Time::currentTimeMillis(), result);

    return 0;
}
