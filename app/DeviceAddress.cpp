#include "app/DeviceAddress.h"

#include "app/TextTrimming.h"

#include <algorithm>
#include <stdexcept>

namespace kalvor::studio
{
    namespace
    {
        // Appended to every message by throwDeviceAddressError, so each message ends with a full
        // sentence before it.
        constexpr const char* addressHint = " Enter an HTTP address such as http://kalvor.local or http://192.168.1.20:3780.";

        bool isAsciiLetterOrDigit (char c)
        {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        }

        bool isAsciiDigit (char c)
        {
            return c >= '0' && c <= '9';
        }

        bool isHexDigit (char c)
        {
            return isAsciiDigit (c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        }

        // ASCII-only case folding, so the result never depends on the locale.
        std::string lowerCase (std::string text)
        {
            std::transform (text.begin(), text.end(), text.begin(), [] (char c)
                            { return (c >= 'A' && c <= 'Z') ? static_cast<char> (c - 'A' + 'a') : c; });
            return text;
        }

        void checkHostName (const std::string& host)
        {
            // Only letters, digits, '-' and '.' are allowed, so a bare IPv6 address with its
            // colons fails here with the bracket advice.
            const bool charactersOk = ! host.empty() && host.size() <= 253
                                      && std::all_of (host.begin(), host.end(), [] (char c)
                                                      { return isAsciiLetterOrDigit (c) || c == '-' || c == '.'; });
            if (! charactersOk)
                throwDeviceAddressError ("The kalvor hostname is invalid. Enclose IPv6 addresses in brackets.");

            // One trailing dot (a fully qualified name) is fine; it takes no part in the label checks.
            std::string_view name (host);
            if (name.back() == '.')
                name.remove_suffix (1);

            // Catches a name that is only "." and a doubled trailing dot such as "a..".
            if (name.empty() || name.back() == '.')
                throwDeviceAddressError ("The kalvor hostname is invalid.");

            std::size_t start = 0;
            // Walks the dot-separated labels; when end reaches name.size(), start passes it and
            // the loop ends. "kalvor.local" yields the labels "kalvor" and "local". A leading dot
            // or "a..b" gives an empty label.
            while (start <= name.size())
            {
                const auto end = std::min (name.find ('.', start), name.size());
                const auto label = name.substr (start, end - start);

                if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
                    throwDeviceAddressError ("The kalvor hostname is invalid.");

                start = end + 1;
            }

            // A name made only of digits and dots must be a real dotted quad, so "192.168.1" is
            // rejected rather than taken as a hostname.
            const bool looksNumeric = std::all_of (host.begin(), host.end(), [] (char c)
                                                   { return isAsciiDigit (c) || c == '.'; });
            if (looksNumeric && ! isValidIPv4Address (host))
                throwDeviceAddressError ("The kalvor IPv4 address is invalid.");
        }

        void checkPort (const std::string& port)
        {
            // At most five digits keeps std::stoi well inside int range. Both callers pass a
            // non-empty port, so stoi always has digits.
            if (port.size() > 5 || ! std::all_of (port.begin(), port.end(), isAsciiDigit))
                throwDeviceAddressError ("The kalvor port must be a number between 1 and 65535.");

            const auto value = std::stoi (port);
            if (value == 0 || value > 65535)
                throwDeviceAddressError ("The kalvor port must be between 1 and 65535.");
        }
    } // namespace

    void throwDeviceAddressError (const std::string& message)
    {
        throw std::invalid_argument (message + addressHint);
    }

