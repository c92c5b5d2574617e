#pragma once

#include <filesystem>
#include <string>
#include <vector>

/** The order of building as a check. Each library of the layout belongs to a subsystem
    by its folder, and may use (link, and include headers of) the libraries of its own
    subsystem and of the subsystems built before it that it needs:

        1  the application foundation, in its own order (below)
        2  sound                                                1
        3  soundeditor                                          1 2
        4  kit, kit/transfer                                    1 2
        5  kiteditor                                            1 2 4
        6  pluginhost/engine                                    1 2
        7  pluginhost/screens                                   1 2 6
        8  pluginhost/bulk                                      1 2 4 6 7
        9  main                                                 1 to 8
       10  engine                                               1 2
           the application library (kalvor_application)       1 to 10

    The foundation's libraries are built one after another, each using only those before
    it: the platform layer (app/platform), the text and file helpers (kalvor_text, in
    app), the embedded resources (resources), the control styles (ui/style), the rest of
    app, and crash collection (app/crash).

    Where an earlier subsystem must call a later one, it declares an interface that the
    later one implements. The test support and the tools may use any library; no library
    of the layout may use them.

    Operating-system headers (windows.h and the rest of the Windows SDK, unistd.h, fcntl.h,
    dlfcn.h, sys/..., X11/..., the system's font service and the like) are included only
    by the platform layer, and by the fallback-font lookups of ui/style
    (FallbackFontsGdi.cpp and FallbackFontsFontconfig.cpp), which ask the system's font
    service for fonts on the framework's behalf. Test programs and the test support are
    not held to it: they make the hostile conditions and child processes the tests need
    with the system's own calls, which the studio never makes and its platform layer
    should not carry. */
namespace kalvor::layering
{
    /** One library as the build knows it. */
    struct Library
    {
        std::string name;
        /** Relative to the source root, '/'-separated. */
        std::string folder;
        /** The targets and libraries it links directly. */
        std::vector<std::string> links;
        /** Its source files, absolute. */
        std::vector<std::filesystem::path> sources;
    };

    /** Reads the link graph the build writes (cmake/LinkGraph.cmake). Throws
        std::runtime_error when the file cannot be read. */
    std::vector<Library> readLinkGraph (const std::filesystem::path& file);

    /** Every use that runs against the order of building, one sentence each: links
        between the libraries, quoted #include lines of their sources and of the headers
        in their folders, and operating-system headers included outside the platform layer
        (tests and benchmarks left out). Empty when all is in order. A header goes with the
        library that compiles the source of the same name beside it or lists the header
        among its sources, any other with the library of its folder (in app, kalvor_app). */
    std::vector<std::string> findViolations (const std::vector<Library>& libraries, const std::filesystem::path& sourceRoot);
} // namespace kalvor::layering
