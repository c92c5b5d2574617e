// The studio's side of the crash helper: starting the helper process with the shared
// block and the four events, the crash signal handler that wakes it, and stopping it.

#include "app/Utf8Text.h"
#include "app/crash/Crash.h"
#include "app/crash/CrashHelperProtocol.h"

#include "app/Utf8Paths.h"
#include "app/platform/CrashHandlerStack.h"
#include "app/platform/CrashHandlers.h"
#include "app/platform/InterProcessEvent.h"
#include "app/platform/PlatformProcesses.h"
#include "app/platform/ProcessLauncher.h"
#include "app/platform/SharedMemoryBlock.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>

namespace kalvor::studio::crash
{
    namespace
    {
        /** Everything the running helper needs. Allocated once and never destroyed, so a
            crash handler running during process exit never sees it torn down. */
        struct HelperState
        {
            // sharedBlock() reinterprets this mapping, so it is used only after map() has
            // succeeded in startCrashHelper.
            platform::SharedMemoryBlock block;
            // Passed to the helper in HelperDescriptor order: crash wakes it, done ends the
            // handler's wait, ready answers start-up, exit tells it to leave.
            platform::InterProcessEvent crashEvent, doneEvent, readyEvent, exitEvent;
            // helperProcess is waited on next to the events, so the helper ending also ends a
            // wait, and it is terminated when it does not leave when asked.
            platform::ProcessHandle studioProcess, helperProcess;
            // Installed with 32768 bytes just before the crash handler and removed again when
            // installing the handler fails or the helper stops.
            platform::CrashHandlerStack signalStack;
            // Set only after the handler is installed and armed; it stops a second start and makes
            // a stop without a start do nothing.
            bool started = false;

            SharedBlock* sharedBlock() const noexcept { return static_cast<SharedBlock*> (block.data()); }

            // Called on every failure path of startCrashHelper and at the end of stopCrashHelper;
            // signalStack is not touched here, callers remove it themselves.
            void closeAll() noexcept
            {
                block.close();
                crashEvent.close();
                doneEvent.close();
                readyEvent.close();
                exitEvent.close();
                studioProcess.close();
                helperProcess.close();
            }
        };

        HelperState& helper()
        {
            // The first call comes from startCrashHelper, so the crash handler, which calls this
            // only while armed, always finds the object already built.
            static auto* state = new HelperState();
            return *state;
        }

        // armed is 1 only between a successful start and the beginning of stop; crashed lets just
        // one crashing thread fill the block; inFlight counts handlers currently inside.
        std::atomic<int> armed { 0 };
        std::atomic<int> crashed { 0 };
        std::atomic<int> inFlight { 0 };
        // Lock-free atomics take no lock, so a crash that interrupts a thread in the middle of one
        // of these operations cannot deadlock the handler.
        static_assert (std::atomic<int>::is_always_lock_free, "the crash handler needs lock-free atomics");

        /** The crash handler. Only calls that are safe in a signal handler from here on. */
        void handleCrash (const platform::CrashEvent& crash)
        {
            // Counted before armed is read: stop clears armed first and then waits for this to
            // reach zero, so it cannot miss a handler that still saw armed as 1.
            inFlight.fetch_add (1);

            if (armed.load() == 1)
            {
                auto& state = helper();
                int expected = 0;

                // Only the first crash since start swaps 0 to 1 and writes the block; later or
                // concurrent crashes go straight to the wait.
                if (crashed.compare_exchange_strong (expected, 1))
                {
                    // The thread id, record address and signal are all written before crashEvent
                    // is signalled, so the helper finds them complete when it wakes.
                    auto* block = state.sharedBlock();
                    block->threadId = static_cast<std::uint32_t> (platform::currentThreadId());
                    block->exceptionPointers = crash.recordAddress;
                    block->exceptionCode = crash.code;
                    state.crashEvent.signal();
                }

                // Every crashing thread waits for the one dump, then goes on to the
                // handler that was there before.
                platform::waitForAny ({ state.doneEvent.handle(), state.helperProcess.handle() }, handlerDoneTimeoutMs);
            }

            // Decremented on every path, armed or not, so stop's wait can end.
            inFlight.fetch_sub (1);
        }

