#include "kit/transfer/HttpExchange.h"
#include "app/Utf8Paths.h"
#include "kit/transfer/tests/TransferTestSupport.h"
#include "testsupport/MessageLoop.h"

#include <atomic>

using namespace kalvor::kittransfertests;
using kalvor::fakemodule::Step;
using kalvor::testsupport::FakeModule;
using kalvor::testsupport::pumpMessagesUntil;
using kalvor::testsupport::TestFolder;

namespace
{
    Transfer::Request checkRequest (const std::string& address, int timeoutMs = 10000)
    {
        Transfer::Request request;
        request.method = "GET";
        request.url = address + "/api/studio-kit-transfers/check?name=Rock";
        request.headers["Accept"] = "application/json";
        request.timeoutMs = timeoutMs;
        return request;
    }

    /** A JSON object padded with blanks to exactly this many bytes. */
    std::string jsonOfSize (std::size_t size)
    {
        const std::string core = R"({"protocolVersion": 1, "available": true)";
        return core + std::string (size - core.size() - 1, ' ') + "}";
    }

    kalvor::fakemodule::Options slowChecks()
    {
        kalvor::fakemodule::Options options;
        options.slowReplyMs = 60000;
        options.slowSteps = { Step::check };
        return options;
    }
} // namespace

TEST (HttpExchange, ReplyOfOneMebibyteIsReadAndOneByteMoreIsRefused)
{
    {
        FakeModule module (cannedAt (Step::check, 200, jsonOfSize (1048576)));
        Transfer client (module.address());
        EXPECT_EQ (failureOf ([&]
                              { client.checkKitNameAvailable ("Rock", never); }),
                   "no error");
    }
    {
        FakeModule module (cannedAt (Step::check, 200, jsonOfSize (1048577)));
        Transfer client (module.address());
        EXPECT_EQ (failureOf ([&]
                              { client.checkKitNameAvailable ("Rock", never); }),
                   expected (4, "kalvor returned an unexpectedly large response."));
    }
}

TEST (HttpExchange, SilenceBeyondTheTimeOutGivesNoReply)
{
    FakeModule module (slowChecks());

    const auto response = Transfer::httpRequest (checkRequest (module.address(), 300), never);

    EXPECT_EQ (response.status, 0);
    EXPECT_TRUE (response.body.empty());

    // The module sits on its reply for a minute; the client gave up long before.
    ASSERT_TRUE (pumpMessagesUntil ([&]
                                    { return module.hasReceived ("GET", "/api/"); }));
    EXPECT_FALSE (module.requests().at (0).answered);
}

TEST (HttpExchange, AReplyThatKeepsTricklingInEndsAtTheDeadlineAsNoReply)
{
    // One byte every three seconds never leaves the time-out without progress waiting.
    kalvor::fakemodule::Options trickling;
    trickling.trickleReplyMs = 3000;
    trickling.trickleSteps = { Step::check };
    FakeModule module (trickling);

    Transfer client (module.address());
    client.deadlines.requestMs = 1500;

    EXPECT_EQ (failureOf ([&]
                          { client.checkKitNameAvailable ("Rock", never); }),
               expected (3, "Could not connect to kalvor. Check that it is switched on and connected to the same network."));
    ASSERT_TRUE (module.hasReceived ("GET", "/api/studio-kit-transfers/check"));

    // A reply that trickles in within the deadline is read whole.
    kalvor::fakemodule::Options quick;
    quick.trickleReplyMs = 1;
    quick.trickleSteps = { Step::check };
    FakeModule quickModule (quick);
    Transfer patient (quickModule.address());

    EXPECT_EQ (failureOf ([&]
                          { patient.checkKitNameAvailable ("Rock", never); }),
               "no error");
}

