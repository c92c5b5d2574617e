#include "app/platform/CrashDumpWriter.h"

#include "app/platform/windows/DumpFunction.h"
#include "app/platform/windows/SystemHandles.h"

namespace kalvor::studio::platform
{
    namespace
    {
        /** What the minidump holds beside the threads' stacks and the modules: the modules
            unloaded before the crash, each thread's times and start address, and no failure
            over memory that cannot be read. */
        constexpr auto dumpType = static_cast<MINIDUMP_TYPE> (MiniDumpWithUnloadedModules | MiniDumpWithThreadInfo | MiniDumpIgnoreInaccessibleMemory);
        static_assert (dumpType == 0x00021020);

        /** Answers the dump function's questions: it asks now and then whether to stop, and
            for each thread and module whether to include it (all are). */
        BOOL CALLBACK answerDumpQuestion (PVOID parameter, const PMINIDUMP_CALLBACK_INPUT input, PMINIDUMP_CALLBACK_OUTPUT output)
        {
            if (input == nullptr || output == nullptr)
                return FALSE;

            switch (input->CallbackType)
            {
                case CancelCallback:
                {
                    const auto& request = *static_cast<const CrashDumpRequest*> (parameter);
                    output->CheckCancel = TRUE;
                    output->Cancel = request.shouldCancel && request.shouldCancel() ? TRUE : FALSE;
                    return TRUE;
                }

                case IncludeThreadCallback:
                case IncludeModuleCallback:
                case ThreadCallback:
                case ThreadExCallback:
                case ModuleCallback:
                    return TRUE;

                default:
                    // Everything else as the function does it without a callback.
                    return FALSE;
            }
        }
    } // namespace

    CrashDumpWriter::CrashDumpWriter (CrashDumpRequest r) : request (std::move (r)) {}

    CrashDumpWriter::Outcome CrashDumpWriter::writeFile (const std::filesystem::path& partial, const std::filesystem::path& finished)
    {
        const auto& functions = windows::dumpFunctions();
        const auto writeDump = functions.writeDump;

        if (writeDump == nullptr)
            return { Stage::writing, static_cast<int> (functions.error) };

        DWORD error = 0;

        const auto file = ::CreateFileW (partial.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);

        if (file == INVALID_HANDLE_VALUE)
            return { Stage::creating, static_cast<int> (::GetLastError()) };

        // The exception record lies in the crashed process: the function reads it there.
        MINIDUMP_EXCEPTION_INFORMATION exception {};
        exception.ThreadId = static_cast<DWORD> (request.crashingThreadId);
        exception.ExceptionPointers = reinterpret_cast<PEXCEPTION_POINTERS> (static_cast<std::uintptr_t> (request.recordAddress));
        exception.ClientPointers = TRUE;

        MINIDUMP_CALLBACK_INFORMATION callback {};
        callback.CallbackRoutine = answerDumpQuestion;
        callback.CallbackParam = &request;

        // A minidump needs no symbols, so the process is made known to dbghelp's symbol
        // handler first, without loading any module's symbols. Wine's dump function otherwise
        // does that itself by loading every module with its debug information, which for a
        // debug build of the studio takes longer than the crashed thread waits.
        const bool symbolsKnown = functions.initialiseSymbols != nullptr
                                  && functions.initialiseSymbols (windows::handleOf (request.process), nullptr, FALSE);

        const auto written = writeDump (windows::handleOf (request.process),
                                        static_cast<DWORD> (request.processId),
                                        file,
                                        dumpType,
                                        request.recordAddress != 0 ? &exception : nullptr,
                                        nullptr,
                                        &callback);
        error = ::GetLastError();

        if (symbolsKnown)
            functions.cleanUpSymbols (windows::handleOf (request.process));

        if (! written)
        {
            ::CloseHandle (file);
            ::DeleteFileW (partial.c_str());
            return { Stage::writing, static_cast<int> (error) };
        }

        ::FlushFileBuffers (file);
        ::CloseHandle (file);

        if (! ::MoveFileExW (partial.c_str(), finished.c_str(), MOVEFILE_WRITE_THROUGH | MOVEFILE_REPLACE_EXISTING))
        {
            error = ::GetLastError();
            ::DeleteFileW (partial.c_str());
            return { Stage::finishing, static_cast<int> (error) };
        }

        return {};
    }
} // namespace kalvor::studio::platform
