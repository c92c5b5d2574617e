/*
 * Tests connecting a kit export to a module over the network, using a FakeModule as the module. A
 * helper builds a request aimed at that module. The first test calls connectToModule three times
 * on the same request: with no password, with a wrong one, then with the right one. The other
 * tests check failures that have nothing to do with the password, and addresses that
 * makeKitTransfer rejects. The prompt-text helper is also checked: it puts any error text first,
 * then a blank line, then the prompt.
 */
#include "main/NetworkKitExport.h"

#include "testsupport/Exceptions.h"
#include "testsupport/FakeModule.h"

#include <gtest/gtest.h>

using kalvor::testsupport::FakeModule;
using kalvor::testsupport::messageOf;
using namespace kalvor::studio;

namespace
{
    // Builds an export named "Drums" aimed at the module's address; selection is off unless asked
    // for.
    NetworkKitExport requestTo (const FakeModule& module, bool selection = false)
    {
        NetworkKitExport request;
        request.transfer = makeKitTransfer (module.address());
        request.exportName = "Drums";
        request.selection = selection;
        return request;
    }

    // True once the module has recorded a POST to the login endpoint, which is how the tests tell
    // whether a password was actually sent.
    bool sentLogin (const FakeModule& module)
    {
        return module.hasReceived ("POST", "/api/auth_login");
    }
} // namespace

// The attempts of one send share the request's client: the module's request for its
// password, a refused password, then the right one, after which the check is made.
TEST (NetworkKitExport, ConnectAttemptsLogInOnlyWithATypedPassword)
{
    kalvor::fakemodule::Options options;
    options.password = "drummer";
    FakeModule module (options);
    auto request = requestTo (module);

    // With no password typed, the module's demand for one is reported as refused, with
    // passwordGiven false, and no login is sent.
    const auto asked = connectToModule (request, {}, {});
    EXPECT_TRUE (asked.passwordRefused);
    EXPECT_FALSE (asked.passwordGiven);
    EXPECT_FALSE (asked.errorText.empty());
    EXPECT_FALSE (sentLogin (module));

    // A typed but wrong password does go out as a login, and the refusal now carries
    // passwordGiven.
    const auto refused = connectToModule (request, "guess", {});
    EXPECT_TRUE (refused.passwordRefused);
    EXPECT_TRUE (refused.passwordGiven);
    EXPECT_FALSE (refused.errorText.empty());
    EXPECT_TRUE (sentLogin (module));

    // The same request is reused, so the right password succeeds on the third attempt; the
    // transfer's selectionUpdate is expected to stay false for a request made without selection.
    const auto accepted = connectToModule (request, "drummer", {});
    EXPECT_EQ (accepted.errorText, "");
    EXPECT_FALSE (accepted.passwordRefused);
    EXPECT_FALSE (request.transfer->selectionUpdate);

    // An empty error gives just the prompt; any other text comes first, followed by a blank line
    // and then the prompt.
    EXPECT_EQ (kalvorPasswordPromptText ({}), "Enter the password set on your kalvor.");
    EXPECT_EQ (kalvorPasswordPromptText (juce::String (refused.errorText)), juce::String (refused.errorText) + "\n\nEnter the password set on your kalvor.");
    EXPECT_EQ (kalvorPasswordPromptText ("Enter a password to connect."), "Enter a password to connect.\n\nEnter the password set on your kalvor.");
}

TEST (NetworkKitExport, ConnectFailuresOtherThanThePasswordAreReportedAsText)
{
    FakeModule module;
    // The module is stopped after the request is built, so the address is well formed but nothing
    // answers.
    auto request = requestTo (module, true);
    module.stop();

    const auto unreachable = connectToModule (request, {}, {});
    EXPECT_FALSE (unreachable.passwordRefused);
    EXPECT_FALSE (unreachable.errorText.empty());

    // A cancelled attempt stops before it reaches the module.
    FakeModule other;
    auto cancelled = requestTo (other);
    // The flag starts true, so the token is already cancelled when the attempt begins.
    const auto flag = std::make_shared<std::atomic<bool>> (true);
    EXPECT_FALSE (connectToModule (cancelled, {}, CancellationToken (flag)).errorText.empty());
    EXPECT_TRUE (other.requests().empty());
}

TEST (NetworkKitExport, AnUnusableAddressIsReportedWithTheHintWhereToSetIt)
{
    // Both an empty address and an ftp one are expected to make makeKitTransfer throw.
    for (const auto* address : { "", "ftp://kalvor.local" })
    {
        const auto message = messageOf ([&]
                                        { makeKitTransfer (address); });
        EXPECT_TRUE (message.ends_with ("\n\nSet the kalvor address in File > Audio.")) << message;
        // The message must hold more than the hint, so a reason precedes it.
        EXPECT_GT (message.size(), std::string ("\n\nSet the kalvor address in File > Audio.").size()) << message;
    }
}
