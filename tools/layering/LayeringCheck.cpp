/*
 * Checks that the build's libraries keep to the order of building. readLinkGraph reads a text file
 * naming each library with its folder, links and sources. findViolations gives each library a
 * Layer by its name or its folder, then checks every link and every #include of its sources and of
 * its folder's headers against that layer. Owners decides which library a file belongs to, and
 * refusal and mayUse decide whether one library may use another. The result is a list of
 * sentences, one per violation, which is empty when the layout holds.
 */
#include "tools/layering/LayeringCheck.h"
#include "app/Utf8Paths.h"

#include <algorithm>
#include <cctype>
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

        // A library's place: its subsystem, its step within the foundation, and the other
        // subsystems it may use. A library may use another of its own subsystem only at the same
        // or an earlier step, and one of another subsystem only when that subsystem is in uses.
        struct Layer
        {
            int subsystem;
            /** The place of a foundation library in the foundation's own order (1 the
                platform layer, 2 text, ...); 0 in every other subsystem. */
            int step;
            // The other subsystems this one may use; its own subsystem is never listed and is
            // handled by step.
            std::set<int> uses;
        };

        constexpr const char* applicationLibrary = "kalvor_application";
        // The foundation is subsystem 1; its libraries order themselves by step instead of by
        // uses.
        constexpr int foundation = 1;

        /** The foundation's libraries in the order they are built, by their places. */
        const std::vector<std::string> foundationSteps { "", "platform", "text", "resources", "style", "app", "crash" };

        /** Libraries whose place is not that of their folder. */
        std::optional<Layer> layerOfLibraryName (const std::string& name)
        {
            // The application library is subsystem 11 and may use subsystems 1 to 10, whatever
            // folder it is in.
            if (name == applicationLibrary)
                return Layer { 11, 0, { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 } };

            // kalvor_text takes step 2, between the platform layer (1) and resources (3); no
            // folder entry of layerOfFolder gives that step.
            if (name == "kalvor_text")
                return Layer { foundation, 2, {} };

            return std::nullopt;
        }

        /** The subsystem of a folder of the layout, with what it may use. */
        std::optional<Layer> layerOfFolder (const std::string& folder)
        {
            // Lookup is by exact folder, so a subfolder not listed here has no place. kit and
            // kit/transfer share subsystem 4 with step 0, so either may use the other: 0 <= 0 in
            // mayUse.
            static const std::map<std::string, Layer> layers {
                { "app/platform", { foundation, 1, {} } },
                { "resources", { foundation, 3, {} } },
                { "ui/style", { foundation, 4, {} } },
                { "app", { foundation, 5, {} } },
                { "app/crash", { foundation, 6, {} } },
                { "sound", { 2, 0, { 1 } } },
                { "soundeditor", { 3, 0, { 1, 2 } } },
                { "kit", { 4, 0, { 1, 2 } } },
                { "kit/transfer", { 4, 0, { 1, 2 } } },
                { "kiteditor", { 5, 0, { 1, 2, 4 } } },
                { "pluginhost/engine", { 6, 0, { 1, 2 } } },
                { "pluginhost/screens", { 7, 0, { 1, 2, 6 } } },
                { "pluginhost/bulk", { 8, 0, { 1, 2, 4, 6, 7 } } },
                { "main", { 9, 0, { 1, 2, 3, 4, 5, 6, 7, 8 } } },
                { "engine", { 10, 0, { 1, 2 } } },
            };

            const auto found = layers.find (folder);
            return found != layers.end() ? std::optional<Layer> (found->second) : std::nullopt;
        }

        /** The test support and the tools: free to use the layout, not to be used by it. */
        bool isOutsideTheLayout (const std::string& folder)
        {
            // rfind (prefix, 0) == 0 is a starts-with test: "testsupport" itself, or any folder
            // under testsupport/ or tools/.
            return folder == "testsupport" || folder.rfind ("testsupport/", 0) == 0 || folder.rfind ("tools/", 0) == 0;
        }

        std::optional<Layer> layerOf (const Library& library)
        {
            // The name is tried first, so the two named libraries take their own place even in a
            // folder listed in layerOfFolder.
            if (auto byName = layerOfLibraryName (library.name))
                return byName;

            return layerOfFolder (library.folder);
        }

        // In the foundation, style (step 4) may use text (step 2), but text may not use style.
        // Outside the foundation every step is 0, so libraries of one subsystem may use each
        // other. Across subsystems only the uses set counts.
        bool mayUse (const Layer& user, const Layer& used)
        {
            if (used.subsystem == user.subsystem)
                return used.step <= user.step;

            return user.uses.count (used.subsystem) != 0;
        }

        std::string describe (const Library& library, const std::optional<Layer>& layer)
        {
            // E.g. "kalvor_app (app, subsystem 1: app)" for a foundation library, "name (folder,
            // subsystem 4)" for others, and just "name (folder)" without a layer.
            const auto place = ! layer                              ? std::string()
                               : library.name == applicationLibrary ? std::string (", the application")
                               : layer->step != 0                   ? ", subsystem 1: " + foundationSteps.at (static_cast<std::size_t> (layer->step))
                                                                    : ", subsystem " + std::to_string (layer->subsystem);
            return library.name + " (" + library.folder + place + ")";
        }

        // Joins with ", " and puts " and " before the last item: {"platform", "text", "resources"}
        // gives "platform, text and resources".
        std::string listed (const std::vector<std::string>& items)
        {
            std::string text;
            for (std::size_t i = 0; i < items.size(); ++i)
                text += (i == 0 ? "" : i + 1 == items.size() ? " and "
                                                             : ", ")
                        + items[i];

            return text;
        }

        // The rule the user library breaks, as a sentence. Step 4 (style) gives "it may use only
        // the platform, text and resources libraries of subsystem 1"; kiteditor gives "it may use
        // subsystems 1, 2, 4", in the set's ascending order.
        std::string usesText (const Layer& layer)
        {
            if (layer.step != 0)
            {
                // begin() + 1 skips the empty entry at index 0, and begin() + step stops before
                // the library's own step, so step 1 leaves the list empty.
                const std::vector<std::string> before (foundationSteps.begin() + 1, foundationSteps.begin() + layer.step);

                if (before.empty())
                    return "it uses no other library";

                return "it may use only the " + listed (before) + " librar" + (before.size() > 1 ? "ies" : "y") + " of subsystem 1";
            }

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
            // The checks run in this order: a library using itself, or a user with no place, gives
            // nothing; test support or a tool is refused even though it has no layer; any other
            // used library with no place gives nothing here; only then are the layers compared.
            const auto userLayer = layerOf (user);
            const auto usedLayer = layerOf (used);

            // This compares addresses, so it only catches the very same Library object.
            if (&user == &used || ! userLayer)
                return {};

            if (isOutsideTheLayout (used.folder))
                return describe (used, usedLayer) + ", which is test support or a tool";

            if (! usedLayer)
                return {}; // reported for that library itself

            if (mayUse (*userLayer, *usedLayer))
                return {};

            return describe (used, usedLayer) + ", but " + usesText (*userLayer);
        }

        /** A header of the operating system (the Windows SDK, POSIX and the other Unix
            interfaces, the X window system, the system's font service), by its name in an
            angle-bracket #include. */
        bool isSystemHeader (std::string name)
        {
            static const std::set<std::string> names {
                // Windows (its headers are found whatever their letter case).
                "windows.h",
                "winbase.h",
                "windef.h",
                "winnt.h",
                "winuser.h",
                "wingdi.h",
                "winerror.h",
                "winreg.h",
                "winsock.h",
                "winsock2.h",
                "ws2tcpip.h",
                "shlobj.h",
                "shlwapi.h",
                "shellapi.h",
                "shobjidl.h",
                "objbase.h",
                "combaseapi.h",
                "ole2.h",
                "knownfolders.h",
                "tlhelp32.h",
                "psapi.h",
                "dbghelp.h",
                "processthreadsapi.h",
                "synchapi.h",
                "fileapi.h",
                "handleapi.h",
                "memoryapi.h",
                "libloaderapi.h",
                "errhandlingapi.h",
                "sysinfoapi.h",
                "winternl.h",
                "ntstatus.h",
                "io.h",
                "direct.h",
                "process.h",
                "conio.h",
                "commctrl.h",
                "commdlg.h",
                "mmsystem.h",
                "userenv.h",
                "aclapi.h",
                "sddl.h",
                // POSIX and the other Unix interfaces.
                "unistd.h",
                "fcntl.h",
                "dlfcn.h",
                "signal.h",
                "poll.h",
                "spawn.h",
                "dirent.h",
                "pwd.h",
                "grp.h",
                "pthread.h",
                "sched.h",
                "semaphore.h",
                "termios.h",
                "syslog.h",
                "glob.h",
                "fnmatch.h",
                "libgen.h",
                "execinfo.h",
                "ucontext.h",
                "link.h",
                "elf.h",
                "ft2build.h"
            };
            // Folder prefixes cover every header below them, e.g. "sys/stat.h" or "netinet/in.h".
            static const std::vector<std::string> folders { "sys/", "x11/", "linux/", "asm/", "netinet/", "arpa/", "net/", "fontconfig/", "freetype/", "alsa/" };

            std::transform (name.begin(), name.end(), name.begin(), [] (unsigned char c)
                            { return static_cast<char> (std::tolower (c)); });

            return names.count (name) != 0 || std::any_of (folders.begin(), folders.end(), [&name] (const std::string& folder)
                                                           { return name.rfind (folder, 0) == 0; });
        }

        /** The sources outside the platform layer that may include operating-system
            headers: the fallback-font lookups, which ask the system's font service. */
        bool mayIncludeSystemHeaders (const Library& library, const std::string& relativeFile)
        {
            // Only the platform layer (foundation step 1) and the two fallback-font sources named
            // here may include system headers.
            const auto layer = layerOf (library);

            return (layer && layer->subsystem == foundation && layer->step == 1)
                   || relativeFile == "ui/style/FallbackFontsGdi.cpp" || relativeFile == "ui/style/FallbackFontsFontconfig.cpp";
        }

        // Gives forward slashes, so results compare equal to literal paths such as those in
        // mayIncludeSystemHeaders and the folder names of the layout.
        std::string relativeText (const fs::path& file, const fs::path& root)
        {
            return kalvor::studio::genericUtf8Of (fs::relative (file, root));
        }

        bool isTestOrBenchmark (const std::string& relativeFile)
        {
            // Matches a tests/ or benchmarks/ folder anywhere in the path, or a name ending in
            // .test.cpp or .bench.cpp.
            static const std::regex pattern ("(^|/)(tests|benchmarks)/|\\.(test|bench)\\.cpp$");
            return std::regex_search (relativeFile, pattern);
        }

        /** Which library each source and header of the layout belongs to. A header goes
            with the library that compiles the source of the same name beside it or lists
            the header among its sources, else with its folder's own library (the first of
            the folder without a place of its own, such as kalvor_app in app). */
        class Owners
        {
        public:
            // Builds the maps in two passes. The first pass lets only libraries without a place of
            // their own by name claim their folder; try_emplace keeps the first one in graph
            // order. The second pass gives the remaining folders, held only by a named library, to
            // that library. In byStem, a later library with the same stem overwrites an earlier
            // one.
            Owners (const std::vector<Library>& libraries, const fs::path& sourceRoot) : root (sourceRoot)
            {
                for (const auto& library : libraries)
                {
                    if (! layerOfLibraryName (library.name))
                        ofFolders.try_emplace (library.folder, &library);

                    for (const auto& source : library.sources)
                        byStem[stemKey (source)] = &library;
                }

                for (const auto& library : libraries)
                    ofFolders.try_emplace (library.folder, &library);
            }

            const Library* ownerOf (const fs::path& file) const
            {
                // The stem wins over the folder, so a header can belong to a library other than
                // its folder's own.
                if (const auto found = byStem.find (stemKey (file)); found != byStem.end())
                    return found->second;

                // Gives nullptr when no library of the graph has the file's folder.
                return ofFolder (relativeText (file.parent_path(), root));
            }

            const Library* ofFolder (const std::string& folder) const
            {
                const auto found = ofFolders.find (folder);
                return found != ofFolders.end() ? found->second : nullptr;
            }

        private:
            // lexically_normal removes "." and ".." parts, so two spellings of one path give the
            // same key.
            static std::string stemKey (const fs::path& file) { return kalvor::studio::utf8Of ((file.parent_path() / file.stem()).lexically_normal()); }

            fs::path root;
            std::map<std::string, const Library*> byStem;
            std::map<std::string, const Library*> ofFolders;
        };

        // Checks each #include of one file, line by line, and appends a sentence for each include
        // the library may not make.
        void checkIncludes (const Library& library, const fs::path& file, const Owners& owners, const fs::path& root, std::vector<std::string>& violations)
        {
            // Takes the delimiter as group 1 and the name as group 2: `  # include "kit/Kit.h"`
            // gives `"` and `kit/Kit.h`. It reads every line, including includes inside comments
            // or inactive #if blocks.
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
                // Prefix of every message from this line, e.g. "kit/Kit.cpp:12 of " followed by
                // the library name.
                const auto where = relativeText (file, root) + ":" + std::to_string (number) + " of " + library.name;

                // The system-header check comes first, so an OS header in the wrong place is
                // reported once and then skipped.
                if (match[1] == "<" && isSystemHeader (name) && ! mayIncludeSystemHeaders (library, relativeText (file, root)))
                {
                    violations.push_back (where + " includes <" + name + ">, an operating-system header outside the platform layer (app/platform)");
                    continue;
                }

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
                    // Kept for the case of no owner, so an include of test support or a tool can
                    // still be reported.
                    usedFolder = relativeText (target.parent_path(), root);
                }

                // A file no library owns is reported only when it lies in test support or a tool;
                // any other is let pass.
                if (used == nullptr)
                {
                    if (isOutsideTheLayout (usedFolder))
                        violations.push_back (where + " includes " + name + ", which is test support or a tool");
                    continue;
                }

                // E.g. "<where> includes kit/Kit.h of <used library>, but it may use subsystems 1,
                // 2".
                if (const auto why = refusal (library, *used); ! why.empty())
                    violations.push_back (where + " includes " + name + " of " + why);
            }
        }
    } // namespace

    // Reads lines of the form "key value", split at the first space. "library NAME" starts a new
    // library, and "folder", "link" and "source" lines fill in the latest one. Lines before the
    // first library and lines with other keys are skipped. Throws when the file cannot be opened.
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

            // A new library named by the value; its other members start empty.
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
        // Links to names that are not in the graph are skipped below.
        std::map<std::string, const Library*> byName;
        for (const auto& library : libraries)
            byName[library.name] = &library;

        const Owners owners (libraries, sourceRoot);
        // Each file is checked only once: the first library in graph order that compiles it or
        // owns it as a header takes it.
        std::set<fs::path> filesSeen;

        for (const auto& library : libraries)
        {
            // Test support and tools are not checked: they may use the layout freely.
            if (isOutsideTheLayout (library.folder))
                continue;

            const auto layer = layerOf (library);
            if (! layer)
            {
                // A library with no place by name or folder is reported once; its links and
                // includes are not checked.
                violations.push_back (describe (library, layer) + " is in a folder that has no place in the order of building");
                continue;
            }

            // Only links to libraries of the graph are checked, with the same rules as includes.
            for (const auto& link : library.links)
                if (const auto used = byName.find (link); used != byName.end())
                    if (const auto why = refusal (library, *used->second); ! why.empty())
                        violations.push_back (describe (library, layer) + " links " + why);

            // Its compiled sources, and the headers of its folder that go with it.
            std::vector<fs::path> files;
            // Only sources that exist and whose normalized path starts with the source root's text
            // are checked; any other source is skipped.
            for (const auto& source : library.sources)
                if (kalvor::studio::utf8Of (source.lexically_normal()).rfind (kalvor::studio::utf8Of (sourceRoot.lexically_normal()), 0) == 0 && fs::exists (source)
                    && filesSeen.insert (source.lexically_normal()).second)
                    files.push_back (source);

            // With an error code the loop yields nothing for a library folder that cannot be read,
            // instead of throwing.
            std::error_code ignored;
            for (const auto& entry : fs::directory_iterator (sourceRoot / library.folder, ignored))
            {
                const auto extension = entry.path().extension();
                // Only headers directly in the folder are taken, not those in subfolders, and only
                // those Owners gives to this library.
                if ((extension == ".h" || extension == ".hpp") && owners.ownerOf (entry.path()) == &library && filesSeen.insert (entry.path().lexically_normal()).second)
                    files.push_back (entry.path());
            }

            // Tests and benchmarks in the collected files are not checked.
            for (const auto& file : files)
                if (! isTestOrBenchmark (relativeText (file, sourceRoot)))
                    checkIncludes (library, file, owners, sourceRoot, violations);
        }

        return violations;
    }
} // namespace kalvor::layering
