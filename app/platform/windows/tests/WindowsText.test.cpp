/*
 * Checks the conversions between UTF-8 and UTF-16 strings and the mapping of Windows error numbers
 * to portable conditions. Text round-trips both ways, including a surrogate pair and empty
 * strings, and malformed input in either direction becomes U+FFFD instead of failing.
 */
#include "app/platform/windows/WindowsText.h"

#include <gtest/gtest.h>

using namespace kalvor::studio::platform::windows;

TEST (WindowsText, Utf8AndUtf16RoundTripBeyondAnyCodePage)
{
    // Latin, Greek, CJK and a character outside the basic plane (a surrogate pair).
    const std::string utf8 = "Caf\xc3\xa9 \xce\xb4\xcf\x81\xce\xbf\xce\xbc \xe9\xbc\x93 \xf0\x9f\xa5\x81";
    const std::wstring wide = L"Caf\u00e9 \u03b4\u03c1\u03bf\u03bc \u9f13 \U0001F941";

    EXPECT_EQ (wideFromUtf8 (utf8), wide);
    EXPECT_EQ (utf8FromWide (wide), utf8);
    EXPECT_EQ (wideFromUtf8 (""), L"");
    EXPECT_EQ (utf8FromWide (L""), "");
}

TEST (WindowsText, MalformedTextBecomesReplacementCharacters)
{
    // The lone 0xff byte can't begin any UTF-8 sequence and becomes one U+FFFD. The literal is
    // split so that "b" isn't read as another hex digit of the escape.
    EXPECT_EQ (wideFromUtf8 ("a\xff"
                             "b"),
               L"a\ufffdb");
    // The unpaired high surrogate 0xd800 becomes U+FFFD, which UTF-8 encodes as the three bytes EF
    // BF BD.
    EXPECT_EQ (utf8FromWide (std::wstring (L"a") + wchar_t (0xd800) + L"b"), "a\xef\xbf\xbd"
                                                                             "b");
}

TEST (WindowsText, ErrorsCompareEqualToTheConditionsCallersTest)
{
    EXPECT_EQ (errorCodeOf (80), std::errc::file_exists); // ERROR_FILE_EXISTS
    EXPECT_EQ (errorCodeOf (183), std::errc::file_exists); // ERROR_ALREADY_EXISTS
    EXPECT_EQ (errorCodeOf (2), std::errc::no_such_file_or_directory); // ERROR_FILE_NOT_FOUND
    EXPECT_EQ (errorCodeOf (5), std::errc::permission_denied); // ERROR_ACCESS_DENIED
}
