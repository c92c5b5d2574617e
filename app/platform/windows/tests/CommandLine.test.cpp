// A child's C runtime reads back every argument the studio starts it with, whatever the
// argument holds: the command line is checked through a real child's argv.

#include "app/platform/windows/CommandLine.h"

#include "app/Utf8Paths.h"
#include "app/platform/windows/WindowsText.h"
#include "testsupport/SpawnedProcess.h"
#include "testsupport/TestFolder.h"

#include <fstream>
#include <gtest/gtest.h>

namespace
{
    /** The arguments the echo child printed, decoded. */
    std::vector<std::string> echoedArguments (const std::filesystem::path& output)
    {
        std::vector<std::string> arguments;
        std::ifstream in (output);
        constexpr std::string_view prefix = "argument:";

        for (std::string line; std::getline (in, line);)
        {
            // A line may end in a carriage return; it is dropped so that it is never read as part
            // of a digit group.
            if (! line.empty() && line.back() == '\r')
                line.pop_back();

            // Only lines the echo child wrote are decoded; anything else in the file is skipped.
            if (! line.starts_with (prefix))
                continue;

            std::wstring units;
            // Each group of four hexadecimal digits is one UTF-16 unit: "argument:00410042" gives
            // "AB", and a bare "argument:" gives an empty argument.
            for (std::size_t i = prefix.size(); i + 4 <= line.size(); i += 4)
                units += static_cast<wchar_t> (std::stoul (line.substr (i, 4), nullptr, 16));

            // Surrogate pairs come back as separate units and are joined into one character by
            // this conversion.
            arguments.push_back (kalvor::studio::platform::windows::utf8FromWide (units));
        }

        return arguments;
    }
} // namespace

TEST (CommandLine, AChildReadsBackEveryArgumentAsItWasGiven)
{
    kalvor::testsupport::TestFolder folder ("command line");

    // The program's own path with a blank in it.
    const auto program = folder / "echo child" / "argument echo.exe";
    std::filesystem::create_directories (program.parent_path());
    // The copy sits under folders with blanks in their names, so the program path, which is also
    // argv[0], must be quoted correctly.
    std::filesystem::copy_file (kalvor::studio::pathFromUtf8 (KALVOR_ARGUMENT_ECHO), program);

    // The cases cover empty arguments first and last, embedded quotes, backslashes before a quote
    // and at the end, a UNC path, and non-ASCII text; the two adjacent literals join into one
    // argument.
    const std::vector<std::string> table {
        "",
        "plain",
        "two words",
        "tab\there",
        "say \"hi\"",
        "\"",
        "\\\"",
        "a\\\\\"b",
        "C:\\Kits\\Rock",
        "C:\\Kits\\Rock Kit\\",
        "ends in two\\\\",
        "\\\\server\\share\\",
        "R\xc3\xa4"
        "de \xe9\xbc\x93",
        "",
    };

    // The program path leads the list, so the test checks argv[0] as well.
    std::vector<std::string> arguments { kalvor::studio::utf8Of (program) };
    arguments.insert (arguments.end(), table.begin(), table.end());

    const auto output = folder / "echoed.txt";
    {
        // The inner block ends the child object before the output file is read.
        kalvor::testsupport::SpawnedProcess child (arguments, {}, output);
        ASSERT_TRUE (kalvor::testsupport::exitedWith (child.waitForExit(), 0));
    }

    // On a mismatch, the command line built from these arguments is printed next to the
    // difference.
    EXPECT_EQ (echoedArguments (output), arguments)
        << kalvor::studio::platform::windows::utf8FromWide (kalvor::studio::platform::windows::commandLineOf (arguments));
}
