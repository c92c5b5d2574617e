/*
 * Runs the module's kit-transfer exchanges on disk. A transfer is created with a validated file
 * list, and its files are then filled chunk by chunk in a per-transfer staging folder. Completion
 * assembles the kit in a hidden folder in the store and swaps it in by renames. Transfers live in
 * a map keyed by a random id and move from "receiving" to "complete" or "abandoned"; only
 * receiving transfers accept chunks or completion, and a complete one refuses abandonment. Each
 * install bumps a per-kit revision counter, which selection checks report and selection transfers
 * must quote back; the staging root must be set before the first transfer is created.
 */
#include "tools/fakemodule/ModuleTransfers.h"

#include "app/Utf8Paths.h"
#include "tools/fakemodule/FakeModuleJson.h"
#include "tools/fakemodule/ModuleLogin.h"
#include "tools/fakemodule/SelectionMerge.h"

#include <httplib.h>

#include <fstream>
#include <optional>
#include <set>
#include <stdexcept>

namespace kalvor::fakemodule
{
    namespace
    {
        namespace fs = std::filesystem;

        using kalvor::studio::pathFromUtf8;

        // The name becomes one folder directly under the store, so separators, the two dot names
        // and control characters are refused.
        bool isUsableKitName (const std::string& name)
        {
            if (name.empty() || name == "." || name == "..")
                return false;

            for (const auto c : name)
                if (c == '/' || c == '\\' || static_cast<unsigned char> (c) < 0x20)
                    return false;

            return true;
        }

        /** A relative path of plain components separated by '/', nothing that climbs out. */
        bool isUsableFilePath (const std::string& path)
        {
            // Examples: "pads/kick.wav" passes; "/kick.wav" and "a\b" fail here, and "a//b", "a/"
            // and "../x" fail below on an empty or dot component.
            if (path.empty() || path.front() == '/' || path.find ('\\') != std::string::npos || path.find ('\0') != std::string::npos)
                return false;

            for (std::size_t start = 0;;)
            {
                const auto slash = path.find ('/', start);
                const auto component = path.substr (start, slash == std::string::npos ? std::string::npos : slash - start);

                if (component.empty() || component == "." || component == "..")
                    return false;

                if (slash == std::string::npos)
                    return true;

                start = slash + 1;
            }
        }

        void reply (httplib::Response& response, int status, const std::string& body)
        {
            response.status = status;
            response.set_content (body, "application/json");
        }

        void refuse (httplib::Response& response, int status, const std::string& message)
        {
            reply (response, status, json::errorBody (message));
        }

        /** A count written in decimal digits; nothing when it is not one or is too large. */
        std::optional<std::uint64_t> countFrom (const std::string& text)
        {
            // At most 19 digits, so stoull cannot overflow (nineteen nines is below 2^64), and it
            // never sees the signs or spaces it would otherwise accept.
            if (text.empty() || text.size() > 19 || text.find_first_not_of ("0123456789") != std::string::npos)
                return std::nullopt;

            return std::stoull (text);
        }

        /** Copies a folder's contents into another, replacing files of the same name. */
        /** Copies the folder's files into another, over the files of the same names there.
            Entry by entry: the mingw C++ library refuses to copy a folder onto one that
            exists, or a file over another ("File exists"), where the GNU one merges them. */
        void copyInto (const fs::path& from, const fs::path& to)
        {
            // The iterator yields a folder before its contents, so each destination folder exists
            // by the time its files are copied.
            for (const auto& entry : fs::recursive_directory_iterator (from))
            {
                const auto destination = to / entry.path().lexically_relative (from);

                if (entry.is_directory())
                    fs::create_directories (destination);
                else
                {
                    // Removed first: the mingw library's copy_file does not overwrite either.
                    fs::remove (destination);
                    fs::copy_file (entry.path(), destination);
                }
            }
        }
    } // namespace

    ModuleTransfers::ModuleTransfers (const Options& serverOptions) : options (serverOptions) {}

