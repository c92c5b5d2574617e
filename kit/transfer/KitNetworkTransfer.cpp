/*
 * Talks to the module's kit-transfer HTTP API for login and the checks made before a send, turning
 * every exchange into either a parsed JSON object or a KitNetworkTransfer::Error carrying a
 * sentence for the user. Each call goes through request(), which adds the device address, the
 * Accept and Content-Length headers and, once login() has stored it, the session cookie, then
 * hands the exchange to the transport. Replies pass requireStatus() and json() before any field is
 * read, and protocol checks come after that. checkKitNameAvailable() and checkSelectionUpdate()
 * set the selection fields that sendKit() later reads, so the last check made decides whether the
 * next send is a whole kit or a selection update.
 */
#include "kit/transfer/KitNetworkTransfer.h"

#include "app/TextTrimming.h"

#include "app/DeviceAddress.h"
#include "app/JuceJsonParsing.h"
#include "app/Logging.h"
#include "app/TextCase.h"
#include "app/Utf8Text.h"

#include <cstdint>

namespace kalvor::studio
{
    namespace
    {
        // Limits the device's error text quoted to the user, counted in characters after trimming.
        constexpr int maximumDetailCharacters = 400;
        // Longest revision accepted from a selection check; a longer one is treated as an invalid
        // reply.
        constexpr int maximumRevisionCharacters = 256;
        // Only a Set-Cookie pair that starts with this name and carries a value is kept as the
        // session.
        constexpr const char* sessionCookiePrefix = "kalvor_session=";

        // Shown for any reply body that is too long or is not a JSON object.
        const char* const unexpectedReply = "kalvor returned an unexpected response. Update kalvor to a version that supports sending kits from Studio.";

        std::vector<char> bytesOf (const std::string& text)
        {
            return { text.begin(), text.end() };
        }

        bool equalsIgnoringCase (const std::string& a, const std::string& b)
        {
            // Header names are compared case-insensitively, while the response multimap compares
            // its keys byte for byte.
            return textcase::equalIgnoringCase (juce::String (a), juce::String (b));
        }

        /** Trimmed, then cut to the first 400 characters (not bytes). */
        std::string shortDetail (const juce::String& text)
        {
            // An empty or whitespace-only text gives an empty detail, which callers treat as no
            // detail at all.
            return text.trim().substring (0, maximumDetailCharacters).toStdString();
        }

        /** The name as a query value over its UTF-8 bytes; only A-Z a-z 0-9 _ - . ~ ( ) stay. */
        std::string percentEncoded (const std::string& text)
        {
            static constexpr char hexDigits[] = "0123456789ABCDEF";
            std::string encoded;

            for (const auto c : text)
            {
                const auto byte = static_cast<unsigned char> (c);
                // Only these bytes pass; every other byte, including a space and each byte of a
                // multi-byte UTF-8 character, becomes %XX. For example "Kick 1" gives "Kick%201"
                // and "é" (bytes C3 A9) gives "%C3%A9".
                const bool keep = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')
                                  || byte == '_' || byte == '-' || byte == '.' || byte == '~' || byte == '(' || byte == ')';
                if (keep)
                {
                    encoded += c;
                }
                else
                {
                    encoded += '%';
                    // The high nibble comes first, in upper-case hex: byte 0x2F gives "%2F".
                    encoded += hexDigits[byte >> 4];
                    encoded += hexDigits[byte & 0x0f];
                }
            }

            return encoded;
        }

        bool isTrueBoolean (const juce::var& value)
        {
            // Only a JSON true counts; the number 1 or the string "true" does not.
            return value.isBool() && static_cast<bool> (value);
        }

        bool isNonEmptyString (const juce::var& value)
        {
            // A missing member is a void var and so fails this test too.
            return value.isString() && value.toString().isNotEmpty();
        }

        /** The session pair of one Set-Cookie value, or empty when it is not a usable session. */
        std::string sessionPairOf (const std::string& headerValue)
        {
            // Attributes after the first ';' are dropped and the pair is trimmed, so
            // "kalvor_session=abc; Path=/; HttpOnly" gives "kalvor_session=abc".
            const auto pair = trimmedText (headerValue.substr (0, headerValue.find (';')), " \t\r\n\f\v");
            const auto prefixLength = std::char_traits<char>::length (sessionCookiePrefix);

            // The size test refuses a bare "kalvor_session=" with no value, and the compare
            // refuses any other cookie name.
            if (pair.size() <= prefixLength || pair.compare (0, prefixLength, sessionCookiePrefix) != 0)
                return {};

            // A pair with an inner CR or LF is refused, so the kept text holds no line break when
            // it is sent back as the Cookie header.
            if (pair.find_first_of ("\r\n") != std::string::npos)
                return {};

            return pair;
        }
    } // namespace

