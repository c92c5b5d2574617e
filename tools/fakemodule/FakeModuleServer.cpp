/*
 * Runs a fake module as an HTTP or HTTPS server on a background thread, answering each step of the
 * studio's login and kit transfer protocol through ModuleLogin and ModuleTransfers. Every request
 * is logged under one mutex and then answered in one of three ways: with a canned reply from the
 * options, with a 401 when it lacks a session, or by the step's own work. The options can also
 * delay, read slowly, trickle or drop replies. start() checks the options, makes the store and a
 * staging folder, builds the server, installs the routes, binds and waits until the thread is
 * listening. stop() wakes every wait, ends the server, joins the thread and removes the staging
 * folder.
 */
#include "tools/fakemodule/FakeModuleServer.h"

#include "app/Utf8Paths.h"
#include "tools/fakemodule/FakeModuleJson.h"
#include "tools/fakemodule/ModuleLogin.h"
#include "tools/fakemodule/ModuleTransfers.h"

#include <httplib.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <random>
#include <stdexcept>
#include <system_error>
#include <thread>

#if ! defined(_WIN32)
    #include <netdb.h>
    #include <netinet/in.h>
    #include <netinet/tcp.h>
    #include <sys/socket.h>
    #include <unistd.h>
#endif

namespace kalvor::fakemodule
{
    namespace
    {
        namespace fs = std::filesystem;

        // Both stepName and stepFromName search this table linearly, so a new Step needs an entry
        // here or it prints as "?" and cannot be named on the command line.
        constexpr std::pair<Step, const char*> stepNames[] {
            { Step::challenge, "challenge" },
            { Step::login, "login" },
            { Step::check, "check" },
            { Step::create, "create" },
            { Step::chunk, "chunk" },
            { Step::complete, "complete" },
            { Step::confirm, "confirm" },
            { Step::abandon, "abandon" },
        };

        // Only the two login steps may be served without a session; serve answers every other step
        // with 401 when login is enabled and the cookie held no valid session.
        bool needsSession (Step step)
        {
            return step != Step::challenge && step != Step::login;
        }

        /** Without the library's SO_REUSEPORT: a second module must not share a port that
            is in use, splitting the requests between two stores. SO_REUSEADDR still lets a
            module start again at once on the port it just left. (On Windows SO_REUSEADDR
            would let a second socket take the port over; SO_EXCLUSIVEADDRUSE forbids that.) */
        void exclusiveSocketOptions (socket_t socket)
        {
#if defined(_WIN32)
            BOOL yes = TRUE;
            ::setsockopt (socket, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, reinterpret_cast<const char*> (&yes), sizeof (yes));
#else
            int yes = 1;
            ::setsockopt (socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof (yes));
#endif
        }

        /** Small buffers for a module that reads bodies slowly. Loopback's buffers would
            otherwise take megabytes of a body before the module has read a byte, and the
            sender would see its body gone at once instead of at the module's pace. The
            small receive buffer keeps what the module has not read small; the small segment
            size keeps the sender's own buffer small too, which Linux sizes by the segment
            size its peer announces (Windows cannot set one). Small, not tiny: every read
            under Wine is a trip through its server, and with a few kilobytes a read a busy
            machine read slower than the pace (0.2 MiB a second in 8 KiB reads). */
        void smallSocketBuffers (socket_t socket)
        {
            int bytes = 65536;
            ::setsockopt (socket, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<const char*> (&bytes), sizeof (bytes));
#if ! defined(_WIN32)
            int segment = 536;
            ::setsockopt (socket, IPPROTO_TCP, TCP_MAXSEG, &segment, sizeof (segment));
#endif
        }

#if defined(_WIN32)
        // These wrappers give whyNotListening one error code and one close call on both Winsock
        // and POSIX, so the comparisons below need no platform branches.
        int lastSocketError()
        {
            return ::WSAGetLastError();
        }
        void closeSocket (socket_t socket) { ::closesocket (socket); }
        constexpr int addressInUse = WSAEADDRINUSE, accessDenied = WSAEACCES, addressNotAvailable = WSAEADDRNOTAVAIL;
        using AddressLength = int; // bind's length is an int in Winsock, a socklen_t elsewhere
#else
        int lastSocketError()
        {
            return errno;
        }
        void closeSocket (socket_t socket) { ::close (socket); }
        constexpr int addressInUse = EADDRINUSE, accessDenied = EACCES, addressNotAvailable = EADDRNOTAVAIL;
        using AddressLength = socklen_t;
#endif

