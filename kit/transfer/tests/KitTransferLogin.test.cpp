/*
 * Covers the client's password login against the fake module: a challenge request, then a login
 * request when the module has a password, and then the session cookie the client keeps for later
 * requests. The tests pin the sentences for a wrong or refused password, a missing session, a
 * malformed challenge and an unconfirmed login. They also show that a module without a password
 * takes one request and gets no cookie.
 */
#include "kit/transfer/tests/TransferTestSupport.h"

using namespace kalvor::kittransfertests;
using kalvor::fakemodule::Step;
using kalvor::testsupport::FakeModule;

namespace
{
    kalvor::fakemodule::Options protectedBy (const std::string& password)
    {
        kalvor::fakemodule::Options options;
        options.password = password;
        return options;
    }

    // A module protected by "secret" whose login reply carries these headers, in this order.
    kalvor::fakemodule::Options withLoginCookies (std::vector<std::pair<std::string, std::string>> cookies)
    {
        auto options = protectedBy ("secret");
        options.loginCookies = std::move (cookies);
        return options;
    }

    const std::string notAccepted = expected (1, "The kalvor password was not accepted.");
    const std::string noSession = expected (4, "kalvor did not return a login session.");
} // namespace

TEST (KitTransferLogin, PasswordLoopOnOneClientEndsWithTheCookieSent)
{
    FakeModule module (protectedBy ("drum\xf0\x9f\xa5\x81kit"));
    Transfer client (module.address());

    // The first check goes out without a cookie and asks for the password.
    EXPECT_EQ (failureOf ([&]
                          { client.checkKitNameAvailable ("Rock", never); }),
               expected (1, "kalvor requires its password to receive this kit."));

    // A password with a space where the four-byte character should be is refused with code 1, and
    // the client stays usable for the next attempt.
    EXPECT_EQ (failureOf ([&]
                          { client.login ("drum kit", never); }),
               notAccepted);

    // The module hashes the same UTF-16 units independently, surrogates included.
    client.login ("drum\xf0\x9f\xa5\x81kit", never);
    client.checkKitNameAvailable ("Rock", never);

    const auto requests = module.requests();
    // Six requests: the refused check, a challenge and login for the wrong password, a challenge
    // and login for the right one, and the final check. That makes index 4 the accepted login and
    // index 5 the check.
    ASSERT_EQ (requests.size(), 6u);
    EXPECT_EQ (requests[4].target, "/api/auth_login");
    EXPECT_EQ (requests[4].status, 200);

    const auto& check = requests[5];
    EXPECT_EQ (check.method + " " + check.target, "GET /api/studio-kit-transfers/check?name=Rock");
    EXPECT_TRUE (check.hadValidSession);
    // The Cookie header carries only name=value; attributes such as Path from Set-Cookie stay
    // behind.
    EXPECT_EQ (check.cookie.rfind ("kalvor_session=", 0), 0u) << "only the pair, without attributes";
    EXPECT_EQ (check.cookie.find (';'), std::string::npos);
    EXPECT_EQ (check.status, 200);
}

TEST (KitTransferLogin, ModuleWithoutPasswordNeedsOneRequestAndNoCookie)
{
    FakeModule module;
    Transfer client (module.address());

    client.login ("anything", never);
    client.checkKitNameAvailable ("Rock", never);

    // With no password the challenge alone ends the login, so the only requests are the challenge
    // and the check, and no cookie is sent.
    EXPECT_EQ (module.requestLines(), (std::vector<std::string> { "POST /api/auth_challenge", "GET /api/studio-kit-transfers/check?name=Rock" }));
    EXPECT_TRUE (module.requests()[1].cookie.empty());
}

TEST (KitTransferLogin, RefusedPasswordIsAnAuthenticationError)
{
    auto options = protectedBy ("secret");
    // The module knows the password but refuses every answer, so even the right one fails with
    // code 1.
    options.refusePassword = true;
    FakeModule module (options);
    Transfer client (module.address());

    EXPECT_EQ (failureOf ([&]
                          { client.login ("secret", never); }),
               notAccepted);
}

TEST (KitTransferLogin, SessionCookieIsFoundAmongTheSetCookieHeaders)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<std::string, std::string>> cookies;
        bool keeps;
    };

    // The session cookie is found by its name whatever the case of the header name and wherever it
    // sits among other cookies. An empty value, or only other names, leaves the login without a
    // session, which is code 4.
    const Case cases[] {
        { "lower-case header name", { { "set-cookie", "kalvor_session={session}; Path=/; HttpOnly" } }, true },
        { "another cookie first", { { "Set-Cookie", "theme=dark; Path=/" }, { "Set-Cookie", "kalvor_session={session}" } }, true },
        { "another cookie after", { { "Set-Cookie", "kalvor_session={session}" }, { "Set-Cookie", "theme=dark" } }, true },
        { "empty session value", { { "Set-Cookie", "kalvor_session=; Path=/" } }, false },
        { "another name only", { { "Set-Cookie", "session={session}" } }, false },
    };

    for (const auto& c : cases)
    {
        FakeModule module (withLoginCookies (c.cookies));
        Transfer client (module.address());

        // Without a session the login itself fails, so no check follows.
        if (! c.keeps)
        {
            EXPECT_EQ (failureOf ([&]
                                  { client.login ("secret", never); }),
                       noSession)
                << c.what;
            continue;
        }

        client.login ("secret", never);
        client.checkKitNameAvailable ("Rock", never);
        EXPECT_TRUE (module.requests().back().hadValidSession) << c.what;
    }
}

TEST (KitTransferLogin, ChallengeAndConfirmationAreJudgedStrictly)
{
    const auto invalidChallenge = expected (4, "kalvor returned an invalid password challenge.");

    {
        // A challenge that enables a password must give a nonce and a non-empty salt; this one
        // lacks the nonce, and the next has an empty salt.
        FakeModule module (cannedAt (Step::challenge, 200, R"({"enabled": true, "salt": "s"})"));
        Transfer client (module.address());
        EXPECT_EQ (failureOf ([&]
                              { client.login ("secret", never); }),
                   invalidChallenge);
    }
    {
        FakeModule module (cannedAt (Step::challenge, 200, R"({"enabled": true, "nonce": "n", "salt": ""})"));
        Transfer client (module.address());
        EXPECT_EQ (failureOf ([&]
                              { client.login ("secret", never); }),
                   invalidChallenge);
    }
    {
        // Without "enabled" the login goes on to its answer.
        FakeModule module (cannedAt (Step::challenge, 200, R"({"nonce": "n", "salt": "s"})", protectedBy ("secret")));
        Transfer client (module.address());
        EXPECT_EQ (failureOf ([&]
                              { client.login ("secret", never); }),
                   notAccepted);
        EXPECT_TRUE (module.hasReceived ("POST", "/api/auth_login"));
    }
    {
        // A 200 whose ok is the string "yes" does not count as confirming the login.
        FakeModule module (cannedAt (Step::login, 200, R"({"ok": "yes"})", protectedBy ("secret")));
        Transfer client (module.address());
        EXPECT_EQ (failureOf ([&]
                              { client.login ("secret", never); }),
                   expected (4, "kalvor did not confirm the login."));
    }
}
