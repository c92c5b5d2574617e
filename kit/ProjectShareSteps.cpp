/*
 * Provides the individual steps of sharing: turning paths into absolute normal form, resolving
 * stored references, reading JSON within size and nesting limits, gathering and rewriting audio
 * entries, finding the common folder of the copied files, copying bytes and writing JSON. Every
 * failure throws std::runtime_error with a message ending in the path concerned. collectAudioFiles
 * and rewriteAudioFiles walk "audioFiles" the same way and resolve each entry through
 * resolveAudioFile, so a rewrite looks up the same source key the collection stored as long as the
 * files stay where they were.
 */
#include "app/JsonParsing.h"
#include "app/RegularFiles.h"
#include "app/StoredPaths.h"
#include "kit/KitFileUtilities.h"
#include "kit/ProjectShare.h"

#include <fstream>
#include <rapidjson/error/en.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <stdexcept>

namespace ProjectShare
{
    namespace
    {
        using kalvor::studio::genericUtf8Of;

        // 1 MiB read per chunk; the copy calls onChunk once for each such chunk or shorter final
        // one.
        constexpr std::size_t copyBufferSize = 1048576;

        // Appends the path to the message, as in "cannot copy project file: <path>".
        [[noreturn]] void fail (const std::string& message, const std::filesystem::path& path)
        {
            throw std::runtime_error (message + genericUtf8Of (path));
        }
    } // namespace

    // Normalising is purely textual: "a/../b" from working folder "/w" becomes "/w/b", and links
    // are not followed.
    std::filesystem::path resolvePath (const std::filesystem::path& path)
    {
        if (path.is_absolute())
            return path.lexically_normal();

        std::error_code error;
        const auto absolute = std::filesystem::absolute (path, error);
        if (error)
            fail ("cannot resolve path: ", path);

        return absolute.lexically_normal();
    }

    void requireRegularFile (const std::filesystem::path& path, const std::string& what)
    {
        if (! kalvor::studio::isRegularFile (path))
            fail (what + " does not exist: ", path);
    }

    std::unique_ptr<rapidjson::Document> readJsonDocument (const std::filesystem::path& path, const std::string& what)
    {
        // Only a regular file of a document's size is opened: a kit's paths can name a
        // FIFO, a device or a huge file.
        auto opened = kalvor::studio::openRegularFile (path, kalvor::studio::largestJsonFile);
        // Anything other than a readable regular file within the JSON size limit is reported as
        // not opening.
        if (opened.access != kalvor::studio::FileAccess::readable)
            fail ("cannot open " + what + ": ", path);

        return readJsonDocument (*opened.stream, path, what);
    }

    std::unique_ptr<rapidjson::Document> readJsonDocument (kalvor::studio::RegularFileStream& file, const std::filesystem::path& path, const std::string& what)
    {
        // Reads at most largestJsonFile bytes from wherever the stream stands.
        const auto read = kalvor::studio::readRest (file, kalvor::studio::largestJsonFile);
        if (read.access != kalvor::studio::FileAccess::readable)
            fail ("cannot open " + what + ": ", path);

        const auto& content = read.bytes;

        // Parsed as a zero-terminated text: the document ends at its first zero byte (and a
        // byte-order mark is not skipped). Iteratively, and never deeper than the studio's
        // readers go, like every reader of the studio.
        const auto text = std::string_view (content.c_str());
        // The hazard check sees exactly the text the parser will see, since both stop at the same
        // zero byte.
        if (const auto hazard = kalvor::studio::findJsonHazard (text, kalvor::studio::rapidJsonReaderLimits); ! hazard.empty())
            throw std::runtime_error ("cannot parse " + what + " " + genericUtf8Of (path) + ": the text " + hazard);

        auto document = std::make_unique<rapidjson::Document>();
        document->Parse<rapidjson::kParseIterativeFlag> (content.c_str());

        if (document->HasParseError())
            throw std::runtime_error ("cannot parse " + what + " " + genericUtf8Of (path) + ": " + rapidjson::GetParseError_En (document->GetParseError()));

        return document;
    }

    std::filesystem::path resolveReference (const std::filesystem::path& holderFile, const std::string& reference)
    {
        // Refused before any file call: opening it could contact a server or a device.
        if (! kitdocument::isLocalStoredPath (reference))
            throw std::runtime_error (kitdocument::notLocalPathMessage (reference));

        // A relative reference is taken from the folder of the file holding it, then made absolute
        // and normal.
        return resolvePath (kitdocument::resolveStoredPath (reference, holderFile.parent_path()));
    }

    std::filesystem::path resolveAudioFile (const std::filesystem::path& soundProject,
                                            const std::filesystem::path& kitFolder,
                                            const std::string& reference)
    {
        // The fallback beside the kit is tried only for relative text, and is skipped when it
        // names the same path as the first try. The error always names the first candidate.
        const auto besideProject = resolveReference (soundProject, reference);
        if (kalvor::studio::isRegularFile (besideProject))
            return besideProject;

        if (const auto stored = kitdocument::pathFromStoredText (reference); stored.is_relative())
        {
            const auto besideKit = resolvePath (kitFolder / stored);
            if (besideKit != besideProject && kalvor::studio::isRegularFile (besideKit))
                return besideKit;
        }

        fail ("referenced audio file does not exist: ", besideProject);
    }

