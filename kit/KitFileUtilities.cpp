/*
 * Implements the kit folder's file helpers: lexical path comparisons that tolerate a shared
 * Windows long-path prefix, JSON reading that opens only regular files and skips a UTF-8
 * byte-order mark, and pretty-printed JSON writing that is synced to disk. Size-plus-time stamps
 * let a save notice a file that changed underneath it. Each failure becomes a runtime_error that
 * names only the file's last component.
 */
#include "kit/KitFileUtilities.h"

#include "app/JsonParsing.h"
#include "app/RegularFiles.h"
#include "app/platform/PlatformFiles.h"

#include <fstream>
#include <optional>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <stdexcept>
#include <vector>

namespace kalvor::studio
{
    namespace
    {
        using PathText = std::filesystem::path::string_type;

        // Canonical paths on Windows may start with "\\?\C:"; only there is that a prefix.
        bool hasLongDrivePrefix (const PathText& text)
        {
            // Where the separator is not a backslash, this text is an ordinary path, so paths are
            // compared as they stand.
            if constexpr (std::filesystem::path::preferred_separator != '\\')
                return false;

            // Example: "\\?\C:\Kits" passes, with four prefix characters, a letter at index 4 and
            // a colon at index 5.
            if (text.size() < 6 || text[0] != '\\' || text[1] != '\\' || text[2] != '?' || text[3] != '\\' || text[5] != ':')
                return false;

            const auto drive = text[4];
            return (drive >= 'a' && drive <= 'z') || (drive >= 'A' && drive <= 'Z');
        }

        std::filesystem::path withoutLongDrivePrefix (const std::filesystem::path& path)
        {
            // Drops the four characters "\\?\", so "\\?\C:\Kits" becomes "C:\Kits"; it is called
            // only after hasLongDrivePrefix held.
            return std::filesystem::path (path.native().substr (4));
        }
    } // namespace

    std::string fileNameForMessage (const std::filesystem::path& path)
    {
        return genericUtf8Of (path.filename());
    }

    std::filesystem::path lexicallyRelative (const std::filesystem::path& path, const std::filesystem::path& base)
    {
        // The prefix is stripped only when both paths carry it; a mixed pair is compared
        // unchanged.
        if (hasLongDrivePrefix (path.native()) && hasLongDrivePrefix (base.native()))
            return withoutLongDrivePrefix (path).lexically_relative (withoutLongDrivePrefix (base));

        return path.lexically_relative (base);
    }

    bool isWithinFolder (const std::filesystem::path& path, const std::filesystem::path& folder)
    {
        const auto relative = lexicallyRelative (path, folder);
        // Example: folder "/k" with path "/k/a.wav" gives "a.wav", which is inside; "/k" gives
        // ".", the folder itself; "/kit" gives "../kit", refused by its first component.
        return ! relative.empty() && relative.is_relative() && *relative.begin() != "..";
    }

    rapidjson::Document readJsonFile (const std::filesystem::path& path)
    {
        // A kit's paths can name a FIFO, a device or a huge file: only a regular file of a
        // document's size is opened.
        const auto read = readRegularFile (path, largestJsonFile);
        if (read.access != FileAccess::readable)
            throw std::runtime_error ("Cannot read " + fileNameForMessage (path));

        const auto& content = read.bytes;

        std::size_t start = 0;
        if (content.size() >= 3 && content.compare (0, 3, "\xEF\xBB\xBF") == 0)
            start = 3;

        rapidjson::Document document;
        // An array or scalar root is reported as invalid JSON as well.
        if (! parsedJsonText (document, std::string_view (content).substr (start)) || ! document.IsObject())
            throw std::runtime_error ("Invalid JSON in " + fileNameForMessage (path));

        return document;
    }

    std::optional<std::string> jsonFileText (const rapidjson::Value& value)
    {
        rapidjson::StringBuffer buffer;
        rapidjson::PrettyWriter<rapidjson::StringBuffer> writer (buffer);
        writer.SetIndent (' ', 4);

        // When the writer fails, its partial buffer is discarded.
        if (! value.Accept (writer))
            return std::nullopt;

        return std::string (buffer.GetString(), buffer.GetSize());
    }

    void writeJsonFile (const std::filesystem::path& path, const rapidjson::Value& value)
    {
        const auto text = jsonFileText (value);
        if (! text)
            throw std::runtime_error ("Cannot serialize " + fileNameForMessage (path));

        std::ofstream stream (path, std::ios::binary | std::ios::trunc);
        stream.write (text->data(), static_cast<std::streamsize> (text->size()));

        // This is checked before close, so a failed write reports "Cannot save" rather than
        // "Cannot finish saving".
        if (stream.fail())
            throw std::runtime_error ("Cannot save " + fileNameForMessage (path));

        stream.close();

        // Stored on disk before the folder that holds it is published under its name.
        if (stream.fail() || ! platform::syncFile (path))
            throw std::runtime_error ("Cannot finish saving " + fileNameForMessage (path));
    }

    FileStamp fileStamp (const std::filesystem::path& path)
    {
        FileStamp stamp;
        // A missing file throws filesystem_error here, so a vanished file stops the save instead
        // of matching a stamp.
        stamp.size = static_cast<std::uint64_t> (std::filesystem::file_size (path));
        stamp.lastWriteTime = std::filesystem::last_write_time (path);
        return stamp;
    }

    void requireUnchangedSince (const std::filesystem::path& path, const FileStamp& stamp)
    {
        // Any difference in size or last-write time counts as a change, even when the contents are
        // equal.
        if (fileStamp (path) != stamp)
            throw std::runtime_error ("A kit file changed while saving: " + fileNameForMessage (path) + ". Try saving again.");
    }
} // namespace kalvor::studio
