/*
 * Each public function hands one CSIDL to the shell helper, which returns an empty path when the
 * shell gives no answer. Only the home folder falls back to anything else.
 */
#include "app/platform/PlatformFolders.h"

#include <shlobj.h>
#include <windows.h>

namespace kalvor::studio::platform
{
    namespace
    {
        /** A shell folder of the user's, never created here; empty when the shell cannot say. */
        std::filesystem::path shellFolder (int folderId)
        {
            wchar_t buffer[MAX_PATH] {};

            // The shell call needs a buffer of at least MAX_PATH characters.
            if (! ::SHGetSpecialFolderPathW (nullptr, buffer, folderId, FALSE))
                return {};

            return std::filesystem::path (buffer);
        }
    } // namespace

    std::filesystem::path applicationDataFolder()
    {
        return shellFolder (CSIDL_APPDATA);
    }

    std::filesystem::path documentsFolder()
    {
        return shellFolder (CSIDL_PERSONAL);
    }

    std::filesystem::path picturesFolder()
    {
        return shellFolder (CSIDL_MYPICTURES);
    }

    std::filesystem::path homeFolder()
    {
        if (auto profile = shellFolder (CSIDL_PROFILE); ! profile.empty())
            return profile;

        // When there is no profile folder, the temporary folder is used instead; that call throws
        // filesystem_error if it cannot find one.
        return std::filesystem::temp_directory_path();
    }
} // namespace kalvor::studio::platform