    //==============================================================================
    void KitNetworkTransfer::Response::requireStatus (int expected, bool conflictsMatter) const
    {
        if (status == expected)
            return;

        // These statuses map to fixed sentences and never look at the body.
        if (status == 401 || status == 403)
            throw Error (Error::authentication, "kalvor requires its password to receive this kit.");

        // Status 0 is the transport's no-reply value (no connection, time-out, deadline or abort),
        // shown to the user as unreachable.
        if (status == 0)
            throw Error (Error::unreachable, "Could not connect to kalvor. Check that it is switched on and connected to the same network.");

        // A missing route (404) or method (405) is read as a device without kit transfers.
        if (status == 404 || status == 405)
            throw Error (Error::incompatibleDevice, "This kalvor does not support receiving kits from Studio yet. Update kalvor and try again.");

        std::string detail;

        // json() throws for an oversized or non-object body; that only drops the detail, and the
        // status is still reported below.
        try
        {
            const auto errorText = json()["error"];
            if (errorText.isString())
                detail = shortDetail (errorText.toString());
        }
        catch (const Error&)
        {
            // A reply without a readable JSON body just has no detail.
        }

        // A 409 becomes a conflict Error only where the caller passed conflictsMatter; otherwise
        // it falls through to the plain HTTP message.
        if (status == 409 && conflictsMatter)
            throw Error (Error::conflict, detail.empty() ? "kalvor could not accept this kit because of a conflict. Check kalvor and try again." : detail);

        // For example, status 500 with the body {"error":"disk full"} gives "kalvor could not
        // receive the kit (HTTP 500). disk full".
        auto message = "kalvor could not receive the kit (HTTP " + std::to_string (status) + ").";
        if (! detail.empty())
            message += " " + detail;

        throw Error (Error::httpStatus, message);
    }

    juce::var KitNetworkTransfer::Response::json() const
    {
        // The size is checked before parsing, so the limit holds for any transport, including one
        // that does not enforce it itself.
        if (body.size() > maximumReplyBytes)
            throw Error (Error::incompatibleDevice, unexpectedReply);

        juce::var parsed;
        const auto result = parseJsonFromOutside (juceText (body), parsed);

        // JUCE counts arrays as objects too; only a real JSON object will do.
        if (result.failed() || parsed.isArray() || parsed.getDynamicObject() == nullptr)
            throw Error (Error::incompatibleDevice, unexpectedReply);

        return parsed;
    }

    //==============================================================================
    KitNetworkTransfer::KitNetworkTransfer (std::string deviceAddress, Transport transportToUse)
    {
        try
        {
            // normaliseDeviceAddress reports an unusable address with std::invalid_argument; its
            // message becomes the Error text.
            address = normaliseDeviceAddress (deviceAddress);
        }
        catch (const std::invalid_argument& e)
        {
            throw Error (Error::unreachable, e.what());
        }

        // An empty Transport is replaced by httpRequest, so transport is never empty after
        // construction.
        transport = transportToUse ? std::move (transportToUse) : Transport (&KitNetworkTransfer::httpRequest);
    }

    void KitNetworkTransfer::throwIfCancelled (const CancelCheck& cancelled)
    {
        // An empty check means the job cannot be cancelled.
        if (cancelled && cancelled())
            throw Error (Error::cancelled, "Sending the kit was cancelled.");
    }

    std::vector<char> KitNetworkTransfer::jsonBody (const juce::var& value)
    {
        // The second argument asks JUCE for single-line output; the text is then taken as its
        // UTF-8 bytes, with no terminator.
        return bytesOf (juce::JSON::toString (value, true).toStdString());
    }

