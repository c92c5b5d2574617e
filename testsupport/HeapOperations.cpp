// Every allocation of a program that uses heapOperationsOf passes through here: defining
// the C allocator's entry points in the program replaces glibc's for every library too,
// operator new included, as libstdc++'s calls malloc. Counting is switched on for one
// thread at a time, around the call under test only.

#include "testsupport/HeapOperations.h"

#include <cerrno>
#include <cstddef>

#if defined(__SANITIZE_THREAD__) || defined(__SANITIZE_ADDRESS__)
    #define KALVOR_COUNT_HEAP_OPERATIONS 0
#else
    #define KALVOR_COUNT_HEAP_OPERATIONS 1
#endif

namespace
{
    // Trivial thread-locals of the executable: reading them never allocates.
    thread_local bool counting = false;
    thread_local int operations = 0;

    void count (const void* memory) noexcept
    {
        if (counting && memory != nullptr)
            ++operations;
    }
} // namespace

#if KALVOR_COUNT_HEAP_OPERATIONS

extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);

    void* malloc (std::size_t size)
    {
        auto* memory = __libc_malloc (size);
        count (memory);
        return memory;
    }

    void* calloc (std::size_t count_, std::size_t size)
    {
        auto* memory = __libc_calloc (count_, size);
        count (memory);
        return memory;
    }

    void* realloc (void* memory, std::size_t size)
    {
        count (memory == nullptr ? &counting : memory);
        return __libc_realloc (memory, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        auto* memory = __libc_memalign (alignment, size);
        count (memory);
        return memory;
    }

    void* memalign (std::size_t alignment, std::size_t size)
    {
        return aligned_alloc (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size)
    {
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return EINVAL;

        *result = aligned_alloc (alignment, size);
        return *result == nullptr ? ENOMEM : 0;
    }

    void free (void* memory)
    {
        count (memory);
        __libc_free (memory);
    }
}

#endif

int kalvor::testsupport::heapOperationsOf (const std::function<void()>& call)
{
    operations = 0;
    counting = true;
    call();
    counting = false;
    return operations;
}

bool kalvor::testsupport::heapOperationsAreCounted()
{
    return KALVOR_COUNT_HEAP_OPERATIONS != 0;
}
