#include "tools/layering/LayeringCheck.h"
#include "app/Utf8Paths.h"

#include <algorithm>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <stdexcept>

namespace kalvor::layering
{
    namespace
    {
        namespace fs = std::filesystem;

        struct Layer
        {
            int subsystem;
            std::set<int> uses;
        };

        constexpr const char* applicationLibrary = "kalvor_application";

        /** The subsystem of a folder of the layout, with what it may use. */
        std::optional<Layer> layerOfFolder (const std::string& folder)
        {
            static const std::map<std::string, Layer> layers {
                { "app/platform", { 1, {} } },
                { "app", { 1, {} } },
                { "app/crash", { 1, {} } },
                { "ui/style", { 1, {} } },
                { "resources", { 1, {} } },
                { "sound", { 2, { 1 } } },
                { "soundeditor", { 3, { 1, 2 } } },
                { "kit", { 4, { 1, 2 } } },
                { "kit/transfer", { 4, { 1, 2 } } },
                { "kiteditor", { 5, { 1, 2, 4 } } },
                { "pluginhost/engine", { 6, { 1, 2 } } },
                { "pluginhost/screens", { 7, { 1, 2, 6 } } },
                { "pluginhost/bulk", { 8, { 1, 2, 4, 6, 7 } } },
                { "main", { 9, { 1, 2, 3, 4, 5, 6, 7, 8 } } },
                { "engine", { 10, { 1, 2 } } },
            };

            const auto found = layers.find (folder);
            return found != layers.end() ? std::optional<Layer> (found->second) : std::nullopt;
        }

        /** The test support and the tools: free to use the layout, not to be used by it. */
        bool isOutsideTheLayout (const std::string& folder)
        {
            return folder == "testsupport" || folder.rfind ("testsupport/", 0) == 0 || folder.rfind ("tools/", 0) == 0;
        }

        std::optional<Layer> layerOf (const Library& library)
        {
            if (library.name == applicationLibrary)
                return Layer { 11, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 } };

            return layerOfFolder (library.folder);
        }

        std::string describe (const Library& library, const std::optional<Layer>& layer)
        {
            const auto place = ! layer                              ? std::string()
                               : library.name == applicationLibrary ? std::string (", the application")
                                                                    : ", subsystem " + std::to_string (layer->subsystem);
            return library.name + " (" + library.folder + place + ")";
        }

        std::string usesText (const Layer& layer)
        {
            if (layer.uses.empty())
                return "it uses no other subsystem";

            std::string text;
            for (const auto subsystem : layer.uses)
                text += (text.empty() ? "" : ", ") + std::to_string (subsystem);

            return "it may use subsystem" + std::string (layer.uses.size() > 1 ? "s " : " ") + text;
        }

        /** Empty when the user may use the used library, else the used library and why not. */
        std::string refusal (const Library& user, const Library& used)
        {
            const auto userLayer = layerOf (user);
            const auto usedLayer = layerOf (used);

            if (&user == &used || ! userLayer)
                return {};

            if (isOutsideTheLayout (used.folder))
                return describe (used, usedLayer) + ", which is test support or a tool";

            if (! usedLayer)
                return {}; // reported for that library itself

            if (usedLayer->subsystem == userLayer->subsystem || userLayer->uses.count (usedLayer->subsystem) != 0)
                return {};

            return describe (used, usedLayer) + ", but " + usesText (*userLayer);
        }

        std::string relativeText (const fs::path& file, const fs::path& root)
        {
            return kalvor::studio::genericUtf8Of (fs::relative (file, root));
        }

        bool isTestOrBenchmark (const std::string& relativeFile)
        {
            static const std::regex pattern ("(^|/)(tests|benchmarks)/|\\.(test|bench)\\.cpp$");
            return std::regex_search (relativeFile, pattern);
        }

        /** Which library each source and header of the layout belongs to. A header goes with
            the library that compiles the source of the same name beside it, else with the
            first library of its folder. */
        class Owners
        {
        public:
            Owners (const std::vector<Library>& libraries, const fs::path& sourceRoot) : root (sourceRoot)
            {
                for (const auto& library : libraries)
                {
                    firstOfFolder.try_emplace (library.folder, &library);
                    for (const auto& source : library.sources)
                        byStem[stemKey (source)] = &library;
                }
            }

            const Library* ownerOf (const fs::path& file) const
            {
                if (const auto found = byStem.find (stemKey (file)); found != byStem.end())
                    return found->second;

                const auto folder = relativeText (file.parent_path(), root);
                if (const auto found = firstOfFolder.find (folder); found != firstOfFolder.end())
                    return found->second;

                return nullptr;
            }

