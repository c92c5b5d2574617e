#include "app/platform/LoadedPluginLibrary.h"

#include "app/Utf8Text.h"
#include "testsupport/TestFolder.h"
#include "testsupport/TestInstrument.h"

#include <gtest/gtest.h>

using kalvor::studio::platform::LoadedPluginLibrary;
using kalvor::testsupport::TestFolder;

namespace
{
    /** The one library inside a bundle folder. */
    std::filesystem::path libraryIn (const std::filesystem::path& bundle)
    {
        std::filesystem::path found;

        for (const auto& entry : std::filesystem::recursive_directory_iterator (bundle / "Contents"))
            if (entry.is_regular_file())
                found = entry.path();

        return found;
    }
} // namespace

TEST (LoadedPluginLibrary, FindsOnlyALoadedLibraryAndHoldsItWhileItLives)
{
    // A copy of a test plug-in in a bundle of its own: a library this process has not loaded.
    TestFolder folder;
    const auto built = kalvor::studio::pathOf (kalvor::testsupport::namedTestInstrumentBundle());
    const auto builtLibrary = libraryIn (built);
    ASSERT_FALSE (builtLibrary.empty());

    const auto bundle = folder / "Kalvor Copy \xc3\xa9.vst3";
    // The library takes the bundle's name and the built one's extension (".so", or ".vst3" on Windows).
    auto library = bundle / "Contents" / builtLibrary.parent_path().filename() / "Kalvor Copy \xc3\xa9";
    library += builtLibrary.extension();
    std::filesystem::create_directories (library.parent_path());
    std::filesystem::copy_file (builtLibrary, library);

    // The plug-in as its description names it, and its library file itself.
    for (const auto& pluginFile : { kalvor::studio::utf8Of (bundle), kalvor::studio::utf8Of (library) })
    {
        SCOPED_TRACE (pluginFile);

        {
            const LoadedPluginLibrary notLoaded (pluginFile);
            EXPECT_FALSE (notLoaded.isLoaded());
            EXPECT_EQ (notLoaded.findFunction ("GetPluginFactory"), nullptr);
        }

        // Had the first look loaded it, this one would find it.
        EXPECT_FALSE (LoadedPluginLibrary (pluginFile).isLoaded());

        juce::DynamicLibrary loadedByHost;
        ASSERT_TRUE (loadedByHost.open (kalvor::studio::juceTextOf (library)));

        {
            const LoadedPluginLibrary held (pluginFile);
            ASSERT_TRUE (held.isLoaded());
            EXPECT_NE (held.findFunction ("GetPluginFactory"), nullptr);
            EXPECT_EQ (held.findFunction ("GetPluginFactory"), loadedByHost.getFunction ("GetPluginFactory"));
            EXPECT_EQ (held.findFunction ("NoSuchFunction"), nullptr);

            loadedByHost.close();
            EXPECT_TRUE (LoadedPluginLibrary (pluginFile).isLoaded()) << "held while it lives";
        }

        EXPECT_FALSE (LoadedPluginLibrary (pluginFile).isLoaded()) << "let go when it goes";
    }
}

TEST (LoadedPluginLibrary, APluginWithoutALibraryHasNone)
{
    TestFolder folder;
    const auto broken = kalvor::testsupport::writeBrokenTestPlugin (kalvor::studio::fileOf (folder.path()));

    for (const auto& pluginFile : { std::string(), kalvor::studio::utf8Of (folder / "Missing.vst3"), broken.getFullPathName().toStdString() })
    {
        const LoadedPluginLibrary library (pluginFile);
        EXPECT_FALSE (library.isLoaded()) << pluginFile;
        EXPECT_EQ (library.findFunction ("GetPluginFactory"), nullptr) << pluginFile;
    }
}
