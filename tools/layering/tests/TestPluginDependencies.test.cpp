/*
 * Checks findMissingTestPluginDependencies two ways: on the programs read from the built tree,
 * where it must report nothing, and on a scratch source tree, where it must name the one program
 * that includes testsupport/TestInstrument.h only through a fixture header and does not depend on
 * kalvor_test_plugins.
 */
#include "tools/layering/TestPluginDependencies.h"

#include "testsupport/TestFolder.h"

#include <gtest/gtest.h>

using kalvor::layering::findMissingTestPluginDependencies;
using kalvor::layering::Program;
using kalvor::layering::readPrograms;
using kalvor::testsupport::TestFolder;
using kalvor::testsupport::writeFile;

TEST (TestPluginDependencies, EveryProgramOfTheBuiltTreeThatHostsThePluginsBuildsThemFirst)
{
    const auto programs = readPrograms (KALVOR_PROGRAMS);
    // An empty or short list would let the next check pass with nothing checked, so the test first
    // requires that reading the tree found at least 10 programs.
    ASSERT_GE (programs.size(), 10u);

    EXPECT_EQ (findMissingTestPluginDependencies (programs, KALVOR_SOURCE_ROOT_FOR_TESTS), std::vector<std::string> {});
}

TEST (TestPluginDependencies, AProgramThatReachesThePluginsThroughAFixtureMustDependOnThem)
{
    TestFolder root ("programs");
    writeFile (root / "main/tests/Fixture.h", "#pragma once\n#include \"testsupport/TestInstrument.h\"\n");
    writeFile (root / "main/tests/Capture.test.cpp", "#include \"Fixture.h\"\n");
    writeFile (root / "main/tests/Direct.test.cpp", "#include \"testsupport/TestInstrument.h\"\n");
    writeFile (root / "main/tests/Plain.test.cpp", "#include \"main/tests/Other.h\"\n#include <vector>\n");
    writeFile (root / "main/tests/Other.h", "#pragma once\n");

    // Only capture_tests is expected in the report: it reaches the plug-ins through Fixture.h but
    // depends only on other_target. direct_tests includes the header directly but depends on
    // kalvor_test_plugins, and plain_tests includes only Other.h and <vector>.
    const std::vector<Program> programs {
        { "capture_tests", { "other_target" }, { root / "main/tests/Capture.test.cpp" } },
        { "direct_tests", { "kalvor_test_plugins" }, { root / "main/tests/Direct.test.cpp" } },
        { "plain_tests", {}, { root / "main/tests/Plain.test.cpp" } },
    };

    // The message names the header that does the including, with its path relative to the root,
    // not the test file that was listed.
    EXPECT_EQ (findMissingTestPluginDependencies (programs, root.path()),
               std::vector<std::string> { "capture_tests hosts the test plug-ins (main/tests/Fixture.h includes testsupport/TestInstrument.h) "
                                          "but does not depend on kalvor_test_plugins: add kalvor_use_test_plugins(capture_tests)" });
}
