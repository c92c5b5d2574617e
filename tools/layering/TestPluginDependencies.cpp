/*
 * Reads the programs file into Program records, then checks each program that does not already
 * depend on the plug-ins target by walking the quoted includes of its sources until one reaches
 * the plug-ins' header. readPrograms must run first, since its records feed
 * findMissingTestPluginDependencies. That function builds a fresh IncludeWalk for every program
 * and stops at the first source that reaches the header. The file it reports is the includer that
 * names the header, not the source the walk began from.
 */
#include "tools/layering/TestPluginDependencies.h"
#include "app/Utf8Paths.h"

#include <algorithm>
#include <fstream>
#include <optional>
#include <regex>
#include <set>
#include <stdexcept>

namespace kalvor::layering
{
    namespace
    {
        namespace fs = std::filesystem;

        constexpr const char* pluginsTarget = "kalvor_test_plugins";
        constexpr const char* pluginsHeader = "testsupport/TestInstrument.h";

        /** Follows the quoted includes of the tree from one file; remembers every file it
            read, so each is read once per program. */
        class IncludeWalk
        {
        public:
            explicit IncludeWalk (fs::path sourceRoot) : root (std::move (sourceRoot)) {}

            /** The file through which `file` reaches the plug-ins' header, if it does. */
            std::optional<fs::path> reachesPlugins (const fs::path& file)
            {
                // Normalising first makes "sound/../sound/Player.h" and "sound/Player.h" one
                // entry. A file already seen adds nothing, which also ends include cycles.
                if (! seen.insert (file.lexically_normal()).second)
                    return std::nullopt;

                // Only quoted includes match, with spaces allowed around '#'. Angle-bracket
                // includes such as <windows.h> are never followed. Group 1 is the path between the
                // quotes.
                static const std::regex includeLine (R"re(^\s*#\s*include\s*"([^"]+)")re");
                std::ifstream in (file);
                std::string line;

                while (std::getline (in, line))
                {
                    std::smatch match;
                    if (! std::regex_search (line, match, includeLine))
                        continue;

                    const auto name = match[1].str();

                    // The header is recognised only by this exact spelling.
                    if (name == pluginsHeader)
                        return file;

                    // A name with a '/' is taken from the source root ("sound/Player.h" gives
                    // <root>/sound/Player.h). A bare name such as "Player.h" is looked up beside
                    // the includer instead.
                    auto target = (root / name).lexically_normal();
                    if (name.find ('/') == std::string::npos)
                        target = (file.parent_path() / name).lexically_normal();

                    // Passing an error_code keeps the test from throwing. A target that is not a
                    // regular file in the tree, such as a library's header, is skipped and the
                    // next line is read.
                    std::error_code error;
                    if (fs::is_regular_file (target, error))
                        if (const auto through = reachesPlugins (target))
                            return through;
                }

                return std::nullopt;
            }

        private:
            fs::path root;
            // Shared by every reachesPlugins call on this walk, so a header reached from two
            // sources of one program is read once.
            std::set<fs::path> seen;
        };
    } // namespace

    // Each line is a key, one space, then a value. "program" opens a record, and "depends" and
    // "source" lines add to the last one opened. Lines before the first program and unknown keys
    // are dropped. Example: "program kalvor_tests", "depends kalvor_test_plugins", "source
    // /s/a.cpp" give one Program with one dependency and one source.
    std::vector<Program> readPrograms (const fs::path& file)
    {
        std::ifstream in (file);
        if (! in)
            throw std::runtime_error ("cannot read the programs file " + kalvor::studio::utf8Of (file) + " (configure the build first)");

        std::vector<Program> programs;
        std::string line;

        while (std::getline (in, line))
        {
            const auto space = line.find (' ');
            const auto key = line.substr (0, space);
            // Everything after the first space is the value, so a path containing spaces stays
            // whole. A line with no space has an empty value.
            const auto value = space == std::string::npos ? std::string() : line.substr (space + 1);

            if (key == "program")
                programs.push_back ({ value, {}, {} });
            else if (programs.empty())
                continue;
            else if (key == "depends")
                programs.back().dependencies.push_back (value);
            else if (key == "source")
                programs.back().sources.emplace_back (value);
        }

        return programs;
    }

    std::vector<std::string> findMissingTestPluginDependencies (const std::vector<Program>& programs, const fs::path& sourceRoot)
    {
        std::vector<std::string> missing;

        for (const auto& program : programs)
        {
            const auto& depends = program.dependencies;
            // A program that already depends on the target is passed over without reading any of
            // its files.
            if (std::find (depends.begin(), depends.end(), pluginsTarget) != depends.end())
                continue;

            // A fresh walk for each program, so a header read for an earlier program is read again
            // and counts for this one too.
            IncludeWalk walk (sourceRoot);

            for (const auto& source : program.sources)
            {
                // Sources are tried in listed order, and the first one that reaches the header
                // gives the program's single sentence.
                if (const auto through = walk.reachesPlugins (source))
                {
                    missing.push_back (program.name + " hosts the test plug-ins (" + kalvor::studio::genericUtf8Of (fs::relative (*through, sourceRoot))
                                       + " includes " + pluginsHeader + ") but does not depend on " + pluginsTarget
                                       + ": add kalvor_use_test_plugins(" + program.name + ")");
                    break;
                }
            }
        }

        return missing;
    }
} // namespace kalvor::layering