        std::uint32_t errorCodeOf (const std::system_error& error)
        {
            // Negative error values wrap to large unsigned numbers in the error file.
            return static_cast<std::uint32_t> (error.code().value());
        }

        std::uint32_t helperStatus (const HelperState& state)
        {
            // Read atomically because the helper process writes this field in the shared mapping
            // while the studio reads it.
            return std::atomic_ref<std::uint32_t> (state.sharedBlock()->helperStatus).load();
        }

        /** The helper did not become ready: record why, tell it to go and make sure it does. */
        void abandonHelper (HelperState& state, const juce::File& sessionFolder, std::uint32_t code)
        {
            writeDumpError (sessionFolder, "Initialising the crash helper", code);
            // Undoes the permission given to the helper's process id after launch.
            platform::allowDumpingBy (0);
            state.exitEvent.signal();

            // Waits up to failedHelperExitMs (1000 ms) for the helper to leave by itself; only
            // then terminates it and waits the same time again before closing the descriptors.
            if (! state.helperProcess.waitForEnd (failedHelperExitMs))
            {
                state.helperProcess.terminate();
                state.helperProcess.waitForEnd (failedHelperExitMs);
            }

            state.closeAll();
        }
    } // namespace

    void startCrashHelper (const juce::File& sessionFolder)
    {
        JUCE_ASSERT_MESSAGE_THREAD

        auto& state = helper();

        // A second call while running, or while a block is still held, does nothing.
        if (state.started || state.block.handle() >= 0)
            return;

        const auto folderPath = sessionFolder.getFullPathName();
        // Counts UTF-16 units without the terminating NUL: a path of 32767 units fills indices 0
        // to 32766 and leaves index 32767 for the NUL.
        const auto folderUnits = juce::CharPointer_UTF16::getBytesRequiredFor (folderPath.getCharPointer()) / sizeof (char16_t);

        // These checks fail before anything exists, so the function returns with nothing written.
        if (folderPath.isEmpty() || folderUnits > maximumFolderUnits || sessionFolder.createDirectory().failed())
            return;

        try
        {
            // Any of these may throw std::system_error; the ones created before the throw are
            // released by closeAll in the catch.
            state.block = platform::SharedMemoryBlock::create (sizeof (SharedBlock));
            state.crashEvent = platform::InterProcessEvent::create();
            state.doneEvent = platform::InterProcessEvent::create();
            state.readyEvent = platform::InterProcessEvent::create();
            state.exitEvent = platform::InterProcessEvent::create();
            state.studioProcess = platform::ProcessHandle::forCurrentProcess();
        }
        catch (const std::system_error& error)
        {
            state.closeAll(); // frees what the failure may have run short of
            writeDumpError (sessionFolder, "Preparing the crash helper", errorCodeOf (error));
            return;
        }

        try
        {
            // Kept apart from creation so the error file names the mapping step.
            state.block.map();
        }
        catch (const std::system_error& error)
        {
            state.closeAll(); // frees what the failure may have run short of
            writeDumpError (sessionFolder, "Preparing the crash helper memory", errorCodeOf (error));
            return;
        }

        auto* block = state.sharedBlock();
        block->tag = blockTag;
        block->version = blockVersion;
        block->processId = static_cast<std::uint32_t> (platform::currentProcessId());
        // The helper must replace statusPending (997) with 0 for the start to go on; every field
        // here is filled before launch.
        block->helperStatus = statusPending;
        folderPath.copyToUTF16 (reinterpret_cast<juce::CharPointer_UTF16::CharType*> (block->sessionFolder), sizeof (block->sessionFolder));
        // Forces the last unit to NUL whatever copyToUTF16 wrote, keeping the block's
        // terminated-string rule.
        block->sessionFolder[maximumFolderUnits] = 0;

        platform::ProcessLauncher launcher;
        std::vector<platform::SystemHandle> childHandles;

        try
        {
            // This list's order is the HelperDescriptor order the helper reads from its command
            // line; the returned numbers come back in the same order.
            childHandles = launcher.passHandles ({ state.block.handle(),
                                                   state.crashEvent.handle(),
                                                   state.doneEvent.handle(),
                                                   state.readyEvent.handle(),
                                                   state.exitEvent.handle(),
                                                   state.studioProcess.handle() });
        }
        catch (const std::system_error& error)
        {
            state.closeAll(); // frees what the failure may have run short of
            writeDumpError (sessionFolder, "Preparing crash helper handles", errorCodeOf (error));
            return;
        }

        // The helper is the studio's own executable with helperSwitch and six descriptor numbers;
        // formatHandle writes 7 as "7" and 255 as "ff".
        std::vector<std::string> arguments { utf8Of (platform::currentExecutablePath()), helperSwitch };
        for (auto handle : childHandles)
            arguments.push_back (formatHandle (static_cast<std::uint64_t> (handle)).toStdString());

        try
        {
            state.helperProcess = launcher.launch (utf8Of (platform::selfExecutableLink()), arguments);
        }
        catch (const std::system_error& error)
        {
            state.closeAll(); // frees what the failure may have run short of
            writeDumpError (sessionFolder, "Starting the crash helper", errorCodeOf (error));
            return;
        }

        // Where tracing is limited to ancestors, let exactly the helper dump us.
        platform::allowDumpingBy (state.helperProcess.processId());

        // Waits up to readyTimeoutMs (5000 ms) for the ready event or the helper's end; -1 is
        // taken as the time running out.
        const auto woken = platform::waitForAny ({ state.readyEvent.handle(), state.helperProcess.handle() }, readyTimeoutMs);

        // Goes on only when the ready event woke the wait, is still set and the helper left status
        // 0; a timeout is recorded as 1460, otherwise the helper's status, e.g. 997 if it never
        // wrote one.
        if (woken != 0 || ! state.readyEvent.isSignalled() || helperStatus (state) != 0)
        {
            abandonHelper (state, sessionFolder, woken == -1 ? statusTimedOut : helperStatus (state));
            return;
        }

        // Cleared so a start after a stop can record a new crash.
        state.signalStack.install (32768);
        crashed.store (0);

        // A nonzero result is the error code recorded for the failed install.
        if (const auto error = platform::installCrashHandler (handleCrash); error != 0)
        {
            state.signalStack.remove();
            abandonHelper (state, sessionFolder, static_cast<std::uint32_t> (error));
            return;
        }

        // Raised last, after the helper is ready and the handler installed, so an earlier crash
        // falls through the handler's armed check.
        armed.exchange (1);
        state.started = true;
    }

