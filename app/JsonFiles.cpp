#include "app/JsonFiles.h"

#include "app/JsonParsing.h"
#include "app/RegularFiles.h"
#include "app/TargetTemporaryFile.h"
#include "app/Utf8Text.h"

#include <chrono>
#include <fmt/format.h>
#include <fstream>
#include <stdexcept>
#include <thread>

std::unique_ptr<rapidjson::Document> readJsonFile (const std::filesystem::path& path, JsonReadPause pause)
{
    constexpr int attempts = 3;
    constexpr auto pauseAfterFailedParse = std::chrono::milliseconds (200);

    std::string previousText;

    for (int attempt = 0; attempt < attempts; ++attempt)
    {
        // Only a regular file of a document's size is opened: a FIFO would hold the reader
        // until some writer came, a device or a huge file would fill the memory.
        auto content = kalvor::studio::readRegularFile (path, kalvor::studio::largestJsonFile);
        if (content.access != kalvor::studio::FileAccess::readable)
            throw std::runtime_error (fmt::format ("can't open: {}", kalvor::studio::utf8Of (path)));

        auto text = std::move (content.bytes);

        // The bytes of the last failed attempt would fail the same way again: only a file
        // that changed in between is worth parsing anew. Too deep a text counts as
        // unparsable like any other broken file.
        if (attempt == 0 || text != previousText)
        {
            auto document = std::make_unique<rapidjson::Document>();
            if (kalvor::studio::parsedJsonText<rapidjson::kParseCommentsFlag> (*document, text))
                return document;
        }

        previousText = std::move (text);

        if (pause == JsonReadPause::betweenAttempts)
            std::this_thread::sleep_for (pauseAfterFailedParse);
    }

    throw std::runtime_error (fmt::format ("error while parsing json file: {}", kalvor::studio::utf8Of (path)));
}

namespace
{
    /** Writes the text into `file`; messages name `target`, the file the caller writes. */
    void writeTextInto (const std::filesystem::path& file, const std::string& text, const std::filesystem::path& target)
    {
        // Binary: the text keeps its "\n" line endings on every system, as files moved
        // between machines must.
        std::ofstream out (file, std::ios::out | std::ios::trunc | std::ios::binary);
        if (! out.is_open())
            throw std::runtime_error (fmt::format ("can't open: {}", kalvor::studio::utf8Of (target)));

        out.write (text.data(), static_cast<std::streamsize> (text.size()));
        out.close();

        // A full disk or an I/O error shows up only here; a cut file must not pass as written.
        if (out.fail())
            throw std::runtime_error (fmt::format ("can't write: {}", kalvor::studio::utf8Of (target)));
    }
} // namespace

void writeTextFile (const std::filesystem::path& path, const std::string& text)
{
    writeTextInto (path, text, path);
}

void replaceTextFile (const std::filesystem::path& path, const std::string& text, bool hiddenTemporary)
{
    const auto target = kalvor::studio::fileOf (path);

    using kalvor::studio::TargetTemporaryFile;
    TargetTemporaryFile temporary (target, hiddenTemporary ? TargetTemporaryFile::Name::hidden : TargetTemporaryFile::Name::plain);
    writeTextInto (kalvor::studio::pathOf (temporary.getFile()), text, path);

    if (! temporary.replaceTarget())
        throw std::runtime_error (fmt::format ("can't write: {}", kalvor::studio::utf8Of (path)));
}

void createFolder (const std::filesystem::path& path)
{
    if (std::filesystem::exists (path))
        throw std::runtime_error (fmt::format ("can't create folder: {}, it already exists", kalvor::studio::utf8Of (path)));

    std::filesystem::create_directories (path);
}

bool removeFileIfExists (const std::filesystem::path& path)
{
    if (! std::filesystem::exists (path))
        return false;

    std::filesystem::remove (path);
    return true;
}

bool fileExists (const std::filesystem::path& path)
{
    return std::filesystem::exists (path);
}
