// The plug-in host's folder on Linux: the XDG configuration folder.

#include "pluginhost/engine/PluginHostFolders.h"

#include "app/Utf8Paths.h"
#include "testsupport/ScopedHome.h"
#include "testsupport/TestFolder.h"

#include <gtest/gtest.h>

TEST (PluginHostFolders, LieInTheXdgConfigurationFolder)
{
    // A fresh folder becomes the XDG configuration home, so the expected path is known in advance.
    const kalvor::testsupport::TestFolder config ("xdg-config");
    const kalvor::testsupport::ScopedEnvironment configHome ("XDG_CONFIG_HOME", kalvor::studio::utf8Of (config.path()));

    // The host folder lies three levels under that configuration home, and the comparison is made
    // as UTF-8 text.
    EXPECT_EQ (kalvor::pluginhost::pluginHostDataDirectory().getFullPathName().toStdString(),
               kalvor::studio::utf8Of (config.path() / "kalvor" / "kalvorstudio" / "plugin-host"));
}