    void ModuleTransfers::setStagingRoot (const fs::path& folder)
    {
        stagingRoot = folder;
    }

    void ModuleTransfers::removeStagingRoot()
    {
        // Errors are ignored, and an unset root removes nothing.
        std::error_code ignored;
        if (! stagingRoot.empty())
            fs::remove_all (stagingRoot, ignored);
    }

    fs::path ModuleTransfers::kitFolder (const std::string& kitName) const
    {
        return options.store / pathFromUtf8 (kitName);
    }

    std::string ModuleTransfers::revisionOf (const std::string& kitName) const
    {
        const auto found = revisions.find (kitName);
        // A kit not installed during this server's life reports "rev-1"; install starts the
        // counter at 1 and increments it, so the first install makes it "rev-2" and the next one
        // "rev-3".
        return "rev-" + std::to_string (found == revisions.end() ? 1 : found->second);
    }

    void ModuleTransfers::check (const httplib::Request& request, httplib::Response& response)
    {
        const auto name = request.get_param_value ("name");
        if (! isUsableKitName (name))
            return refuse (response, 400, "The kit name is not usable.");

        json::ObjectWriter answer;
        answer.add ("protocolVersion", options.protocolVersion);

        // Only a selection check looks at the store: the kit must already exist to take a
        // selection, and its revision is reported for the transfer to quote back; a whole-kit
        // check is always available.
        if (request.get_param_value ("mode") == "selection")
        {
            const bool exists = fs::is_directory (kitFolder (name));
            answer.add ("selectionSupported", true).add ("available", exists);
            if (exists)
                answer.add ("revision", revisionOf (name));
        }
        else
        {
            answer.add ("available", true);
        }

        reply (response, 200, answer.text());
    }

    void ModuleTransfers::create (const httplib::Request& request, httplib::Response& response)
    {
        const auto body = json::parseObject (request.body);
        if (! body)
            return refuse (response, 400, "The transfer needs a JSON object.");

        Transfer transfer;
        // A missing kitName becomes empty text, which the name check refuses.
        transfer.kitName = json::stringMember (*body, "kitName").value_or ("");
        if (! isUsableKitName (transfer.kitName))
            return refuse (response, 400, "The kit name is not usable.");

        const auto files = body->FindMember ("files");
        if (files == body->MemberEnd() || ! files->value.IsArray())
            return refuse (response, 400, "The transfer needs a list of files.");

        // An empty transfer would replace the kit of that name with nothing.
        if (files->value.Empty())
            return refuse (response, 400, "The transfer needs at least one file.");

        // Catches duplicate paths, which would otherwise stage into one file.
        std::set<std::string> seen;
        for (const auto& entry : files->value.GetArray())
        {
            if (! entry.IsObject())
                return refuse (response, 400, "A file entry is not an object.");

            const auto path = json::stringMember (entry, "path");
            const auto size = entry.FindMember ("size");

            if (! path || ! isUsableFilePath (*path) || ! seen.insert (*path).second)
                return refuse (response, 400, "A file path is not usable.");

            // The size must fit an unsigned 64-bit integer, so negative or fractional sizes are
            // refused.
            if (size == entry.MemberEnd() || ! size->value.IsUint64())
                return refuse (response, 400, "A file size is not usable.");

            transfer.files.push_back ({ *path, size->value.GetUint64(), 0 });
        }

        const auto mode = json::stringMember (*body, "mode");
        // Any mode other than "selection", a missing one included, means a whole kit.
        transfer.selection = mode == "selection";

        if (transfer.selection)
        {
            // A missing revision also compares unequal, so a selection must quote the revision
            // from its check; any install in between moves the counter, and the old quote then
            // gets 409.
            if (! fs::is_directory (kitFolder (transfer.kitName)) || json::stringMember (*body, "revision") != revisionOf (transfer.kitName))
                return refuse (response, 409, "The kit changed on kalvor since it was checked.");
        }

        // The id also names the staging subfolder and the hidden folders install uses in the
        // store.
        transfer.id = randomHex (16);
        const auto staging = stagingRoot / transfer.id;
        fs::create_directories (staging);

        for (const auto& file : transfer.files)
        {
            const auto target = staging / pathFromUtf8 (file.path);
            fs::create_directories (target.parent_path());
            // Each file is created empty so that chunks can append to it; a file announced with
            // size 0 is therefore already complete.
            std::ofstream (target, std::ios::binary);
        }

        // The reply reads transfer.id before the transfer is moved into the map.
        reply (response, 201, json::ObjectWriter().add ("id", transfer.id).add ("protocolVersion", options.protocolVersion).add ("mode", transfer.selection ? "selection" : "kit").text());
        transfers.emplace (transfer.id, std::move (transfer));
    }

