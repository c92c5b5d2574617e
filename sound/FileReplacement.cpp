#include "sound/FileReplacement.h"

#include "app/TargetTemporaryFile.h"
#include "app/Utf8Text.h"
#include "sound/CheckedFileOutputStream.h"

std::optional<FileReplacementFailure> replaceFileContents (const std::filesystem::path& target, const void* data, std::size_t size)
{
    using kalvor::studio::TargetTemporaryFile;
    constexpr std::size_t bufferSize = 32768;

    // The temporary file removes itself when it goes, so a failed attempt leaves nothing;
    // making it clears what killed saves of the same target left behind.
    TargetTemporaryFile temporary (kalvor::studio::fileOf (target), TargetTemporaryFile::Name::hidden);

    {
        CheckedFileOutputStream stream (temporary.getFile(), bufferSize);

        if (! stream.openedOk())
            return FileReplacementFailure { FileReplacementFailure::Step::createTemporary, stream.getStatus().getErrorMessage() };

        if (! stream.write (data, size) || ! stream.finish (true))
            return FileReplacementFailure { FileReplacementFailure::Step::write, stream.getStatus().getErrorMessage() };
    }

    // One rename, which replaces the target in a single step, then the folder's new entry
    // is stored too.
    if (! temporary.replaceTarget())
        return FileReplacementFailure { FileReplacementFailure::Step::replace, "the new file could not be stored or moved over the old one" };

    return std::nullopt;
}
