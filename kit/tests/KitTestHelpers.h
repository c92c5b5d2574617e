#pragma once

// Small helpers of the kit tests: kits written in JSON with single quotes (so tables
// stay readable), and the sentence an operation throws.

#include "testsupport/Exceptions.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <stdexcept>
#include <string>

namespace kittest
{
    using kalvor::testsupport::messageOf;

    /** Parses JSON written with ' for ", failing the test on a parse error. */
    inline rapidjson::Document kit (std::string text)
    {
        std::replace (text.begin(), text.end(), '\'', '"');
        rapidjson::Document document;
        document.Parse (text.c_str(), text.size());
        EXPECT_FALSE (document.HasParseError()) << text;
        return document;
    }

    /** The value as compact JSON with ' for ", to compare with the same notation. */
    inline std::string compact (const rapidjson::Value& value)
    {
        rapidjson::StringBuffer buffer;
        rapidjson::Writer<rapidjson::StringBuffer> writer (buffer);
        value.Accept (writer);
        std::string text = buffer.GetString();
        std::replace (text.begin(), text.end(), '"', '\'');
        return text;
    }

} // namespace kittest