    ModuleTransfers::Transfer* ModuleTransfers::findTransfer (const httplib::Request& request, httplib::Response& response)
    {
        // matches[1] is the id captured by the route's pattern; when this returns null, the 404
        // has already been written.
        const auto found = transfers.find (request.matches[1]);
        if (found == transfers.end())
        {
            refuse (response, 404, "No such transfer.");
            return nullptr;
        }

        return &found->second;
    }

    void ModuleTransfers::receiveChunk (const httplib::Request& request, httplib::Response& response)
    {
        auto* transfer = findTransfer (request, response);
        if (transfer == nullptr)
            return;

        if (transfer->state != "receiving")
            return refuse (response, 409, "The transfer is " + transfer->state + ".");

        // matches[2] is the captured file index; a non-numeric or out-of-range index gets 404.
        const auto index = countFrom (request.matches[2]);
        if (! index || *index >= transfer->files.size())
            return refuse (response, 404, "No such file in this transfer.");

        auto& file = transfer->files[*index];
        // A missing or malformed offset gives nothing, which never equals received, so chunks must
        // arrive in order, with no gap or overlap.
        if (countFrom (request.get_param_value ("offset")) != file.received)
            return refuse (response, 409, "Expected the chunk at offset " + std::to_string (file.received) + ".");

        // Example: a 100-byte file with 60 bytes received takes a chunk of 1 to 40 bytes at offset
        // 60.
        if (request.body.empty() || request.body.size() > file.size - file.received)
            return refuse (response, 409, "The chunk does not fit the announced file size.");

        auto kept = request.body.size();
        // With cutChunkShort, the last byte is dropped and the shorter offset confirmed: a 40-byte
        // chunk at 60 stores 39 and answers 99, so the sender must resend from 99.
        if (options.cutChunkShort)
            --kept;

        // Appending relies on the staged file's length equalling received.
        std::ofstream out (stagingRoot / transfer->id / pathFromUtf8 (file.path), std::ios::binary | std::ios::app);
        out.write (request.body.data(), static_cast<std::streamsize> (kept));
        out.close();
        // A failed write throws before received is advanced.
        if (! out)
            throw std::runtime_error ("cannot write the chunk to " + kalvor::studio::utf8Of (stagingRoot / transfer->id / pathFromUtf8 (file.path)));

        file.received += kept;

        reply (response, 200, json::ObjectWriter().add ("offset", static_cast<std::int64_t> (file.received)).text());
    }

    bool ModuleTransfers::complete (const httplib::Request& request, httplib::Response& response)
    {
        auto* transfer = findTransfer (request, response);
        if (transfer == nullptr)
            return false;

        if (transfer->state != "receiving")
        {
            refuse (response, 409, "The transfer is " + transfer->state + ".");
            return false;
        }

        // Every file must be fully received; zero-size files pass without any chunk.
        for (const auto& file : transfer->files)
        {
            if (file.received != file.size)
            {
                refuse (response, 409, "Not every file of the kit has arrived.");
                return false;
            }
        }

        // install throws on a disk failure, so the state stays "receiving", the staged files stay
        // in place and completion can be asked again.
        install (*transfer);
        transfer->state = "complete";

        json::ObjectWriter answer;
        answer.add ("kit", transfer->kitName);
        if (! options.reloadWarning.empty())
            answer.add ("reloadWarning", options.reloadWarning);

        reply (response, 200, answer.text());
        return true;
    }

