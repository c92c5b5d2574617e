/*
 * Keeps bulk capture presets in one user folder and any number of read-only factory folders, plus
 * a remembered list of preset files stored elsewhere. Folder membership is always judged on
 * canonical paths, resolved afresh on each call, so links cannot smuggle a write into a factory
 * folder. Every write builds the full JSON text first, writes it to a TargetTemporaryFile beside
 * the target, checks the destination again, and only then renames it into place. Listing reads the
 * factory folders before the user folder and keeps the first file seen for each canonical path.
 * Updates to the external profile list run under one process-wide mutex.
 */
#include "pluginhost/bulk/BulkCapturePresetStore.h"

#include "app/RegularFiles.h"
#include "app/TargetTemporaryFile.h"
#include "app/Temporaries.h"
#include "app/TextCase.h"
#include "app/Utf8Text.h"
#include "app/platform/FileEntries.h"
#include "app/platform/PlatformFiles.h"
#include "pluginhost/bulk/BulkCapturePresetJson.h"
#include "pluginhost/bulk/BulkPresetList.h"
#include "pluginhost/bulk/PresetFileWriting.h"
#include "pluginhost/bulk/PresetJsonText.h"
#include "pluginhost/bulk/PresetPaths.h"

#include <algorithm>
#include <mutex>
#include <stdexcept>

namespace kalvor::pluginhost
{
    namespace
    {
        // Starts with a dot and has no ".json" extension, so collectPresets never mistakes the
        // list for a preset.
        constexpr const char* profileListName = ".external-profiles";
        constexpr const char* factoryRefusal = "Cannot save bulk capture presets into a factory directory";

        bool isBlank (const juce::File& file)
        {
            return file.getFullPathName().isEmpty();
        }

        /** Serialises remembering across the process: reading the list, adding to it and
            publishing it again is one step for each caller. */
        std::mutex& profileListMutex()
        {
            // A function-local static is initialised once and thread-safely, and every store
            // instance shares it, so two stores on the same folder also take turns.
            static std::mutex mutex;
            return mutex;
        }

        juce::String newPresetBaseName (const juce::String& configurationName)
        {
            // The name is trimmed, made legal for the file system and cut to 100 characters. If
            // nothing is left, the default name is used.
            auto base = juce::File::createLegalFileName (configurationName.trim()).substring (0, 100);
            return base.isEmpty() ? juce::String ("Bulk Capture") : base;
        }
    } // namespace

    BulkCapturePresetStore::BulkCapturePresetStore (juce::File userFolder, std::vector<juce::File> factoryFolders)
        : userDirectory (std::move (userFolder)), factoryDirectories (std::move (factoryFolders))
    {
        if (isBlank (userDirectory))
            throw std::invalid_argument ("Choose a dedicated user bulk capture preset directory");

        // canonicalPathOf may throw, so an unresolvable user folder fails construction.
        const auto user = canonicalPathOf (userDirectory);

        // A drive or file-system root, such as "/" or "C:\", is refused as the user folder.
        if (user == user.root_path())
            throw std::invalid_argument ("Choose a dedicated user bulk capture preset directory");

        // A blank factory entry is refused outright, since it would have no canonical path to
        // compare against.
        for (const auto& factory : factoryDirectories)
            if (isBlank (factory) || isWithinDirectory (user, canonicalPathOf (factory)))
                throw std::invalid_argument ("User bulk capture presets must be outside factory directories");
    }

    // Resolved on every call rather than stored, so folders that change on disk after construction
    // are judged as they are now.
    std::vector<std::filesystem::path> BulkCapturePresetStore::canonicalFactoryDirectories() const
    {
        std::vector<std::filesystem::path> folders;

        for (const auto& factory : factoryDirectories)
            folders.push_back (canonicalPathOf (factory));

        return folders;
    }

    bool BulkCapturePresetStore::isWithinFactoryDirectory (const std::filesystem::path& canonicalPath) const
    {
        // Any one factory folder containing the path is enough.
        const auto folders = canonicalFactoryDirectories();
        return std::any_of (folders.begin(), folders.end(), [&] (const std::filesystem::path& folder)
                            { return isWithinDirectory (canonicalPath, folder); });
    }

