#include "main/ScreenFiles.h"

#include "app/Logging.h"
#include "app/Settings.h"

namespace screenfiles
{
    // Paths pass as UTF-8: a conversion through wide characters would go through the
    // process's locale, which under "C" refuses every character outside ASCII.
    std::filesystem::path toPath (const juce::File& file)
    {
        const auto utf8 = file.getFullPathName().toStdString();
        return std::filesystem::path (std::u8string (utf8.begin(), utf8.end()));
    }

    juce::File toFile (const std::filesystem::path& path)
    {
        if (path.empty())
            return {};

        const auto utf8 = path.u8string();
        return juce::File (juce::String::fromUTF8 (reinterpret_cast<const char*> (utf8.data()), static_cast<int> (utf8.size())));
    }

    juce::File chooserStart (const std::filesystem::path& remembered)
    {
        if (remembered.empty())
            return juce::File::getCurrentWorkingDirectory();

        return toFile (remembered);
    }

    std::filesystem::path applicationDataFolder()
    {
        return Settings::getInstance().configPath.parent_path();
    }

    void rememberFolderOf (std::filesystem::path& setting, const juce::File& chosen)
    {
        setting = toPath (chosen.getParentDirectory());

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
