#pragma once

#include "app/platform/ReadOnlyFile.h"

#include <juce_core/juce_core.h>

namespace kalvor::studio
{
    /** A regular file opened once (app/RegularFiles.h openRegularFile), read as a stream:
        the framework's audio format readers and image decoders take their bytes from here,
        so that what they judge is the very file that was opened, whatever its name leads
        to meanwhile. Its length is the file's size when it was opened. */
    class RegularFileStream : public juce::InputStream
    {
    public:
        explicit RegularFileStream (platform::ReadOnlyFile openedFile);

        /** The open file: its size when opened and its identity. */
        const platform::ReadOnlyFile& file() const noexcept { return source; }

        /** True once a read has failed: what was read may be cut short. */
        bool failed() const noexcept { return readFailed; }

        juce::int64 getTotalLength() override;
        bool isExhausted() override;
        int read (void* destination, int maxBytesToRead) override;
        juce::int64 getPosition() override;
        bool setPosition (juce::int64 newPosition) override;

    private:
        platform::ReadOnlyFile source;
        std::uint64_t position = 0;
        bool readFailed = false;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RegularFileStream)
    };
} // namespace kalvor::studio
