/*
 * Drives the client's two checks before a send against a fake module, either canned or real, and
 * pins the code and sentence each outcome yields through failureOf and expected. The cases cover
 * percent-encoding of the name and the failure each status and body shape maps to. They also cover
 * a redirect that is judged rather than followed, addresses that are unreachable or malformed, and
 * a protocol version the client does not speak. Further cases cover the fields a selection check
 * needs, refused names or cancelled jobs that send nothing, and replies nested too deeply or
 * holding numbers too wide. Most cases build a new module and client, so request counts start at
 * zero.
 */
#include "app/DeviceAddress.h"
#include "kit/transfer/tests/TransferTestSupport.h"

using namespace kalvor::kittransfertests;
using kalvor::fakemodule::Step;
using kalvor::testsupport::FakeModule;

namespace
{
    // Runs one name check against a module set up with these options and returns the failure text,
    // which is "no error" when the check passes.
    std::string checkFailure (const kalvor::fakemodule::Options& options)
    {
        FakeModule module (options);
        Transfer client (module.address());
        return failureOf ([&]
                          { client.checkKitNameAvailable ("Rock", never); });
    }

    // The check step answers 200 with this body, so the body alone decides how the selection check
    // ends.
    std::string selectionFailure (const std::string& reply)
    {
        FakeModule module (cannedAt (Step::check, 200, reply));
        Transfer client (module.address());
        return failureOf ([&]
                          { client.checkSelectionUpdate ("Rock", never); });
    }
} // namespace

// Letters, digits and ( ) _ - . ~ pass through unchanged, while a space, +, & and each UTF-8 byte
// of é become %XX. The second request shows that a selection check adds mode=selection after the
// name.
TEST (KitTransferChecks, KitNameIsPercentEncodedOverUtf8Bytes)
{
    FakeModule module;
    Transfer client (module.address());

    client.checkKitNameAvailable ("My Kit (v2)_-.~\xc3\xa9+&", never);
    // The real module has no kit named Gone, so this check fails; only its request line matters
    // here.
    failureOf ([&]
               { client.checkSelectionUpdate ("Gone", never); });

    ASSERT_EQ (module.requests().size(), 2u);
    EXPECT_EQ (module.requests()[0].target, "/api/studio-kit-transfers/check?name=My%20Kit%20(v2)_-.~%C3%A9%2B%26");
    EXPECT_EQ (module.requests()[1].target, "/api/studio-kit-transfers/check?name=Gone&mode=selection");
}

TEST (KitTransferChecks, EveryStatusMapsToItsCodeAndSentence)
{
    // 450 bytes of detail, so the 503 row shows that the sentence keeps only the first 400.
    const std::string longText (450, 'x');

    struct Row
    {
        int status;
        std::string body;
        std::string failure;
    };

    // 401 and 403 both read as a demand for the password, and 404 and 405 as a module too old. A
    // 409 uses the trimmed "error" text when it is a string and a fixed sentence otherwise, and
    // 5xx appends the trimmed detail when there is one. A 200 needs an object whose
    // protocolVersion is the integer 1, not 1.0, and whose available is the boolean true.
    const Row rows[] {
        { 401, "", expected (1, "kalvor requires its password to receive this kit.") },
        { 403, R"({"error": "no"})", expected (1, "kalvor requires its password to receive this kit.") },
        { 404, "", expected (4, "This kalvor does not support receiving kits from Studio yet. Update kalvor and try again.") },
        { 405, "", expected (4, "This kalvor does not support receiving kits from Studio yet. Update kalvor and try again.") },
        { 409, R"({"error": "  Kit is being played.\n "})", expected (2, "Kit is being played.") },
        { 409, "busy", expected (2, "kalvor could not accept this kit because of a conflict. Check kalvor and try again.") },
        { 409, R"({"error": 7})", expected (2, "kalvor could not accept this kit because of a conflict. Check kalvor and try again.") },
        { 500, "not json", expected (5, "kalvor could not receive the kit (HTTP 500).") },
        { 500, R"({"error": " Disk full "})", expected (5, "kalvor could not receive the kit (HTTP 500). Disk full") },
        { 503, R"({"error": ")" + longText + R"("})", expected (5, "kalvor could not receive the kit (HTTP 503). " + longText.substr (0, 400)) },
        { 200, "[1]", expected (4, "kalvor returned an unexpected response. Update kalvor to a version that supports sending kits from Studio.") },
        { 200, R"({"protocolVersion": 1.0, "available": true})", expected (4, "kalvor uses an incompatible kit-transfer API. Update kalvor and Studio, then try again.") },
        { 200, R"({"protocolVersion": 1, "available": "true"})", expected (4, "kalvor did not confirm that this kit name is available.") },
        { 200, R"({"protocolVersion": 1, "available": true})", "no error" },
    };

    for (const auto& row : rows)
        EXPECT_EQ (checkFailure (cannedAt (Step::check, row.status, row.body)), row.failure) << row.status << " " << row.body;
}