    void collectAudioFiles (const std::filesystem::path& soundProject,
                            const std::filesystem::path& kitFolder,
                            const rapidjson::Value& value,
                            std::set<std::filesystem::path>& audioFiles)
    {
        // Walks nested arrays of texts: ["a.wav", ["b.wav"]] adds two files, while a number, null
        // or object anywhere throws. Duplicates collapse in the set.
        if (value.IsString())
        {
            if (value.GetStringLength() == 0)
                fail ("empty audio file reference in: ", soundProject);

            audioFiles.insert (resolveAudioFile (soundProject, kitFolder, kalvor::studio::jsonStringOf (value)));
        }
        else if (value.IsArray())
        {
            for (const auto& element : value.GetArray())
                collectAudioFiles (soundProject, kitFolder, element, audioFiles);
        }
        else
        {
            fail ("invalid audioFiles entry in: ", soundProject);
        }
    }

    bool isUnder (const std::filesystem::path& file, const std::filesystem::path& folder)
    {
        return kalvor::studio::isWithinFolder (file, folder);
    }

    // Starts from the first file's folder and climbs until every file lies below it. With no files
    // the result is an empty path. A root whose parent is itself or empty ends the climb with an
    // error, as with files on different drives.
    std::filesystem::path commonRoot (const std::set<std::filesystem::path>& files)
    {
        if (files.empty())
            return {};

        auto candidate = files.begin()->parent_path();

        for (const auto& file : files)
        {
            while (! isUnder (file, candidate))
            {
                auto parent = candidate.parent_path();
                if (parent.empty() || parent == candidate)
                    throw std::runtime_error ("project files are on unrelated filesystem roots");

                candidate = std::move (parent);
            }
        }

        return candidate;
    }

    void copyFile (kalvor::studio::RegularFileStream& source,
                   const std::filesystem::path& sourcePath,
                   const std::filesystem::path& destination,
                   const std::function<void (std::uint64_t)>& onChunk)
    {
        std::ofstream output (destination, std::ios::binary | std::ios::trunc);

        if (! output.is_open())
            fail ("cannot copy project file: ", sourcePath);

        std::vector<char> buffer (copyBufferSize);

        for (;;)
        {
            // A count of zero or less ends the loop; failed() below tells a read error apart from
            // the end of the file.
            const auto count = source.read (buffer.data(), static_cast<int> (buffer.size()));
            if (count <= 0)
                break;

            // The chunk is reported only after it was written.
            if (! output.write (buffer.data(), count))
                fail ("cannot copy project file: ", sourcePath);

            if (onChunk)
                onChunk (static_cast<std::uint64_t> (count));
        }

        if (source.failed())
            fail ("cannot read project file: ", sourcePath);

        // What the stream still buffers is written here; a copy cut short there must fail.
        output.close();
        if (output.fail())
            fail ("cannot copy project file: ", sourcePath);
    }

    // For example, "<share>/files/a.wav" against "<share>" gives "files/a.wav", with "/"
    // separators on every platform.
    std::string relativeReference (const std::filesystem::path& target, const std::filesystem::path& baseFolder)
    {
        const auto relative = kalvor::studio::lexicallyRelative (target, baseFolder);
        if (relative.empty() || relative.is_absolute())
            fail ("cannot create a relative reference to: ", target);

        return genericUtf8Of (relative);
    }

    void rewriteAudioFiles (const std::filesystem::path& soundProject,
                            const std::filesystem::path& kitFolder,
                            const std::filesystem::path& sharedProjectFile,
                            rapidjson::Value& audioFiles,
                            rapidjson::Document::AllocatorType& allocator,
                            const Places& places)
    {
        // Arrays are walked in the same order as collectAudioFiles; other non-text values are left
        // as they are, though collection has already refused them.
        if (audioFiles.IsArray())
        {
            for (auto& element : audioFiles.GetArray())
                rewriteAudioFiles (soundProject, kitFolder, sharedProjectFile, element, allocator, places);

            return;
        }

        if (! audioFiles.IsString())
            return;

        const auto source = resolveAudioFile (soundProject, kitFolder, kalvor::studio::jsonStringOf (audioFiles));
        const auto place = places.find (source);
        if (place == places.end())
            fail ("internal error while sharing audio file: ", source);

        const auto reference = relativeReference (place->second, sharedProjectFile.parent_path());
        // The allocator copies the new text into the project document.
        audioFiles.SetString (reference.c_str(), static_cast<rapidjson::SizeType> (reference.size()), allocator);
    }

    void writeJsonDocument (const std::filesystem::path& path, const rapidjson::Value& document)
    {
        rapidjson::StringBuffer buffer;
        rapidjson::PrettyWriter<rapidjson::StringBuffer> writer (buffer);
        writer.SetIndent (' ', 4);
        // The whole document is serialised into memory first, so nothing is written if the JSON
        // cannot be produced.
        document.Accept (writer);

        std::ofstream stream (path, std::ios::binary | std::ios::trunc);
        if (! stream.is_open() || ! stream.write (buffer.GetString(), static_cast<std::streamsize> (buffer.GetSize())))
            fail ("cannot write shared project file: ", path);

        // Closing flushes the last bytes; a failure there still refuses the share.
        stream.close();
        if (stream.fail())
            fail ("cannot write shared project file: ", path);
    }
} // namespace ProjectShare
