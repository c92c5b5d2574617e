#include "app/TargetTemporaryFile.h"

#include "app/Temporaries.h"
#include "app/Utf8Text.h"
#include "app/platform/PlatformFiles.h"

namespace kalvor::studio
{
    namespace
    {
        juce::TemporaryFile newTemporaryFor (const juce::File& target, TargetTemporaryFile::Name name)
        {
            const bool hidden = name == TargetTemporaryFile::Name::hidden;
            const auto targetPath = pathOf (target);

            temporaries::removeUnheld (targetPath.parent_path(), [&] (const std::string& entry)
                                       { return temporaries::isTemporaryFileNameOf (entry, targetPath, hidden); });

            return juce::TemporaryFile (target, hidden ? juce::TemporaryFile::useHiddenFile : 0);
        }
    } // namespace

    TargetTemporaryFile::TargetTemporaryFile (const juce::File& target, Name name)
        : temporary (newTemporaryFor (target, name))
    {
        lock.createFileAndLock (pathOf (temporary.getFile()));
    }

    TargetTemporaryFile::~TargetTemporaryFile()
    {
        // The lock goes after the file: nobody may take a temporary that is still there
        // for a leftover while it is being deleted.
        temporary.deleteTemporaryFile();
    }

    bool TargetTemporaryFile::replaceTarget()
    {
        const auto from = pathOf (temporary.getFile());
        const auto to = pathOf (temporary.getTargetFile());

        if (! platform::syncFile (from))
            return false;

        // The file is renamed while its lock is held (the framework's replacement refuses a
        // file open anywhere on Windows). On Windows the rename tries a few times: a virus
        // scanner or indexer may hold the target for a moment.
        if (! platform::renameReplacing (from, to))
            return false;

        // The target is replaced; a folder that cannot be synced leaves only the durability
        // of the new name in doubt, which is no reason to report the write as failed.
        platform::syncFolder (to.parent_path());
        return true;
    }

    void TargetTemporaryFile::publishWithoutReplacing()
    {
        const auto from = pathOf (temporary.getFile());
        const auto to = pathOf (temporary.getTargetFile());

        if (! platform::syncFile (from))
            throw std::filesystem::filesystem_error ("store before publishing", from, to, std::make_error_code (std::errc::io_error));

        platform::renameWithoutReplacing (from, to);
        platform::syncFolder (to.parent_path());
    }
} // namespace kalvor::studio
