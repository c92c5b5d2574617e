#include "kit/KitArchive.h"

#include "app/Utf8Text.h"

#include "app/TargetTemporaryFile.h"
#include "app/Temporaries.h"
#include "app/ZipEntryTime.h"
#include "app/platform/FileEntries.h"
#include "kit/KitArchiveInputStream.h"
#include "kit/KitFileUtilities.h"
#include "kit/WriterTemporaries.h"

#include <algorithm>
#include <stdexcept>

namespace kalvor::studio
{
    namespace
    {
        constexpr int compressionLevel = 9;
        constexpr size_t outputBufferSize = 32768;

        // The framework's ZIP writer has no ZIP64 records: sizes, offsets and the entry count
        // of anything larger would be written truncated.
        constexpr juce::int64 classicZipSizeLimit = 0xffffffffLL;
        constexpr int classicZipEntryLimit = 0xffff;

        std::string fullPath (const juce::File& file)
        {
            return file.getFullPathName().toStdString();
        }

        [[noreturn]] void fail (const std::string& message)
        {
            throw std::runtime_error (message);
        }

        // What a killed writer left in the folder is no part of the kit.
        bool isWithinWriterTemporary (const juce::File& file, const juce::File& exportFolder)
        {
            for (auto entry = file; entry != exportFolder && entry.isAChildOf (exportFolder); entry = entry.getParentDirectory())
                if (isWriterTemporaryName (entry.getFileName().toStdString()))
                    return true;

            return false;
        }

        // The entry name of a file below the export folder, with "/" separators. On this
        // system a backslash is an ordinary character of a file name, so a name such as
        // "..\..\x.wav" would turn into an entry that unpacks outside its folder.
        juce::String entryName (const juce::File& file, const juce::File& exportFolder)
        {
            const auto name = file.getRelativePathFrom (exportFolder).replaceCharacter ('\\', '/');

            juce::StringArray parts;
            parts.addTokens (name, "/", {});

            const bool safe = name.isNotEmpty() && ! name.startsWithChar ('/')
                              && std::none_of (parts.begin(), parts.end(), [] (const juce::String& part)
                                               { return part.isEmpty() || part == "." || part == ".."; });
            if (! safe)
                fail ("Kit source has a name that cannot be archived: " + fullPath (file));

            return name;
        }
    } // namespace

    bool kitArchiveTargetExists (const juce::File& target)
    {
        std::error_code error;
        const auto kind = kalvor::studio::platform::entryKind (kalvor::studio::pathOf (target), error);

        if (error)
            fail ("Could not inspect kit archive '" + fullPath (target) + "': " + error.message());

        if (kind == kalvor::studio::platform::EntryKind::missing)
            return false;

        if (kind != kalvor::studio::platform::EntryKind::file)
            fail ("Kit archive target is not a regular file: '" + fullPath (target) + "'");

        return true;
    }

    void throwArchiveExists (const juce::File& target, bool overwrite)
    {
        if (kitArchiveTargetExists (target) && ! overwrite)
            fail ("Archive already exists. Export again to confirm overwriting: " + fullPath (target));
    }

    void writeKitArchive (const juce::File& exportFolder,
                          const juce::File& target,
                          bool overwrite,
                          double& progress,
                          const std::function<void (double)>& onProgress)
    {
        const auto report = [&progress, &onProgress] (double fraction)
        {
            progress = fraction;
            if (onProgress)
                onProgress (fraction);
        };

        throwArchiveExists (target, overwrite);

        if (! exportFolder.isDirectory())
            fail ("Kit export folder does not exist: " + fullPath (exportFolder));

        // Declared before the writer, whose entries report into them until it goes.
        std::int64_t total = 0;
        std::int64_t bytesRead = 0;
        const auto onBytesRead = [&] (std::int64_t count)
        {
            bytesRead += count;
            report (total > 0 ? std::min (0.999, static_cast<double> (bytesRead) / static_cast<double> (total)) : 0.0);
        };

        juce::ZipFile::Builder builder;
        int entries = 0;

        // Linked folders are listed but not entered, and then refused like linked files.
        for (const auto& file : exportFolder.findChildFiles (juce::File::findFilesAndDirectories, true, "*", juce::File::FollowSymlinks::no))
        {
            if (isWithinWriterTemporary (file, exportFolder))
                continue;

            std::error_code error;
            const auto kind = kalvor::studio::platform::entryKind (kalvor::studio::pathOf (file), error);

            if (! error && kind == kalvor::studio::platform::EntryKind::folder)
                continue;

            if (error || kind != kalvor::studio::platform::EntryKind::file)
                fail ("Kit source must be a regular file: " + fullPath (file));

            const auto name = entryName (file, exportFolder);

            FileStamp stamp;
            try
            {
                stamp = fileStamp (kalvor::studio::pathOf (file));
            }
            catch (const std::filesystem::filesystem_error&)
            {
                fail ("Could not open kit source or its size changed: " + fullPath (file));
            }

            const auto size = static_cast<std::int64_t> (stamp.size);
            total += size;

            if (size > classicZipSizeLimit || ++entries > classicZipEntryLimit)
                fail ("Could not write kit archive: " + fullPath (target));

            builder.addEntry (new kit_archive_detail::ProgressInputStream (file, size, stamp, onBytesRead),
                              compressionLevel,
                              name,
                              zipEntryTime (file.getLastModificationTime()));
        }

        report (0.0);

        // Archives written into this folder that were killed left their temporary files,
        // whatever archive each was to become; those nobody writes any more go first.
        temporaries::removeUnheld (pathOf (target.getParentDirectory()), [] (const std::string& name)
                                   { return name.ends_with (".kit-zip") && temporaries::isTemporaryFileName (name, true); });

        // Removes the temporary file on every way out; after a publish there is none left.
        TargetTemporaryFile temporary (target, TargetTemporaryFile::Name::hidden);

        {
            juce::FileOutputStream stream (temporary.getFile(), outputBufferSize);

            if (! stream.openedOk() || ! builder.writeToStream (stream, nullptr))
                fail ("Could not write kit archive: " + fullPath (target));

            stream.flush();
            if (stream.getStatus().failed())
                fail (stream.getStatus().getErrorMessage().toStdString());

            // The writer ignores failed writes and the stream does not report one that the
            // disk cut short: only a file of the full length is a complete archive.
            if (temporary.getFile().getSize() != stream.getPosition())
                fail ("Could not write kit archive: " + fullPath (target));
        }

        if (temporary.getFile().getSize() > classicZipSizeLimit)
            fail ("Could not write kit archive: " + fullPath (target));

        report (0.999);

        throwArchiveExists (target, overwrite);

        if (! overwrite)
        {
            try
            {
                temporary.publishWithoutReplacing();
            }
            catch (const std::filesystem::filesystem_error& error)
            {
                fail ("Could not publish kit archive '" + fullPath (target) + "': " + error.code().message());
            }
        }
        else if (! temporary.replaceTarget())
        {
            fail ("Could not replace kit archive: " + fullPath (target));
        }

        report (1.0);
    }
} // namespace kalvor::studio
