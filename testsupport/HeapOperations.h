#pragma once

#include <functional>

namespace kalvor::testsupport
{
    /** The heap operations (allocations and releases, by operator new or by malloc and its
        family, as JUCE's heap blocks use) that the call makes on the calling thread.

        A program that calls this has the C allocator's entry points replaced for the whole
        program, so it is for test programs of their own. Under a sanitiser, which owns the
        allocator, nothing is counted: check heapOperationsAreCounted first. */
    int heapOperationsOf (const std::function<void()>& call);

    /** False in sanitiser builds, where heapOperationsOf counts nothing. */
    bool heapOperationsAreCounted();
} // namespace kalvor::testsupport
