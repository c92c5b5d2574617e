// The promise of findJsonHazard, checked against both parsers the studio uses: text it
// passes never parses into anything nested deeper than the limit, and an integer that
// juce::JSON reads from passed text is the number written there.

#include "app/JsonParsing.h"
#include "app/JuceJsonParsing.h"
#include "testsupport/FuzzSupport.h"

#include <cstdlib>
#include <rapidjson/document.h>

using namespace kalvor::testsupport::fuzzing;

namespace
{
    constexpr int limit = kalvor::studio::JsonHazardLimits {}.maxDepth;

    int depthOf (const juce::var& value, int depth)
    {
        if (depth > limit)
            return depth;

        int deepest = depth;

        if (const auto* array = value.getArray())
            for (const auto& element : *array)
                deepest = std::max (deepest, depthOf (element, depth + 1));
        else if (auto* object = value.getDynamicObject())
            for (const auto& property : object->getProperties())
                deepest = std::max (deepest, depthOf (property.value, depth + 1));

        return deepest;
    }

    int depthOf (const rapidjson::Value& value, int depth)
    {
        if (depth > limit)
            return depth;

        int deepest = depth;

        if (value.IsArray())
            for (const auto& element : value.GetArray())
                deepest = std::max (deepest, depthOf (element, depth + 1));
        else if (value.IsObject())
            for (const auto& member : value.GetObject())
                deepest = std::max (deepest, depthOf (member.value, depth + 1));

        return deepest;
    }

    // Where both parsers read the text as an array of one integer, they agree on it.
    void checkSingleInteger (const juce::var& fromJuce, const rapidjson::Document& fromRapidJson)
    {
        if (! fromRapidJson.IsArray() || fromRapidJson.Size() != 1 || ! fromJuce.isArray() || fromJuce.size() != 1)
            return;

        const auto& number = fromRapidJson[0];
        const auto& read = fromJuce[0];

        if (number.IsInt64() && (read.isInt() || read.isInt64()) && static_cast<juce::int64> (read) != number.GetInt64())
            std::abort();
    }
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    prepareProcess();
    const auto text = textOf (data, size);

    rapidjson::Document document;
    if (kalvor::studio::parsedJsonText<rapidjson::kParseCommentsFlag> (document, text) && depthOf (document, 0) > limit)
        std::abort();

    juce::var parsed;
    const auto juceText = juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
    if (kalvor::studio::parseJsonFromOutside (juceText, parsed).wasOk())
    {
        if (depthOf (parsed, 0) > limit)
            std::abort();

        rapidjson::Document strict;
        if (kalvor::studio::parsedJsonText (strict, juceText.toStdString()))
            checkSingleInteger (parsed, strict);
    }

    return 0;
}
