#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>
#include <optional>

/** What the studio and its crash helper process agree on: the shared block, the order of
    the inherited descriptors, the status codes, the time limits and the files the helper
    side writes. */
namespace kalvor::studio::crash
{
    /** The block both processes map; little-endian, the same layout on both sides. */
    struct SharedBlock
    {
        std::uint32_t tag;
        std::uint32_t version;
        std::uint32_t processId;
        std::uint32_t threadId;
        std::uint64_t exceptionPointers; // the studio's CrashSignalRecord
        std::uint32_t exceptionCode; // the crash signal
        std::uint32_t helperStatus;
        char16_t sessionFolder[32768]; // UTF-16, NUL-terminated; the last unit is always NUL
    };

    static_assert (sizeof (SharedBlock) == 65568);
    static_assert (offsetof (SharedBlock, exceptionPointers) == 16);
    static_assert (offsetof (SharedBlock, helperStatus) == 28);
    static_assert (offsetof (SharedBlock, sessionFolder) == 32);

    inline constexpr std::uint32_t blockTag = 0x4B564352; // "RCVK"
    inline constexpr std::uint32_t blockVersion = 1;
    inline constexpr std::size_t maximumFolderUnits = 32767;

    /** Status codes, kept from the helper's first platform so reports read the same. */
    inline constexpr std::uint32_t statusPending = 997;
    inline constexpr std::uint32_t statusTimedOut = 1460;

    inline constexpr int readyTimeoutMs = 5000;
    inline constexpr int failedHelperExitMs = 1000;
    inline constexpr int stopHelperExitMs = 2000;
    inline constexpr int handlerDoneTimeoutMs = 20000;
    inline constexpr int dumpTimeLimitMs = 19000;
    inline constexpr int stopInFlightLimitMs = 21000;

    inline const char* const helperSwitch = "--studio-crash-helper";

    /** The inherited descriptors, in command-line order. */
    enum HelperDescriptor
    {
        blockDescriptor,
        crashInterProcessEvent,
        doneInterProcessEvent,
        readyInterProcessEvent,
        exitInterProcessEvent,
        studioProcessDescriptor,
        helperDescriptorCount
    };

    /** A descriptor number as the command line carries it: lower-case hexadecimal without
        prefix or leading zeros. */
    juce::String formatHandle (std::uint64_t value);

    /** Reads one descriptor argument: 1 to 16 hexadecimal digits, neither 0 nor all bits
        set. Empty when the token is not acceptable. */
    std::optional<std::uint64_t> parseHandleArgument (const juce::String& token);

    /** Writes "windows-dump-error.txt" in the session folder: the step that failed and its
        error code. */
    void writeDumpError (const juce::File& sessionFolder, const juce::String& step, std::uint32_t errorCode);

    /** Writes "windows-crash.txt": the crash signal, process id and thread id. */
    void writeCrashDescription (const juce::File& sessionFolder, std::uint32_t signal, std::uint32_t processId, std::uint32_t threadId);

    /** Session-folder text files are written with CR LF line ends through a temporary file
        in the same folder that then replaces the target. True when written. */
    bool writeCrLfTextFile (const juce::File& target, const juce::String& textWithLfLineEnds);
} // namespace kalvor::studio::crash
