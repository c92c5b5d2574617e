// The plug-in host's folder on Windows: the user's roaming application data, as the shell's
// known folder names it. (Not the APPDATA variable: under Wine it keeps naming the user that
// set the prefix up, while the shell follows the user each test process runs as.)

#include "pluginhost/engine/PluginHostFolders.h"

#include "app/Utf8Text.h"

#include <gtest/gtest.h>
#include <windows.h> // before the shell's header, which needs its types

#include <shlobj.h>

TEST (PluginHostFolders, LieInTheUsersRoamingApplicationData)
{
    wchar_t* roaming = nullptr;
    ASSERT_EQ (::SHGetKnownFolderPath (FOLDERID_RoamingAppData, 0, nullptr, &roaming), S_OK);
    const std::filesystem::path applicationData (roaming);
    ::CoTaskMemFree (roaming);

    EXPECT_EQ (kalvor::studio::pathOf (kalvor::pluginhost::pluginHostDataDirectory()),
               applicationData / "kalvor" / "kalvorstudio" / "plugin-host");
}