            const Library* ofFolder (const std::string& folder) const
            {
                const auto found = firstOfFolder.find (folder);
                return found != firstOfFolder.end() ? found->second : nullptr;
            }

        private:
            static std::string stemKey (const fs::path& file) { return kalvor::studio::utf8Of ((file.parent_path() / file.stem()).lexically_normal()); }

            fs::path root;
            std::map<std::string, const Library*> byStem;
            std::map<std::string, const Library*> firstOfFolder;
        };

        void checkIncludes (const Library& library, const fs::path& file, const Owners& owners, const fs::path& root, std::vector<std::string>& violations)
        {
            static const std::regex includeLine (R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");

            std::ifstream in (file);
            std::string line;

            for (int number = 1; std::getline (in, line); ++number)
            {
                std::smatch match;
                if (! std::regex_search (line, match, includeLine))
                    continue;

                const auto name = match[2].str();
                const Library* used = nullptr;
                std::string usedFolder;

                if (match[1] == "<")
                {
                    // The embedded resources' generated header is the one angle include of ours.
                    if (name != "BinaryData.h")
                        continue;
                    used = owners.ofFolder ("resources");
                    usedFolder = "resources";
                }
                else
                {
                    // Includes are qualified from the source root; an unqualified one is a
                    // file beside the includer.
                    auto target = (root / name).lexically_normal();
                    if (name.find ('/') == std::string::npos)
                        target = (file.parent_path() / name).lexically_normal();

                    used = owners.ownerOf (target);
                    usedFolder = relativeText (target.parent_path(), root);
                }

                const auto where = relativeText (file, root) + ":" + std::to_string (number) + " of " + library.name;

                if (used == nullptr)
                {
                    if (isOutsideTheLayout (usedFolder))
                        violations.push_back (where + " includes " + name + ", which is test support or a tool");
                    continue;
                }

                if (const auto why = refusal (library, *used); ! why.empty())
                    violations.push_back (where + " includes " + name + " of " + why);
            }
        }
    } // namespace

    std::vector<Library> readLinkGraph (const fs::path& file)
    {
        std::ifstream in (file);
        if (! in)
            throw std::runtime_error ("cannot read the link graph " + kalvor::studio::utf8Of (file) + " (configure the build first)");

        std::vector<Library> libraries;
        std::string line;

        while (std::getline (in, line))
        {
            const auto space = line.find (' ');
            const auto key = line.substr (0, space);
            const auto value = space == std::string::npos ? std::string() : line.substr (space + 1);

            if (key == "library")
                libraries.push_back ({ value, {}, {}, {} });
            else if (libraries.empty())
                continue;
            else if (key == "folder")
                libraries.back().folder = value;
            else if (key == "link")
                libraries.back().links.push_back (value);
            else if (key == "source")
                libraries.back().sources.emplace_back (value);
        }

        return libraries;
    }

    std::vector<std::string> findViolations (const std::vector<Library>& libraries, const fs::path& sourceRoot)
    {
        std::vector<std::string> violations;
        std::map<std::string, const Library*> byName;
        for (const auto& library : libraries)
            byName[library.name] = &library;

        const Owners owners (libraries, sourceRoot);
        std::set<fs::path> headersSeen;

        for (const auto& library : libraries)
        {
            if (isOutsideTheLayout (library.folder))
                continue;

            const auto layer = layerOf (library);
            if (! layer)
            {
                violations.push_back (describe (library, layer) + " is in a folder that has no place in the order of building");
                continue;
            }

            for (const auto& link : library.links)
                if (const auto used = byName.find (link); used != byName.end())
                    if (const auto why = refusal (library, *used->second); ! why.empty())
                        violations.push_back (describe (library, layer) + " links " + why);

            // Its compiled sources, and the headers of its folder that go with it.
            std::vector<fs::path> files;
            for (const auto& source : library.sources)
                if (kalvor::studio::utf8Of (source.lexically_normal()).rfind (kalvor::studio::utf8Of (sourceRoot.lexically_normal()), 0) == 0 && fs::exists (source))
                    files.push_back (source);

            std::error_code ignored;
            for (const auto& entry : fs::directory_iterator (sourceRoot / library.folder, ignored))
            {
                const auto extension = entry.path().extension();
                if ((extension == ".h" || extension == ".hpp") && owners.ownerOf (entry.path()) == &library && headersSeen.insert (entry.path()).second)
                    files.push_back (entry.path());
            }

            for (const auto& file : files)
                if (! isTestOrBenchmark (relativeText (file, sourceRoot)))
                    checkIncludes (library, file, owners, sourceRoot, violations);
        }

        return violations;
    }
} // namespace kalvor::layering
