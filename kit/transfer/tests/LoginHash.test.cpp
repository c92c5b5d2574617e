/*
 * Checks helpers the client uses with the module: the FNV-1a login response hash, compared with
 * the fake module's ModuleLogin::responseHash on the same inputs so both sides agree, the layout
 * of JSON request bodies, the kit-name rule and the protocol-version check. Refusals are compared
 * as the "code N: message" text from failureOf.
 */
#include "kit/transfer/tests/TransferTestSupport.h"
#include "tools/fakemodule/ModuleLogin.h"

using namespace kalvor::kittransfertests;

namespace
{
    // The byte length is passed so the whole UTF-8 string is converted.
    juce::String fromUtf8 (const std::string& text)
    {
        return juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
    }
} // namespace

TEST (LoginHash, MatchesTheVectorsOverUtf16CodeUnits)
{
    // FNV-1a 32 over 16-bit units; for ASCII that equals the byte-wise published vectors.
    const std::pair<std::string, std::string> vectors[] {
        { "", "811c9dc5" },
        { "a", "e40c292c" },
        { "foobar", "bf9cf968" },
        { "\xc3\xa9", "6c0b6c44" }, // U+00E9 is one unit 0x00E9, not the bytes C3 A9
        { "p\xc3\xa4ssw\xc3\xb6rd", "f8ce3114" },
        { "\xf0\x9f\xa5\x81"
          "drum",
          "fd8788b0" }, // U+1F941 as the surrogates D83E DD41
    };

    for (const auto& [text, hash] : vectors)
    {
        // The client hashes a juce::String, the fake module the std::string bytes; both must give
        // the same eight lower-case hex digits.
        EXPECT_EQ (Transfer::loginResponseHash (fromUtf8 (text)).toStdString(), hash) << text;
        EXPECT_EQ (kalvor::fakemodule::ModuleLogin::responseHash (text), hash) << "fake module: " << text;
    }
}

TEST (LoginHash, ACharacterAboveTheBmpDiffersFromHashingUtf8Bytes)
{
    // 060df7fe is FNV-1a over the UTF-8 bytes F0 9F A5 81 64 72 75 6D.
    const auto hash = Transfer::loginResponseHash (fromUtf8 ("\xf0\x9f\xa5\x81"
                                                             "drum"))
                          .toStdString();
    EXPECT_EQ (hash, "fd8788b0");
    // Hashing the UTF-8 bytes would give this other value instead.
    EXPECT_NE (hash, "060df7fe");
}

TEST (LoginHash, JsonBodyIsOneLineInSettingOrder)
{
    // The juce::var holds the DynamicObject by reference count, so it owns the object created with
    // new.
    auto* object = new juce::DynamicObject();
    const juce::var value (object);
    object->setProperty ("nonce", fromUtf8 ("n\xc3\xa9"));
    object->setProperty ("response", "0a1b2c3d");

    const auto body = Transfer::jsonBody (value);
    const std::string text (body.begin(), body.end());
    EXPECT_EQ (text, R"({"nonce": "n\u00e9", "response": "0a1b2c3d"})");
}

TEST (KitNameRule, RefusesNamesTheDeviceCannotStore)
{
    // The NUL name is built with an explicit length of 5 so the embedded zero byte stays in the
    // string; tab and 0x1f are control characters.
    for (const std::string& name : std::vector<std::string> { "", ".", "..", "a/b", "a\\b", "tab\tname", std::string ("nul\0x", 5), "\x1f" })
        EXPECT_EQ (failureOf ([&]
                              { Transfer::requireValidKitName (name); }),
                   expected (6, "The kit needs a valid name before it can be sent."))
            << name;

    // Accepted: dot-only names other than "." and "..", a leading space, the character 0x7f,
    // multi-byte UTF-8 and punctuation.
    for (const std::string& name : std::vector<std::string> { "Rock Kit", "...", " .", "del\x7f", "K\xc3\xbc"
                                                                                                  "che",
                                                              "(v2)_-~" })
        EXPECT_EQ (failureOf ([&]
                              { Transfer::requireValidKitName (name); }),
                   "no error")
            << name;
}

TEST (ProtocolVersion, OnlyTheInteger1IsAccepted)
{
    const auto check = [] (const std::string& json)
    {
        return failureOf ([&]
                          { Transfer::requireProtocolVersion (juce::JSON::parse (json)); });
    };

    const auto incompatible = expected (4, "kalvor uses an incompatible kit-transfer API. Update kalvor and Studio, then try again.");
    EXPECT_EQ (check (R"({"protocolVersion": 1})"), "no error");
    // juce::JSON parses 1.0 and 1e0 as doubles, and they are refused although numerically 1; only
    // an integer-typed 1 passes.
    EXPECT_EQ (check (R"({"protocolVersion": 1.0})"), incompatible);
    EXPECT_EQ (check (R"({"protocolVersion": 1e0})"), incompatible);
    EXPECT_EQ (check (R"({"protocolVersion": "1"})"), incompatible);
    EXPECT_EQ (check (R"({"protocolVersion": true})"), incompatible);
    EXPECT_EQ (check (R"({"protocolVersion": 2})"), incompatible);
    EXPECT_EQ (check (R"({})"), incompatible);
}
