/*
 * Tests the engine's fixed-capacity message queues and their startup. One test reads the start of
 * the shared log history and the queues in `enginequeues`, so it depends on those seven queues
 * being built before anything else logs. The other tests build their own `MessageFifo` of mixer
 * records. They push and pop numbered records, which can be checked field by field, either on one
 * thread until the queue is full and empty, or across a writer and a reader thread.
 */
#include "engine/MessageQueues.h"

#include "app/LogHistory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <thread>

namespace
{
    // Reads a queue's capacity, positions and slot size in one step, so the startup test can list
    // all seven queues in one table.
    struct QueueReport
    {
        std::int32_t capacity, readPosition, writePosition;
        std::uint64_t slotSize;
    };

    template <typename Record>
    QueueReport reportOf (const MessageFifo<Record>& queue)
    {
        return { queue.getCapacity(), queue.getReadPosition(), queue.getWritePosition(), queue.getSlotSize() };
    }

    /** A mixer record whose every field is derived from its number. */
    MixerNet::DataIn numberedRecord (std::int32_t number)
    {
        MixerNet::DataIn record;
        record.command = number;
        record.shortArea[0] = static_cast<std::uint8_t> (number);
        record.longArea[319] = static_cast<std::uint8_t> (number >> 8);
        record.targets[2] = number ^ 0x5555;
        record.wideValue = static_cast<std::int64_t> (number) * 7;
        record.wideValues[1] = -static_cast<std::int64_t> (number);
        record.shortValue = static_cast<std::int16_t> (number >> 4);
        record.flag = (number & 1) != 0;
        return record;
    }

    // Compares only the fields that `numberedRecord` sets, by rebuilding the expected record
    // rather than reversing each transform.
    bool matches (const MixerNet::DataIn& record, std::int32_t number)
    {
        const auto expected = numberedRecord (number);
        return record.command == expected.command
               && record.shortArea[0] == expected.shortArea[0]
               && record.longArea[319] == expected.longArea[319]
               && record.targets[2] == expected.targets[2]
               && record.wideValue == expected.wideValue
               && record.wideValues[1] == expected.wideValues[1]
               && record.shortValue == expected.shortValue
               && record.flag == expected.flag;
    }
} // namespace

TEST (MessageQueues, StartUpBuildsTheSevenQueuesFirstAndInOrder)
{
    // Only the first seven entries are compared, so lines logged later by other tests do not
    // matter. The mixer input line appears twice because `mixerIn` and `mixerSecondIn` share a
    // record type.
    const auto lines = LogHistory::getInstance().snapshot();
    const std::vector<std::string> expected {
        "[debug]: creating fifo: struct AudioPlayerNet::DataIn",
        "[debug]: creating fifo: struct AudioPlayerNet::DataOut",
        "[debug]: creating fifo: struct DrumSynthNet::DataIn",
        "[debug]: creating fifo: struct DrumSynthNet::DataOut",
        "[debug]: creating fifo: struct MixerNet::DataIn",
        "[debug]: creating fifo: struct MixerNet::DataIn",
        "[debug]: creating fifo: struct MixerNet::DataOut",
    };

    ASSERT_GE (lines.size(), expected.size());
    EXPECT_EQ (std::vector<std::string> (lines.begin(), lines.begin() + 7), expected);

    using namespace enginequeues;
    // Each queue's slot size must equal the record size paired with it here. A fresh queue holds
    // 1024 slots with both positions at zero.
    const std::pair<QueueReport, std::uint64_t> queues[] = {
        { reportOf (audioPlayerIn), 516 },
        { reportOf (audioPlayerOut), 1 },
        { reportOf (drumSynthIn), 1284 },
        { reportOf (drumSynthOut), 12 },
        { reportOf (mixerIn), 448 },
        { reportOf (mixerSecondIn), 448 },
        { reportOf (mixerOut), 540 },
    };

    for (const auto& [report, recordSize] : queues)
    {
        EXPECT_EQ (report.capacity, 1024);
        EXPECT_EQ (report.readPosition, 0);
        EXPECT_EQ (report.writePosition, 0);
        EXPECT_EQ (report.slotSize, recordSize);
    }
}

