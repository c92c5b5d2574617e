#pragma once

// Small file helpers of the kit folder code: JSON files with user-facing messages, file
// stamps that notice a file changing underneath a save, and lexical path comparisons.
// Every failure throws std::runtime_error carrying the sentence shown to the user, or the
// std::filesystem::filesystem_error of the operation that failed.

#include "app/Utf8Paths.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <rapidjson/document.h>
#include <string>

namespace kalvor::studio
{
    /** What is remembered of a file when it is first looked at, to tell later whether
        another program changed it. */
    struct FileStamp
    {
        std::uint64_t size = 0;
        std::filesystem::file_time_type lastWriteTime {};

        bool operator== (const FileStamp&) const = default;
    };

    /** The relative path from the folder `base` to `path`, computed on the texts alone:
        empty when none exists, "." for equal paths, leading ".." when outside. On Windows a
        "\\?\" long-path prefix before a drive letter is ignored when both paths carry it. */
    std::filesystem::path lexicallyRelative (const std::filesystem::path& path, const std::filesystem::path& base);

    /** True when `path` is `folder` or lies inside it, judged lexically. Both paths should
        be absolute and normalised. */
    bool isWithinFolder (const std::filesystem::path& path, const std::filesystem::path& folder);

    /** Reads and parses a whole file whose root must be a JSON object; a UTF-8 byte-order
        mark is skipped. Throws "Cannot read <name>" or "Invalid JSON in <name>"; a path
        that leads to no regular file, or to one larger than largestJsonFile, is not read
        (app/RegularFiles.h readRegularFile). */
    rapidjson::Document readJsonFile (const std::filesystem::path& path);

    /** The text writeJsonFile writes for the value; nothing when it cannot be serialised. */
    std::optional<std::string> jsonFileText (const rapidjson::Value& value);

    /** Writes the value pretty-printed (four blanks per level, no final line feed) straight
        into the file, which must lie in a folder nobody sees yet, and stores it on disk
        (so that the folder can be published by a rename). Throws "Cannot serialize",
        "Cannot save" or "Cannot finish saving" followed by the file name. */
    void writeJsonFile (const std::filesystem::path& path, const rapidjson::Value& value);

    /** The file's current size and last-write time; file-system errors pass through. */
    FileStamp fileStamp (const std::filesystem::path& path);

    /** Throws "A kit file changed while saving: <name>. Try saving again." unless the file
        still has the given stamp. */
    void requireUnchangedSince (const std::filesystem::path& path, const FileStamp& stamp);

    /** The last component of the path as message text. */
    std::string fileNameForMessage (const std::filesystem::path& path);
} // namespace kalvor::studio