    std::vector<BulkCapturePresetStore::ListedPreset> BulkCapturePresetStore::listPresets() const
    {
        std::vector<std::filesystem::path> seen;
        std::vector<ListedPreset> presets;

        // Factory folders go first, so a file reached both ways is listed once and marked as
        // factory.
        for (const auto& factory : factoryDirectories)
            collectPresets (factory, true, seen, presets);

        collectPresets (userDirectory, false, seen, presets);

        std::sort (presets.begin(), presets.end(), comparePresetsForList);
        return presets;
    }

    void BulkCapturePresetStore::collectPresets (const juce::File& folder,
                                                 bool isFactory,
                                                 std::vector<std::filesystem::path>& seen,
                                                 std::vector<ListedPreset>& presets) const
    {
        // A missing user folder simply adds nothing, since it is only created on first write.
        if (! folder.isDirectory())
            return;

        // Only the folder itself is searched, not its subfolders.
        auto files = folder.findChildFiles (juce::File::findFiles, false, "*.json");
        // Sorting by full path, ignoring case, makes the choice of which duplicate is kept
        // independent of the order the directory lists its entries.
        std::sort (files.begin(), files.end(), [] (const juce::File& a, const juce::File& b)
                   { return textcase::compareIgnoringCase (a.getFullPathName(), b.getFullPathName()) < 0; });

        for (const auto& file : files)
        {
            // A broken or unreadable preset, or one whose path cannot be resolved, is
            // simply not offered.
            try
            {
                // A save killed half-way leaves its temporary file beside the presets.
                if (! studio::isRegularFile (file, studio::FinalLink::refuse) || temporaries::isTemporaryFileName (file.getFileName().toStdString(), false))
                    continue;

                auto canonical = canonicalPathOf (file);

                if (std::find (seen.begin(), seen.end(), canonical) != seen.end())
                    continue;

                // The path is marked as seen before the file is read, so a broken file still hides
                // any later path that resolves to it.
                seen.push_back (std::move (canonical));
                presets.push_back ({ file, readBulkCapturePresetJson (file, studio::FinalLink::refuse), isFactory });
            }
            catch (const std::exception&)
            {
            }
        }
    }

    bool BulkCapturePresetStore::isInFactoryDirectory (const juce::File& file) const
    {
        return ! isBlank (file) && isWithinFactoryDirectory (canonicalPathOf (file));
    }

    bool BulkCapturePresetStore::isUserPreset (const juce::File& file) const
    {
        try
        {
            // A cheap textual, case-insensitive parent check runs first. The canonical comparison
            // below then rules out a parent reached through a link.
            if (! textcase::equalIgnoringCase (file.getParentDirectory().getFullPathName(), userDirectory.getFullPathName())
                || ! file.hasFileExtension ("json")
                || ! studio::isRegularFile (file, studio::FinalLink::refuse))
                return false;

            const auto canonical = canonicalPathOf (file);
            // The parent must be exactly the user folder, not a subfolder, and the file must not
            // also resolve into a factory folder.
            return canonical.parent_path() == canonicalPathOf (userDirectory) && ! isWithinFactoryDirectory (canonical);
        }
        catch (const std::exception&)
        {
            return false;
        }
    }

    // Returns whether a regular file already sits at the destination. A link, folder or other
    // entry is refused, as is an existing file when replacement was not approved.
    bool BulkCapturePresetStore::checkDestination (const std::filesystem::path& destination, bool replacementApproved) const
    {
        std::error_code error;
        const auto kind = studio::platform::entryKind (destination, error);

        // A failed inspection throws rather than being treated as missing, so an unknown entry is
        // never overwritten.
        if (error)
            throw std::runtime_error ("Could not inspect the bulk capture preset destination: " + error.message());

        bool exists = false;

        if (kind == studio::platform::EntryKind::file)
        {
            if (! replacementApproved)
                throw std::invalid_argument ("The bulk capture preset already exists; approve replacement or choose another filename");

            exists = true;
        }
        else if (kind != studio::platform::EntryKind::missing)
        {
            throw std::invalid_argument ("The bulk capture preset destination must be a regular file, not a link or folder");
        }

        // The destination here is already canonical in its folder part, so a factory folder
        // reached through a link is caught too.
        if (isWithinFactoryDirectory (destination))
            throw std::invalid_argument (factoryRefusal);

        return exists;
    }