        /** Why the address cannot be listened on, as the system tells it to a second try. */
        std::string whyNotListening (const std::string& host, int port)
        {
            // Asks for the same kind of passive stream address a server would bind, of any family;
            // only the first result is probed.
            addrinfo hints {};
            hints.ai_family = AF_UNSPEC;
            hints.ai_socktype = SOCK_STREAM;
            hints.ai_flags = AI_PASSIVE;

            addrinfo* found = nullptr;
            // A failed lookup, or one that reports success with no results, ends the probe before
            // any socket is made.
            if (::getaddrinfo (host.c_str(), std::to_string (port).c_str(), &hints, &found) != 0 || found == nullptr)
                return host + " is not a host name or address this machine knows.";

            // The error is kept when the socket itself cannot be made, so the mapping below still
            // applies.
            const auto socket = ::socket (found->ai_family, found->ai_socktype, found->ai_protocol);
            int error = socket == INVALID_SOCKET ? lastSocketError() : 0;

            if (socket != INVALID_SOCKET)
            {
                // The probe sets the same exclusive options as the real server, so it fails for
                // the same reason the server's bind did.
                exclusiveSocketOptions (socket);
                // A backlog of 1 is enough because the socket is closed at once; only the error
                // code is wanted.
                if (::bind (socket, found->ai_addr, static_cast<AddressLength> (found->ai_addrlen)) != 0 || ::listen (socket, 1) != 0)
                    error = lastSocketError();
                closeSocket (socket);
            }

            ::freeaddrinfo (found);

            if (error == addressInUse)
                return "port " + std::to_string (port) + " is already in use. Stop the program that uses it or choose another port with --port.";
            if (error == accessDenied)
                return "listening on port " + std::to_string (port) + " needs more rights than this user has. Choose a port above 1023.";
            if (error == addressNotAvailable)
                return host + " is not an address of this machine.";
            // No error means the probe bound and listened, for example because the port was freed
            // in between, so only a general sentence can be given.
            if (error == 0)
                return "the port could not be opened.";

            // Any other code is given as the system's own message, ended with a full stop.
            return std::system_category().message (error) + ".";
        }

        fs::path makeStagingRoot()
        {
            std::random_device random;

            // Each try uses a fresh random number, e.g. "kalvor-fakemodule-3141592653";
            // create_directory returns false for a name that exists, and errors go to the error
            // code instead of throwing, so either case moves on to the next try.
            for (int attempt = 0; attempt < 100; ++attempt)
            {
                auto candidate = fs::temp_directory_path() / ("kalvor-fakemodule-" + std::to_string (random()));
                std::error_code error;

                if (fs::create_directory (candidate, error))
                    return candidate;
            }

            // Reached only after all 100 names failed.
            throw std::runtime_error ("cannot create a staging folder under " + kalvor::studio::utf8Of (fs::temp_directory_path()));
        }
    } // namespace

    const char* stepName (Step step)
    {
        for (const auto& [candidate, name] : stepNames)
            if (candidate == step)
                return name;

        // Returned for a step missing from the table.
        return "?";
    }

    Step stepFromName (const std::string& name)
    {
        for (const auto& [step, candidate] : stepNames)
            if (name == candidate)
                return step;

        // The text names the step given, so the command line's error can show it.
        throw std::invalid_argument ("unknown step: " + name);
    }

    //==============================================================================
    struct FakeModuleServer::Impl
    {
        // login and transfers are built from the member options, not from o, which has been moved
        // from; this holds only because options is declared before them.
        explicit Impl (Options o) : options (std::move (o)), login (options), transfers (options) {}

        /** What a step's work decided beyond the reply itself. */
        struct Outcome
        {
            // Set only by the complete route, and sends the reply out with its body cut off.
            bool dropReply = false;
        };

        using Work = std::function<Outcome (const httplib::Request&, httplib::Response&)>;

