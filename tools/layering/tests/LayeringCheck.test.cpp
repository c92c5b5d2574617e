#include "tools/layering/LayeringCheck.h"

#include "testsupport/TestFolder.h"

#include <algorithm>
#include <gtest/gtest.h>

using kalvor::layering::findViolations;
using kalvor::layering::Library;
using kalvor::layering::readLinkGraph;
using kalvor::testsupport::TestFolder;
using kalvor::testsupport::writeFile;

namespace
{
    std::vector<std::string> sorted (std::vector<std::string> texts)
    {
        std::sort (texts.begin(), texts.end());
        return texts;
    }

    Library& named (std::vector<Library>& libraries, const std::string& name)
    {
        const auto found = std::find_if (libraries.begin(), libraries.end(), [&] (const Library& l)
                                         { return l.name == name; });
        if (found == libraries.end())
            throw std::runtime_error ("no library " + name);
        return *found;
    }

    /** A small tree in the layout's folders, each file one #include line. */
    struct FixtureTree
    {
        TestFolder root { "layout" };
        std::vector<Library> libraries;

        Library& library (const std::string& name, const std::string& folder, std::vector<std::string> links = {})
        {
            libraries.push_back ({ name, folder, std::move (links), {} });
            return libraries.back();
        }

        /** A source compiled by the library (the last one made for a .cpp), or a header. */
        void file (const std::string& path, const std::string& include, const std::string& libraryName = {})
        {
            writeFile (root / path, "#pragma once\n#include " + include + "\n");
            if (! libraryName.empty())
                named (libraries, libraryName).sources.push_back (root / path);
        }
    };
} // namespace

TEST (Layering, TheBuiltTreeFollowsTheOrderOfBuilding)
{
    const auto libraries = readLinkGraph (KALVOR_LINK_GRAPH);
    ASSERT_GE (libraries.size(), 10u);
    EXPECT_EQ (named (const_cast<std::vector<Library>&> (libraries), "kalvor_sound").folder, "sound");

    EXPECT_EQ (findViolations (libraries, KALVOR_SOURCE_ROOT_FOR_TESTS), std::vector<std::string> {});
}

TEST (Layering, ALinkAgainstTheOrderAddedToTheBuiltTreeIsReported)
{
    auto libraries = readLinkGraph (KALVOR_LINK_GRAPH);
    named (libraries, "kalvor_sound").links.push_back ("kalvor_kit");
    named (libraries, "kalvor_engine").links.push_back ("kalvor_main");
    named (libraries, "kalvor_kittransfer").links.push_back ("kalvor_testsupport");

    EXPECT_EQ (sorted (findViolations (libraries, KALVOR_SOURCE_ROOT_FOR_TESTS)),
               sorted ({ "kalvor_sound (sound, subsystem 2) links kalvor_kit (kit, subsystem 4), but it may use subsystem 1",
                         "kalvor_engine (engine, subsystem 10) links kalvor_main (main, subsystem 9), but it may use subsystems 1, 2",
                         "kalvor_kittransfer (kit/transfer, subsystem 4) links kalvor_testsupport (testsupport), which is test support or a tool" }));
}

TEST (Layering, IncludesFollowTheOrderAndNewFoldersJoinWithTheirPlace)
{
    FixtureTree tree;
    tree.library ("kalvor_resources", "resources");
    tree.library ("kalvor_app", "app");
    tree.library ("kalvor_application", "app", { "kalvor_main" });
    tree.library ("kalvor_sound", "sound", { "kalvor_app" });
    tree.library ("kalvor_soundeditor", "soundeditor", { "kalvor_sound" });
    tree.library ("kalvor_kit", "kit", { "kalvor_app", "kalvor_sound", "fmt::fmt" });
    tree.library ("kalvor_main", "main", { "kalvor_kit", "kalvor_soundeditor" });
    tree.library ("kalvor_testsupport", "testsupport", { "kalvor_main" });
    // Folders that land later, each with what it may use and one thing it may not.
    tree.library ("kalvor_kiteditor", "kiteditor", { "kalvor_kit", "kalvor_soundeditor" });
    tree.library ("kalvor_pluginbulk", "pluginhost/bulk", { "kalvor_kit" });
    tree.library ("kalvor_widgets", "widgets", { "kalvor_app" });

    tree.file ("app/Settings.cpp", "\"app/Settings.h\"", "kalvor_app");
    tree.file ("app/Settings.h", "<juce_core/juce_core.h>");
    tree.file ("app/Fonts.cpp", "<BinaryData.h>", "kalvor_app");
    tree.file ("app/Preview.cpp", "\"main/MainComponent.h\"", "kalvor_app");
    tree.file ("app/MainWindow.cpp", "\"main/MainComponent.h\"", "kalvor_application");
    tree.file ("app/MainWindow.h", "\"main/MainComponent.h\"");
    tree.file ("app/Stray.h", "\"kit/KitDocument.h\"");
    tree.file ("sound/Player.cpp", "\"kit/KitDocument.h\"", "kalvor_sound");
    tree.file ("sound/Player.h", "\"testsupport/TestFolder.h\"");
    tree.file ("sound/tests/Player.test.cpp", "\"kit/KitDocument.h\"");
    tree.file ("kit/KitDocument.cpp", "\"sound/Player.h\"", "kalvor_kit");
    tree.file ("kit/KitDocument.h", "\"app/Settings.h\"");
    tree.file ("main/MainComponent.cpp", "\"kiteditor/KitView.h\"", "kalvor_main");
    tree.file ("main/MainComponent.h", "\"app/MainWindow.h\"");
    tree.file ("kiteditor/KitView.cpp", "\"kit/KitDocument.h\"", "kalvor_kiteditor");
    tree.file ("kiteditor/KitView.h", "\"sound/Player.h\"");
    tree.file ("testsupport/TestFolder.cpp", "\"main/MainComponent.h\"", "kalvor_testsupport");
    tree.file ("testsupport/TestFolder.h", "<filesystem>");

    EXPECT_EQ (sorted (findViolations (tree.libraries, tree.root.path())),
               sorted ({
                   "app/Preview.cpp:2 of kalvor_app includes main/MainComponent.h of kalvor_main (main, subsystem 9), but it uses no other subsystem",
                   "app/Stray.h:2 of kalvor_app includes kit/KitDocument.h of kalvor_kit (kit, subsystem 4), but it uses no other subsystem",
                   "sound/Player.cpp:2 of kalvor_sound includes kit/KitDocument.h of kalvor_kit (kit, subsystem 4), but it may use subsystem 1",
                   "sound/Player.h:2 of kalvor_sound includes testsupport/TestFolder.h of kalvor_testsupport (testsupport), which is test support or a tool",
                   "main/MainComponent.h:2 of kalvor_main includes app/MainWindow.h of kalvor_application (app, the application), but it may use subsystems 1, 2, 3, 4, 5, 6, 7, 8",
                   "kalvor_kiteditor (kiteditor, subsystem 5) links kalvor_soundeditor (soundeditor, subsystem 3), but it may use subsystems 1, 2, 4",
                   "kalvor_widgets (widgets) is in a folder that has no place in the order of building",
               }));
}
