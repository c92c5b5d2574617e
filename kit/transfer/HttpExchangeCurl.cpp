/*
 * Runs one HTTP request through libcurl's multi interface, driving the transfer in short polled
 * steps so that cancellation, an idle time-out and an overall deadline are all noticed even while
 * no bytes arrive. Three callbacks share one Exchange record: the body and header callbacks fill
 * the response, and the progress callback tracks when bytes last moved. The callbacks report
 * cancellation or an oversized body only through flags, so no exception crosses libcurl. Once the
 * loop ends, perform checks those flags in a fixed order, cancellation first and then size, and
 * returns a response only for a reply that arrived whole.
 */
#include "kit/transfer/HttpExchange.h"

#include "app/TextCase.h"
#include "app/TextTrimming.h"

#include <curl/curl.h>

#include <chrono>
#include <memory>
#include <mutex>

namespace kalvor::studio
{
    namespace
    {
        using Clock = std::chrono::steady_clock;

        // Longest wait in curl_multi_poll, so the loop rechecks cancellation and time limits at
        // least this often even when the socket is silent.
        constexpr int pollIntervalMs = 20;

        // These deleters let unique_ptr free libcurl objects on every exit from perform, thrown
        // errors included.
        struct EasyDeleter
        {
            void operator() (CURL* handle) const { curl_easy_cleanup (handle); }
        };

        struct MultiDeleter
        {
            void operator() (CURLM* handle) const { curl_multi_cleanup (handle); }
        };

        struct ListDeleter
        {
            void operator() (curl_slist* list) const { curl_slist_free_all (list); }
        };

        /** What the callbacks gather while libcurl runs the exchange. */
        struct Exchange
        {
            // Refers to the caller's check; the Exchange lives only inside perform, so the
            // reference stays valid while libcurl calls back.
            const KitNetworkTransfer::CancelCheck& cancelled;
            KitNetworkTransfer::Response response;
            // Set by the callbacks and read only after the loop, since a callback cannot throw
            // through libcurl.
            bool tooLarge = false;
            bool stoppedByCancel = false;
            curl_off_t lastUploaded = 0;
            curl_off_t lastDownloaded = 0;
            // Seeded when the Exchange is built, so a server that never sends anything counts as
            // idle from the start.
            Clock::time_point lastActivity = Clock::now();
        };

        /** The job's cancel check as asked from inside libcurl's callbacks, where no
        exception may pass: a check that throws counts as a cancellation. */
        bool askCancelled (const KitNetworkTransfer::CancelCheck& cancelled) noexcept
        {
            try
            {
                return cancelled && cancelled();
            }
            catch (...)
            {
                return true;
            }
        }

        // Returning fewer bytes than offered makes libcurl abort the transfer, which is how a
        // cancel or an oversized body stops it.
        size_t receiveBody (char* data, size_t size, size_t count, void* user)
        {
            auto& exchange = *static_cast<Exchange*> (user);
            const auto bytes = size * count;

            if (askCancelled (exchange.cancelled))
            {
                exchange.stoppedByCancel = true;
                return 0;
            }

            // Checked before appending, so a body holding the limit minus 10 bytes that is offered
            // 16 more is refused whole rather than cut to 10.
            if (exchange.response.body.size() + bytes > KitNetworkTransfer::maximumReplyBytes)
            {
                exchange.tooLarge = true;
                return 0;
            }

            exchange.response.body.append (data, bytes);
            return bytes;
        }

        // libcurl hands over one header line at a time, including the status line and the blank
        // line ending the block; the blank line has no colon and is dropped.
        size_t receiveHeader (char* data, size_t size, size_t count, void* user)
        {
            auto& exchange = *static_cast<Exchange*> (user);
            const auto bytes = size * count;
            const std::string line (data, bytes);

            // A status line starts a new reply (after an interim 1xx one, say).
            if (line.rfind ("HTTP/", 0) == 0)
            {
                // Without this, the headers of an interim reply would mix with those of the final
                // one.
                exchange.response.headers.clear();
                return bytes;
            }

            // A colon at position 0 gives an empty name, so such lines are skipped; names that
            // repeat, such as several Set-Cookie lines, stay separate entries.
            if (const auto colon = line.find (':'); colon != std::string::npos && colon > 0)
                exchange.response.headers.emplace (trimmedText (line.substr (0, colon)), trimmedText (line.substr (colon + 1)));

            return bytes;
        }