        Options options;
        ModuleLogin login;
        ModuleTransfers transfers;

        // Lives from start() to stop(); the server thread holds a raw pointer to it, so it is
        // reset only after the join.
        std::unique_ptr<httplib::Server> server;
        std::thread serverThread;
        // Zero until start() binds; port() and address() report it.
        int boundPort = 0;

        mutable std::mutex mutex; // guards the log, the login state and the transfers
        // Every timed wait in holdBack, pause and readSlowly waits on this, so stop() can end them
        // all early.
        std::condition_variable stopSignal;
        bool stopping = false;
        std::vector<LoggedRequest> log;

        // Must be called with the mutex held, as serve and the unknown handler do. The session is
        // judged from the cookie on arrival, before any work, and the returned index stays valid
        // because entries are never removed.
        std::size_t arrive (const httplib::Request& request)
        {
            LoggedRequest entry;
            entry.method = request.method;
            entry.target = request.target;
            entry.cookie = request.get_header_value ("Cookie");
            entry.hadValidSession = login.hasSession (entry.cookie);
            entry.bodyBytes = request.body.size();

            if (options.keepBodies)
                entry.body = request.body;

            log.push_back (entry);
            return log.size() - 1;
        }

        // Takes the lock itself, so callers invoke it only after releasing theirs.
        void finish (std::size_t index, int status, bool answered)
        {
            std::lock_guard lock (mutex);
            auto& entry = log[index];
            entry.status = status;
            entry.answered = answered;

            if (options.printRequests)
            {
                // Method, target and status only: never bodies, cookies or the password.
                if (answered)
                    std::printf ("%s %s -> %d\n", entry.method.c_str(), entry.target.c_str(), status);
                else
                    std::printf ("%s %s -> reply dropped\n", entry.method.c_str(), entry.target.c_str());

                std::fflush (stdout);
            }
        }

        void holdBack (Step step)
        {
            // No delay when slowReplyMs is zero or less; an empty slowSteps set means every step
            // is delayed.
            if (options.slowReplyMs <= 0 || (! options.slowSteps.empty() && options.slowSteps.count (step) == 0))
                return;

            // The wait lasts the full time unless stop() sets stopping, which ends it at once.
            std::unique_lock lock (mutex);
            stopSignal.wait_for (lock, std::chrono::milliseconds (options.slowReplyMs), [this]
                                 { return stopping; });
        }

        /** Waits this long; false when the server stops meanwhile. */
        bool pause (int milliseconds)
        {
            std::unique_lock lock (mutex);
            // wait_for returns the predicate's value, true when stopping, so it is negated to mean
            // the full pause passed.
            return ! stopSignal.wait_for (lock, std::chrono::milliseconds (milliseconds), [this]
                                          { return stopping; });
        }

        bool readsSlowly (Step step) const
        {
            // An empty slowReadSteps set means every step is read slowly, as long as a pace is
            // set.
            return options.slowReadBytesPerSecond > 0 && (options.slowReadSteps.empty() || options.slowReadSteps.count (step) != 0);
        }

        /** Reads the request's body at the pace the options set; false when the server
            stops or the sender goes meanwhile. */
        bool readSlowly (const httplib::ContentReader& reader, std::string& body)
        {
            const auto start = std::chrono::steady_clock::now();
            const auto bytesPerSecond = static_cast<std::uint64_t> (options.slowReadBytesPerSecond);

            return reader ([&] (const char* data, std::size_t length)
                           {
                               body.append (data, length);

                               // The next read waits until the bytes read so far are due.
                               const auto due = start + std::chrono::microseconds (body.size() * 1000000 / bytesPerSecond);
                               std::unique_lock lock (mutex);
                               return ! stopSignal.wait_until (lock, due, [this]
                                                               { return stopping; }); });
        }

