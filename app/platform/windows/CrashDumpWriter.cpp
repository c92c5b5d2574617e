#include "app/platform/CrashDumpWriter.h"

#include <windows.h>

// Minidumps (MiniDumpWriteDump from dbghelp, loaded at run time) are not written on
// Windows yet: the writer answers that it cannot, and the helper records the failure.

namespace kalvor::studio::platform
{
    CrashDumpWriter::CrashDumpWriter (CrashDumpRequest r) : request (std::move (r)) {}

    CrashDumpWriter::Outcome CrashDumpWriter::writeFile (const std::filesystem::path&, const std::filesystem::path&)
    {
        return { Stage::creating, ERROR_NOT_SUPPORTED };
    }
} // namespace kalvor::studio::platform