TEST (KitTransferChecks, RedirectIsJudgedAsItsOwnStatus)
{
    // A 302 whose Location points at another check. The client judges the 302 itself, so the
    // module sees exactly one request.
    auto options = cannedAt (Step::check, 302, "");
    options.cannedReplies[Step::check].headers = { { "Location", "/api/studio-kit-transfers/check?name=Other" } };

    FakeModule module (options);
    Transfer client (module.address());
    EXPECT_EQ (failureOf ([&]
                          { client.checkKitNameAvailable ("Rock", never); }),
               expected (5, "kalvor could not receive the kit (HTTP 302)."));
    EXPECT_EQ (module.requests().size(), 1u) << "the redirect was followed";
}

TEST (KitTransferChecks, SilentModuleIsUnreachableAndABadAddressKeepsItsSentence)
{
    FakeModule module;
    const auto address = module.address();
    // Once stopped, nothing listens at the address, which the client reports as unreachable with
    // code 3.
    module.stop();

    Transfer client (address);
    EXPECT_EQ (failureOf ([&]
                          { client.checkKitNameAvailable ("Rock", never); }),
               expected (3, "Could not connect to kalvor. Check that it is switched on and connected to the same network."));

    std::string rule;
    try
    {
        // Port 70000 is out of range, so this throws. Building a client with that address must
        // then fail with code 3 and the very text of that exception.
        kalvor::studio::normaliseDeviceAddress ("http://kalvor.local:70000");
    }
    catch (const std::invalid_argument& e)
    {
        rule = e.what();
    }

    ASSERT_FALSE (rule.empty());
    EXPECT_EQ (failureOf ([]
                          { Transfer ("http://kalvor.local:70000"); }),
               expected (3, rule));
}

TEST (KitTransferChecks, ModuleWithAnotherProtocolVersionIsIncompatible)
{
    kalvor::fakemodule::Options options;
    // Apart from reporting version 2, this module is a working one.
    options.protocolVersion = 2;
    EXPECT_EQ (checkFailure (options), expected (4, "kalvor uses an incompatible kit-transfer API. Update kalvor and Studio, then try again."));
}