        /** Has the body go out a byte at a time, for steps that trickle. */
        void trickle (Step step, httplib::Response& response)
        {
            // The same gating as holdBack: nothing happens without a positive delay, and an empty
            // trickleSteps set means all steps.
            if (options.trickleReplyMs <= 0 || (! options.trickleSteps.empty() && options.trickleSteps.count (step) == 0))
                return;

            // The body moves into shared storage owned by the provider, which the library calls
            // after this function returns.
            auto body = std::make_shared<std::string> (std::move (response.body));
            // The content type is kept and handed to the provider, since the body is no longer set
            // through set_content.
            const auto contentType = response.get_header_value ("Content-Type");
            response.body.clear();
            response.headers.erase ("Content-Type");

            // Each call pauses, then writes one byte at the offset it is given, so a 100-byte body
            // at 50 ms a byte takes about 5 seconds. A stop during the pause returns false and
            // abandons the reply.
            response.set_content_provider (body->size(), contentType.c_str(), [this, body] (size_t offset, size_t, httplib::DataSink& sink)
                                           {
                                               if (! pause (options.trickleReplyMs))
                                                   return false;

                                               sink.write (body->data() + offset, 1);
                                               return true; });
        }

        // The log entry and the reply are decided under the lock. The delay, the drop or the
        // trickle and the final log update come after it is released, so one slow reply does not
        // hold other requests.
        void serve (Step step, const httplib::Request& request, httplib::Response& response, const Work& work)
        {
            Outcome outcome;
            std::size_t index = 0;

            {
                std::lock_guard lock (mutex);
                index = arrive (request);

                try
                {
                    // A canned reply comes before the session check and the work, so it answers
                    // even a request with no session.
                    if (const auto canned = options.cannedReplies.find (step); canned != options.cannedReplies.end())
                    {
                        response.status = canned->second.status;
                        for (const auto& [name, value] : canned->second.headers)
                            response.set_header (name, value);

                        response.set_content (canned->second.body, canned->second.contentType.c_str());
                    }
                    else if (needsSession (step) && login.isEnabled() && ! log[index].hadValidSession)
                    {
                        response.status = 401;
                        response.set_content (json::errorBody ("Log in to kalvor first."), "application/json");
                    }
                    else
                    {
                        // The work runs under the mutex, so handlers never overlap each other or
                        // requests().
                        outcome = work (request, response);
                    }
                }
                catch (const std::exception& e)
                {
                    // The failure's text names folders of this machine: it goes to the
                    // module's own console, not to whoever sent the request.
                    std::fprintf (stderr, "kalvor-fakemodule: %s %s failed: %s\n", request.method.c_str(), request.target.c_str(), e.what());
                    std::fflush (stderr);
                    // The sender gets a general sentence and a 500, never the failure's text.
                    response.status = 500;
                    response.set_content (json::errorBody ("The module could not handle the request."), "application/json");
                }
            }

            // -1 is the library's status before anything sets one; a handler that sets none
            // answers 200.
            if (response.status == -1)
                response.status = 200;

            // The delay applies to canned replies, 401s and errors alike.
            holdBack (step);

            if (outcome.dropReply)
            {
                // Headers go out, then the connection closes before the promised body:
                // the client never gets a usable reply.
                response.status = 200;
                response.body.clear();
                response.headers.clear();
                // The provider promises 16 bytes and fails on its first call. The entry is logged
                // with status 0 and as not answered.
                response.set_content_provider (
                    16, "application/json", [] (size_t, size_t, httplib::DataSink&)
                    { return false; });
                finish (index, 0, false);
                return;
            }

            // Trickling, when set, replaces the body with a provider just before the entry is
            // finished.
            trickle (step, response);
            finish (index, response.status, true);
        }