    juce::File BulkCapturePresetStore::saveAs (const juce::File& destination,
                                               const BulkCaptureConfiguration& configuration,
                                               bool replacementApproved) const
    {
        // The configuration is checked before any path, so an invalid configuration is refused
        // before the disk is touched.
        const auto text = writeBulkCapturePresetJson (configuration);

        // The framework counts all of ".json" as the name of such a file; here the name
        // is what comes before the extension.
        if (isBlank (destination) || ! destination.hasFileExtension ("json")
            || destination.getFileName().upToLastOccurrenceOf (".", false, false).trim().isEmpty())
            throw std::invalid_argument ("Choose a JSON file for the bulk capture preset");

        if (! destination.getParentDirectory().isDirectory())
            throw std::invalid_argument ("The bulk capture preset destination folder does not exist");

        if (isInFactoryDirectory (destination))
            throw std::invalid_argument (factoryRefusal);

        // Only the parent folder is resolved; the file name is kept as given. A link at the
        // destination is therefore inspected by checkDestination rather than followed.
        const auto target = canonicalPathOf (destination.getParentDirectory()) / studio::pathOf (destination).filename();
        const bool exists = checkDestination (target, replacementApproved);

        // The temporary file lies beside the target, so the final rename stays within one folder.
        const studio::TargetTemporaryFile temporary (studio::fileOf (target), studio::TargetTemporaryFile::Name::plain);
        writePresetTemporaryFile (temporary.getFile(), text, "Could not write the bulk capture preset", "Could not flush the bulk capture preset");

        // The destination may have changed while the text was written.
        checkDestination (target, replacementApproved);
        // Replacing is allowed only when a file was there at the first check and the user
        // approved. Otherwise the publish must not replace.
        publishBulkCapturePreset (temporary.getFile(), target, exists && replacementApproved);
        // The caller's path is returned, not the canonical target.
        return destination;
    }

    juce::File BulkCapturePresetStore::update (const BulkCaptureConfiguration& configuration, const juce::File& existingFile) const
    {
        const auto text = writeBulkCapturePresetJson (configuration);

        // Checked on each call because canonical paths are resolved afresh; a blank existing file
        // means a new preset is created.
        if (isWithinFactoryDirectory (canonicalPathOf (userDirectory)))
            throw std::invalid_argument (factoryRefusal);

        if (! isBlank (existingFile) && ! isUserPreset (existingFile))
            throw std::invalid_argument ("Only an existing user bulk capture preset may be updated");

        // The user folder is created on first use; the framework call succeeds if it already
        // exists.
        if (const auto created = userDirectory.createDirectory(); created.failed())
            throw std::runtime_error (created.getErrorMessage().toStdString());

        const auto target = isBlank (existingFile)
                                ? userDirectory.getNonexistentChildFile (newPresetBaseName (configuration.name) + "-" + juce::Uuid().toString(), ".json", false)
                                : existingFile;

        studio::TargetTemporaryFile temporary (target, studio::TargetTemporaryFile::Name::plain);
        writePresetTemporaryFile (temporary.getFile(), text, "Could not write the bulk capture preset", "Could not flush the bulk capture preset");

        // Unlike saveAs, replacing is intended here: either the existing user preset or the new
        // unique name is the target.
        if (! temporary.replaceTarget())
            throw std::runtime_error ("Could not commit the bulk capture preset");

        return target;
    }

    void BulkCapturePresetStore::deletePreset (const juce::File& file) const
    {
        // The same test as for update, so a factory file, a link or a file in another folder
        // cannot be deleted.
        if (! isUserPreset (file))
            throw std::invalid_argument ("Only a user bulk capture preset may be deleted");

        if (! file.deleteFile())
            throw std::runtime_error ("Could not delete the user bulk capture preset");
    }

