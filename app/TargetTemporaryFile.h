#pragma once

#include <juce_core/juce_core.h>

#include "app/platform/EntryLock.h"

namespace kalvor::studio
{
    /** The temporary file through which a writer replaces or publishes one target file:
        the text goes into a new file beside the target, named by juce::TemporaryFile's
        scheme, which is stored on disk and then renamed into place, so a killed write or
        a power cut leaves the target either as it was or whole.

        Creating it first removes the temporaries of the same target that earlier writers
        left behind when they were killed (those no writer holds), then creates the new,
        empty temporary file and holds its EntryLock until it is gone, so that other
        writers leave it alone. The temporary file is deleted when this object goes, unless
        it has become the target.
    */
    class TargetTemporaryFile
    {
    public:
        enum class Name
        {
            plain, ///< "<name>_temp<hex><extension>"
            hidden, ///< the same with a leading "."
        };

        TargetTemporaryFile (const juce::File& target, Name name);
        ~TargetTemporaryFile();

        TargetTemporaryFile (const TargetTemporaryFile&) = delete;
        TargetTemporaryFile& operator= (const TargetTemporaryFile&) = delete;

        /** The temporary file. It exists (empty) unless it could not be created; the
            writer's stream then reports that failure. The writer opens it, writes and
            closes it before it calls one of the functions below. */
        const juce::File& getFile() const noexcept { return temporary.getFile(); }

        /** Stores the temporary file on disk, replaces the target with it in one rename
            (a few tries on Windows) and stores the folder's new entry. False when the file
            could not be stored or moved; the target is then as it was. */
        bool replaceTarget();

        /** Stores the temporary file on disk and renames it to the target's name, failing
            rather than replacing anything there; then stores the folder's new entry.
            Throws std::filesystem::filesystem_error (std::errc::file_exists when the target
            was taken, std::errc::io_error when the file could not be stored). */
        void publishWithoutReplacing();

    private:
        juce::TemporaryFile temporary;
        platform::EntryLock lock;
    };
} // namespace kalvor::studio