        void route (Step step, Work work)
        {
            // Captures the step and the work by value, since the library keeps the handler after
            // route returns.
            auto handler = [this, step, work] (const httplib::Request& request, httplib::Response& response)
            { serve (step, request, response, work); };

            // The library hands a handler that takes a reader the request before its body.
            auto slowHandler = [this, step, work] (const httplib::Request& request, httplib::Response& response, const httplib::ContentReader& reader)
            {
                // The request is copied so that the slowly read body can be put into it before
                // serve sees it.
                auto whole = request;

                // When the read fails, because the server stops or the sender leaves, nothing is
                // served and no entry is logged.
                if (readSlowly (reader, whole.body))
                    serve (step, whole, response, work);
            };

            // Decided once per step at route time, so only a POST or PUT step listed in the
            // options reads slowly.
            const bool slow = readsSlowly (step);
            const auto post = [&] (const std::string& pattern)
            {
                if (slow)
                    server->Post (pattern, slowHandler);
                else
                    server->Post (pattern, handler);
            };

            // A transfer id is letters, digits, underscores and hyphens.
            const std::string transfer = "/api/studio-kit-transfers/([A-Za-z0-9_-]+)";

            switch (step)
            {
                case Step::challenge:
                    post ("/api/auth_challenge");
                    break;
                case Step::login:
                    post ("/api/auth_login");
                    break;
                case Step::check:
                    // check, confirm and abandon are GET or DELETE routes and always take the
                    // plain handler.
                    server->Get ("/api/studio-kit-transfers/check", handler);
                    break;
                case Step::create:
                    post ("/api/studio-kit-transfers");
                    break;
                case Step::chunk:
                    if (slow)
                        server->Put (transfer + "/files/([0-9]+)", slowHandler);
                    else
                        server->Put (transfer + "/files/([0-9]+)", handler);
                    break;
                case Step::complete:
                    post (transfer + "/complete");
                    break;
                case Step::confirm:
                    server->Get (transfer, handler);
                    break;
                case Step::abandon:
                    server->Delete (transfer, handler);
                    break;
            }
        }

        void installRoutes()
        {
            // Adapts a handler with no outcome into Work that returns the default Outcome, so its
            // reply is never dropped.
            const auto plain = [] (auto function)
            {
                return [function] (const httplib::Request& request, httplib::Response& response)
                {
                    function (request, response);
                    return Outcome {};
                };
            };

            // The check route comes first: "check" would also match a transfer id.
            route (Step::check, plain ([this] (auto& q, auto& r)
                                       { transfers.check (q, r); }));
            route (Step::challenge, plain ([this] (auto& q, auto& r)
                                           { login.challenge (q, r); }));
            route (Step::login, plain ([this] (auto& q, auto& r)
                                       { login.answer (q, r); }));
            route (Step::create, plain ([this] (auto& q, auto& r)
                                        { transfers.create (q, r); }));
            route (Step::chunk, plain ([this] (auto& q, auto& r)
                                       { transfers.receiveChunk (q, r); }));
            route (Step::confirm, plain ([this] (auto& q, auto& r)
                                         { transfers.describe (q, r); }));
            route (Step::abandon, plain ([this] (auto& q, auto& r)
                                         { transfers.abandon (q, r); }));
            // The reply is dropped only when complete returns true and loseCompletionReply is set;
            // otherwise the completion reply goes out as usual.
            route (Step::complete, [this] (const httplib::Request& q, httplib::Response& r)
                   {
                       const bool installed = transfers.complete (q, r);
                       return Outcome { installed && options.loseCompletionReply }; });

            // Unmatched requests are logged and answered 404 directly, bypassing canned replies,
            // the session check and every delay.
            const auto unknown = [this] (const httplib::Request& request, httplib::Response& response)
            {
                std::size_t index = 0;
                {
                    std::lock_guard lock (mutex);
                    index = arrive (request);
                }
                response.status = 404;
                response.set_content (json::errorBody ("No such endpoint."), "application/json");
                finish (index, 404, true);
            };

            // Registered after every step route, so the step routes match first.
            server->Get (".*", unknown);
            server->Post (".*", unknown);
            server->Put (".*", unknown);
            server->Delete (".*", unknown);
            server->Patch (".*", unknown);
        }
    };

    //==============================================================================
    FakeModuleServer::FakeModuleServer (Options options) : impl (std::make_unique<Impl> (std::move (options))) {}

    // Stopping first means the thread is joined and the staging folder removed before impl goes.
    FakeModuleServer::~FakeModuleServer()
    {
        stop();
    }

