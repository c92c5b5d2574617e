#pragma once

#include <filesystem>
#include <string>
#include <vector>

/** The build's order for the VST3 test plug-ins as a check: a program that hosts them (its
    sources include testsupport/TestInstrument.h, directly or through the tree's own
    headers) must depend on the target that builds them (kalvor_use_test_plugins), or a
    build of that program alone runs its tests without the plug-ins. */
namespace kalvor::layering
{
    /** One program (test, benchmark or tool) as the build knows it. */
    struct Program
    {
        std::string name;
        /** The targets it depends on by add_dependencies. */
        std::vector<std::string> dependencies;
        /** Its source files, absolute. */
        std::vector<std::filesystem::path> sources;
    };

    /** Reads the programs file the build writes (cmake/LinkGraph.cmake). Throws
        std::runtime_error when the file cannot be read. */
    std::vector<Program> readPrograms (const std::filesystem::path& file);

    /** One sentence for every program that hosts the test plug-ins without depending on
        kalvor_test_plugins; empty when every one does. Quoted includes are followed through
        the files of the source root (qualified from the root, or beside the includer). */
    std::vector<std::string> findMissingTestPluginDependencies (const std::vector<Program>& programs, const std::filesystem::path& sourceRoot);
} // namespace kalvor::layering
