#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <type_traits>
#include <typeinfo>

namespace messagefifo
{
    /** The record type's name as the engine's logs show it: "struct " and the qualified
        name, as in "struct MixerNet::DataIn". */
    std::string recordTypeName (const std::type_info& recordType);

    /** Adds "creating fifo: <record type name>" to the log history and the debug log. */
    void announceCreation (const std::type_info& recordType);
} // namespace messagefifo

/** A single-reader, single-writer queue of fixed-size message records with 1024 slots
    held inline, so it never allocates.

    The writer copies a record into the slot at its position and then publishes the new
    position with a release store; the reader sees the record once it has read that
    position with an acquire load, and hands the slot back the same way. Neither side
    waits: a full queue refuses a push and an empty one a pop.

    Positions run over twice the capacity, so a full queue (the writer a capacity ahead)
    and an empty one (both equal) can be told apart with every slot in use.
*/
template <typename Record>
class MessageFifo
{
public:
    static_assert (std::is_trivially_copyable_v<Record>, "records cross threads byte for byte");

    static constexpr std::int32_t numSlots = 1024;

    /** An empty queue whose slots hold default records; announces itself in the log. */
    MessageFifo()
    {
        messagefifo::announceCreation (typeid (Record));
    }

    /** Copies the record into the queue; false, changing nothing, when the queue is full.
        Only the writing thread may call this. */
    bool push (const Record& record) noexcept
    {
        const auto write = writePosition.load (std::memory_order_relaxed);
        const auto read = readPosition.load (std::memory_order_acquire);

        if (distance (read, write) == capacity)
            return false;

        slots[write % capacity] = record;
        writePosition.store (advance (write), std::memory_order_release);
        return true;
    }

    /** Moves the oldest record into `record`; false, leaving it untouched, when the queue
        is empty. Only the reading thread may call this. */
    bool pop (Record& record) noexcept
    {
        const auto read = readPosition.load (std::memory_order_relaxed);
        const auto write = writePosition.load (std::memory_order_acquire);

        if (read == write)
            return false;

        record = slots[read % capacity];
        readPosition.store (advance (read), std::memory_order_release);
        return true;
    }

    /** Records waiting to be popped. Exact on either side's own thread; elsewhere a
        snapshot. */
    std::int32_t getNumReady() const noexcept
    {
        return distance (readPosition.load (std::memory_order_acquire), writePosition.load (std::memory_order_acquire));
    }

    std::int32_t getCapacity() const noexcept { return capacity; }
    std::int32_t getReadPosition() const noexcept { return readPosition.load (std::memory_order_acquire); }
    std::int32_t getWritePosition() const noexcept { return writePosition.load (std::memory_order_acquire); }

    /** The size of one record in bytes. */
    std::uint64_t getSlotSize() const noexcept { return slotSize; }

private:
    static_assert (std::atomic<std::int32_t>::is_always_lock_free);

    std::int32_t distance (std::int32_t read, std::int32_t write) const noexcept
    {
        return (write - read + 2 * capacity) % (2 * capacity);
    }

    std::int32_t advance (std::int32_t position) const noexcept
    {
        return (position + 1) % (2 * capacity);
    }

    const std::int32_t capacity = numSlots;
    std::atomic<std::int32_t> readPosition { 0 };
    std::atomic<std::int32_t> writePosition { 0 };
    Record slots[numSlots];
    const std::uint64_t slotSize = sizeof (Record);

    MessageFifo (const MessageFifo&) = delete;
    MessageFifo& operator= (const MessageFifo&) = delete;
};
