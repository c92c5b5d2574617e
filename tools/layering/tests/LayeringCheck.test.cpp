/*
 * Tests readLinkGraph and findViolations in two ways. First against the link graph and source root
 * the build hands in, which must hold no violations and must report links deliberately added
 * against the order. Then against small fixture trees written into a TestFolder, whose expected
 * sentences are compared word for word. A fixture declares its libraries with FixtureTree::library
 * before writing files with FixtureTree::file, because a file credited to a library needs that
 * library already in the list. Both sides are sorted, so the order in which violations are
 * reported is never tested.
 */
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
    // Takes a copy so the compared vectors stay as given.
    std::vector<std::string> sorted (std::vector<std::string> texts)
    {
        std::sort (texts.begin(), texts.end());
        return texts;
    }

    // Throws rather than returning end, so a misspelt name fails the test with that name. The
    // reference points into the vector and is invalidated when the vector grows.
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

        // The returned reference is only good until the next call, since push_back may reallocate
        // the vector.
        Library& library (const std::string& name, const std::string& folder, std::vector<std::string> links = {})
        {
            libraries.push_back ({ name, folder, std::move (links), {} });
            return libraries.back();
        }

        /** A source compiled by the library (the last one made for a .cpp), or a header. */
        void file (const std::string& path, const std::string& include, const std::string& libraryName = {})
        {
            writeFile (root / path, "#pragma once\n#include " + include + "\n");
            // A header is given no library here, so findViolations credits it by the rule for
            // headers: the library compiling the source of the same name beside it, or else its
            // folder's library.
            if (! libraryName.empty())
                named (libraries, libraryName).sources.push_back (root / path);
        }
    };
} // namespace

TEST (Layering, TheBuiltTreeFollowsTheOrderOfBuilding)
{
    // At least ten libraries, so an empty or cut-short link graph cannot pass by having nothing to
    // check.
    const auto libraries = readLinkGraph (KALVOR_LINK_GRAPH);
    ASSERT_GE (libraries.size(), 10u);
    // const_cast only because named takes a mutable vector; the library is only read.
    EXPECT_EQ (named (const_cast<std::vector<Library>&> (libraries), "kalvor_sound").folder, "sound");

    EXPECT_EQ (findViolations (libraries, KALVOR_SOURCE_ROOT_FOR_TESTS), std::vector<std::string> {});
}

TEST (Layering, ALinkAgainstTheOrderAddedToTheBuiltTreeIsReported)
{
    auto libraries = readLinkGraph (KALVOR_LINK_GRAPH);
    // Three links added to the unaltered built tree, which the previous test shows clean. Sound
    // (2) uses kit (4), engine (10) uses main (9), and kit/transfer uses test support. Exactly
    // three sentences must come back.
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
    // kalvor_app and kalvor_application share the folder app. A header there belongs to
    // kalvor_application only when that library compiles the source of the same name beside it,
    // and otherwise to kalvor_app.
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
    // pluginhost/bulk (8) may use kit (4), so this link is in order. The kiteditor link to
    // soundeditor (3) is not, since 5 may use only 1, 2 and 4.
    tree.library ("kalvor_pluginbulk", "pluginhost/bulk", { "kalvor_kit" });
    tree.library ("kalvor_widgets", "widgets", { "kalvor_app" });

    tree.file ("app/Settings.cpp", "\"app/Settings.h\"", "kalvor_app");
    tree.file ("app/Settings.h", "<juce_core/juce_core.h>");
    tree.file ("app/Fonts.cpp", "<BinaryData.h>", "kalvor_app");
    tree.file ("app/Preview.cpp", "\"main/MainComponent.h\"", "kalvor_app");
    // Because kalvor_application compiles app/MainWindow.cpp, app/MainWindow.h is its header. So
    // main/MainComponent.h including it is reported against the application, which main (9) may
    // not use.
    tree.file ("app/MainWindow.cpp", "\"main/MainComponent.h\"", "kalvor_application");
    tree.file ("app/MainWindow.h", "\"main/MainComponent.h\"");
    // No source of this name exists, so the header falls to kalvor_app and its kit include is
    // reported.
    tree.file ("app/Stray.h", "\"kit/KitDocument.h\"");
    tree.file ("sound/Player.cpp", "\"kit/KitDocument.h\"", "kalvor_sound");
    tree.file ("sound/Player.h", "\"testsupport/TestFolder.h\"");
    // A file under a tests folder is left out, so this include against the order is not reported.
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
                   "app/Preview.cpp:2 of kalvor_app includes main/MainComponent.h of kalvor_main (main, subsystem 9), but it may use only the platform, text, resources and style libraries of subsystem 1",
                   "app/Stray.h:2 of kalvor_app includes kit/KitDocument.h of kalvor_kit (kit, subsystem 4), but it may use only the platform, text, resources and style libraries of subsystem 1",
                   "sound/Player.cpp:2 of kalvor_sound includes kit/KitDocument.h of kalvor_kit (kit, subsystem 4), but it may use subsystem 1",
                   "sound/Player.h:2 of kalvor_sound includes testsupport/TestFolder.h of kalvor_testsupport (testsupport), which is test support or a tool",
                   "main/MainComponent.h:2 of kalvor_main includes app/MainWindow.h of kalvor_application (app, the application), but it may use subsystems 1, 2, 3, 4, 5, 6, 7, 8",
                   "kalvor_kiteditor (kiteditor, subsystem 5) links kalvor_soundeditor (soundeditor, subsystem 3), but it may use subsystems 1, 2, 4",
                   "kalvor_widgets (widgets) is in a folder that has no place in the order of building",
               }));
}

