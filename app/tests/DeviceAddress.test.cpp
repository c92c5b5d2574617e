/*
 * Tests turning a typed device address into a normalised HTTP or HTTPS base address, and the
 * separate IPv4 and IPv6 checks. Accepted inputs are compared with their normalised form. Refused
 * inputs go through a helper that expects each refusal to be an invalid_argument whose message
 * ends with a fixed hint, and compares only the sentence before it.
 */
#include "app/DeviceAddress.h"

#include <gtest/gtest.h>

using kalvor::studio::isValidIPv4Address;
using kalvor::studio::isValidIPv6Address;
using kalvor::studio::normaliseDeviceAddress;

namespace
{
    // Every refusal must end with exactly this text, including its leading space. refusalOf strips
    // it so the tables list only the sentence.
    const std::string hint = " Enter an HTTP address such as http://kalvor.local or http://192.168.1.20:3780.";

    // Always returns a string, so that one EXPECT_EQ covers every outcome. It returns "accepted as
    // ..." when nothing is thrown, "no hint in: ..." when the ending is missing, and otherwise the
    // message without the hint. Other exception types are not caught and fail the test.
    std::string refusalOf (const std::string& typed)
    {
        try
        {
            return "accepted as " + normaliseDeviceAddress (typed);
        }
        catch (const std::invalid_argument& e)
        {
            const std::string message = e.what();
            // The size is checked first, so compare never starts before the beginning of the
            // message. A message shorter than the hint counts as lacking it.
            if (message.size() < hint.size() || message.compare (message.size() - hint.size(), hint.size(), hint) != 0)
                return "no hint in: " + message;

            return message.substr (0, message.size() - hint.size());
        }
    }
} // namespace

TEST (DeviceAddress, AcceptedFormsAreNormalised)
{
    const std::pair<const char*, const char*> cases[] {
        { "192.168.1.20", "http://192.168.1.20" },
        { "  192.168.1.20\r\n", "http://192.168.1.20" },
        { "HTTPS://192.168.1.20:8080/", "https://192.168.1.20:8080" },
        { "Kalvor-Module.LOCAL", "http://Kalvor-Module.LOCAL" },
        { "kalvor.local.", "http://kalvor.local." },
        { "http://kalvor.local/api/", "http://kalvor.local/api" },
        { "http://kalvor.local///", "http://kalvor.local" },
        { "[fe80::1%25eth0]:8080", "http://[fe80::1%25eth0]:8080" },
        { "http://[::]", "http://[::]" },
        { "[::ffff:192.168.1.20]", "http://[::ffff:192.168.1.20]" },
        { "[2001:db8:0:0:0:0:0:1]", "http://[2001:db8:0:0:0:0:0:1]" },
        { "host:65535", "http://host:65535" },
        { "a", "http://a" },
        { "1.2.3.4a", "http://1.2.3.4a" },
    };

    for (const auto& [typed, expected] : cases)
        EXPECT_EQ (normaliseDeviceAddress (typed), expected) << typed;
}

