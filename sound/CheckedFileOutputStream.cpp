#include "sound/CheckedFileOutputStream.h"

#include <algorithm>
#include <cstring>

CheckedFileOutputStream::CheckedFileOutputStream (const juce::File& file, size_t bufferSize)
    : buffer (std::max<size_t> (bufferSize, 1))
{
    // An empty file is taken as new: a writer's temporary file is made (and locked)
    // before its stream opens it.
    if (file.exists() && (file.isDirectory() || file.getSize() > 0))
    {
        status = juce::Result::fail ("the file already exists");
        return;
    }

    // Unbuffered, so that every write reaches the file at once and reports its result.
    stream = std::make_unique<juce::FileOutputStream> (file, 0);

    // juce::FileOutputStream::openedOk() turns false after any failed write, so whether
    // the file was opened is kept here.
    opened = stream->openedOk();

    if (! opened)
        status = stream->getStatus().failed() ? stream->getStatus() : juce::Result::fail ("the file could not be created");
}

CheckedFileOutputStream::~CheckedFileOutputStream()
{
    writeOutBuffer();
}

bool CheckedFileOutputStream::fail (const juce::Result& result)
{
    if (status.wasOk())
        status = result;

    return false;
}

bool CheckedFileOutputStream::writeToFile (const char* data, size_t numBytes)
{
    if (! openedOk())
        return fail (juce::Result::fail ("the file is not open"));

    // A short write (the disk filling up, a size limit) is retried with the rest, so the
    // second attempt reports why the file cannot grow.
    while (numBytes > 0)
    {
        const auto before = stream->getPosition();

        if (stream->write (data, numBytes))
            return true;

        const auto written = stream->getPosition() - before;

        if (written <= 0)
            return fail (stream->getStatus().failed() ? stream->getStatus()
                                                      : juce::Result::fail ("the file could not be written completely"));

        data += written;
        numBytes -= static_cast<size_t> (written);
    }

    return true;
}

bool CheckedFileOutputStream::writeOutBuffer()
{
    // After a failure nothing more is written: the file is known to be incomplete.
    if (bytesInBuffer == 0 || status.failed())
    {
        bytesInBuffer = 0;
        return status.wasOk();
    }

    const auto count = std::exchange (bytesInBuffer, size_t { 0 });
    return writeToFile (buffer.data(), count);
}

bool CheckedFileOutputStream::write (const void* data, size_t numBytes)
{
    if (status.failed())
        return false;

    if (bytesInBuffer + numBytes <= buffer.size())
    {
        std::memcpy (buffer.data() + bytesInBuffer, data, numBytes);
        bytesInBuffer += numBytes;
        return true;
    }

    if (! writeOutBuffer())
        return false;

    if (numBytes < buffer.size())
    {
        std::memcpy (buffer.data(), data, numBytes);
        bytesInBuffer = numBytes;
        return true;
    }

    return writeToFile (static_cast<const char*> (data), numBytes);
}

void CheckedFileOutputStream::flush()
{
    writeOutBuffer();
}

juce::int64 CheckedFileOutputStream::getPosition()
{
    return (stream != nullptr ? stream->getPosition() : 0) + static_cast<juce::int64> (bytesInBuffer);
}

bool CheckedFileOutputStream::setPosition (juce::int64 newPosition)
{
    writeOutBuffer();

    if (! openedOk())
        return fail (juce::Result::fail ("the file is not open"));

    // Moving stays possible after a failed write (writers go back to finish a header),
    // though nothing more reaches the file.
    if (! stream->setPosition (newPosition))
        return fail (juce::Result::fail ("the file position could not be set"));

    return true;
}

bool CheckedFileOutputStream::finish (bool syncToDisk)
{
    if (! writeOutBuffer())
        return false;

    if (! openedOk())
        return fail (juce::Result::fail ("the file is not open"));

    if (syncToDisk)
    {
        stream->flush();

        if (stream->getStatus().failed())
            return fail (stream->getStatus());
    }

    return status.wasOk();
}
