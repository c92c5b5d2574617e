/*
 * Implements the fake module's challenge-and-answer password login. A challenge hands out a random
 * nonce with the server's fixed salt. The answer must equal hash(nonce + hash(password + salt)),
 * and a correct one earns a random session token sent in cookies. Nonces and sessions live in two
 * sets owned by ModuleLogin: a nonce is erased on its first answer, while nothing here removes a
 * session, so hasSession keeps accepting a token. The hash works over UTF-16 code units, so the
 * UTF-8 text is first decoded to code points, and points above 0xFFFF are split into surrogate
 * pairs.
 */
#include "tools/fakemodule/ModuleLogin.h"

#include "tools/fakemodule/FakeModuleJson.h"

#include <httplib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <random>
#include <vector>

namespace kalvor::fakemodule
{
    namespace
    {
        // The only cookie name hasSession looks for, and the name of the default Set-Cookie
        // header; custom loginCookies must use it for their token to count as a session.
        constexpr const char* sessionName = "kalvor_session";

        /** Code points of UTF-8 text; a malformed byte stands for itself. */
        std::vector<std::uint32_t> codePointsOf (const std::string& utf8)
        {
            std::vector<std::uint32_t> points;

            for (std::size_t i = 0; i < utf8.size();)
            {
                const auto lead = static_cast<unsigned char> (utf8[i]);
                // Byte count from the lead byte's high bits: 0xxxxxxx gives 1, 110xxxxx gives 2,
                // 1110xxxx gives 3 and 11110xxx gives 4; a continuation byte (10xxxxxx) or 0xF8
                // and above gives 0.
                const int length = lead < 0x80 ? 1 : (lead >> 5) == 0x6 ? 2
                                                 : (lead >> 4) == 0xe   ? 3
                                                 : (lead >> 3) == 0x1e  ? 4
                                                                        : 0;

                // A stray byte, or a sequence cut off by the end of the text, is kept as one point
                // equal to the byte, and decoding resumes at the next byte.
                if (length <= 1 || i + static_cast<std::size_t> (length) > utf8.size())
                {
                    points.push_back (lead);
                    ++i;
                    continue;
                }

                // The mask keeps the lead's payload bits (0x1f, 0x0f or 0x07 for 2, 3 or 4 bytes),
                // and each following byte adds its low six bits; for "é", C3 A9 gives 0x03, then
                // (0x03 << 6) | 0x29 = 0xE9.
                std::uint32_t point = lead & (0xff >> (length + 1));
                for (int k = 1; k < length; ++k)
                    point = (point << 6) | (static_cast<unsigned char> (utf8[i + static_cast<std::size_t> (k)]) & 0x3f);

                points.push_back (point);
                i += static_cast<std::size_t> (length);
            }

            return points;
        }
    } // namespace

    std::string randomHex (std::size_t digits)
    {
        // One generator serves every caller on every server thread, so this lock serialises the
        // draws; each digit takes the low four bits of one 64-bit draw.
        static std::mutex generatorLock;
        static std::mt19937_64 generator { std::random_device {}() };
        static constexpr char hexDigits[] = "0123456789abcdef";

        std::lock_guard lock (generatorLock);
        std::string text;
        for (std::size_t i = 0; i < digits; ++i)
            text += hexDigits[generator() & 0x0f];

        return text;
    }

    std::string ModuleLogin::responseHash (const std::string& utf8)
    {
        // FNV-1a: start from the offset basis, then for each unit xor it in and multiply by the
        // FNV prime, wrapping modulo 2^32 through unsigned arithmetic.
        std::uint32_t hash = 0x811c9dc5u;

        const auto mix = [&hash] (std::uint32_t unit)
        {
            hash ^= unit;
            hash *= 0x01000193u;
        };

        for (auto point : codePointsOf (utf8))
        {
            // Points beyond 0xFFFF are mixed as their UTF-16 surrogate pair: U+1F600 less 0x10000
            // is 0xF600, which gives 0xD800 + 0x3D = 0xD83D and 0xDC00 + 0x200 = 0xDE00.
            if (point > 0xffff)
            {
                point -= 0x10000;
                mix (0xd800 + (point >> 10));
                mix (0xdc00 + (point & 0x3ff));
            }
            else
            {
                mix (point);
            }
        }

        // Eight hex digits plus the terminator; %08x keeps leading zeros, so every hash is exactly
        // eight characters.
        char text[9];
        std::snprintf (text, sizeof (text), "%08x", static_cast<unsigned> (hash));
        return text;
    }