        // libcurl also calls this while nothing moves, so lastActivity changes only when a byte
        // count actually changes.
        int noteProgress (void* user, curl_off_t, curl_off_t downloaded, curl_off_t, curl_off_t uploaded)
        {
            auto& exchange = *static_cast<Exchange*> (user);

            if (downloaded != exchange.lastDownloaded || uploaded != exchange.lastUploaded)
            {
                exchange.lastDownloaded = downloaded;
                exchange.lastUploaded = uploaded;
                exchange.lastActivity = Clock::now();
            }

            if (askCancelled (exchange.cancelled))
            {
                exchange.stoppedByCancel = true;
                // A non-zero return aborts the transfer.
                return 1;
            }

            return 0;
        }

        void initialiseCurlOnce()
        {
            static std::once_flag once;
            // call_once makes libcurl's global setup run a single time even when several threads
            // start exchanges.
            std::call_once (once, []
                            { curl_global_init (CURL_GLOBAL_DEFAULT); });
        }

        std::unique_ptr<curl_slist, ListDeleter> headerList (const KitNetworkTransfer::Request& request)
        {
            curl_slist* list = nullptr;

            const auto add = [&list] (const std::string& line)
            {
                if (auto* extended = curl_slist_append (list, line.c_str()))
                    list = extended;
                else
                    throw std::bad_alloc();
            };

            bool hasContentType = false;

            for (const auto& [name, value] : request.headers)
            {
                // The comparison ignores case, so "content-length" is dropped as well; libcurl
                // sets the length from the body size.
                if (textcase::equalIgnoringCase (juce::String (name), "Content-Length"))
                    continue;

                hasContentType = hasContentType || textcase::equalIgnoringCase (juce::String (name), "Content-Type");
                add (name + ": " + value);
            }

            // libcurl would otherwise add headers of its own: a form content type for a
            // body, and "Expect: 100-continue" that stalls large chunks for a second.
            if (! hasContentType)
                add ("Content-Type:");

            add ("Expect:");
            return std::unique_ptr<curl_slist, ListDeleter> (list);
        }
    } // namespace