TEST (DeviceAddress, EachRefusalHasItsSentenceAndTheHint)
{
    // Underscores, an empty host and non-ASCII letters add the bracket advice, while empty or
    // dash-edged labels do not. Non-digit or over-long ports get one message and 0 or 65536
    // another; an unbracketed "fe80::1" draws the port message.
    const std::pair<const char*, const char*> cases[] {
        { " \t\r\n ", "The kalvor address is empty." },
        { "kalvor local", "The kalvor address cannot contain spaces, a query, or a fragment." },
        { "kalvor.local?x=1", "The kalvor address cannot contain spaces, a query, or a fragment." },
        { "kalvor.local#top", "The kalvor address cannot contain spaces, a query, or a fragment." },
        { "kalvor\\local", "The kalvor address cannot contain spaces, a query, or a fragment." },
        { "kalvor\x7f", "The kalvor address cannot contain spaces, a query, or a fragment." },
        { "ftp://kalvor.local", "The kalvor address must use HTTP or HTTPS." },
        { "http://", "The kalvor address needs a hostname or IP address." },
        { "http:///api", "The kalvor address needs a hostname or IP address." },
        { "user:secret@kalvor.local", "Use kalvor's web address without a username or password." },
        { "[fe80::1", "The kalvor IPv6 address is invalid." },
        { "[fe80::1%eth0]", "The kalvor IPv6 address is invalid." },
        { "[1:2:3:4:5:6:7::8]", "The kalvor IPv6 address is invalid." },
        { "[1::2::3]", "The kalvor IPv6 address is invalid." },
        { "[::1]x", "The kalvor port is invalid." },
        { "[::1]:", "The kalvor port is invalid." },
        { "kalvor.local:", "The kalvor port is invalid." },
        { "kalvor_module", "The kalvor hostname is invalid. Enclose IPv6 addresses in brackets." },
        { "http://:80", "The kalvor hostname is invalid. Enclose IPv6 addresses in brackets." },
        { "kalvör.local", "The kalvor hostname is invalid. Enclose IPv6 addresses in brackets." },
        { "kalvor.local..", "The kalvor hostname is invalid." },
        { "kalvor..local", "The kalvor hostname is invalid." },
        { "-kalvor.local", "The kalvor hostname is invalid." },
        { "kalvor-.local", "The kalvor hostname is invalid." },
        { "192.168.1.256", "The kalvor IPv4 address is invalid." },
        { "1.2.3", "The kalvor IPv4 address is invalid." },
        { "1.2.3.4.", "The kalvor IPv4 address is invalid." },
        { "fe80::1", "The kalvor port must be a number between 1 and 65535." },
        { "host:123456", "The kalvor port must be a number between 1 and 65535." },
        { "host:8o", "The kalvor port must be a number between 1 and 65535." },
        { "host:0", "The kalvor port must be between 1 and 65535." },
        { "host:65536", "The kalvor port must be between 1 and 65535." },
    };

    for (const auto& [typed, expected] : cases)
        EXPECT_EQ (refusalOf (typed), expected) << typed;

    // Label length: 64 characters is refused and 63 accepted. A 254-character single label gets
    // the message with the bracket advice.
    EXPECT_EQ (refusalOf (std::string (64, 'a') + ".local"), "The kalvor hostname is invalid.");
    EXPECT_EQ (normaliseDeviceAddress (std::string (63, 'a') + ".local"), "http://" + std::string (63, 'a') + ".local");
    EXPECT_EQ (refusalOf (std::string (254, 'a')), "The kalvor hostname is invalid. Enclose IPv6 addresses in brackets.");
}

TEST (DeviceAddress, IPv4Checks)
{
    // Leading zeros are accepted when each part has at most three digits, so "1.2.3.0001" fails.
    for (const char* good : { "0.0.0.0", "255.255.255.255", "010.001.1.1" })
        EXPECT_TRUE (isValidIPv4Address (good)) << good;

    for (const char* bad : { "", "1.2.3", "1.2.3.4.5", "1.2.3.4.", ".1.2.3", "1..2.3", "256.1.1.1", "1.2.3.0001", "1.2.3.a" })
        EXPECT_FALSE (isValidIPv4Address (bad)) << bad;
}

TEST (DeviceAddress, IPv6Checks)
{
    // A zone must be written as %25 followed by a non-empty zone of letters, digits, '_', '.' or
    // '-'. An IPv4 tail may end the address but not start it.
    for (const char* good : { "::", "::1", "fe80::1%25eth0", "1:2:3:4:5:6:7:8", "1:2:3:4:5:6:1.2.3.4", "::ffff:1.2.3.4", "a::b%25x_y.z-1", "1::" })
        EXPECT_TRUE (isValidIPv6Address (good)) << good;

    // Eight groups plus "::" is too many, as is a group of five hex digits. "1::" is valid while
    // "1:" and ":::" are not.
    for (const char* bad : { "", ":", "1:2:3:4:5:6:7", "1:2:3:4:5:6:7:8:9", "1:2:3:4:5:6:7::8", "12345::", "g::1", "1.2.3.4::", "::1%25", "::1%26eth0", "::1%25eth 0", "1:", ":::" })
        EXPECT_FALSE (isValidIPv6Address (bad)) << bad;
}