TEST (HttpExchange, ABodyThatMovesOutlastsTheTimeOut)
{
    // The module reads the body at 1 MiB a second at most: the body takes more than twice
    // the time-out to go out. What the sockets' buffers hold of it at once (under 3 MiB on
    // loopback) is all that moves after the body's last write, before the answer: the
    // module reads it within the time-out even where its reads are far slower than the
    // pace (under Wine on a busy machine, 0.2 to 0.3 MiB a second).
    constexpr int timeoutMs = 15000;
    constexpr std::size_t bodyBytes = 32 * 1048576;
    kalvor::fakemodule::Options reading;
    reading.slowReadBytesPerSecond = 1048576;
    reading.slowReadSteps = { Step::chunk };
    FakeModule module (reading);

    Transfer::Request request;
    request.method = "PUT";
    request.url = module.address() + "/api/studio-kit-transfers/unknown/files/0?offset=0";
    request.headers = { { "Accept", "application/json" }, { "Content-Type", "application/octet-stream" } };
    request.body.assign (bodyBytes, 'k');
    request.timeoutMs = timeoutMs;
    request.deadlineMs = 240000; // slow as Wine's reads may be, only the time-out is tested

    const auto response = Transfer::httpRequest (request, never);

    EXPECT_EQ (response.status, 404) << "the module's answer arrived";
    ASSERT_EQ (module.requests().size(), 1u);
    EXPECT_EQ (module.requests()[0].bodyBytes, bodyBytes);
}

TEST (HttpExchange, CancellingAbortsAnExchangeThatWaitsForItsReply)
{
    FakeModule module (slowChecks());

    // The job is cancelled once the module has the request and sits on its reply.
    const auto cancelled = [&module]
    { return module.hasReceived ("GET", "/api/"); };

    EXPECT_EQ (failureOf ([&]
                          { Transfer::httpRequest (checkRequest (module.address()), cancelled); }),
               expected (0, "Sending the kit was cancelled."));
    EXPECT_FALSE (module.requests().at (0).answered);
}

TEST (HttpExchange, CustomMethodCarriesItsBodyAndHeadersButNotOurContentLength)
{
    FakeModule module;

    Transfer::Request request;
    request.method = "PUT";
    request.url = module.address() + "/api/studio-kit-transfers/unknown/files/0?offset=0";
    request.headers = { { "Accept", "application/json" }, { "Content-Type", "application/octet-stream" }, { "Content-Length", "999" } };
    request.body = { 'a', 'b', 'c' };

    const auto response = Transfer::httpRequest (request, never);

    EXPECT_EQ (response.status, 404);
    EXPECT_NE (response.body.find ("No such transfer."), std::string::npos);
    EXPECT_EQ (response.headers.count ("Content-Type"), 1u);
    ASSERT_EQ (module.requests().size(), 1u);
    EXPECT_EQ (module.requests()[0].method, "PUT");
    EXPECT_EQ (module.requests()[0].bodyBytes, 3u);
}

TEST (HttpExchange, HttpsVerifiesTheModulesCertificate)
{
    TestFolder folder ("tls");
    kalvor::testsupport::writeSelfSignedCertificate (folder / "module.pem", folder / "module.key");

    kalvor::fakemodule::Options options;
    options.certificateFile = folder / "module.pem";
    options.privateKeyFile = folder / "module.key";
    FakeModule module (options);
    ASSERT_EQ (module.address().rfind ("https://127.0.0.1:", 0), 0u);

    // Trusting the module's own certificate: the exchange goes through over TLS.
    const auto trusted = kalvor::studio::httpexchange::perform (checkRequest (module.address()), never, kalvor::studio::utf8Of (folder / "module.pem"));
    EXPECT_EQ (trusted.status, 200);

    // The system's authorities do not know it, so the studio refuses to talk.
    EXPECT_EQ (Transfer::httpRequest (checkRequest (module.address()), never).status, 0);

    Transfer client (module.address());
    EXPECT_EQ (failureOf ([&]
                          { client.checkKitNameAvailable ("Rock", never); }),
               expected (3, "Could not connect to kalvor. Check that it is switched on and connected to the same network."));
    EXPECT_EQ (module.requests().size(), 1u) << "only the trusted exchange reached the module";
}
