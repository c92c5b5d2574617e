/*
 * Collects every file under a folder, sorts them, checks them against the classic ZIP limits, then
 * queues one deflated entry per file in JUCE's ZIP builder. The builder writes into a hidden
 * temporary file beside the archive through a checked stream, whose size is checked again before
 * it is finished and moved over the archive. Each failure throws std::runtime_error naming the
 * archive, and progress reaches 1 only after the replacement succeeds.
 */
#include "sound/SoundArchive.h"

#include "app/TargetTemporaryFile.h"
#include "app/Utf8Text.h"
#include "app/ZipEntryTime.h"
#include "sound/CheckedFileOutputStream.h"

#include <fmt/format.h>
#include <limits>
#include <memory>
#include <stdexcept>

namespace
{
    constexpr int deflateLevel = 9;
    constexpr size_t archiveStreamBufferSize = 1 << 20;

    // JUCE's ZIP writer has no ZIP64 extensions: past these limits its sizes and offsets
    // would wrap around and the archive would be silently corrupt.
    constexpr juce::int64 classicZipSizeLimit = std::numeric_limits<std::uint32_t>::max();
    // 65535, the largest entry count a classic ZIP directory can hold.
    constexpr int classicZipEntryLimit = 0xFFFF;

    juce::File fileFor (const std::filesystem::path& path)
    {
        return kalvor::studio::fileOf (path);
    }

    [[noreturn]] void tooLarge (const std::filesystem::path& archive)
    {
        throw std::runtime_error (fmt::format ("The sound archive {} would be too large", kalvor::studio::utf8Of (archive)));
    }
} // namespace

void zipFolder (const std::filesystem::path& folder, const std::filesystem::path& archive, double* progress)
{
    // A file at the archive's place is replaced by the move below; a folder is not.
    if (std::filesystem::is_directory (archive))
        std::filesystem::remove (archive);

    const auto root = fileFor (folder);
    auto files = root.findChildFiles (juce::File::findFiles, true, "*", juce::File::FollowSymlinks::no);
    // Sorting by full path fixes the entry order regardless of the order the file system lists
    // them in.
    files.sort(); // the same folder always gives the same archive

    if (files.size() > classicZipEntryLimit)
        tooLarge (archive);

    juce::ZipFile::Builder builder;
    juce::int64 totalSize = 0;

    for (const auto& file : files)
    {
        const auto size = file.getSize();
        // The running total of the input sizes is checked per file; the archive's own size is
        // checked again after writing.
        totalSize += size;

        if (size > classicZipSizeLimit || totalSize > classicZipSizeLimit)
            tooLarge (archive);

        // The stream is opened here so an unreadable file fails before anything is written; the
        // builder then owns it.
        auto stream = std::make_unique<juce::FileInputStream> (file);

        if (! stream->openedOk())
            throw std::runtime_error (fmt::format ("Could not read {} for the sound archive", file.getFullPathName().toStdString()));

        builder.addEntry (stream.release(),
                          deflateLevel,
                          file.getRelativePathFrom (root).replaceCharacter ('\\', '/'),
                          kalvor::studio::zipEntryTime (file.getLastModificationTime()));
    }

    const auto target = fileFor (archive);
    kalvor::studio::TargetTemporaryFile temporary (target, kalvor::studio::TargetTemporaryFile::Name::hidden);

    {
        CheckedFileOutputStream stream (temporary.getFile(), archiveStreamBufferSize);

        if (! stream.openedOk())
            throw std::runtime_error (fmt::format ("Could not create the sound archive {}: {}", kalvor::studio::utf8Of (archive), stream.getStatus().getErrorMessage().toStdString()));

        // The builder reports false when an entry cannot be read and advances `progress` as it
        // writes.
        if (! builder.writeToStream (stream, progress))
            throw std::runtime_error (fmt::format ("Could not write the sound archive {}: a file could not be read", kalvor::studio::utf8Of (archive)));

        // The position after writing is the whole archive's size.
        if (stream.getPosition() > classicZipSizeLimit)
            tooLarge (archive);

        if (! stream.finish (true))
            throw std::runtime_error (fmt::format ("Could not write the sound archive {}: {}", kalvor::studio::utf8Of (archive), stream.getStatus().getErrorMessage().toStdString()));
    }

    if (! temporary.replaceTarget())
        throw std::runtime_error (fmt::format ("Could not replace the sound archive {}", kalvor::studio::utf8Of (archive)));

    // Set only once the new archive has replaced the old one.
    if (progress != nullptr)
        *progress = 1.0;
}