    void ModuleTransfers::install (const Transfer& transfer)
    {
        const auto staging = stagingRoot / transfer.id;
        const auto target = kitFolder (transfer.kitName);

        // The new kit is put together beside the stored one and swapped in by renames, so
        // a transfer that fails on its way leaves the stored kit as it was. A whole kit
        // replaces the stored one; a selection replaces its own files and its instruments'
        // entries in the kit map and preset list, and the other instruments stay mapped.
        const auto incoming = options.store / (".incoming-" + transfer.id);
        // Both names carry the transfer id, so two transfers never share these folders.
        const auto replaced = options.store / (".replaced-" + transfer.id);

        try
        {
            fs::create_directories (incoming);
            // For a selection, the stored kit is copied first and the staged files laid over it,
            // so files not sent are kept; a whole kit starts from an empty folder, so stored files
            // it leaves out disappear.
            if (transfer.selection && fs::is_directory (target))
                copyInto (target, incoming);

            copyInto (staging, incoming);

            // The merge runs after the overlay, so it combines the stored index files with the
            // ones just sent.
            if (transfer.selection && fs::is_directory (target))
                selectionmerge::mergeIndexFiles (target, incoming);

            if (fs::exists (target))
            {
                // Between these renames the kit folder is absent; if the second rename fails, the
                // stored kit is renamed back before the error goes on.
                fs::rename (target, replaced);
                try
                {
                    fs::rename (incoming, target);
                }
                catch (...)
                {
                    fs::rename (replaced, target);
                    throw;
                }
            }
            else
            {
                fs::rename (incoming, target);
            }
        }
        catch (...)
        {
            // On any failure only the half-built folder is removed; the staging folder is kept for
            // a retry.
            std::error_code ignored;
            fs::remove_all (incoming, ignored);
            throw;
        }

        std::error_code ignored;
        // The old kit and the staging folder are cleared only after a successful swap.
        fs::remove_all (replaced, ignored);
        fs::remove_all (staging, ignored);
        // try_emplace starts a kit not yet counted at 1, and the increment makes it 2, one past
        // revisionOf's default.
        ++revisions.try_emplace (transfer.kitName, 1).first->second;
    }

    void ModuleTransfers::describe (const httplib::Request& request, httplib::Response& response)
    {
        auto* transfer = findTransfer (request, response);
        if (transfer == nullptr)
            return;

        json::ObjectWriter answer;
        answer.add ("id", transfer->id).add ("kitName", transfer->kitName).add ("state", transfer->state).add ("mode", transfer->selection ? "selection" : "kit");
        // The reload warning belongs to a finished install, so it is reported only once the state
        // is "complete".
        if (transfer->state == "complete" && ! options.reloadWarning.empty())
            answer.add ("reloadWarning", options.reloadWarning);

        reply (response, 200, answer.text());
    }

    void ModuleTransfers::abandon (const httplib::Request& request, httplib::Response& response)
    {
        auto* transfer = findTransfer (request, response);
        if (transfer == nullptr)
            return;

        // An installed kit stays installed whatever a late abandonment says.
        if (transfer->state == "complete")
            return refuse (response, 409, "The transfer is already complete.");

        // remove_all on an already removed folder removes nothing, so abandoning twice answers ok
        // again; later chunks and completion get 409 because the state is no longer "receiving".
        fs::remove_all (stagingRoot / transfer->id);
        transfer->state = "abandoned";
        reply (response, 200, json::ObjectWriter().add ("ok", true).text());
    }
} // namespace kalvor::fakemodule
