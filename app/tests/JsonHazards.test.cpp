#include "app/JsonHazards.h"
#include "app/JsonParsing.h"
#include "app/JuceJsonParsing.h"

#include <gtest/gtest.h>

using kalvor::studio::findJsonHazard;
using kalvor::studio::JsonHazardLimits;

namespace
{
    std::string repeated (const std::string& piece, int times)
    {
        std::string text;
        for (int i = 0; i < times; ++i)
            text += piece;
        return text;
    }

    const std::string tooDeep = "is nested deeper than 128 levels";
    const std::string tooWide = "holds an integer that does not fit 64 bits";

    struct Case
    {
        const char* what;
        std::string text;
        std::string reason;
    };
} // namespace

TEST (JsonHazards, RefusesDeepNestingAndWideIntegersWhereAParserWouldMeetThem)
{
    const std::vector<Case> cases {
        { "an ordinary document", R"({"a": [1, -2.5e3, {"b": null}], "c": "text"})", "" },
        { "nesting at the limit", repeated ("[", 128) + repeated ("]", 128), "" },
        { "one level more", repeated ("[", 129) + repeated ("]", 129), tooDeep },
        { "a file of nothing but brackets", std::string (200000, '['), tooDeep },
        { "objects count as levels", repeated ("{\"a\":", 129), tooDeep },
        { "closed levels do not add up", repeated ("[[]]", 1000), "" },
        { "brackets inside a string", "[\"" + std::string (1000, '[') + "\"]", "" },
        { "brackets inside a single-quoted string", "['" + std::string (1000, '[') + "']", "" },
        { "an escaped quote keeps the string open", "[\"\\\"" + std::string (1000, '[') + "\"]", "" },
        { "a double quote inside a single-quoted string", "['\"', " + std::string (1000, '[') + "]", tooDeep },
        { "brackets in a block comment", "/* " + std::string (1000, '[') + " */ {}", "" },
        { "brackets in a line comment", "// " + std::string (1000, '[') + "\n{}", "" },
        { "a minus sign takes the next character, even a bracket", "[" + repeated ("-],[", 200), tooDeep },
        { "the largest 64-bit integer", "[9223372036854775807, -9223372036854775807]", "" },
        { "one more", "[9223372036854775808]", tooWide },
        { "beyond unsigned 64 bits", "{\"protocolVersion\": 18446744073709551617}", tooWide },
        { "a negative one", "[- 99999999999999999999]", tooWide },
        { "leading zeros", "[000000000000000000000000001]", "" },
        { "a long fraction is no integer", "[99999999999999999999.5, 1e400, 123456789012345678901234e-3]", "" },
        { "digits inside a string", "[\"99999999999999999999\"]", "" },
    };

    for (const auto& c : cases)
        EXPECT_EQ (findJsonHazard (c.text), c.reason) << c.what;
}

TEST (JsonHazards, LimitsAreTheCallersChoice)
{
    EXPECT_EQ (findJsonHazard ("[[[1]]]", { .maxDepth = 2 }), "is nested deeper than 2 levels");
    EXPECT_EQ (findJsonHazard ("[18446744073709551617]", { .refuseWideIntegers = false }), "");
}

TEST (JsonHazards, RapidJsonReadersRefuseDeepTextAndKeepTheDocument)
{
    rapidjson::Document document;
    document.SetObject();

    EXPECT_EQ (kalvor::studio::parseJsonText (document, std::string (200000, '[')), tooDeep);
    EXPECT_TRUE (document.IsObject());

    // Deep but within the limit, and a wide integer RapidJSON reads as a double.
    const auto text = repeated ("[", 100) + "18446744073709551617" + repeated ("]", 100);
    EXPECT_TRUE (kalvor::studio::parsedJsonText (document, text));
    EXPECT_TRUE (document.IsArray());
}

TEST (JsonHazards, FrameworkParserNeverSeesARefusedText)
{
    juce::var parsed (42);
    const auto result = kalvor::studio::parseJsonFromOutside ("{\"protocolVersion\": 18446744073709551617}", parsed);

    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (parsed.isVoid());

    EXPECT_TRUE (kalvor::studio::parseJsonFromOutside ("{\"protocolVersion\": 1}", parsed).wasOk());
    EXPECT_EQ (static_cast<int> (parsed["protocolVersion"]), 1);
}

// A juce::String may hold bytes that are not UTF-8 (juce::String::fromUTF8 keeps them). The
// framework's parser decodes a damaged lead byte as a character of its own (0xC9 before a
// quote as a tab) and steps over the byte after it, so a scan of the raw bytes that took
// that byte for a quote saw no nesting where the parser met it.
TEST (JsonHazards, TextWithDamagedUtf8IsJudgedAsTheFrameworkParserReadsIt)
{
    const auto rawText = [] (const std::string& bytes)
    { return juce::String::fromUTF8 (bytes.data(), static_cast<int> (bytes.size())); };
    const auto deep = [&] (const std::string& before, int levels)
    { return rawText (before + repeated ("[", levels) + repeated ("]", levels)); };

    struct DamagedCase
    {
        const char* what;
        juce::String text;
        int maxDepth;
    };

    const std::vector<DamagedCase> cases {
        { "a lead byte before a quote", deep ("\xc9\"", 200), 128 },
        { "lead bytes, then quotes inside an array", deep (std::string (330, '\xc9') + "['\"", 200), 128 },
        { "a lead byte before a quote, read with the caller's limit", deep ("\xc9\"", 20), 8 },
    };

    for (const auto& c : cases)
    {
        juce::var parsed (42);
        const auto result = c.maxDepth == 128 ? kalvor::studio::parseJsonFromOutside (c.text, parsed)
                                              : kalvor::studio::parseJsonReadingWideIntegersAsReals (c.text, parsed, c.maxDepth);
        EXPECT_TRUE (result.failed()) << c.what;
        EXPECT_TRUE (parsed.isVoid()) << c.what;
    }

    // Read as the parser now reads it, the same nesting behind a damaged sequence in a
    // string is refused for its depth, and within the limits the sequence reads as U+FFFD.
    juce::var parsed;
    EXPECT_EQ (kalvor::studio::parseJsonFromOutside (deep ("[\"\xc9\"],", 200), parsed).getErrorMessage().toStdString(), "The JSON text " + tooDeep);
    ASSERT_TRUE (kalvor::studio::parseJsonFromOutside (rawText ("[\"a\xc9\"]"), parsed).wasOk());
    EXPECT_EQ (parsed[0].toString(), juce::String::fromUTF8 ("a\xef\xbf\xbd"));
}
