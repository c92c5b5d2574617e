// The upload half of KitNetworkTransfer: scanning the exported kit folder, creating
// the transfer on the module, sending each file in confirmed chunks, completing the
// transfer and abandoning it when anything goes wrong.

#include "app/Utf8Text.h"
#include "app/platform/FolderWalk.h"
#include "app/platform/ReadOnlyFile.h"
#include "kit/transfer/KitNetworkTransfer.h"

#include <algorithm>
#include <exception>

namespace kalvor::studio
{
    namespace
    {
        namespace fs = std::filesystem;

        // The largest integer a double holds exactly (2^53 - 1); each file size and the running
        // total stay at or below it, so they travel as exact JSON numbers.
        constexpr std::uint64_t largestExactJsonInteger = 9007199254740991ull; // 2^53 - 1
        // Checked after each push, so the 100001st file refuses the kit.
        constexpr std::size_t maximumFileCount = 100000;
        // Each PUT body is at most this many bytes (1 MiB).
        constexpr std::uint64_t chunkBytes = 1048576;
        // The completion's no-progress time-out, well above the default 10 seconds, since the
        // device may install the kit before answering.
        constexpr int completionTimeoutMs = 300000;
        // Longest transfer id accepted from the device, in bytes.
        constexpr std::size_t maximumIdLength = 200;
        constexpr int maximumWarningCharacters = 400;

        // Reported whenever a file on disk no longer matches what the scan recorded.
        const char* const fileChanged = "An exported file changed while the kit was being sent.";

