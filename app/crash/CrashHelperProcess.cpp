// The crash helper's side: a second copy of the studio's executable, started with
// "--studio-crash-helper" and six inherited descriptors, that waits for the studio to
// crash and then writes "crash.dmp" into the session folder.

#include "app/crash/Crash.h"

#include "app/Utf8Text.h"
#include "app/crash/CrashHelperProtocol.h"

#include "app/platform/CrashDumpWriter.h"
#include "app/platform/InterProcessEvent.h"
#include "app/platform/PlatformProcesses.h"
#include "app/platform/ProcessHandle.h"
#include "app/platform/SharedMemoryBlock.h"

#include <array>
#include <atomic>
#include <climits>
#include <system_error>

namespace kalvor::studio::crash
{
    namespace
    {
        /** The helper's inherited descriptors; whatever was not taken over by an object is
            closed when this goes, so the helper leaves with nothing open. */
        struct InheritedDescriptors
        {
            // Parallel arrays: owned[i] true means numbers[i] was taken over by an object or must
            // not be closed, and the destructor closes every other descriptor.
            std::array<int, helperDescriptorCount> numbers {};
            std::array<bool, helperDescriptorCount> owned {};

            ~InheritedDescriptors()
            {
                for (std::size_t i = 0; i < numbers.size(); ++i)
                    if (! owned[i])
                        platform::closeHandle (numbers[i]);
            }
        };

        std::uint32_t readHelperStatus (SharedBlock& block)
        {
            // The block is shared with the studio's process, so the status is read atomically.
            return std::atomic_ref<std::uint32_t> (block.helperStatus).load();
        }

        void writeCrashDump (const SharedBlock& block, const platform::ProcessHandle& studio)
        {
            // The folder path is read from the block as NUL-terminated UTF-16, which serveStudio
            // has already checked is non-empty and terminated at maximumFolderUnits.
            const juce::File sessionFolder (juce::String (juce::CharPointer_UTF16 (reinterpret_cast<const juce::CharPointer_UTF16::CharType*> (block.sessionFolder))));

            // The description is written before the dump, so it exists even when the dump fails or
            // is cancelled.
            writeCrashDescription (sessionFolder, block.exceptionCode, block.processId, block.threadId);

            const auto started = juce::Time::getMillisecondCounterHiRes();

            platform::CrashDumpRequest request;
            request.processId = static_cast<int> (block.processId);
            request.process = studio.handle();
            request.crashingThreadId = static_cast<int> (block.threadId);
            request.code = block.exceptionCode;
            request.recordAddress = block.exceptionPointers;
            // Gives up once dumpTimeLimitMs have passed since the start, or as soon as the
            // studio's process has ended.
            request.shouldCancel = [&]
            {
                return juce::Time::getMillisecondCounterHiRes() - started >= dumpTimeLimitMs || studio.hasEnded();
            };

            const auto partial = sessionFolder.getChildFile ("crash.dmp.partial");
            const auto finished = sessionFolder.getChildFile ("crash.dmp");
            const auto outcome = platform::CrashDumpWriter (std::move (request)).writeFile (pathOf (partial), pathOf (finished));

            using Stage = platform::CrashDumpWriter::Stage;
            const auto code = static_cast<std::uint32_t> (outcome.error);

            // Stage::none is success; every other stage writes a "windows-dump-error.txt" naming
            // the failed step and the error code.
            switch (outcome.failedStage)
            {
                case Stage::none:
                    break;
                case Stage::creating:
                    writeDumpError (sessionFolder, "Creating the crash dump", code);
                    break;
                case Stage::writing:
                    writeDumpError (sessionFolder, "Writing the crash dump", code);
                    break;
                case Stage::finishing:
                    writeDumpError (sessionFolder, "Finishing the crash dump", code);
                    break;
            }
        }