    std::string normaliseDeviceAddress (const std::string& typed)
    {
        auto text = trimmedText (typed);
        if (text.empty())
            throwDeviceAddressError ("The kalvor address is empty.");

        // Codes up to 32 cover space and all control characters; 127 is DEL.
        const bool hasForbiddenCharacter = std::any_of (text.begin(), text.end(), [] (char c)
                                                        {
                                                            const auto code = static_cast<unsigned char> (c);
                                                            return code <= 32 || code == 127 || c == '\\' || c == '?' || c == '#'; });
        if (hasForbiddenCharacter)
            throwDeviceAddressError ("The kalvor address cannot contain spaces, a query, or a fragment.");

        if (text.size() < 3 || text.find ("://") == std::string::npos)
            text = "http://" + text;

        const auto schemeEnd = text.find ("://");
        const auto scheme = lowerCase (text.substr (0, schemeEnd));
        if (scheme != "http" && scheme != "https")
            throwDeviceAddressError ("The kalvor address must use HTTP or HTTPS.");

        text.replace (0, schemeEnd, scheme);

        const auto authorityStart = schemeEnd + 3;
        // The authority runs up to the first '/' or the end. Everything after it is the path, kept
        // as typed.
        const auto authorityEnd = std::min (text.find ('/', authorityStart), text.size());
        const auto authority = text.substr (authorityStart, authorityEnd - authorityStart);

        if (authority.empty())
            throwDeviceAddressError ("The kalvor address needs a hostname or IP address.");

        if (authority.find ('@') != std::string::npos)
            throwDeviceAddressError ("Use kalvor's web address without a username or password.");

        std::string port;
        bool hasPort = false;

        if (authority.front() == '[')
        {
            const auto close = authority.find (']');
            // Takes the text between the brackets: for "[::1]:80", close is 4 and the literal is
            // "::1".
            if (close == std::string::npos || ! isValidIPv6Address (std::string_view (authority).substr (1, close - 1)))
                throwDeviceAddressError ("The kalvor IPv6 address is invalid.");

            const auto rest = authority.substr (close + 1);
            if (! rest.empty())
            {
                // After ']' only a ':' followed by at least one character may follow, so "[::1]:"
                // and "[::1]x" are rejected.
                if (rest.front() != ':' || rest.size() < 2)
                    throwDeviceAddressError ("The kalvor port is invalid.");

                port = rest.substr (1);
                hasPort = true;
            }
        }
        else
        {
            const auto colon = authority.find (':');
            // With no colon, substr takes the whole authority as the host.
            checkHostName (authority.substr (0, colon));

            if (colon != std::string::npos)
            {
                port = authority.substr (colon + 1);
                if (port.empty())
                    throwDeviceAddressError ("The kalvor port is invalid.");

                hasPort = true;
            }
        }

        if (hasPort)
            checkPort (port);

        while (! text.empty() && text.back() == '/')
            text.pop_back();

        return text;
    }

    bool isValidIPv4Address (std::string_view text)
    {
        int parts = 0;
        std::size_t start = 0;

        while (true)
        {
            const auto end = std::min (text.find ('.', start), text.size());
            const auto part = text.substr (start, end - start);

            // Three digits at most keeps value below 1000, so the sum cannot overflow. Leading
            // zeros pass: "010" reads as 10.
            if (part.empty() || part.size() > 3 || ! std::all_of (part.begin(), part.end(), isAsciiDigit))
                return false;

            int value = 0;
            for (char c : part)
                value = value * 10 + (c - '0');

            // Counting first rejects a fifth part; the final check rejects fewer than four, as in
            // "1.2.3".
            if (value > 255 || ++parts > 4)
                return false;

            if (end == text.size())
                break;

            start = end + 1;
        }

        return parts == 4;
    }

    bool parseIPv6Groups (int& groupCount, std::string_view text, bool allowDottedQuad)
    {
        // An empty side of "::" counts as valid with no groups, so "::" alone parses to zero
        // groups.
        if (text.empty())
            return true;

        while (true)
        {
            const auto colon = text.find (':');
            const auto group = text.substr (0, colon);

            if (group.find ('.') != std::string_view::npos)
            {
                if (! allowDottedQuad || colon != std::string_view::npos || ! isValidIPv4Address (group))
                    return false;

                groupCount += 2;
                return true;
            }

            if (group.empty() || group.size() > 4 || ! std::all_of (group.begin(), group.end(), isHexDigit))
                return false;

            ++groupCount;

            if (colon == std::string_view::npos)
                return true;

            text.remove_prefix (colon + 1);
            if (text.empty())
                return false; // a ':' at the very end
        }
    }

    bool isValidIPv6Address (std::string_view text)
    {
        auto address = text;

        // The zone must be written "%25" plus at least one name character. For "fe80::1%25eth0",
        // the name is "eth0" and the address is "fe80::1".
        if (const auto percent = text.find ('%'); percent != std::string_view::npos)
        {
            const auto zone = text.substr (percent + 1);
            if (zone.size() < 3 || zone.substr (0, 2) != "25")
                return false;

            const auto name = zone.substr (2);
            if (! std::all_of (name.begin(), name.end(), [] (char c)
                               { return isAsciiLetterOrDigit (c) || c == '-' || c == '.' || c == '_'; }))
                return false;

            address = text.substr (0, percent);
        }

        int groups = 0;
        const auto doubleColon = address.find ("::");

        // "::" stands for at least one zero group, so the written groups may total at most 7. For
        // "fe80::1", that is 1 + 1 = 2.
        if (address.size() > 1 && doubleColon != std::string_view::npos)
        {
            if (address.find ("::", doubleColon + 1) != std::string_view::npos)
                return false;

            return parseIPv6Groups (groups, address.substr (0, doubleColon), false)
                   && parseIPv6Groups (groups, address.substr (doubleColon + 2), true)
                   && groups <= 7;
        }

        // Without "::" all eight groups must be written, e.g. "1:2:3:4:5:6:7:8". A trailing dotted
        // quad counts as the last two.
        return parseIPv6Groups (groups, address, true) && groups == 8;
    }
} // namespace kalvor::studio
