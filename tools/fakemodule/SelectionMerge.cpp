/*
 * Merges a kit's stored index files with those sent in a selection transfer: the kit map's "pads"
 * entries are matched on "studioId", and the preset list's "sounds" entries on "name". Each file
 * is read as a JSON object holding an array of objects. Sent entries replace stored ones with the
 * same key or are appended, and the merged document is written back over the incoming file. If
 * either side of a file is missing, not a regular file or not in that shape, the incoming file is
 * left as it is.
 */
#include "tools/fakemodule/SelectionMerge.h"

#include "app/Utf8Paths.h"

#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <stdexcept>

namespace kalvor::fakemodule::selectionmerge
{
    namespace
    {
        namespace fs = std::filesystem;

        /** The text parsed as a JSON object whose member `listName` is an array of
            objects, or nothing. */
        std::optional<rapidjson::Document> parseIndex (const std::string& text, const char* listName)
        {
            rapidjson::Document document;
            // The iterative parser keeps its nesting on the heap instead of recursing, so deeply
            // nested input cannot exhaust the stack.
            document.Parse<rapidjson::kParseIterativeFlag> (text.data(), text.size());

            if (document.HasParseError() || ! document.IsObject())
                return std::nullopt;

            const auto list = document.FindMember (listName);
            if (list == document.MemberEnd() || ! list->value.IsArray())
                return std::nullopt;

            // Every entry must be an object, because keyOf calls FindMember on each one, which
            // rapidjson allows only on objects.
            for (const auto& entry : list->value.GetArray())
                if (! entry.IsObject())
                    return std::nullopt;

            return document;
        }

        /** The entry's member as text; empty when it has none. */
        std::string keyOf (const rapidjson::Value& entry, const char* keyName)
        {
            const auto key = entry.FindMember (keyName);
            // A missing or non-string key gives empty text, as does "" itself; all three count as
            // keyless.
            return key != entry.MemberEnd() && key->value.IsString() ? std::string (key->value.GetString(), key->value.GetStringLength()) : std::string();
        }

        std::string write (const rapidjson::Document& document)
        {
            rapidjson::StringBuffer buffer;
            rapidjson::PrettyWriter<rapidjson::StringBuffer> writer (buffer);
            writer.SetIndent (' ', 4);
            document.Accept (writer);
            // The merged file is re-indented with four spaces, whatever the layout of either
            // input.
            return { buffer.GetString(), buffer.GetSize() };
        }

        /** The stored document whose list takes each selected entry in place of the stored
            entry with the same key, and the rest of the selected entries at its end. An
            entry without a key never replaces another. */
        std::optional<std::string> mergeLists (const std::string& storedText, const std::string& selectionText, const char* listName, const char* keyName)
        {
            auto stored = parseIndex (storedText, listName);
            auto selection = parseIndex (selectionText, listName);

            if (! stored || ! selection)
                return std::nullopt;

            auto& allocator = stored->GetAllocator();
            auto& list = (*stored)[listName];

            for (auto& sent : (*selection)[listName].GetArray())
            {
                const auto key = keyOf (sent, keyName);
                // The copy is allocated from the stored document, so it stays valid once the
                // selection document is gone; rapidjson's assignment and PushBack both move the
                // value, so each path uses copy once.
                rapidjson::Value copy (sent, allocator);
                auto replaced = false;

                for (auto& kept : list.GetArray())
                {
                    // Only the first stored entry with the key is replaced. Example: stored pads a
                    // and b, with sent b' and c, give a, b', c.
                    if (! key.empty() && keyOf (kept, keyName) == key)
                    {
                        kept = copy;
                        replaced = true;
                        break;
                    }
                }

                if (! replaced)
                    list.PushBack (copy, allocator);
            }

            // The stored document's other members are kept, and the selection's other members are
            // dropped.
            return write (*stored);
        }

        std::optional<std::string> readRegularFile (const fs::path& file)
        {
            std::error_code error;
            // symlink_status does not follow links, so a link counts as missing; the error_code
            // overload reports failure without throwing.
            if (! fs::is_regular_file (fs::symlink_status (file, error)))
                return std::nullopt;

            std::ifstream in (file, std::ios::binary);
            if (! in)
                return std::nullopt;

            return std::string (std::istreambuf_iterator<char> (in), {});
        }

        void mergeFile (const fs::path& storedFile,
                        const fs::path& incomingFile,
                        const std::function<std::optional<std::string> (const std::string&, const std::string&)>& merge)
        {
            const auto stored = readRegularFile (storedFile);
            const auto incoming = readRegularFile (incomingFile);
            // When either side is absent, the incoming file keeps whatever the overlay left there.
            if (! stored || ! incoming)
                return;

            const auto merged = merge (*stored, *incoming);
            if (! merged)
                return;

            // Overwritten in place; a failed write throws to the caller rather than leaving a
            // truncated index unnoticed.
            std::ofstream out (incomingFile, std::ios::binary | std::ios::trunc);
            out << *merged;
            out.close();

            if (! out)
                throw std::runtime_error ("cannot write " + kalvor::studio::utf8Of (incomingFile));
        }
    } // namespace

    std::optional<std::string> mergeKitMaps (const std::string& stored, const std::string& selection)
    {
        return mergeLists (stored, selection, "pads", "studioId");
    }

    std::optional<std::string> mergePresetLists (const std::string& stored, const std::string& selection)
    {
        return mergeLists (stored, selection, "sounds", "name");
    }

    void mergeIndexFiles (const fs::path& storedKit, const fs::path& incomingKit)
    {
        // The stored kit is only read; the incoming kit's files are both read and rewritten.
        mergeFile (storedKit / "default.map.json", incomingKit / "default.map.json", mergeKitMaps);
        mergeFile (storedKit / "all.preset.json", incomingKit / "all.preset.json", mergePresetLists);
    }
} // namespace kalvor::fakemodule::selectionmerge
