#pragma once

#include "tools/fakemodule/FakeModuleServer.h"

#include <functional>
#include <optional>
#include <string>
#include <vector>

/** The command line of kalvor-fakemodule, the fake module run by hand. */
namespace kalvor::fakemodule::commandline
{
    /** The environment variable that may carry the module's password. */
    inline constexpr const char* passwordVariable = "KALVOR_FAKEMODULE_PASSWORD";

    /** The text --help prints. */
    const char* usage();

    /** What the command line asks for: a server to run, or the help text. */
    struct Request
    {
        Options options;
        bool showHelp = false;
    };

    /** Reads the arguments (without the program name). An environment variable is looked
        up through the function given, which answers nothing for an unset one. Throws
        std::invalid_argument with a sentence that names the argument at fault and says
        what it needs. */
    Request parse (const std::vector<std::string>& arguments,
                   const std::function<std::optional<std::string> (const char*)>& environment);
} // namespace kalvor::fakemodule::commandline