    KitNetworkTransfer::Response httpexchange::perform (const KitNetworkTransfer::Request& request,
                                                        const KitNetworkTransfer::CancelCheck& cancelled,
                                                        const std::string& certificateAuthorityFile)
    {
        // Checked before any handle is created, so a job cancelled beforehand costs no connection.
        KitNetworkTransfer::throwIfCancelled (cancelled);
        initialiseCurlOnce();

        std::unique_ptr<CURL, EasyDeleter> easy (curl_easy_init());
        std::unique_ptr<CURLM, MultiDeleter> multi (curl_multi_init());
        // A default Response, status 0, is the failure reply.
        if (easy == nullptr || multi == nullptr)
            return {};

        Exchange exchange { cancelled, {} };
        // libcurl keeps only the pointer to this list, so it must live until the exchange ends,
        // which it does as a local of perform.
        const auto headers = headerList (request);
        auto* handle = easy.get();

        curl_easy_setopt (handle, CURLOPT_URL, request.url.c_str());
        curl_easy_setopt (handle, CURLOPT_PROTOCOLS_STR, "http,https");
        curl_easy_setopt (handle, CURLOPT_FOLLOWLOCATION, 0L);
        // Stops libcurl from using signals for its time-outs.
        curl_easy_setopt (handle, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt (handle, CURLOPT_SSL_VERIFYPEER, 1L);
        curl_easy_setopt (handle, CURLOPT_SSL_VERIFYHOST, 2L);
        // libcurl bounds only the connect phase; the idle time-out and the deadline are enforced
        // by the loop below.
        curl_easy_setopt (handle, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long> (request.timeoutMs));
        curl_easy_setopt (handle, CURLOPT_HTTPHEADER, headers.get());
        curl_easy_setopt (handle, CURLOPT_WRITEFUNCTION, &receiveBody);
        curl_easy_setopt (handle, CURLOPT_WRITEDATA, &exchange);
        curl_easy_setopt (handle, CURLOPT_HEADERFUNCTION, &receiveHeader);
        curl_easy_setopt (handle, CURLOPT_HEADERDATA, &exchange);
        curl_easy_setopt (handle, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt (handle, CURLOPT_XFERINFOFUNCTION, &noteProgress);
        curl_easy_setopt (handle, CURLOPT_XFERINFODATA, &exchange);

        if (! certificateAuthorityFile.empty())
            curl_easy_setopt (handle, CURLOPT_CAINFO, certificateAuthorityFile.c_str());

        const bool sendsBody = ! request.body.empty() || request.method == "POST" || request.method == "PUT";

        if (sendsBody)
        {
            curl_easy_setopt (handle, CURLOPT_POST, 1L);
            curl_easy_setopt (handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t> (request.body.size()));
            // A non-null empty string makes libcurl send zero body bytes instead of looking for a
            // read callback.
            curl_easy_setopt (handle, CURLOPT_POSTFIELDS, request.body.empty() ? "" : request.body.data());
        }
        else
        {
            curl_easy_setopt (handle, CURLOPT_HTTPGET, 1L);
        }

        // PUT runs in POST mode with "PUT" as the verb, DELETE without a body runs in GET mode
        // with "DELETE", and plain GET or POST need no override.
        if (request.method != (sendsBody ? "POST" : "GET"))
            curl_easy_setopt (handle, CURLOPT_CUSTOMREQUEST, request.method.c_str());

        curl_multi_add_handle (multi.get(), handle);

        // The exchange runs in small steps so that cancellation, the time-out and the
        // deadline are noticed while waiting for a slow reply, not only while bytes move.
        const auto timeout = std::chrono::milliseconds (request.timeoutMs);
        const auto deadline = Clock::now() + std::chrono::milliseconds (request.deadlineMs);
        bool finished = false;
        bool stalled = false;

        while (! finished)
        {
            int running = 0;
            // A multi-interface error leaves finished false, so the exchange ends with the empty
            // failure reply.
            if (curl_multi_perform (multi.get(), &running) != CURLM_OK)
                break;

            if (running == 0)
            {
                finished = true;
                break;
            }

            // The flag catches a cancel seen inside a callback; the direct call catches one
            // between callbacks.
            if (exchange.stoppedByCancel || (cancelled && cancelled()))
            {
                exchange.stoppedByCancel = true;
                break;
            }

            // A reply that keeps trickling in never stalls; the deadline ends it all the same.
            if (const auto now = Clock::now(); now - exchange.lastActivity > timeout || now > deadline)
            {
                stalled = true;
                break;
            }

            curl_multi_poll (multi.get(), nullptr, 0, pollIntervalMs, nullptr);
        }

        CURLcode result = CURLE_FAILED_INIT;
        int messagesLeft = 0;
        // result stays CURLE_FAILED_INIT when no completion message exists for this handle, for
        // example after the loop was left early.
        while (auto* message = curl_multi_info_read (multi.get(), &messagesLeft))
            if (message->msg == CURLMSG_DONE && message->easy_handle == handle)
                result = message->data.result;

        long status = 0;
        // Read before the handle is removed from the multi handle.
        curl_easy_getinfo (handle, CURLINFO_RESPONSE_CODE, &status);
        curl_multi_remove_handle (multi.get(), handle);

        // An always-true check raises the cancellation error even if the caller's check has since
        // stopped saying so, for instance after it threw inside a callback.
        if (exchange.stoppedByCancel)
            KitNetworkTransfer::throwIfCancelled ([]
                                                  { return true; });

        if (exchange.tooLarge)
            throw KitNetworkTransfer::Error (KitNetworkTransfer::Error::incompatibleDevice, "kalvor returned an unexpectedly large response.");

        // A cancel that arrives after the transfer finished still wins over a complete reply.
        KitNetworkTransfer::throwIfCancelled (cancelled);

        // Only a reply that arrived whole counts; a cut-off one is as good as none.
        if (! finished || stalled || result != CURLE_OK)
            return {};

        // The status is set only here, so every failed path returns status 0.
        exchange.response.status = static_cast<int> (status);
        return exchange.response;
    }

    // The default transport passes no certificate file, so peers are checked against the system's
    // certificate authorities.
    KitNetworkTransfer::Response KitNetworkTransfer::httpRequest (const Request& request, const CancelCheck& cancelled)
    {
        return httpexchange::perform (request, cancelled);
    }
} // namespace kalvor::studio