    std::vector<juce::File> BulkCapturePresetStore::readExternalProfiles() const
    {
        juce::var root;

        // A missing, unparsable or non-object list, or one whose schemaVersion is not exactly 1,
        // gives an empty result.
        if (parsePresetJsonText (studio::readTextFile (userDirectory.getChildFile (profileListName)), root).failed()
            || root.getDynamicObject() == nullptr
            || root.getProperty ("schemaVersion", {}) != juce::var (1))
            return {};

        const auto* paths = root.getProperty ("paths", {}).getArray();
        if (paths == nullptr)
            return {};

        std::vector<juce::File> profiles;
        std::vector<std::filesystem::path> retained;

        for (const auto& entry : *paths)
        {
            // An entry that cannot be examined is dropped like one that no longer qualifies.
            try
            {
                // Relative or non-string entries are skipped, since they could resolve differently
                // from run to run.
                if (! entry.isString() || ! juce::File::isAbsolutePath (entry.toString()))
                    continue;

                const juce::File file (entry.toString());
                auto canonical = canonicalPathOf (file);

                // Entries that now resolve into the user folder or a factory folder are dropped. A
                // repeat of an earlier entry, compared by canonical path, is dropped too, so the
                // first one is kept.
                if (canonical.parent_path() == canonicalPathOf (userDirectory) || isWithinFactoryDirectory (canonical)
                    || std::find (retained.begin(), retained.end(), canonical) != retained.end())
                    continue;

                retained.push_back (std::move (canonical));
                // The path is kept as remembered, not in canonical form, so the rewritten list
                // keeps the user's spelling.
                profiles.push_back (file);
            }
            catch (const std::exception&)
            {
            }
        }

        return profiles;
    }

    void BulkCapturePresetStore::checkProfileListFile (const juce::File& listFile) const
    {
        const auto path = studio::pathOf (listFile);
        std::error_code error;
        const auto kind = studio::platform::entryKind (path, error);

        // An inspection error is not treated as a refusal here; only a known entry that is not a
        // regular file is.
        if (! error && kind != studio::platform::EntryKind::missing && kind != studio::platform::EntryKind::file)
            throw std::runtime_error ("Could not remember the capture profile: the profile list is not a regular file");

        if (isWithinFactoryDirectory (canonicalPathOf (listFile)))
            throw std::runtime_error ("Could not remember the capture profile in a factory directory");
    }

    void BulkCapturePresetStore::rememberExternalProfile (const juce::File& file) const
    {
        // Throws for a file that is not a valid preset, before anything is written.
        readBulkCapturePresetJson (file);

        const auto canonical = canonicalPathOf (file);

        // Files inside the user or factory folders are already listed, so they are silently not
        // remembered.
        if (canonical.parent_path() == canonicalPathOf (userDirectory) || isWithinFactoryDirectory (canonical))
            return;

        // Held from reading to renaming, so two callers cannot both read the old list and each
        // drop the other's entry.
        const std::scoped_lock lock (profileListMutex());

        auto profiles = readExternalProfiles();

        // An already remembered file leaves the list file untouched.
        for (const auto& profile : profiles)
            if (canonicalPathOf (profile) == canonical)
                return;

        // The list read above has already filtered out entries that no longer qualify, so
        // rewriting it drops them.
        profiles.push_back (file);

        juce::Array<juce::var> paths;
        for (const auto& profile : profiles)
            paths.add (profile.getFullPathName());

        auto list = juce::var (new juce::DynamicObject());
        list.getDynamicObject()->setProperty ("schemaVersion", 1);
        list.getDynamicObject()->setProperty ("paths", paths);

        if (const auto created = userDirectory.createDirectory(); created.failed())
            throw std::runtime_error ("Could not remember the capture profile: " + created.getErrorMessage().toStdString());

        const auto listFile = userDirectory.getChildFile (profileListName);
        // Checked both before and after writing, so a link or folder that appears at the list's
        // path meanwhile is not replaced.
        checkProfileListFile (listFile);

        const studio::TargetTemporaryFile temporary (listFile, studio::TargetTemporaryFile::Name::plain);
        writePresetTemporaryFile (temporary.getFile(), presetJsonText (list), "Could not write the remembered capture profile list", "Could not flush the remembered capture profile list");

        checkProfileListFile (listFile);

        std::error_code error;
        // std::filesystem::rename replaces an existing list file with the new one in a single
        // step.
        std::filesystem::rename (studio::pathOf (temporary.getFile()), studio::pathOf (listFile), error);

        if (error)
            throw std::runtime_error ("Could not remember the capture profile: " + error.message());
    }
} // namespace kalvor::pluginhost
