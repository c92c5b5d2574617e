#include "sound/SoundArchive.h"

#include "sound/CheckedFileOutputStream.h"

#include <algorithm>
#include <fmt/format.h>
#include <stdexcept>

namespace
{
    constexpr int deflateLevel = 9;
    constexpr size_t streamBufferSize = 32768;

    juce::File fileFor (const std::filesystem::path& path)
    {
        return juce::File (juce::String::fromUTF8 (path.string().c_str()));
    }
} // namespace

void zipFolder (const std::filesystem::path& folder, const std::filesystem::path& archive, double* progress)
{
    // A file at the archive's place is replaced by the rename below; a folder is not.
    if (std::filesystem::is_directory (archive))
        std::filesystem::remove (archive);

    const auto root = fileFor (folder);
    auto files = root.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no);
    files.sort(); // the same folder always gives the same archive

    juce::ZipFile::Builder builder;

    for (const auto& file : files)
        builder.addFile (file, deflateLevel, file.getRelativePathFrom (root).replaceCharacter ('\\', '/'));

    const auto target = fileFor (archive);
    const juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);

    {
        CheckedFileOutputStream stream (temporary.getFile(), streamBufferSize);

        if (! stream.openedOk())
            throw std::runtime_error (fmt::format ("Could not create the sound archive {}: {}", archive.string(), stream.getStatus().getErrorMessage().toStdString()));

        if (! builder.writeToStream (stream, progress) || ! stream.finish (true))
            throw std::runtime_error (fmt::format ("Could not write the sound archive {}: {}",
                                                   archive.string(),
                                                   stream.getStatus().failed() ? stream.getStatus().getErrorMessage().toStdString()
                                                                               : std::string ("a file could not be read")));
    }

    if (! temporary.overwriteTargetFileWithTemporary())
        throw std::runtime_error (fmt::format ("Could not replace the sound archive {}", archive.string()));
}
