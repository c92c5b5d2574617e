#pragma once

#include <juce_core/juce_core.h>

/** Hands a stream to an owner that deletes what it is given, without giving it away.

    An audio-format writer deletes its stream when it goes, and writes its final header
    then; the stream must outlive the writer to report whether that header reached the
    file, so the writer is given one of these in front of it.
*/
class BorrowedOutputStream final : public juce::OutputStream
{
public:
    explicit BorrowedOutputStream (juce::OutputStream& target) : stream (target) {}

    void flush() override { stream.flush(); }
    bool setPosition (juce::int64 position) override { return stream.setPosition (position); }
    juce::int64 getPosition() override { return stream.getPosition(); }
    bool write (const void* data, size_t numBytes) override { return stream.write (data, numBytes); }

private:
    juce::OutputStream& stream;
};
