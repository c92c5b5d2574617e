#pragma once

// Share folders: a new folder holding a copy of a kit file and, under "files", a copy of
// every file the kit needs (sound projects, their audio files, instrument and kit pictures)
// at its place below the files' deepest common folder, with every reference rewritten to
// point into the share folder. The folder can then be handed to someone else as a whole.
//
// A kit may come from someone else, and its references can name any file on this computer.
// Only what belongs to a kit is copied: files inside the kit's own folder, and elsewhere
// sound projects (".k-studio") and audio files recognised by their extensions, audio files
// only when they also open as audio the way the importer reads them. A sound project or
// audio file of another kind refuses the share. A picture, wherever it lies, is copied only
// when it decodes as a PNG, JPEG or GIF of a size the studio takes (kit/PictureFiles.h);
// anything else is left out (its reference emptied) and listed in the result. Each file is
// judged through one open and copied only from that same file: a path that leads to
// another file by the time it is copied ends the share.

#include "app/RegularFileStream.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <rapidjson/document.h>
#include <set>
#include <string>
#include <vector>

namespace ProjectShare
{
    /** What a finished share reports. */
    struct Result
    {
        std::filesystem::path shareFolder; ///< absolute and normalised
        std::filesystem::path kitFile; ///< the shared kit file inside it
        std::uint64_t soundProjectCount = 0;
        std::uint64_t audioFileCount = 0;
        std::uint64_t fileCount = 0; ///< files copied below "files", plus the kit file

        /** Picture references that lead to no picture the studio takes: not copied, and
            their references in the shared kit emptied. */
        std::vector<std::filesystem::path> skippedFiles;
    };

    /** Builds the share folder `shareFolder` (which must not exist; its parent must) for the
        kit file and returns what it holds. Progress goes from 0 through 0.05 (planned) and
        the copied share of all bytes up to 0.95 to 1; anything the callback throws ends the
        share. On every failure the share folder is gone again; the kit and its files are
        only read. Throws std::runtime_error, or the file-system error of creating the
        folder. Runs on the calling thread. */
    Result create (const std::filesystem::path& kitFile,
                   const std::filesystem::path& shareFolder,
                   const std::function<void (double)>& progress);

    /** The kit's non-empty sound-project references ("soundPath" of every articulation, or
        a legacy sound's text "path"), as the JSON values themselves in document order, so
        that they can be rewritten in place. Throws "invalid kit file (<reason>): <kit>". */
    std::vector<rapidjson::Value*> readKitReferences (rapidjson::Value& kit, const std::filesystem::path& kitFile);

    // The steps of create, each with the messages it throws.

    /** Absolute (relative to the working folder) and lexically normal. */
    std::filesystem::path resolvePath (const std::filesystem::path& path);

    /** Throws "<what> does not exist: <path>" unless the path leads to a regular file. */
    void requireRegularFile (const std::filesystem::path& path, const std::string& what);

    /** Reads and parses a JSON file (no byte-order mark allowed). Throws "cannot open <what>:
        <path>" or "cannot parse <what> <path>: <error>". */
    std::unique_ptr<rapidjson::Document> readJsonDocument (const std::filesystem::path& path, const std::string& what);

    /** The same for a file already opened (app/RegularFiles.h openRegularFile), named `path`. */
    std::unique_ptr<rapidjson::Document> readJsonDocument (kalvor::studio::RegularFileStream& file, const std::filesystem::path& path, const std::string& what);

    /** The reference text resolved against the folder of the file that holds it. Throws
        kitdocument::notLocalPathMessage for one that may not be opened here (a network or
        device path, kitdocument::isLocalStoredPath). */
    std::filesystem::path resolveReference (const std::filesystem::path& holderFile, const std::string& reference);

    /** An audio entry of a sound project: beside the project, else (for a relative entry)
        beside the kit. Throws "referenced audio file does not exist: <first candidate>". */
    std::filesystem::path resolveAudioFile (const std::filesystem::path& soundProject,
                                            const std::filesystem::path& kitFolder,
                                            const std::string& reference);

    /** Adds the audio files of an "audioFiles" value (texts and arrays of them, nested at
        any depth) to the set, resolved with resolveAudioFile. Throws "empty audio file
        reference in: <project>" or "invalid audioFiles entry in: <project>". */
    void collectAudioFiles (const std::filesystem::path& soundProject,
                            const std::filesystem::path& kitFolder,
                            const rapidjson::Value& value,
                            std::set<std::filesystem::path>& audioFiles);

    /** True when the file is the folder or lies inside it, judged lexically. */
    bool isUnder (const std::filesystem::path& file, const std::filesystem::path& folder);

    /** The deepest folder holding every file (absolute, normalised). Throws "project files
        are on unrelated filesystem roots". */
    std::filesystem::path commonRoot (const std::set<std::filesystem::path>& files);

    /** Copies the bytes of the opened source file, named `sourcePath`, through one 1 MiB
        buffer, telling `onChunk` each chunk's size. Throws "cannot copy project file:
        <source>" or "cannot read project file: <source>". */
    void copyFile (kalvor::studio::RegularFileStream& source,
                   const std::filesystem::path& sourcePath,
                   const std::filesystem::path& destination,
                   const std::function<void (std::uint64_t)>& onChunk);

    /** The target relative to the base folder, "/"-separated. Throws "cannot create a
        relative reference to: <target>". */
    std::string relativeReference (const std::filesystem::path& target, const std::filesystem::path& baseFolder);

    /** Where each copied file goes in the share folder, by its source path. */
    using Places = std::map<std::filesystem::path, std::filesystem::path>;

    /** Points every audio entry of a sound project's "audioFiles" at its place in the share,
        relative to the shared project's folder. Throws "internal error while sharing audio
        file: <path>" for a file without a place. */
    void rewriteAudioFiles (const std::filesystem::path& soundProject,
                            const std::filesystem::path& kitFolder,
                            const std::filesystem::path& sharedProjectFile,
                            rapidjson::Value& audioFiles,
                            rapidjson::Document::AllocatorType& allocator,
                            const Places& places);

    /** Writes the document pretty-printed (four blanks per level). Throws "cannot write shared
        project file: <path>". */
    void writeJsonDocument (const std::filesystem::path& path, const rapidjson::Value& document);
} // namespace ProjectShare