        bool isValidTransferId (const juce::var& id)
        {
            if (! id.isString())
                return false;

            const auto text = id.toString().toStdString();
            if (text.empty() || text.size() > maximumIdLength)
                return false;

            // Only ASCII letters, digits, '-' and '_' are allowed, so the id can be joined into a
            // URL path as one segment without encoding.
            return std::all_of (text.begin(), text.end(), [] (char c)
                                { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_'; });
        }

        /** Fills the bytes from the file, starting at the offset; false when the file ends
            first or cannot be read. */
        bool readExactly (platform::ReadOnlyFile& file, std::uint64_t offset, std::vector<char>& bytes)
        {
            // readAt may return fewer bytes than asked, so the loop keeps reading from where it
            // stopped; a 1 MiB chunk may arrive in three reads.
            for (std::size_t filled = 0; filled < bytes.size();)
            {
                const auto got = file.readAt (offset + filled, bytes.data() + filled, bytes.size() - filled);
                // Zero means the file ended before the chunk was full, and a negative value means
                // a read failure; either way the caller reports a changed file.
                if (got <= 0)
                    return false;

                filled += static_cast<std::size_t> (got);
            }

            return true;
        }

        bool isStringEqualTo (const juce::var& value, const std::string& expected)
        {
            return value.isString() && value.toString().toStdString() == expected;
        }

        juce::var creationBody (const std::vector<KitNetworkTransfer::ExportedFile>& files,
                                const std::string& kitName,
                                bool selection,
                                const std::string& revision)
        {
            juce::Array<juce::var> fileList;
            fileList.ensureStorageAllocated (static_cast<int> (files.size()));

            // Entries keep the order of files, which the upload relies on: the index in each PUT
            // path is the file's position in this list.
            for (const auto& file : files)
            {
                auto* entry = new juce::DynamicObject();
                entry->setProperty ("path", juceText (file.relativePath));
                // The size fits in int64 because the scan capped it at 2^53 - 1.
                entry->setProperty ("size", static_cast<juce::int64> (file.size));
                fileList.add (juce::var (entry));
            }

            auto* body = new juce::DynamicObject();
            // Holding the object in a var first ties its lifetime to the returned value.
            const juce::var result (body);
            body->setProperty ("kitName", juceText (kitName));
            body->setProperty ("files", fileList);

            // A selection body looks like
            // {"kitName":"Rock","files":[{"path":"snare/hit.wav","size":1200}],"mode":"selection","revision":"..."};
            // a whole-kit body has no mode or revision.
            if (selection)
            {
                body->setProperty ("mode", "selection");
                body->setProperty ("revision", juceText (revision));
            }

            return result;
        }
    } // namespace

    //==============================================================================
    std::vector<KitNetworkTransfer::ExportedFile> KitNetworkTransfer::scanExportedKit (const fs::path& exportFolder,
                                                                                       const CancelCheck& cancelled,
                                                                                       std::uint64_t& totalBytes)
    {
        // Precondition: totalBytes starts at 0, because the scan only adds to it.
        jassert (totalBytes == 0);

        // The kind throws for real file-system errors but answers missing for a missing
        // path, which is refused like any other non-folder.
        if (platform::entryKind (exportFolder) != platform::EntryKind::folder)
            throw Error (Error::invalidKit, "The exported kit must be a directory, not a symbolic link.");

        std::vector<ExportedFile> files;

        // A link is refused, never gone through: it could bring in files from anywhere.
        platform::walkFolder (exportFolder, [&] (const platform::WalkEntry& entry)
                              {
            // Cancellation is checked once for each visited entry.
            throwIfCancelled (cancelled);

            // Folders are entered but never listed; only regular files become entries.
            if (entry.kind == platform::EntryKind::folder)
                return platform::WalkInto::yes;

            // Any entry that is neither a folder nor a regular file refuses the whole kit rather
            // than being skipped.
            if (entry.kind != platform::EntryKind::file)
                throw Error (Error::invalidKit, "The exported kit contains a symbolic link or an unsupported file.");

            const auto relative = entry.path.lexically_relative (exportFolder);
            const auto relativeText = genericUtf8Of (relative);

            // The relative path must be non-empty, relative and inside the folder, and its text
            // must contain no backslash.
            if (relative.empty() || relative.is_absolute() || *relative.begin() == ".." || relativeText.find ('\\') != std::string::npos)
                throw Error (Error::invalidKit, "An exported file has an invalid relative path.");

            // fs::file_size throws filesystem_error on failure, which sendKit turns into an
            // invalidKit Error.
            const auto size = static_cast<std::uint64_t> (fs::file_size (entry.path));

            // Written as a subtraction, so the sum never wraps: with totalBytes at 2^53 - 5, a
            // 10-byte file is refused.
            if (size > largestExactJsonInteger || totalBytes > largestExactJsonInteger - size)
                throw Error (Error::invalidKit, "The exported kit is too large to send.");

            totalBytes += size;
            files.push_back ({ entry.path, relativeText, size });

            if (files.size() > maximumFileCount)
                throw Error (Error::invalidKit, "The exported kit contains too many files to send.");

            // A file has nothing to walk into.
            return platform::WalkInto::no; });

        // A kit of folders only, or an empty folder, is refused.
        if (files.empty())
            throw Error (Error::invalidKit, "The exported kit contains no files.");

        // std::string compares bytes, so "B.wav" sorts before "a.wav" and the order is the same on
        // every platform.
        std::sort (files.begin(), files.end(), [] (const ExportedFile& a, const ExportedFile& b)
                   { return a.relativePath < b.relativePath; });
        return files;
    }

    bool KitNetworkTransfer::fileUnchanged (const fs::path& exportFolder, const ExportedFile& file)
    {
        if (platform::entryKind (exportFolder) != platform::EntryKind::folder)
            return false;

        // Each step is looked at without following links, so a folder swapped for a
        // link since the scan is noticed rather than read through.
        auto current = exportFolder;
        // The offset in relativePath where the next path segment begins.
        std::size_t start = 0;

        for (;;)
        {
            const auto slash = file.relativePath.find ('/', start);
            // For "snare/hit.wav" the first pass adds "snare", which must still be a folder, and
            // the second adds "hit.wav", which must be a regular file of the scanned size.
            current /= pathFromUtf8 (file.relativePath.substr (start, slash == std::string::npos ? std::string::npos : slash - start));
            const auto kind = platform::entryKind (current);

            // The last segment decides the result.
            if (slash == std::string::npos)
                return kind == platform::EntryKind::file && static_cast<std::uint64_t> (fs::file_size (current)) == file.size;

            if (kind != platform::EntryKind::folder)
                return false;

            start = slash + 1;
        }
    }

    //==============================================================================
    void KitNetworkTransfer::sendKit (const fs::path& exportFolder,
                                      const std::string& kitName,
                                      const ProgressFunction& progress,
                                      const CancelCheck& cancelled)
    {
        // The name and the selection state are checked before the folder is read or anything is
        // sent.
        requireValidKitName (kitName);
        lastReloadWarning.clear();

        // A selection send needs a completed checkSelectionUpdate for this same name, while a
        // whole-kit send needs no prior check.
        if (selectionUpdate && (selectionKitName != kitName || selectionRevision.empty()))
            throw Error (Error::invalidKit, "Check the destination kit before sending selected instruments.");

        std::string transferId;
        std::string transferPath;

        // The lambda reads transferPath by reference, so it deletes only a transfer that
        // createTransfer has already recorded.
        const auto abandon = [&]
        {
            if (transferPath.empty())
                return;

            try
            {
                // An empty cancel check is passed, so the DELETE still goes out after the job was
                // cancelled.
                request ("DELETE", transferPath, {}, {}, {});
            }
            catch (...)
            {
                // The failure that brought us here is the one to report.
            }
        };

        try
        {
            std::uint64_t total = 0;
            const auto files = scanExportedKit (exportFolder, cancelled, total);

            createTransfer (files, kitName, cancelled, transferId, transferPath);

            // The first report, (0, total), comes only once the device has accepted the transfer.
            if (progress)
                progress (0, total);

            uploadFiles (exportFolder, files, transferPath, total, progress, cancelled);
            completeTransfer (transferId, transferPath, kitName);
        }
        catch (const fs::filesystem_error& e)
        {
            // File-system errors from scanning or rechecking files become invalidKit Errors that
            // carry the system message.
            abandon();
            throw Error (Error::invalidKit, std::string ("Could not read the exported kit: ") + e.what());
        }
        catch (...)
        {
            abandon();
            // Any other failure, Error included, is rethrown unchanged after the transfer is
            // abandoned.
            throw;
        }
    }

    void KitNetworkTransfer::createTransfer (const std::vector<ExportedFile>& files,
                                             const std::string& kitName,
                                             const CancelCheck& cancelled,
                                             std::string& transferId,
                                             std::string& transferPath)
    {
        const auto reply = request ("POST", transfersPath, jsonBody (creationBody (files, kitName, selectionUpdate, selectionRevision)), "application/json", cancelled);
        // Creation must answer 201, and a 409 here becomes a conflict Error.
        reply.requireStatus (201, true);
        const auto answer = reply.json();

        const auto id = answer["id"];
        if (! isValidTransferId (id))
            throw Error (Error::incompatibleDevice, "kalvor returned an invalid transfer identifier.");

        // From here on the device holds a transfer that a failure must abandon.
        transferId = id.toString().toStdString();
        // The id is stored before the protocol and mode checks, so a failing check still leads
        // sendKit to delete the transfer.
        transferPath = std::string (transfersPath) + "/" + transferId;

        requireProtocolVersion (answer);

        if (selectionUpdate && ! isStringEqualTo (answer["mode"], "selection"))
            throw Error (Error::incompatibleDevice, "kalvor did not confirm a selection update. No sound files were sent.");

        // A cancel that arrives after creation throws here, and the transfer is abandoned.
        throwIfCancelled (cancelled);
    }

    void KitNetworkTransfer::uploadFiles (const fs::path& exportFolder,
                                          const std::vector<ExportedFile>& files,
                                          const std::string& transferPath,
                                          std::uint64_t total,
                                          const ProgressFunction& progress,
                                          const CancelCheck& cancelled)
    {
        std::uint64_t sent = 0;

        for (std::size_t index = 0; index < files.size(); ++index)
        {
            const auto& file = files[index];
            throwIfCancelled (cancelled);

            // Each file is checked again right before it is read.
            if (! fileUnchanged (exportFolder, file))
                throw Error (Error::invalidKit, fileChanged);

            // The file checked a moment ago may be a link or a FIFO by now: what is sent comes
            // from a regular file of the checked size, opened without following a link and
            // without waiting.
            auto source = platform::ReadOnlyFile::open (file.fullPath, platform::FinalLink::refuse);

            // A file that cannot be opened at all is a read failure; any other refusal, or a size
            // that differs from the scan, counts as a changed file.
            if (source.refusal() == platform::ReadOnlyFile::Refusal::cannotOpen)
                throw Error (Error::invalidKit, "Could not read an exported kit file.");

            if (! source.isOpen() || source.size() != file.size)
                throw Error (Error::invalidKit, fileChanged);

            for (std::uint64_t offset = 0; offset < file.size;)
            {
                throwIfCancelled (cancelled);

                // For a 2.5 MiB file the chunks are 1 MiB at offset 0, 1 MiB at 1048576 and 0.5
                // MiB at 2097152; an empty file sends no PUT at all.
                const auto chunk = std::min (file.size - offset, chunkBytes);
                std::vector<char> bytes (static_cast<std::size_t> (chunk));

                if (! readExactly (source, offset, bytes))
                    throw Error (Error::invalidKit, fileChanged);

                // index is the file's position in the creation body's list, e.g.
                // .../files/3?offset=1048576.
                const auto path = transferPath + "/files/" + std::to_string (index) + "?offset=" + std::to_string (offset);
                const auto reply = request ("PUT", path, std::move (bytes), "application/octet-stream", cancelled);
                reply.requireStatus (200, false);

                const auto confirmed = reply.json()["offset"];
                // The device must report the new end, offset + chunk, as an integer; any other
                // answer stops the send.
                if (! ((confirmed.isInt() || confirmed.isInt64()) && static_cast<juce::int64> (confirmed) == static_cast<juce::int64> (offset + chunk)))
                    throw Error (Error::incompatibleDevice, "kalvor did not confirm all bytes of the uploaded file.");

                offset += chunk;
                sent += chunk;

                // Progress counts only bytes the device confirmed, summed across all files.
                if (progress)
                    progress (sent, total);
            }

            char beyond = 0;
            // A byte past the scanned size means the file grew during the send.
            if (source.readAt (file.size, &beyond, 1) != 0)
                throw Error (Error::invalidKit, fileChanged);
        }
    }

    void KitNetworkTransfer::completeTransfer (const std::string& transferId, const std::string& transferPath, const std::string& kitName)
    {
        // The completion runs to its end whatever the job wants: once the device may be
        // installing the kit, only its answer (or the confirmation below) can say how it went.
        try
        {
            // No cancel check is passed, and the no-progress time-out and deadline are the
            // completion's own longer ones.
            const auto reply = request ("POST", transferPath + "/complete", { '{', '}' }, "application/json", {}, completionTimeoutMs, deadlines.completionMs);
            reply.requireStatus (200, false);
            const auto answer = reply.json();

            // The reply must name the kit that was sent.
            if (! isStringEqualTo (answer["kit"], kitName))
                throw Error (Error::incompatibleDevice, "kalvor did not confirm the completed kit.");

            keepReloadWarning (answer);
        }
        catch (...)
        {
            // On any failure, a time-out included, the transfer's own state is queried; a
            // confirmed completion makes the send succeed, and otherwise the original Error is
            // rethrown and sendKit abandons the transfer.
            if (! transferConfirmedComplete (transferId, transferPath, kitName))
                throw;
        }
    }

    bool KitNetworkTransfer::transferConfirmedComplete (const std::string& transferId, const std::string& transferPath, const std::string& kitName)
    {
        try
        {
            // Uses the ordinary time-out and request deadline, with no cancel check.
            const auto reply = request ("GET", transferPath, {}, {}, {});
            reply.requireStatus (200, false);
            const auto answer = reply.json();

            // Every field must match: the id, the kit name, the state "complete" and, for a
            // selection send, the mode.
            const bool complete = isStringEqualTo (answer["id"], transferId)
                                  && isStringEqualTo (answer["kitName"], kitName)
                                  && isStringEqualTo (answer["state"], "complete")
                                  && (! selectionUpdate || isStringEqualTo (answer["mode"], "selection"));

            if (complete)
                keepReloadWarning (answer);

            return complete;
        }
        catch (...)
        {
            // Any failure of this query counts as not confirmed, so the caller reports its own
            // failure instead.
            return false;
        }
    }

    void KitNetworkTransfer::keepReloadWarning (const juce::var& reply)
    {
        // A missing or non-string warning leaves the field as sendKit cleared it.
        const auto warning = reply["reloadWarning"];
        if (warning.isString())
            lastReloadWarning = warning.toString().trim().substring (0, maximumWarningCharacters).toStdString();
    }
} // namespace kalvor::studio
