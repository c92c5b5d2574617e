// The HTTP exchange over the framework's URL requests (WinINet on Windows), for systems
// where the studio does not link libcurl.

#include "kit/transfer/HttpExchange.h"

#include "app/TextCase.h"
#include "app/TextTrimming.h"
#include "app/Utf8Text.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string_view>
#include <thread>
#include <vector>

namespace kalvor::studio
{
    namespace
    {
        using Clock = std::chrono::steady_clock;

        constexpr int pollIntervalMs = 20;

        /** Watches an exchange from a thread of its own while the framework's calls block:
            cancels the stream once the job is cancelled, nothing has moved for the time-out
            or the whole exchange has run past its deadline. */
        class ExchangeWatch
        {
        public:
            ExchangeWatch (juce::WebInputStream& streamToWatch, const KitNetworkTransfer::CancelCheck& cancelCheck, int timeoutMs, int deadlineMs)
                : stream (streamToWatch), cancelled (cancelCheck), timeout (timeoutMs), deadline (Clock::now() + std::chrono::milliseconds (deadlineMs))
            {
                watcher = std::thread ([this]
                                       { watch(); });
            }

            ~ExchangeWatch()
            {
                {
                    const std::lock_guard lock (mutex);
                    finished = true;
                }
                wake.notify_all();
                watcher.join();
            }

            void noteActivity() noexcept { lastActivity.store (Clock::now().time_since_epoch().count()); }

            bool stoppedByCancel() const noexcept { return cancelledSeen.load(); }
            bool stalled() const noexcept { return stallSeen.load(); }

        private:
            void watch()
            {
                std::unique_lock lock (mutex);

                while (! wake.wait_for (lock, std::chrono::milliseconds (pollIntervalMs), [this]
                                        { return finished; }))
                {
                    if (askCancelled())
                    {
                        cancelledSeen = true;
                        stream.cancel();
                        return;
                    }

                    const auto now = Clock::now();
                    const auto idle = now - Clock::time_point (Clock::duration (lastActivity.load()));

                    // A reply that keeps trickling in never stalls; the deadline ends it all the same.
                    if (idle > timeout || now > deadline)
                    {
                        stallSeen = true;
                        stream.cancel();
                        return;
                    }
                }
            }

            /** A check that throws counts as a cancellation. */
            bool askCancelled() noexcept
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

            juce::WebInputStream& stream;
            const KitNetworkTransfer::CancelCheck& cancelled;
            const std::chrono::milliseconds timeout;
            const Clock::time_point deadline;
            std::atomic<Clock::rep> lastActivity { Clock::now().time_since_epoch().count() };
            std::atomic<bool> cancelledSeen { false }, stallSeen { false };
            std::mutex mutex;
            std::condition_variable wake;
            bool finished = false;
            std::thread watcher;
        };

        /** The body's bytes going out count as activity, as the reply's do: a module that
            reads a large body slowly keeps the exchange alive while the body moves. */
        class BodyProgress : public juce::WebInputStream::Listener
        {
        public:
            explicit BodyProgress (ExchangeWatch& watchToTell) : watch (watchToTell) {}

            bool postDataSendProgress (juce::WebInputStream&, int, int) override
            {
                watch.noteActivity();
                return ! watch.stoppedByCancel() && ! watch.stalled();
            }

        private:
            ExchangeWatch& watch;
        };

        juce::String requestHeaders (const KitNetworkTransfer::Request& request)
        {
            juce::String lines;

            // The framework adds Content-Length itself.
            for (const auto& [name, value] : request.headers)
                if (! textcase::equalIgnoringCaseUtf8 (name, "Content-Length"))
                    lines << kalvor::studio::juceText (name) << ": " << kalvor::studio::juceText (value) << "\r\n";

            return lines;
        }

        /** True for the characters of an HTTP token (a header's or a cookie's name). */
        bool isTokenCharacter (char c)
        {
            return static_cast<unsigned char> (c) > 0x20 && static_cast<unsigned char> (c) < 0x7f
                   && std::string_view ("()<>@,;:\\\"/[]?={}").find (c) == std::string_view::npos;
        }