    void stopCrashHelper()
    {
        auto& state = helper();

        if (! state.started)
            return;

        // Cleared before the previous handler is restored, so a crash racing with stop either sees
        // armed as 0 or is counted in inFlight.
        armed.exchange (0);
        platform::restoreCrashHandler();

        // A handler still inside may use the events; give it the time its own wait allows.
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds (stopInFlightLimitMs);

        // Polls every millisecond for up to 21000 ms, a second more than a handler's own 20000 ms
        // wait; if one is still inside then, it returns with everything open and started still
        // true.
        while (inFlight.load() != 0)
        {
            if (std::chrono::steady_clock::now() >= giveUp)
                return;

            std::this_thread::sleep_for (std::chrono::milliseconds (1));
        }

        // Asks the helper to leave, allows 2000 ms, then terminates it and waits again.
        state.exitEvent.signal();

        if (! state.helperProcess.waitForEnd (stopHelperExitMs))
        {
            state.helperProcess.terminate();
            state.helperProcess.waitForEnd (stopHelperExitMs);
        }

        // Teardown only after the helper is gone; clearing started lets startCrashHelper run
        // again.
        platform::allowDumpingBy (0);
        state.signalStack.remove();
        state.closeAll();
        state.started = false;
    }

    bool hasRecordedCrash()
    {
        // True once a crash was recorded since the last start; start clears it, stop does not.
        return crashed.load() != 0;
    }
} // namespace kalvor::studio::crash