TEST (KitTransferChecks, SelectionCheckNeedsSupportAnExistingKitAndARevision)
{
    const auto unsupported = expected (4, "Update kalvor to a version that supports sending selected instruments from Studio.");
    const auto unconfirmed = expected (4, "kalvor did not confirm the existing kit for this selection update.");
    // The last two replies show that a revision of 256 characters is accepted and one of 257 is
    // refused; an empty revision is refused too.
    const std::string rev256 (256, 'r');

    // Without selectionSupported the reply reads as coming from an older module, even though
    // available and revision are set.
    EXPECT_EQ (selectionFailure (R"({"protocolVersion": 1, "available": true, "revision": "r"})"), unsupported);
    EXPECT_EQ (selectionFailure (R"({"protocolVersion": 1, "selectionSupported": true, "available": false, "revision": "r"})"), unconfirmed);
    EXPECT_EQ (selectionFailure (R"({"protocolVersion": 1, "selectionSupported": true, "available": true, "revision": ""})"), unconfirmed);
    EXPECT_EQ (selectionFailure (R"({"protocolVersion": 1, "selectionSupported": true, "available": true, "revision": ")" + rev256 + "r\"}"), unconfirmed);
    EXPECT_EQ (selectionFailure (R"({"protocolVersion": 1, "selectionSupported": true, "available": true, "revision": ")" + rev256 + "\"}"), "no error");

    // The real module has no kit of that name yet.
    FakeModule module;
    Transfer client (module.address());
    EXPECT_EQ (failureOf ([&]
                          { client.checkSelectionUpdate ("Rock", never); }),
               unconfirmed);
}

TEST (KitTransferChecks, RefusedNameOrCancelledJobSendsNothing)
{
    FakeModule module;
    Transfer client (module.address());

    // A slash, a parent-folder name and a tab are each refused with code 6, before any request
    // goes out.
    for (const std::string name : { "a/b", "..", "tab\there" })
        EXPECT_EQ (failureOf ([&]
                              { client.checkSelectionUpdate (name, never); }),
                   expected (6, "The kit needs a valid name before it can be sent."));

    EXPECT_TRUE (client.selectionUpdate) << "a refused selection check stays in selection mode";

    // A cancel check that is true from the start stops each step before it sends, so the module
    // never sees a request.
    const auto cancelled = []
    { return true; };
    const auto cancelledMessage = expected (0, "Sending the kit was cancelled.");
    EXPECT_EQ (failureOf ([&]
                          { client.login ("secret", cancelled); }),
               cancelledMessage);
    EXPECT_EQ (failureOf ([&]
                          { client.checkKitNameAvailable ("Rock", cancelled); }),
               cancelledMessage);
    EXPECT_EQ (failureOf ([&]
                          { client.checkSelectionUpdate ("Rock", cancelled); }),
               cancelledMessage);

    EXPECT_TRUE (module.requests().empty());
}

TEST (KitTransferChecks, RepliesNestedTooDeeplyOrWithTooWideNumbersAreProtocolErrors)
{
    const std::string unexpected = "kalvor returned an unexpected response. Update kalvor to a version that supports sending kits from Studio.";
    // Far deeper than the parser allows, so it must be refused as a protocol error rather than
    // parsed.
    const std::string nesting (1048576, '['); // as much as a reply may hold

    struct Case
    {
        const char* what;
        Step step;
        int status;
        std::string body;
        std::string failure;
    };

    // The conflict case drops 10 brackets to make room for the 10-character prefix {"error": ,
    // keeping the body at exactly 1 MiB. Its detail cannot be read, so the fixed conflict sentence
    // with code 2 is the result.
    const std::vector<Case> cases {
        { "a login challenge", Step::challenge, 200, nesting, expected (4, unexpected) },
        { "a kit check", Step::check, 200, nesting, expected (4, unexpected) },
        { "a conflict's detail", Step::check, 409, "{\"error\": " + nesting.substr (10), expected (2, "kalvor could not accept this kit because of a conflict. Check kalvor and try again.") },
        // Read as a 64-bit number this wraps round to 1, the version the client speaks.
        { "a protocol version beyond 64 bits", Step::check, 200, R"({"protocolVersion": 18446744073709551617, "available": true})", expected (4, unexpected) },
    };

    for (const auto& c : cases)
    {
        FakeModule module (cannedAt (c.step, c.status, c.body));
        Transfer client (module.address());

        const auto failure = failureOf ([&]
                                        {
                                            // Only a login reaches the challenge step; every other
                                            // case goes through the name check.
                                            if (c.step == Step::challenge)
                                                client.login ("secret", never);
                                            else
                                                client.checkKitNameAvailable ("Rock", never); });
        EXPECT_EQ (failure, c.failure) << c.what;
    }
}
