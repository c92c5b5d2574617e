/*
 * Picks the folder a file chooser opens in and stores the folder of a chosen file in the settings
 * singleton, saving it at once.
 */
#include "main/ScreenFiles.h"

#include "app/Logging.h"
#include "app/Settings.h"

namespace screenfiles
{
    juce::File chooserStart (const std::filesystem::path& remembered)
    {
        if (remembered.empty())
            return juce::File::getCurrentWorkingDirectory();

        return kalvor::studio::fileOf (remembered);
    }

    std::filesystem::path applicationDataFolder()
    {
        return Settings::getInstance().configPath.parent_path();
    }

    void rememberFolderOf (std::filesystem::path& setting, const juce::File& chosen)
    {
        // The setting changes before the save, so a failed save still keeps the new folder for the
        // rest of the session.
        setting = kalvor::studio::pathOf (chosen.getParentDirectory());

        try
        {
            Settings::getInstance().save();
        }
        catch (const std::exception& e)
        {
            studiolog::warn ("the remembered folder was not saved: {}", e.what());
        }
    }
} // namespace screenfiles
