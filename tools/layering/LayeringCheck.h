#pragma once

#include <filesystem>
#include <string>
#include <vector>

/** The order of building as a check. Each library of the layout belongs to a subsystem
    by its folder, and may use (link, and include headers of) the libraries of its own
    subsystem and of the subsystems built before it that it needs:

        1  app/platform, app, app/crash, ui/style, resources   (nothing else)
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

    Where an earlier subsystem must call a later one, it declares an interface that the
    later one implements. The test support and the tools may use any library; no library
    of the layout may use them. */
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
        between the libraries, and quoted #include lines of their sources and of the
        headers in their folders (tests and benchmarks left out). Empty when all is in
        order. */
    std::vector<std::string> findViolations (const std::vector<Library>& libraries, const std::filesystem::path& sourceRoot);
} // namespace kalvor::layering