    int FakeModuleServer::start()
    {
        auto& options = impl->options;

        // Checks that need nothing made yet come first, so their failures leave nothing behind.
        if (options.store.empty())
            throw std::runtime_error ("the fake module needs a store folder");

        if (options.port < 0 || options.port > 65535)
            throw std::runtime_error ("Cannot listen on port " + std::to_string (options.port) + ": a port is a number from 0 to 65535.");

        // The store may already exist; only missing folders are made.
        fs::create_directories (options.store);
        // From here on, every failure removes the staging folder before it throws.
        impl->transfers.setStagingRoot (makeStagingRoot());

        if (! options.certificateFile.empty() || ! options.privateKeyFile.empty())
        {
#if defined(CPPHTTPLIB_OPENSSL_SUPPORT)
            // Either file being given asks for HTTPS.
            impl->server = std::make_unique<httplib::SSLServer> (options.certificateFile.c_str(), options.privateKeyFile.c_str());
#else
            impl->transfers.removeStagingRoot();
            throw std::runtime_error ("this build of the fake module cannot serve HTTPS");
#endif
        }
        else
        {
            impl->server = std::make_unique<httplib::Server>();
        }

        // An invalid server, such as an HTTPS server whose certificate and key could not be used,
        // is dropped before it is started.
        if (! impl->server->is_valid())
        {
            impl->server.reset();
            impl->transfers.removeStagingRoot();
            throw std::runtime_error ("cannot use the certificate and key given");
        }

        impl->installRoutes();
        // The flag is captured by value; exclusive options apply to every socket, small buffers
        // only when some step reads slowly.
        impl->server->set_socket_options ([slowReading = options.slowReadBytesPerSecond > 0] (socket_t socket)
                                          {
                                              exclusiveSocketOptions (socket);

                                              if (slowReading)
                                                  smallSocketBuffers (socket); });

        // One request for each connection. A client that keeps its connection for later
        // (WinINet does, after its handles are closed) would otherwise hold stop() for the
        // whole keep-alive time-out: the library's server waits it out on every idle
        // connection before it ends.
        impl->server->set_keep_alive_max_count (1);

        // Port 0 asks for any free port, whose number is kept. A failed bind leaves boundPort at 0
        // or, from bind_to_any_port, negative; the check below catches both.
        if (options.port == 0)
            impl->boundPort = impl->server->bind_to_any_port (options.host);
        else if (impl->server->bind_to_port (options.host, options.port))
            impl->boundPort = options.port;

        if (impl->boundPort <= 0)
        {
            impl->server.reset();
            impl->transfers.removeStagingRoot();
            // whyNotListening probes the address again to say why the bind failed.
            throw std::runtime_error ("Cannot listen on " + options.host + " port " + std::to_string (options.port) + ": " + whyNotListening (options.host, options.port));
        }

        impl->serverThread = std::thread ([server = impl->server.get()]
                                          { server->listen_after_bind(); });

        // stop() only reaches a server that is already running.
        while (! impl->server->is_running())
            std::this_thread::yield();

        // The real port, which differs from the option when it was 0.
        return impl->boundPort;
    }

    void FakeModuleServer::stop()
    {
        // Does nothing before start() or after an earlier stop(), so the destructor can call it
        // after an explicit stop.
        if (impl->server == nullptr)
            return;

        {
            // stopping is set under the lock, so a waiter cannot check its predicate and miss the
            // notify that follows.
            std::lock_guard lock (impl->mutex);
            impl->stopping = true;
        }

        impl->stopSignal.notify_all();
        // Ends the listen loop, so the join below returns.
        impl->server->stop();

        if (impl->serverThread.joinable())
            impl->serverThread.join();

        impl->server.reset();
        impl->transfers.removeStagingRoot();
    }

    // Zero before start().
    int FakeModuleServer::port() const
    {
        return impl->boundPort;
    }

    std::string FakeModuleServer::address() const
    {
        // HTTPS is judged from the certificate file alone.
        const bool secure = ! impl->options.certificateFile.empty();
        return std::string (secure ? "https://" : "http://") + impl->options.host + ":" + std::to_string (impl->boundPort);
    }

    std::filesystem::path FakeModuleServer::kitFolder (const std::string& kitName) const
    {
        return impl->transfers.kitFolder (kitName);
    }

    std::vector<LoggedRequest> FakeModuleServer::requests() const
    {
        // A copy under the lock, so the caller can read it while requests keep arriving.
        std::lock_guard lock (impl->mutex);
        return impl->log;
    }
} // namespace kalvor::fakemodule
