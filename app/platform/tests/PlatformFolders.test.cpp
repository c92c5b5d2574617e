#include "app/platform/PlatformFolders.h"

#include <gtest/gtest.h>

using namespace kalvor::studio;

// Each system names these folders its own way (XDG on Linux, shell folders on Windows);
// what the studio relies on everywhere is that they are absolute and apart, and that
// asking never creates one.
TEST (PlatformFolders, AreAbsoluteAndDistinct)
{
    const auto data = platform::applicationDataFolder();
    const auto documents = platform::documentsFolder();
    const auto pictures = platform::picturesFolder();

    for (const auto& folder : { data, documents, pictures, platform::homeFolder() })
        EXPECT_TRUE (folder.is_absolute()) << folder;

    EXPECT_NE (data, documents);
    EXPECT_NE (documents, pictures);
    EXPECT_NE (data, pictures);
}
