/*
 * Presents an opened file as a juce::InputStream. It keeps its own read position and reads at that
 * offset on each call. A failed read is recorded in a lasting flag rather than reported as an
 * error.
 */
#include "app/RegularFileStream.h"

#include <algorithm>

namespace kalvor::studio
{
    RegularFileStream::RegularFileStream (platform::ReadOnlyFile openedFile) : source (std::move (openedFile)) {}

    juce::int64 RegularFileStream::getTotalLength()
    {
        return static_cast<juce::int64> (source.size());
    }

    bool RegularFileStream::isExhausted()
    {
        return position >= source.size();
    }

    int RegularFileStream::read (void* destination, int maxBytesToRead)
    {
        if (maxBytesToRead <= 0)
            return 0;

        const auto got = source.readAt (position, destination, static_cast<std::size_t> (maxBytesToRead));

        // A negative count is a failure. It is kept in readFailed and shows to the caller as end
        // of data (0), which is how readRest learns of it through failed().
        if (got < 0)
        {
            readFailed = true;
            return 0;
        }

        position += static_cast<std::uint64_t> (got);
        return static_cast<int> (got);
    }

    juce::int64 RegularFileStream::getPosition()
    {
        return static_cast<juce::int64> (position);
    }

    bool RegularFileStream::setPosition (juce::int64 newPosition)
    {
        // A negative position is clamped to 0. A position past the end is kept, and isExhausted
        // then reports true.
        position = static_cast<std::uint64_t> (std::max<juce::int64> (newPosition, 0));
        return true;
    }
} // namespace kalvor::studio
