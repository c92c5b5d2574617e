#pragma once

#include "app/platform/ReadOnlyFile.h"
#include "kit/KitFileUtilities.h"

#include <cstdint>
#include <functional>
#include <juce_core/juce_core.h>
#include <memory>

namespace kalvor::studio::kit_archive_detail
{
    /** The source of one archive entry, handed to the ZIP writer. The file is opened only
        when the writer first reads it, so no file is held open before its turn; the open
        never waits and takes only a regular file, never a link. Exactly the
        size seen when the entry was listed is delivered; a file that is missing or of
        another size at its turn, that fails to read, or that changed by the time it was
        read to the end throws std::runtime_error naming it, so that a changing source can
        never end up in the archive cut short or mixed. */
    class ProgressInputStream : public juce::InputStream
    {
    public:
        /** `listed` is the file's stamp when it was listed, `expectedSize` its size then;
            `onBytesRead` is told the count of every successful read. */
        ProgressInputStream (const juce::File& file,
                             std::int64_t expectedSize,
                             const FileStamp& listed,
                             std::function<void (std::int64_t)> onBytesRead);
        ~ProgressInputStream() override;

        juce::int64 getTotalLength() override;
        bool isExhausted() override;
        int read (void* destination, int maxBytesToRead) override;
        juce::int64 getPosition() override;
        bool setPosition (juce::int64 newPosition) override;

    private:
        void openWhenNeeded();
        void checkUnchangedOnceRead();

        juce::File file;
        std::int64_t expectedSize = 0;
        std::int64_t position = 0;
        std::function<void (std::int64_t)> onBytesRead;
        platform::ReadOnlyFile source;
        FileStamp listedStamp;
        bool checkedAtEnd = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProgressInputStream)
    };
} // namespace kalvor::studio::kit_archive_detail