    juce::String KitNetworkTransfer::loginResponseHash (const juce::String& text)
    {
        // The 32-bit FNV-1a offset basis and prime.
        constexpr std::uint32_t offsetBasis = 2166136261u;
        constexpr std::uint32_t prime = 16777619u;

        std::uint32_t hash = offsetBasis;

        // The module hashes UTF-16 code units whole: a character above U+FFFF
        // contributes its two surrogates, and no unit is split into bytes.
        for (auto* unit = text.toUTF16().getAddress(); *unit != 0; ++unit)
        {
            // XOR first, then multiply, in FNV-1a order; the multiply wraps modulo 2^32 as
            // unsigned arithmetic.
            hash ^= static_cast<std::uint16_t> (*unit);
            hash *= prime;
        }

        // Going through int64 keeps a hash with its top bit set positive, so it prints as at most
        // 8 digits; padding restores leading zeros, e.g. 0x00ab12cd gives "00ab12cd" rather than
        // "ab12cd".
        return juce::String::toHexString (static_cast<juce::int64> (hash)).paddedLeft ('0', 8);
    }

    void KitNetworkTransfer::requireProtocolVersion (const juce::var& reply)
    {
        const auto version = reply["protocolVersion"];

        // Either JUCE integer kind holding 1 passes; a missing member, a string "1" or any other
        // value is refused.
        if (! ((version.isInt() || version.isInt64()) && static_cast<juce::int64> (version) == 1))
            throw Error (Error::incompatibleDevice, "kalvor uses an incompatible kit-transfer API. Update kalvor and Studio, then try again.");
    }

    void KitNetworkTransfer::requireValidKitName (const std::string& kitName)
    {
        // Empty and the two dot names are refused outright; other names may contain dots, such as
        // "a..b".
        bool valid = ! kitName.empty() && kitName != "." && kitName != "..";

        // Any slash, backslash or control byte below 0x20 (tab and newline included) refuses the
        // name; the bytes of multi-byte UTF-8 characters are all 0x80 or above and pass.
        for (const auto c : kitName)
            if (c == '/' || c == '\\' || static_cast<unsigned char> (c) < 0x20)
                valid = false;

        if (! valid)
            throw Error (Error::invalidKit, "The kit needs a valid name before it can be sent.");
    }

    //==============================================================================
    KitNetworkTransfer::Response KitNetworkTransfer::request (const std::string& method,
                                                              const std::string& path,
                                                              std::vector<char> body,
                                                              const std::string& contentType,
                                                              const CancelCheck& cancelled,
                                                              int timeoutMs,
                                                              int deadlineMs)
    {
        // A job that is already cancelled sends nothing.
        throwIfCancelled (cancelled);

        Request outgoing;
        outgoing.method = method;
        outgoing.url = address + path;
        outgoing.body = std::move (body);
        outgoing.timeoutMs = timeoutMs;
        // A deadline of zero or less means the client's ordinary request deadline; only the
        // completion passes its own.
        outgoing.deadlineMs = deadlineMs > 0 ? deadlineMs : deadlines.requestMs;
        outgoing.headers["Accept"] = "application/json";

        if (! contentType.empty())
            outgoing.headers["Content-Type"] = contentType;

        // POST and PUT always carry Content-Length, even for an empty body ("0").
        if (method == "POST" || method == "PUT")
            outgoing.headers["Content-Length"] = std::to_string (outgoing.body.size());

        // Empty until login() succeeds; a device without a password never gets a Cookie header.
        if (! sessionCookie.empty())
            outgoing.headers["Cookie"] = sessionCookie;

        auto response = transport (outgoing, cancelled);

        // Method, path and status only: bodies and the cookie stay out of the log.
        studiolog::debug ("kalvor {} {}: {}", method, path, response.status);
        // Every transport result, status 0 included, goes back to the caller to judge.
        return response;
    }

