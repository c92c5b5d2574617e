#pragma once

#include <juce_core/juce_core.h>
#include <vector>

/** A buffered output stream to a new file that notices every failed or short write.

    juce::FileOutputStream loses the result of writing out its buffer when it is flushed,
    moved or closed, so a file cut short by a full disk would pass for complete. This
    stream keeps its own buffer in front of an unbuffered juce::FileOutputStream, checks
    every write that reaches the file, and keeps the first failure in `getStatus`.
*/
class CheckedFileOutputStream final : public juce::OutputStream
{
public:
    /** Creates the file, which must not exist yet (or be empty, as a writer's freshly made
        temporary file is), and buffers `bufferSize` bytes. */
    CheckedFileOutputStream (const juce::File& file, size_t bufferSize);

    /** Writes out what is still buffered; a failure then goes unreported, so call
        `finish` first. */
    ~CheckedFileOutputStream() override;

    /** True when the file was created and opened. */
    bool openedOk() const noexcept { return opened; }

    /** The first failure, or OK while every byte reached the file. */
    juce::Result getStatus() const { return status; }

    /** Writes out the buffer and, with `syncToDisk`, waits until the system has stored
        the file. True when every byte written so far reached the file. */
    bool finish (bool syncToDisk);

    /** Writes out the buffer (without waiting for the disk). */
    void flush() override;
    juce::int64 getPosition() override;
    bool setPosition (juce::int64 newPosition) override;
    bool write (const void* data, size_t numBytes) override;

private:
    bool writeToFile (const char* data, size_t numBytes);
    bool writeOutBuffer();
    bool fail (const juce::Result& result);

    std::unique_ptr<juce::FileOutputStream> stream;
    std::vector<char> buffer;
    size_t bytesInBuffer = 0;
    bool opened = false;
    juce::Result status = juce::Result::ok();
};