        void serveStudio (InheritedDescriptors& inherited)
        {
            platform::SharedMemoryBlock blockMemory;

            try
            {
                // If adopt throws, the descriptor is not yet marked owned, so the destructor
                // closes it; once it is marked, it belongs to blockMemory even if map fails.
                blockMemory = platform::SharedMemoryBlock::adopt (inherited.numbers[blockDescriptor], sizeof (SharedBlock));
                inherited.owned[blockDescriptor] = true;
                blockMemory.map();
            }
            catch (const std::system_error&)
            {
                return;
            }

            auto& block = *static_cast<SharedBlock*> (blockMemory.data());

            auto studio = platform::ProcessHandle::adopt (inherited.numbers[studioProcessDescriptor]);
            // An invalid handle stays unowned, so its number is closed on the way out.
            inherited.owned[studioProcessDescriptor] = studio.isValid();

            std::array<platform::InterProcessEvent, 4> events;
            for (int i = 0; i < 4; ++i)
            {
                // The four events sit at consecutive descriptors from crashInterProcessEvent, in
                // the order crash, done, ready, exit.
                events[static_cast<std::size_t> (i)] = platform::InterProcessEvent::adopt (inherited.numbers[static_cast<std::size_t> (crashInterProcessEvent + i)]);
                inherited.owned[static_cast<std::size_t> (crashInterProcessEvent + i)] = events[static_cast<std::size_t> (i)].isValid();
            }

            auto& [crashEvent, doneEvent, readyEvent, exitEvent] = events;

            // A wrong tag or version, a different process, an empty or unterminated folder path,
            // or a missing event ends the helper without signalling ready.
            if (block.tag != blockTag || block.version != blockVersion || ! studio.isValid()
                || studio.processId() != static_cast<int> (block.processId)
                || block.sessionFolder[0] == 0 || block.sessionFolder[maximumFolderUnits] != 0
                || ! crashEvent.isValid() || ! doneEvent.isValid() || ! readyEvent.isValid() || ! exitEvent.isValid())
                return;

            // The dump needs permission to trace the studio; say now whether it will have it.
            const auto status = static_cast<std::uint32_t> (platform::dumpingAvailability());
            // The status is stored before readyEvent is signalled, so the studio can read it once
            // it sees the signal; any non-zero status ends the helper here.
            std::atomic_ref<std::uint32_t> (block.helperStatus).store (status);
            readyEvent.signal();

            if (readHelperStatus (block) != 0)
                return;

            // Waits for a crash signal, an exit request, or the end of the studio's process.
            platform::waitForAny ({ crashEvent.handle(), exitEvent.handle(), studio.handle() }, -1);

            // Only the crash signal leads to a dump; after an exit request or the studio's end,
            // the helper just leaves.
            if (crashEvent.isSignalled())
            {
                writeCrashDump (block, studio);
                // Tells the studio the dump attempt is over, whatever its outcome.
                doneEvent.signal();
            }
        }
    } // namespace

    bool runCrashHelperIfRequested (const juce::String& commandLineParameters)
    {
        const auto tokens = juce::StringArray::fromTokens (commandLineParameters, true);

        if (tokens.isEmpty() || tokens[0] != helperSwitch)
            return false;

        // A wrong token count still returns true: this process is the helper and must quit, but it
        // serves nothing.
        if (tokens.size() != 1 + helperDescriptorCount)
            return true;

        InheritedDescriptors inherited;
        inherited.owned.fill (true); // nothing to close until every token is known good

        for (int i = 0; i < helperDescriptorCount; ++i)
        {
            const auto value = parseHandleArgument (tokens[i + 1]);

            // Each number must fit an int, the descriptor type used from here on.
            if (! value.has_value() || *value > static_cast<std::uint64_t> (INT_MAX))
                return true;

            inherited.numbers[static_cast<std::size_t> (i)] = static_cast<int> (*value);
        }

        // Every token is now known good, so from here the destructor closes each descriptor that
        // serveStudio does not take over.
        inherited.owned.fill (false);
        serveStudio (inherited);
        return true;
    }
} // namespace kalvor::studio::crash
