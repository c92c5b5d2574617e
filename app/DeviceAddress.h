#pragma once

#include <string>
#include <string_view>

/** The rules for the drum module's address as the user types it.

    Every rejection is a std::invalid_argument whose message names the problem and
    ends with a hint sentence. An address that passes is one the kit-transfer client
    accepts.
*/
namespace kalvor::studio
{
    /** The address in its canonical form: trimmed, "http://" added when there is no
        scheme, the scheme lower-cased, trailing slashes removed; host, port and path
        otherwise as typed. Throws std::invalid_argument for an unusable address. */
    std::string normaliseDeviceAddress (const std::string& typed);

    /** True for a dotted-quad IPv4 address (four parts of 1 to 3 digits, each at most 255). */
    bool isValidIPv4Address (std::string_view text);

    /** True for an IPv6 literal as it stands between URL brackets, with an optional
        zone written "%25" followed by the zone name. */
    bool isValidIPv6Address (std::string_view text);

    /** Checks colon-separated IPv6 groups and adds the number found to groupCount; a
        trailing dotted quad counts as two groups and is taken only when allowed. */
    bool parseIPv6Groups (int& groupCount, std::string_view text, bool allowDottedQuad);

    /** Throws std::invalid_argument with the message followed by the address hint. */
    [[noreturn]] void throwDeviceAddressError (const std::string& message);
} // namespace kalvor::studio
