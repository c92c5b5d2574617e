#include "sound/FileReplacement.h"

#include "sound/CheckedFileOutputStream.h"

#include <system_error>

std::optional<FileReplacementFailure> replaceFileContents (const std::filesystem::path& target, const void* data, std::size_t size)
{
    constexpr std::size_t bufferSize = 32768;

    const juce::File targetFile (juce::String::fromUTF8 (target.string().c_str()));

    // The temporary file removes itself when it goes, so a failed attempt leaves nothing.
    const juce::TemporaryFile temporary (targetFile, juce::TemporaryFile::useHiddenFile);

    {
        CheckedFileOutputStream stream (temporary.getFile(), bufferSize);

        if (! stream.openedOk())
            return FileReplacementFailure { FileReplacementFailure::Step::createTemporary, stream.getStatus().getErrorMessage() };

        if (! stream.write (data, size) || ! stream.finish (true))
            return FileReplacementFailure { FileReplacementFailure::Step::write, stream.getStatus().getErrorMessage() };
    }

    // One rename, which replaces the target in a single step: juce::File's move deletes
    // the target first, which would leave no file at all if the move then failed.
    std::error_code error;
    std::filesystem::rename (std::filesystem::path (temporary.getFile().getFullPathName().toStdString()), target, error);

    if (error)
        return FileReplacementFailure { FileReplacementFailure::Step::replace, juce::String (error.message()) };

    return std::nullopt;
}
