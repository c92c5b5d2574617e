#include "kit/KitArchiveInputStream.h"

#include "app/Utf8Text.h"

#include <algorithm>
#include <stdexcept>

namespace kalvor::studio::kit_archive_detail
{
    namespace
    {
        [[noreturn]] void fail (const char* message, const juce::File& file)
        {
            throw std::runtime_error (message + file.getFullPathName().toStdString());
        }
    } // namespace

    ProgressInputStream::ProgressInputStream (const juce::File& sourceFile,
                                              std::int64_t size,
                                              const FileStamp& listed,
                                              std::function<void (std::int64_t)> bytesRead)
        : file (sourceFile), expectedSize (size), onBytesRead (std::move (bytesRead)), listedStamp (listed)
    {
    }

    ProgressInputStream::~ProgressInputStream() = default;

    juce::int64 ProgressInputStream::getTotalLength()
    {
        return expectedSize;
    }

    juce::int64 ProgressInputStream::getPosition()
    {
        return position;
    }

    bool ProgressInputStream::setPosition (juce::int64 newPosition)
    {
        return newPosition == position;
    }

    bool ProgressInputStream::isExhausted()
    {
        openWhenNeeded();

        if (position != expectedSize)
            return false;

        checkUnchangedOnceRead();
        return true;
    }

    int ProgressInputStream::read (void* destination, int maxBytesToRead)
    {
        openWhenNeeded();

        if (maxBytesToRead <= 0 || position == expectedSize)
            return 0;

        const auto wanted = static_cast<std::size_t> (std::min<std::int64_t> (maxBytesToRead, expectedSize - position));
        const auto count = source.readAt (static_cast<std::uint64_t> (position), destination, wanted);

        if (count <= 0)
            fail ("Could not read kit source: ", file);

        position += count;

        if (onBytesRead)
            onBytesRead (count);

        return static_cast<int> (count);
    }

    void ProgressInputStream::openWhenNeeded()
    {
        if (source.isOpen())
            return;

        // What was listed as a regular file may be a link or a FIFO by now: the open judges
        // what it opens, and follows no link.
        auto opened = platform::ReadOnlyFile::open (kalvor::studio::pathOf (file), platform::FinalLink::refuse);
        if (! opened.isOpen() || opened.size() != static_cast<std::uint64_t> (expectedSize))
            fail ("Could not open kit source or its size changed: ", file);

        source = std::move (opened);
    }

    // Reading exactly the listed size is not enough: a file that grew, or was rewritten,
    // while the writer read it would otherwise be archived cut short or half old, half new.
    void ProgressInputStream::checkUnchangedOnceRead()
    {
        if (checkedAtEnd)
            return;

        checkedAtEnd = true;

        try
        {
            if (fileStamp (kalvor::studio::pathOf (file)) == listedStamp)
                return;
        }
        catch (const std::filesystem::filesystem_error&)
        {
        }

        fail ("Kit source changed while it was archived: ", file);
    }
} // namespace kalvor::studio::kit_archive_detail