TEST (Layering, TheFoundationsLibrariesAreBuiltOneAfterAnotherAndOnlyThePlatformLayerSeesTheSystem)
{
    struct Case
    {
        const char* file;
        const char* include;
        /** The library that compiles the file; empty for a header. */
        const char* library;
        /** The violation reported, empty when the include is in order. */
        std::string violation;
    };

    // Look.h is expected to be reported though it spells <Windows.h> with a capital W, because
    // only the two fallback-font sources of ui/style are exempt. <csignal> is a standard header
    // and passes. A source under kit/tests and one of the test support may include system headers.
    const std::vector<Case> cases {
        // Each foundation library uses only those built before it.
        { "app/platform/linux/Files.cpp", "\"app/Utf8Text.h\"", "kalvor_platform", "app/platform/linux/Files.cpp:2 of kalvor_platform includes app/Utf8Text.h of kalvor_text (app, subsystem 1: text), but it uses no other library" },
        { "app/Utf8Text.cpp", "\"app/RegularFiles.h\"", "kalvor_text", "app/Utf8Text.cpp:2 of kalvor_text includes app/RegularFiles.h of kalvor_app (app, subsystem 1: app), but it may use only the platform library of subsystem 1" },
        { "app/Utf8Text.h", "\"app/Utf8Paths.h\"", "", "" },
        { "app/TextCase.cpp", "\"app/platform/TextCase.h\"", "kalvor_text", "" },
        { "ui/style/Look.cpp", "\"app/TextCase.h\"", "kalvor_style", "" },
        { "ui/style/Fonts.cpp", "\"app/Logging.h\"", "kalvor_style", "ui/style/Fonts.cpp:2 of kalvor_style includes app/Logging.h of kalvor_app (app, subsystem 1: app), but it may use only the platform, text and resources libraries of subsystem 1" },
        { "ui/style/Picture.cpp", "<BinaryData.h>", "kalvor_style", "" },
        { "app/Dialog.cpp", "\"ui/style/Look.h\"", "kalvor_app", "" },
        { "app/crash/Report.cpp", "\"app/Logging.h\"", "kalvor_crash", "" },
        { "app/Logging.cpp", "\"app/crash/Report.h\"", "kalvor_app", "app/Logging.cpp:2 of kalvor_app includes app/crash/Report.h of kalvor_crash (app/crash, subsystem 1: crash), but it may use only the platform, text, resources and style libraries of subsystem 1" },
        // Operating-system headers only in the platform layer and the fallback-font lookups.
        { "app/platform/linux/Lock.cpp", "<sys/file.h>", "kalvor_platform", "" },
        { "app/platform/windows/Lock.cpp", "<windows.h>", "kalvor_platform", "" },
        { "ui/style/FallbackFontsGdi.cpp", "<windows.h>", "kalvor_style", "" },
        { "ui/style/FallbackFontsFontconfig.cpp", "<fontconfig/fontconfig.h>", "kalvor_style", "" },
        { "ui/style/Look.h", "<Windows.h>", "", "ui/style/Look.h:2 of kalvor_style includes <Windows.h>, an operating-system header outside the platform layer (app/platform)" },
        { "app/Settings.cpp", "<unistd.h>", "kalvor_app", "app/Settings.cpp:2 of kalvor_app includes <unistd.h>, an operating-system header outside the platform layer (app/platform)" },
        { "kit/Pictures.cpp", "<sys/stat.h>", "kalvor_kit", "kit/Pictures.cpp:2 of kalvor_kit includes <sys/stat.h>, an operating-system header outside the platform layer (app/platform)" },
        { "main/Window.cpp", "<X11/Xlib.h>", "kalvor_main", "main/Window.cpp:2 of kalvor_main includes <X11/Xlib.h>, an operating-system header outside the platform layer (app/platform)" },
        { "kit/Archive.cpp", "<csignal>", "kalvor_kit", "" },
        { "kit/tests/Pictures.test.cpp", "<sys/stat.h>", "kalvor_kit", "" },
        { "testsupport/Spawn.cpp", "<windows.h>", "kalvor_testsupport", "" },
    };

    FixtureTree tree;
    // Libraries are listed out of building order (style links resources, declared after it), so
    // the check must rank them by folder and name, not by position.
    tree.library ("kalvor_platform", "app/platform");
    tree.library ("kalvor_text", "app", { "kalvor_platform" });
    tree.library ("kalvor_app", "app", { "kalvor_text", "kalvor_style" });
    tree.library ("kalvor_crash", "app/crash", { "kalvor_app" });
    tree.library ("kalvor_style", "ui/style", { "kalvor_text", "kalvor_resources" });
    tree.library ("kalvor_resources", "resources");
    tree.library ("kalvor_kit", "kit", { "kalvor_app" });
    tree.library ("kalvor_main", "main", { "kalvor_kit" });
    tree.library ("kalvor_testsupport", "testsupport", { "kalvor_main" });

    // A header the text library lists as its own, though it compiles no source of its name.
    named (tree.libraries, "kalvor_text").sources.push_back (tree.root / "app/Utf8Paths.h");
    // kalvor_text compiles no Utf8Paths.cpp, so only this listing makes app/Utf8Paths.h its own.
    // Without it the header would fall to kalvor_app, and app/Utf8Text.h (text) including it would
    // be a use of a later library.
    tree.file ("app/Utf8Paths.h", "<string>");

    std::vector<std::string> expected;
    // Files are written in table order. findViolations runs only after all exist, so a header such
    // as app/Logging.h is credited by a source written after its includer.
    for (const auto& c : cases)
    {
        tree.file (c.file, c.include, c.library);
        if (! c.violation.empty())
            expected.push_back (c.violation);
    }

    EXPECT_EQ (sorted (findViolations (tree.libraries, tree.root.path())), sorted (expected));
}
