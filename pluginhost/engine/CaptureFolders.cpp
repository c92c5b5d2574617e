#include "pluginhost/engine/CaptureFolders.h"

#include "app/Temporaries.h"
#include "app/Utf8Text.h"
#include "app/WindowsFileNames.h"
#include "app/WindowsPathLength.h"
#include "app/platform/PlatformFiles.h"

#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace kalvor::pluginhost
{
    namespace
    {
        constexpr int reservedForFolderReservation = static_cast<int> (studio::windowspaths::folderReserve);
        constexpr int largestFolderNameLength = 48;
        constexpr int reservationAttempts = 10000;
        constexpr int stagingReservationAttempts = 3;

        bool becomesDash (juce::juce_wchar c)
        {
            return c < 32 || c == 127 || juce::String ("<>:\"/\\|?*").containsChar (c);
        }

        juce::String withoutTrailingSpacesAndStops (juce::String text)
        {
            text = text.trimEnd();

            while (text.endsWithChar (' ') || text.endsWithChar ('.'))
                text = text.dropLastCharacters (1);

            return text;
        }

        const std::string capturePathTooLong = "The capture path is too long for Windows. Save the kit in a shorter folder location and try again: ";

        /** The folder of a reservation's attempt: the safe name of the base name, cut to
            leave room for the attempt's suffix ("-2", "-3", ...). */
        juce::File candidateName (const juce::File& parent, const juce::String& baseName, int attempt)
        {
            const juce::String suffix = attempt == 1 ? juce::String() : "-" + juce::String (attempt);
            return parent.getChildFile (sanitiseCaptureFolderName (baseName, "Sound", largestFolderNameLength - suffix.length()) + suffix);
        }

        /** Tries the reservation's names in turn until `claim` (which answers an error
            code, std::errc::file_exists for a name that is taken) takes one. */
        template <typename Claim>
        juce::File claimFreeName (const juce::File& parent, const juce::String& baseName, Claim&& claim)
        {
            for (int attempt = 1; attempt <= reservationAttempts; ++attempt)
            {
                const auto candidate = candidateName (parent, baseName, attempt);
                checkCapturePathLength (candidate, reservedForFolderReservation);

                const auto path = studio::pathOf (candidate);
                const auto error = claim (path);

                if (! error)
                    return candidate;

                if (error == std::errc::file_exists)
                    continue;

                throw std::runtime_error ("Could not create capture directory: " + studio::utf8Of (path) + " (" + error.message() + ")");
            }

            throw std::runtime_error ("Could not reserve a unique capture directory");
        }
    } // namespace

    juce::String sanitiseCaptureFolderName (const juce::String& name, const juce::String& fallback, int maximumLength)
    {
        // A maximum below one leaves nothing, not even the fallback, to return.
        if (maximumLength < 1)
            return {};

        juce::String result;

        for (auto c : name.trim())
        {
            if (result.length() >= maximumLength)
                break;

            result += becomesDash (c) ? juce::juce_wchar ('-') : c;
        }

        result = withoutTrailingSpacesAndStops (result);

        if (result.isEmpty())
            return sanitiseCaptureFolderName (fallback.isEmpty() ? "Sound" : fallback, "Sound", maximumLength);

        if (studio::isReservedDeviceName (result.toStdString()))
            return sanitiseCaptureFolderName ("_" + result, fallback, maximumLength);

        return result;
    }

    void checkCapturePathLength (const juce::File& path, int reservedCharacters)
    {
        studio::windowspaths::requireWithinLimit (studio::pathOf (path), static_cast<std::size_t> (std::max (reservedCharacters, 0)), capturePathTooLong);
    }

    juce::File reserveUniqueCaptureDirectory (const juce::File& parent, const juce::String& baseName)
    {
        return claimFreeName (parent, baseName, [] (const std::filesystem::path& candidate)
                              {
                                  // juce::File::createDirectory reports success for a folder that was
                                  // already there; a reservation must know that it made the folder itself.
                                  // mkdir answers EEXIST for a folder and for a file alike: both mean the
                                  // name is taken.
                                  std::error_code error;
                                  if (! std::filesystem::create_directory (candidate, error) && ! error)
                                      error = std::make_error_code (std::errc::file_exists);
                                  return error; });
    }

    juce::File reserveLockedStagingDirectory (const juce::File& parent, studio::platform::EntryLock& lock)
    {
        // Another studio clearing its leftovers here could take a folder in the moment
        // between its making and its lock; it is gone then, and another one is made.
        for (int attempt = 0; attempt < stagingReservationAttempts; ++attempt)
        {
            const auto staging = reserveUniqueCaptureDirectory (parent, studio::juceText (temporaries::captureStagingFolderName));

            if (lock.tryLock (studio::pathOf (staging)))
                return staging;
        }

        throw std::runtime_error ("Could not reserve a unique capture directory");
    }

    UnfinishedCaptureDirectory reserveUnfinishedCaptureDirectory (const juce::File& parent,
                                                                  const juce::String& baseName,
                                                                  const std::function<void()>& afterEachChange)
    {
        const auto changed = [&afterEachChange]
        {
            if (afterEachChange)
                afterEachChange();
        };

        // Checked before anything is made, so that a name too long is reported as such.
        checkCapturePathLength (candidateName (parent, baseName, 1), reservedForFolderReservation);

        // Until it has its name the folder is a staging folder, which a clean-up recognises
        // by its name alone once nobody holds its lock. The lock stays with the folder
        // through the rename, and a clean-up leaves a named folder alone while it is held,
        // until the marker's own lock is taken.
        studio::platform::EntryLock folderLock;
        auto folder = studio::pathOf (reserveLockedStagingDirectory (parent, folderLock));
        changed();

        try
        {
            // Not held while the folder is renamed: Windows renames no folder with a file
            // open inside.
            const auto marker = folder / temporaries::unfinishedFolderMarkerName;
            if (studio::platform::EntryLock created; ! created.createFileAndLock (marker))
                throw std::runtime_error ("Could not mark an unfinished folder: " + studio::utf8Of (folder));
            changed();

            const auto staging = folder;
            const auto named = claimFreeName (parent, baseName, [&staging] (const std::filesystem::path& candidate)
                                              {
                                                  try
                                                  {
                                                      studio::platform::renameWithoutReplacing (staging, candidate);
                                                      return std::error_code();
                                                  }
                                                  catch (const std::filesystem::filesystem_error& failure)
                                                  {
                                                      return failure.code();
                                                  } });
            folder = studio::pathOf (named);
            changed();

            return { named, studio::UnfinishedFolderMark::adopt (folder) };
        }
        catch (...)
        {
            // Removed while still held, so that nobody takes it for a leftover meanwhile.
            std::error_code ignored;
            std::filesystem::remove_all (folder, ignored);
            throw;
        }
    }

    void removeAbandonedCaptureDirectories (const juce::File& parent) noexcept
    {
        const auto folder = studio::pathOf (parent);
        temporaries::removeUnheldUnfinishedFolders (folder);
        temporaries::removeUnheld (folder, [] (const std::string& name)
                                   { return temporaries::isCaptureStagingFolderName (name); });
    }

    juce::String busFolderName (const juce::String& trackName, int busIndex)
    {
        return sanitiseCaptureFolderName (trackName.trim().replaceCharacter (' ', '_'),
                                          "Output_" + juce::String (busIndex + 1),
                                          largestFolderNameLength);
    }

    juce::String numberedBusFolderName (int busIndex, const juce::String& safeName)
    {
        return juce::String (busIndex + 1).paddedLeft ('0', 2) + "-" + safeName;
    }

    juce::File captureWavFile (const juce::File& folder, int captureIndex, int velocity)
    {
        return folder.getChildFile (juce::String (captureIndex + 1).paddedLeft ('0', 3)
                                    + "-v" + juce::String (velocity).paddedLeft ('0', 3) + ".wav");
    }
} // namespace kalvor::pluginhost
