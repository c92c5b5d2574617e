#include "pluginhost/engine/CaptureFolders.h"

#include "app/Utf8Text.h"
#include "app/WindowsFileNames.h"
#include "app/WindowsPathLength.h"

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
        for (int attempt = 1; attempt <= reservationAttempts; ++attempt)
        {
            const juce::String suffix = attempt == 1 ? juce::String() : "-" + juce::String (attempt);
            const auto name = sanitiseCaptureFolderName (baseName, "Sound", largestFolderNameLength - suffix.length()) + suffix;
            const auto candidate = parent.getChildFile (name);

            checkCapturePathLength (candidate, reservedForFolderReservation);

            // juce::File::createDirectory reports success for a folder that was already
            // there; a reservation must know that it made the folder itself. mkdir answers
            // EEXIST for a folder and for a file alike: both mean the name is taken.
            std::error_code error;
            const auto path = studio::pathOf (candidate);

            if (std::filesystem::create_directory (path, error))
                return candidate;

            if (! error || error == std::errc::file_exists)
                continue;

            throw std::runtime_error ("Could not create capture directory: " + studio::utf8Of (path) + " (" + error.message() + ")");
        }

        throw std::runtime_error ("Could not reserve a unique capture directory");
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
