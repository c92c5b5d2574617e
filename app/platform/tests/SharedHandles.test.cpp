// What the crash helper inherits from the studio, on every system: the shared block and the
// checks that an inherited handle is the kind of object it should be.

#include "app/platform/InterProcessEvent.h"
#include "app/platform/PlatformProcesses.h"
#include "app/platform/ProcessHandle.h"
#include "app/platform/SharedMemoryBlock.h"

#include <gtest/gtest.h>
#include <system_error>

#ifdef _WIN32
    #include "app/platform/windows/SystemHandles.h"
#else
    #include <unistd.h>
#endif

using namespace kalvor::studio;

namespace
{
    /** A second handle of the same object, as a child process would inherit it. */
    platform::SystemHandle duplicateOf (platform::SystemHandle handle)
    {
#ifdef _WIN32
        HANDLE copy = nullptr;
        ::DuplicateHandle (::GetCurrentProcess(), platform::windows::handleOf (handle), ::GetCurrentProcess(), &copy, 0, FALSE, DUPLICATE_SAME_ACCESS);
        return platform::windows::systemHandleOf (copy);
#else
        return ::dup (static_cast<int> (handle));
#endif
    }

    int currentProcessId()
    {
#ifdef _WIN32
        return static_cast<int> (::GetCurrentProcessId());
#else
        return static_cast<int> (::getpid());
#endif
    }
} // namespace

TEST (InterProcessEvent, InheritedHandlesAreCheckedForWhatTheyAre)
{
    auto block = platform::SharedMemoryBlock::create (4096);
    EXPECT_FALSE (platform::InterProcessEvent::adopt (block.handle()).isValid());
    EXPECT_FALSE (platform::ProcessHandle::adopt (block.handle()).isValid());

    const auto self = platform::ProcessHandle::forCurrentProcess();
    const auto copy = platform::ProcessHandle::adopt (duplicateOf (self.handle()));
    EXPECT_TRUE (copy.isValid());
    EXPECT_EQ (copy.processId(), currentProcessId());
    EXPECT_FALSE (copy.hasEnded());

    auto event = platform::InterProcessEvent::create();
    EXPECT_FALSE (platform::ProcessHandle::adopt (event.handle()).isValid());
}

TEST (SharedMemoryBlock, BothSidesSeeTheSameBytesAndAShortBlockIsRefused)
{
    auto block = platform::SharedMemoryBlock::create (65568);
    block.map();
    static_cast<char*> (block.data())[65567] = 'k';

    auto other = platform::SharedMemoryBlock::adopt (duplicateOf (block.handle()), 65568);
    other.map();
    EXPECT_EQ (static_cast<const char*> (other.data())[65567], 'k');

    // A refused handle stays open, the caller's to close.
    auto shortBlock = platform::SharedMemoryBlock::create (100);
    const auto shortCopy = duplicateOf (shortBlock.handle());
    EXPECT_THROW (platform::SharedMemoryBlock::adopt (shortCopy, 65568), std::system_error);
    platform::closeHandle (shortCopy);
}
