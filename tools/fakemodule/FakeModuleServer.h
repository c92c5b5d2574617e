#pragma once

#include <cstddef>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

/** A stand-in for the drum module's kit-transfer service, for tests and for trying the
    studio without a module: the password login with its challenge and hash, the
    cookie session, the kit checks, chunked uploads into a staging folder, completion
    into a store folder, and switches that make it misbehave on purpose. */
namespace kalvor::fakemodule
{
    /** The exchanges of the service, used to aim a switch at one of them. */
    enum class Step
    {
        challenge,
        login,
        check,
        create,
        chunk,
        complete,
        confirm,
        abandon
    };

    /** "challenge", "login", "check", "create", "chunk", "complete", "confirm", "abandon". */
    const char* stepName (Step step);

    /** The step of that name; throws std::invalid_argument for an unknown name. */
    Step stepFromName (const std::string& name);

    /** A reply given instead of the service's own at one step; the step's work is skipped. */
    struct CannedReply
    {
        int status = 500;
        std::string body;
        std::string contentType = "application/json";
        std::vector<std::pair<std::string, std::string>> headers;
    };

    /** How the server is set up; the switches default to a well-behaved module. */
    struct Options
    {
        /** The module's password; empty means the login is switched off and transfers are open. */
        std::string password;

        /** Completed kits land in store/<kit name>/. */
        std::filesystem::path store;

        std::string host = "127.0.0.1";

        /** 0 picks a free port. */
        int port = 0;

        /** Both set: serve HTTPS with this PEM certificate and key. */
        std::filesystem::path certificateFile;
        std::filesystem::path privateKeyFile;

        /** Refuse every login answer, right or wrong. */
        bool refusePassword = false;

        /** The "protocolVersion" that checks and transfer creation report. */
        int protocolVersion = 1;

        /** Keep one byte less of every chunk and confirm the shorter offset. */
        bool cutChunkShort = false;

        /** Install the completed kit, then drop the connection instead of answering. */
        bool loseCompletionReply = false;

        /** Hold back the reply of the listed steps (every step when empty) for this long,
            after the step's work is done. Interrupted when the server stops. */
        int slowReplyMs = 0;
        std::set<Step> slowSteps;

        /** Send the reply body of the listed steps (every step when empty) one byte at a
            time, this many milliseconds apart: the reply keeps moving, however long it
            takes. Interrupted when the server stops. */
        int trickleReplyMs = 0;
        std::set<Step> trickleSteps;

        /** Read the request body of the listed steps (every step that carries one when
            empty) at this many bytes a second, through small socket buffers, so that the
            sender sees its bytes go out at that pace: the body keeps moving, however long
            it takes. Interrupted when the server stops. */
        int slowReadBytesPerSecond = 0;
        std::set<Step> slowReadSteps;

        /** Replies that replace the service's own at a step. */
        std::map<Step, CannedReply> cannedReplies;

        /** The Set-Cookie headers of a successful login, each as (name, value); "{session}"
            in a value stands for the new session token. Empty: one standard session cookie. */
        std::vector<std::pair<std::string, std::string>> loginCookies;

        /** Sent as "reloadWarning" with a completed kit when not empty. */
        std::string reloadWarning;

        /** Print one line per request on standard output (never bodies or cookies). */
        bool printRequests = false;

        /** Keep every request's body in the log (for tests that check what was sent). */
        bool keepBodies = false;
    };

    /** One request as the server saw it. */
    struct LoggedRequest
    {
        std::string method;

        /** Path and query exactly as they arrived, percent-encoding included. */
        std::string target;

        /** The request's Cookie header; kept in memory for tests, never printed. */
        std::string cookie;

        bool hadValidSession = false;
        std::size_t bodyBytes = 0;

        /** The body, when the options keep bodies; never printed. */
        std::string body;

        /** The status answered; 0 until the reply is written, and for a dropped reply. */
        int status = 0;
        bool answered = false;
    };

    /** The fake module's HTTP server. Serves on its own threads once started. */
    class FakeModuleServer
    {
    public:
        explicit FakeModuleServer (Options options);
        ~FakeModuleServer();

        FakeModuleServer (const FakeModuleServer&) = delete;
        FakeModuleServer& operator= (const FakeModuleServer&) = delete;

        /** Binds and starts serving on a background thread; returns the port. Throws
            std::runtime_error when the address cannot be bound or the TLS files are unusable. */
        int start();

        /** Stops serving, cuts short any held-back reply and waits for the threads. */
        void stop();

        int port() const;

        /** "http://host:port" (or https), ready for the studio's address setting. */
        std::string address() const;

        /** Where a completed kit of this name is stored. */
        std::filesystem::path kitFolder (const std::string& kitName) const;

        /** Every request so far, in arrival order. */
        std::vector<LoggedRequest> requests() const;

    private:
        struct Impl;
        std::unique_ptr<Impl> impl;
    };
} // namespace kalvor::fakemodule