TEST (MessageQueues, RecordsStartWithTheirDefaults)
{
    const MixerNet::DataIn mixer;
    EXPECT_EQ (mixer.command, 0);
    EXPECT_TRUE (std::all_of (std::begin (mixer.shortArea), std::end (mixer.shortArea), [] (auto b)
                              { return b == 0; }));
    EXPECT_TRUE (std::all_of (std::begin (mixer.longArea), std::end (mixer.longArea), [] (auto b)
                              { return b == 0; }));
    EXPECT_EQ (mixer.targets[0], -1);
    EXPECT_EQ (mixer.targets[1], -1);
    EXPECT_EQ (mixer.targets[2], -1);
    EXPECT_EQ (mixer.value, 0);
    EXPECT_FALSE (mixer.flag);
    EXPECT_EQ (mixer.wideValue, 0);
    EXPECT_FALSE (mixer.secondFlag);
    EXPECT_EQ (mixer.wideValues[0], 0);
    EXPECT_EQ (mixer.wideValues[1], 0);
    EXPECT_EQ (mixer.shortValue, 0);

    const DrumSynthNet::DataIn drumSynth;
    EXPECT_EQ (drumSynth.command[0], 0);
    EXPECT_EQ (drumSynth.arguments[3][254], 0);
    EXPECT_EQ (drumSynth.values[1], 0);
}

TEST (MessageQueues, AFullQueueRefusesAPushAndAnEmptyOneAPop)
{
    // Kept on the heap: at the 448-byte slot size checked above, 1024 slots come to about 458 KB.
    auto queue = std::make_unique<MessageFifo<MixerNet::DataIn>>();
    MixerNet::DataIn record;

    // Twice round, so the positions wrap.
    for (int round = 0; round < 2; ++round)
    {
        // The second round uses numbers 1024 to 2047, so a record left over from the first round
        // cannot pass `matches`.
        EXPECT_FALSE (queue->pop (record));

        // All 1024 slots take a record, so a queue holds its whole capacity and the 1025th push is
        // refused.
        for (std::int32_t i = 0; i < 1024; ++i)
            ASSERT_TRUE (queue->push (numberedRecord (round * 1024 + i))) << i;

        EXPECT_EQ (queue->getNumReady(), 1024);
        EXPECT_FALSE (queue->push (numberedRecord (-1)));

        for (std::int32_t i = 0; i < 1024; ++i)
        {
            ASSERT_TRUE (queue->pop (record)) << i;
            ASSERT_TRUE (matches (record, round * 1024 + i)) << i;
        }

        EXPECT_FALSE (queue->pop (record));
        EXPECT_EQ (queue->getNumReady(), 0);
    }
}

TEST (MessageQueues, AMillionRecordsCrossBetweenTwoThreadsInOrder)
{
    // One writer and one reader. Each side yields and retries when the queue is full or empty, so
    // neither side drops a record.
    constexpr std::int32_t count = 1'000'000;
    auto queue = std::make_unique<MessageFifo<MixerNet::DataIn>>();

    std::thread writer ([&]
                        {
        for (std::int32_t i = 0; i < count; ++i)
            while (! queue->push (numberedRecord (i)))
                std::this_thread::yield(); });

    std::int32_t received = 0;
    // Records the first out-of-order index rather than asserting inside the loop. A failing
    // `ASSERT` would return while `writer` can still be joined, and destroying a joinable
    // `std::thread` calls `std::terminate`.
    std::int32_t firstMismatch = -1;
    MixerNet::DataIn record;

    while (received < count)
    {
        if (! queue->pop (record))
        {
            std::this_thread::yield();
            continue;
        }

        if (firstMismatch < 0 && ! matches (record, received))
            firstMismatch = received;

        ++received;
    }

    // The reader stops only after `count` records, so the writer has finished its pushes and the
    // join cannot hang.
    writer.join();
    EXPECT_EQ (firstMismatch, -1);
    EXPECT_EQ (queue->getNumReady(), 0);
}