    // The salt is drawn once per ModuleLogin and is reused by every challenge; options is held by
    // reference and must outlive this object.
    ModuleLogin::ModuleLogin (const Options& serverOptions) : options (serverOptions), salt (randomHex (16)) {}

    bool ModuleLogin::isEnabled() const
    {
        return ! options.password.empty();
    }

    bool ModuleLogin::hasSession (const std::string& cookieHeader) const
    {
        for (std::size_t start = 0; start < cookieHeader.size();)
        {
            // On the last pair find returns npos, which min turns into the end of the header.
            const auto end = std::min (cookieHeader.find (';', start), cookieHeader.size());
            auto pair = cookieHeader.substr (start, end - start);
            // Leading spaces after "; " are dropped, and compare(0, equals, ...) then requires the
            // whole cookie name to match, not merely a prefix of it.
            pair.erase (0, pair.find_first_not_of (' '));

            const auto equals = pair.find ('=');
            if (equals != std::string::npos && pair.compare (0, equals, sessionName) == 0 && sessions.count (pair.substr (equals + 1)) > 0)
                return true;

            start = end + 1;
        }

        return false;
    }

    void ModuleLogin::challenge (const httplib::Request&, httplib::Response& response)
    {
        // With no password, the challenge reports the login as off and issues no nonce.
        if (! isEnabled())
        {
            response.set_content (json::ObjectWriter().add ("enabled", false).text(), "application/json");
            return;
        }

        const auto nonce = randomHex (32);
        // Every challenge adds a nonce, which stays open until an answer uses it.
        openNonces.insert (nonce);
        response.set_content (json::ObjectWriter().add ("enabled", true).add ("nonce", nonce).add ("salt", salt).text(), "application/json");
    }

    void ModuleLogin::answer (const httplib::Request& request, httplib::Response& response)
    {
        if (! isEnabled())
        {
            response.status = 400;
            response.set_content (json::errorBody ("The password is switched off."), "application/json");
            return;
        }

        const auto body = json::parseObject (request.body);
        const auto nonce = body ? json::stringMember (*body, "nonce") : std::nullopt;
        const auto answer = body ? json::stringMember (*body, "response") : std::nullopt;

        if (! nonce || ! answer)
        {
            response.status = 400;
            response.set_content (json::errorBody ("The login needs a nonce and a response."), "application/json");
            return;
        }

        // A nonce answers one login only.
        const bool knownNonce = openNonces.erase (*nonce) > 0;
        // The nonce was erased before the answer is judged, so a wrong answer also uses it up, and
        // the client must ask for a fresh challenge; the password and salt are hashed first, then
        // the nonce is put before that eight-digit hash and the whole is hashed again.
        const auto expected = responseHash (*nonce + responseHash (options.password + salt));

        // refusePassword is checked last, so with it set even a correct answer consumes its nonce
        // and gets 401.
        if (! knownNonce || *answer != expected || options.refusePassword)
        {
            response.status = 401;
            response.set_content (json::errorBody ("The password is not correct."), "application/json");
            return;
        }

        const auto session = randomHex (32);
        // Sessions accumulate; no method of this class removes one.
        sessions.insert (session);

        if (options.loginCookies.empty())
        {
            response.set_header ("Set-Cookie", std::string (sessionName) + "=" + session + "; Path=/; HttpOnly; SameSite=Strict");
        }
        else
        {
            // Bound by value, so the replacement changes a copy and the configured value keeps its
            // placeholder for the next login; only the first "{session}" (9 characters) is
            // replaced.
            for (auto [name, value] : options.loginCookies)
            {
                if (const auto at = value.find ("{session}"); at != std::string::npos)
                    value.replace (at, 9, session);

                response.set_header (name, value);
            }
        }

        response.set_content (json::ObjectWriter().add ("ok", true).text(), "application/json");
    }
} // namespace kalvor::fakemodule
