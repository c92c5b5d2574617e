#pragma once

#include <juce_core/juce_core.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace kalvor::studio
{
    /** The client of the drum module's HTTP kit-transfer service.

        One client serves one send attempt: it logs in when the user typed a password,
        runs the whole-kit or selection check, and uploads the exported kit folder.
        Every operation is synchronous, runs on a background job's thread and reports
        every failure as a KitNetworkTransfer::Error. The password is only ever held for
        the duration of login() and the session cookie is never logged.
    */
    class KitNetworkTransfer
    {
    public:
        /** One HTTP request as handed to the transport. */
        struct Request
        {
            std::string method;
            std::string url;
            std::map<std::string, std::string> headers;
            std::vector<char> body;
            /** How long the exchange may go without any byte moving. */
            int timeoutMs = 10000;
            /** How long the whole exchange may take, however steadily its bytes move. */
            int deadlineMs = 120000;
        };

        /** One HTTP reply as the transport returns it. */
        struct Response
        {
            /** The HTTP status; 0 when no complete reply arrived (no connection, time-out, aborted). */
            int status = 0;

            /** Every response header in arrival order; a name that occurs several times
                (Set-Cookie above all) keeps each of its values. */
            std::multimap<std::string, std::string> headers;

            std::string body;

            /** Returns when the status is the expected one, else throws the Error that
                matches it. conflictsMatter turns a 409 into a conflict (code 2) instead
                of a plain HTTP failure (code 5). */
            void requireStatus (int expected, bool conflictsMatter) const;

            /** The body parsed as a JSON object; throws an Error (code 4) for anything else. */
            juce::var json() const;
        };

        /** The transfer's failure: what() is the sentence shown to the user. */
        class Error : public std::runtime_error
        {
        public:
            enum Code
            {
                cancelled = 0,
                authentication = 1,
                conflict = 2,
                unreachable = 3,
                incompatibleDevice = 4,
                httpStatus = 5,
                invalidKit = 6
            };

            Error (int errorCode, const std::string& message) : std::runtime_error (message), code (errorCode) {}

            int code;
        };

        /** One file of an exported kit folder, as found by scanExportedKit(). */
        struct ExportedFile
        {
            std::filesystem::path fullPath;
            std::string relativePath;
            std::uint64_t size = 0;
        };

        using CancelCheck = std::function<bool()>;
        using Transport = std::function<Response (const Request&, const CancelCheck&)>;
        using ProgressFunction = std::function<void (std::uint64_t sent, std::uint64_t total)>;

        /** Makes a client for the address the user typed. An unusable address throws an
            Error (code 3) carrying the address rule's own sentence. Without a transport
            the default HTTP transport is used. */
        explicit KitNetworkTransfer (std::string deviceAddress, Transport transportToUse = {});

        /** Challenge-and-response login with the password the user typed; keeps the
            session cookie for every later request. The password is not kept. */
        void login (const std::string& password, const CancelCheck& cancelled);

        /** Asks the device whether a whole kit of this name can be sent; leaves selection mode. */
        void checkKitNameAvailable (const std::string& kitName, const CancelCheck& cancelled);

        /** Asks the device whether selected instruments can be sent into its existing kit
            of this name, and keeps the kit's revision for the send. */
        void checkSelectionUpdate (const std::string& kitName, const CancelCheck& cancelled);

        /** Uploads every file of the exported kit folder and completes the transfer.
            Returns once the device confirmed the kit; any failure after the device issued
            a transfer abandons that transfer before the Error is thrown. progress gets
            (confirmed bytes, total bytes) and may be empty. */
        void sendKit (const std::filesystem::path& exportFolder,
                      const std::string& kitName,
                      const ProgressFunction& progress,
                      const CancelCheck& cancelled);

        /** Lists the regular files of an export folder sorted by relative path (byte order)
            and adds their sizes to totalBytes, which must be 0. Refuses links, special
            files, oversized and empty kits with an Error (code 6). */
        static std::vector<ExportedFile> scanExportedKit (const std::filesystem::path& exportFolder,
                                                          const CancelCheck& cancelled,
                                                          std::uint64_t& totalBytes);

        /** True when the file is still a regular file of its scanned size, reached through
            real folders only. */
        static bool fileUnchanged (const std::filesystem::path& exportFolder, const ExportedFile& file);

        /** The 32-bit FNV-1a hash over the text's UTF-16 code units, as 8 lower-case hex digits. */
        static juce::String loginResponseHash (const juce::String& text);

        /** The value as single-line JSON in UTF-8, members in the order they were set. */
        static std::vector<char> jsonBody (const juce::var& value);

        /** Throws an Error (code 4) unless the reply's "protocolVersion" is the integer 1. */
        static void requireProtocolVersion (const juce::var& reply);

        /** Throws an Error (code 6) for a kit name the device could not store. */
        static void requireValidKitName (const std::string& kitName);

        /** Throws an Error (code 0) once the job has been cancelled; an empty check never is. */
        static void throwIfCancelled (const CancelCheck& cancelled);

        /** The default transport: one HTTP exchange over libcurl that follows no redirects,
            verifies HTTPS certificates, gives up after timeoutMs without progress and after
            deadlineMs in all, aborts when the cancel check answers true and refuses replies
            above 1 MiB. */
        static Response httpRequest (const Request& request, const CancelCheck& cancelled);

        /** How long one request of this client may take in all. A module that keeps its
            reply trickling in, a byte every few seconds, never trips the time-out without
            progress; without a deadline it would hold the send as long as it liked. A
            request that runs out of time fails as one that got no reply (code 3). */
        struct Deadlines
        {
            /** Every request but the completion: its body is at most a 1 MiB chunk. */
            int requestMs = 120000;
            /** The completion, which may wait minutes while the module installs the kit. */
            int completionMs = 900000;
        };

        /** The deadlines of this client's requests; tests shorten them. */
        Deadlines deadlines;

        /** True after checkSelectionUpdate(): the next send updates selected instruments. */
        bool selectionUpdate = false;

        /** The device's reload warning of the last completed send, trimmed, at most 400 characters. */
        std::string lastReloadWarning;

        /** The largest reply body the studio reads from the module (1 MiB); a longer one is
            refused, whichever transport carries it. */
        static constexpr std::size_t maximumReplyBytes = 1048576;

    private:
        /** Where the module takes transfers. */
        static constexpr const char* transfersPath = "/api/studio-kit-transfers";

        Response request (const std::string& method,
                          const std::string& path,
                          std::vector<char> body,
                          const std::string& contentType,
                          const CancelCheck& cancelled,
                          int timeoutMs = 10000,
                          int deadlineMs = 0);

        void createTransfer (const std::vector<ExportedFile>& files, const std::string& kitName, const CancelCheck& cancelled, std::string& transferId, std::string& transferPath);
        void uploadFiles (const std::filesystem::path& exportFolder, const std::vector<ExportedFile>& files, const std::string& transferPath, std::uint64_t total, const ProgressFunction& progress, const CancelCheck& cancelled);
        void completeTransfer (const std::string& transferId, const std::string& transferPath, const std::string& kitName);
        bool transferConfirmedComplete (const std::string& transferId, const std::string& transferPath, const std::string& kitName);
        void keepReloadWarning (const juce::var& reply);

        std::string address;
        std::string sessionCookie;
        std::string selectionKitName;
        std::string selectionRevision;
        Transport transport;
    };
} // namespace kalvor::studio