    void KitNetworkTransfer::login (const std::string& password, const CancelCheck& cancelled)
    {
        // The challenge is posted with an empty JSON object, and a 409 here is a plain HTTP
        // failure.
        const auto challengeReply = request ("POST", "/api/auth_challenge", bytesOf ("{}"), "application/json", cancelled);
        challengeReply.requireStatus (200, false);
        const auto challenge = challengeReply.json();

        const auto enabled = challenge["enabled"];
        // A device with its password switched off answers enabled:false, and the client goes on
        // without a session; a missing enabled member is taken as a password being required.
        if (enabled.isBool() && ! static_cast<bool> (enabled))
            return;

        const auto nonce = challenge["nonce"];
        const auto salt = challenge["salt"];
        if (! isNonEmptyString (nonce) || ! isNonEmptyString (salt))
            throw Error (Error::incompatibleDevice, "kalvor returned an invalid password challenge.");

        // The answer is H(nonce + H(password + salt)), both steps using loginResponseHash, so only
        // hashes go over the network.
        const auto inner = loginResponseHash (kalvor::studio::juceText (password) + salt.toString());
        const auto answer = loginResponseHash (nonce.toString() + inner);

        auto* answerObject = new juce::DynamicObject();
        // The var holds a reference to the DynamicObject, which is freed when answerBody goes out
        // of scope; the properties are then set through the raw pointer.
        const juce::var answerBody (answerObject);
        answerObject->setProperty ("nonce", nonce);
        answerObject->setProperty ("response", answer);

        const auto loginReply = request ("POST", "/api/auth_login", jsonBody (answerBody), "application/json", cancelled);

        // Checked before requireStatus, so a refused password gets its own sentence rather than
        // the generic one about needing a password.
        if (loginReply.status == 401 || loginReply.status == 403)
            throw Error (Error::authentication, "The kalvor password was not accepted.");

        loginReply.requireStatus (200, false);

        // A 200 alone is not enough: the body must be a JSON object whose ok member is true.
        if (! isTrueBoolean (loginReply.json()["ok"]))
            throw Error (Error::incompatibleDevice, "kalvor did not confirm the login.");

        // Every Set-Cookie header counts, in arrival order: a module that sets another
        // cookie besides its session must not make a good login look like a failure.
        for (const auto& [name, value] : loginReply.headers)
            if (equalsIgnoringCase (name, "Set-Cookie"))
                if (auto pair = sessionPairOf (value); ! pair.empty())
                    sessionCookie = std::move (pair);

        // When several usable session pairs arrive, the last one wins; with no usable pair at all,
        // the login is refused.
        if (sessionCookie.empty())
            throw Error (Error::incompatibleDevice, "kalvor did not return a login session.");
    }

    void KitNetworkTransfer::checkKitNameAvailable (const std::string& kitName, const CancelCheck& cancelled)
    {
        // The whole-kit check leaves selection mode first, so even a failed check makes the next
        // send a whole-kit send.
        selectionUpdate = false;
        selectionKitName.clear();
        selectionRevision.clear();

        // The name is judged locally before any request is made.
        requireValidKitName (kitName);

        // For example, the name "Rock Kit" asks for .../check?name=Rock%20Kit.
        const auto reply = request ("GET", std::string (transfersPath) + "/check?name=" + percentEncoded (kitName), {}, {}, cancelled);
        // Here a 409 is a conflict, and the device's error text, if any, becomes the user's
        // message.
        reply.requireStatus (200, true);
        const auto answer = reply.json();
        // The version is read only after the body has proved to be a JSON object.
        requireProtocolVersion (answer);

        if (! isTrueBoolean (answer["available"]))
            throw Error (Error::incompatibleDevice, "kalvor did not confirm that this kit name is available.");
    }

    void KitNetworkTransfer::checkSelectionUpdate (const std::string& kitName, const CancelCheck& cancelled)
    {
        // Selection mode starts before the name is judged, so a refused name leaves a
        // client that cannot send until a check succeeds.
        selectionUpdate = true;
        selectionKitName = kitName;
        // Clearing the revision makes sendKit refuse a selection send until this check reaches its
        // end.
        selectionRevision.clear();

        requireValidKitName (kitName);

        const auto reply = request ("GET", std::string (transfersPath) + "/check?name=" + percentEncoded (kitName) + "&mode=selection", {}, {}, cancelled);
        reply.requireStatus (200, true);
        const auto answer = reply.json();
        requireProtocolVersion (answer);

        if (! isTrueBoolean (answer["selectionSupported"]))
            throw Error (Error::incompatibleDevice, "Update kalvor to a version that supports sending selected instruments from Studio.");

        const auto revision = answer["revision"];
        // The kit must be reported available, and the revision must be a non-empty string of at
        // most 256 characters.
        if (! isTrueBoolean (answer["available"]) || ! isNonEmptyString (revision) || revision.toString().length() > maximumRevisionCharacters)
            throw Error (Error::incompatibleDevice, "kalvor did not confirm the existing kit for this selection update.");

        // Kept for creationBody, which sends it together with mode "selection".
        selectionRevision = revision.toString().toStdString();
    }
} // namespace kalvor::studio