        /** The Set-Cookie values that the framework joined with commas, apart again. A cookie
            holds no comma of its own; only an Expires date does ("Wed, 21 Oct 2026 ..."),
            where a date, not a cookie's name and its '=', follows. */
        std::vector<std::string> cookieValues (const std::string& joined)
        {
            std::vector<std::string> values;
            std::size_t start = 0;

            for (auto comma = joined.find (','); comma != std::string::npos; comma = joined.find (',', comma + 1))
            {
                auto name = joined.find_first_not_of (" \t", comma + 1);
                auto end = name;

                while (end < joined.size() && isTokenCharacter (joined[end]))
                    ++end;

                if (name == std::string::npos || end == name || end >= joined.size() || joined[end] != '=')
                    continue;

                values.push_back (trimmedText (joined.substr (start, comma - start)));
                start = comma + 1;
            }

            values.push_back (trimmedText (joined.substr (start)));
            return values;
        }

        /** The reply's headers by name. The framework hands the values of a name that occurs
            several times as one, joined with commas; the login needs each Set-Cookie apart. */
        std::multimap<std::string, std::string> replyHeaders (const juce::StringPairArray& headers)
        {
            std::multimap<std::string, std::string> result;

            for (int i = 0; i < headers.size(); ++i)
            {
                const auto name = trimmedText (headers.getAllKeys()[i].toStdString());
                const auto value = trimmedText (headers.getAllValues()[i].toStdString());

                if (textcase::equalIgnoringCaseUtf8 (name, "Set-Cookie"))
                    for (auto& cookie : cookieValues (value))
                        result.emplace (name, std::move (cookie));
                else
                    result.emplace (name, value);
            }

            return result;
        }
    } // namespace

    KitNetworkTransfer::Response httpexchange::perform (const KitNetworkTransfer::Request& request,
                                                        const KitNetworkTransfer::CancelCheck& cancelled,
                                                        const std::string& certificateAuthorityFile)
    {
        KitNetworkTransfer::throwIfCancelled (cancelled);

        // The system's own certificate authorities only: a file of extra ones cannot be
        // given to the system's HTTP stack.
        if (! certificateAuthorityFile.empty())
            return {};

        const bool sendsBody = ! request.body.empty() || request.method == "POST" || request.method == "PUT";
        // Unparsed: a parsed address keeps its query apart, and a request with a body would
        // then carry the query in its body (the framework's form posting) instead of in the
        // address ("?offset=0" of a chunk landing in front of the chunk's bytes).
        auto url = juce::URL::createWithoutParsing (kalvor::studio::juceText (request.url));

        if (sendsBody)
            url = url.withPOSTData (juce::MemoryBlock (request.body.data(), request.body.size()));

        juce::WebInputStream stream (url, sendsBody);
        stream.withExtraHeaders (requestHeaders (request))
            .withConnectionTimeout (request.timeoutMs)
            .withNumRedirectsToFollow (0);

        if (request.method != (sendsBody ? "POST" : "GET"))
            stream.withCustomRequestCommand (juce::String (request.method));

        KitNetworkTransfer::Response response;
        bool complete = false;
        bool tooLarge = false;

        ExchangeWatch watch (stream, cancelled, request.timeoutMs, request.deadlineMs);
        BodyProgress progress (watch);

        if (stream.connect (&progress))
        {
            watch.noteActivity();
            char buffer[16384];

            for (;;)
            {
                const auto count = stream.read (buffer, sizeof (buffer));

                if (count < 0)
                    break;

                if (count == 0)
                {
                    complete = stream.isExhausted();
                    break;
                }

                watch.noteActivity();

                if (response.body.size() + static_cast<std::size_t> (count) > KitNetworkTransfer::maximumReplyBytes)
                {
                    tooLarge = true;
                    break;
                }

                response.body.append (buffer, static_cast<std::size_t> (count));
            }

            response.status = stream.getStatusCode();
            response.headers = replyHeaders (stream.getResponseHeaders());
        }

        if (watch.stoppedByCancel())
            KitNetworkTransfer::throwIfCancelled ([]
                                                  { return true; });

        if (tooLarge)
            throw KitNetworkTransfer::Error (KitNetworkTransfer::Error::incompatibleDevice, "kalvor returned an unexpectedly large response.");

        KitNetworkTransfer::throwIfCancelled (cancelled);

        // Only a reply that arrived whole counts; a cut-off one is as good as none.
        if (! complete || watch.stalled() || response.status == 0)
            return {};

        return response;
    }

    KitNetworkTransfer::Response KitNetworkTransfer::httpRequest (const Request& request, const CancelCheck& cancelled)
    {
        return httpexchange::perform (request, cancelled);
    }
} // namespace kalvor::studio
