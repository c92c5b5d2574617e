#include "app/StoredPaths.h"

#include "app/Utf8Text.h"
#include "app/WindowsFileNames.h"

#include <algorithm>
#include <array>
#include <string>

namespace kitdocument
{
    namespace
    {
        bool isAsciiLetter (char c)
        {
            return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        }

        /** Whether Windows opens a device for a part of a path: it drops an extension, a
            colon and trailing blanks, then compares the rest with the device names, in
            any letter case. Beyond the names the studio never gives a file, the console's
            own two, and the ports numbered 0 or with a superscript digit (U+00B9, U+00B2,
            U+00B3 in UTF-8). */
        bool isDeviceName (std::string_view part)
        {
            auto name = part.substr (0, part.find_first_of (".:"));
            while (! name.empty() && name.back() == ' ')
                name.remove_suffix (1);

            if (kalvor::studio::isReservedDeviceName (name))
                return true;

            std::string upper (name);
            std::transform (upper.begin(), upper.end(), upper.begin(), [] (char c)
                            { return c >= 'a' && c <= 'z' ? static_cast<char> (c - 'a' + 'A') : c; });

            static constexpr std::array<std::string_view, 10> others {
                "CONIN$", "CONOUT$", "COM0", "LPT0", "COM\xc2\xb9", "COM\xc2\xb2", "COM\xc2\xb3", "LPT\xc2\xb9", "LPT\xc2\xb2", "LPT\xc2\xb3"
            };
            return std::find (others.begin(), others.end(), upper) != others.end();
        }

        bool isDrivePrefix (std::string_view text)
        {
            return text.size() >= 2 && isAsciiLetter (text[0]) && text[1] == ':';
        }
    } // namespace

    std::filesystem::path pathFromStoredText (std::string_view text)
    {
        std::string generic (text);
        std::replace (generic.begin(), generic.end(), '\\', '/');
        return kalvor::studio::pathFromUtf8 (generic);
    }

    std::string storedPathText (const std::filesystem::path& path)
    {
        const auto text = path.generic_u8string();
        return std::string (text.begin(), text.end());
    }

    std::filesystem::path resolveStoredPath (std::string_view text, const std::filesystem::path& folder)
    {
        auto path = pathFromStoredText (text);
        return path.is_absolute() ? path : folder / path;
    }

    bool isLocalStoredPath (std::string_view text, PathRules rules)
    {
        if (rules == PathRules::posix)
            return true;

        std::string path (text);
        std::replace (path.begin(), path.end(), '\\', '/');
        std::string_view rest (path);

        if (rest.starts_with ("//"))
        {
            // Only a drive's own long-path form stays on this computer: "\\?\C:\...".
            rest.remove_prefix (2);
            if (! rest.starts_with ("?/") || ! isDrivePrefix (rest.substr (2)) || rest.size() < 5 || rest[4] != '/')
                return false;

            rest.remove_prefix (4);
        }
        else if (rest.starts_with ("/?\?/"))
        {
            return false;
        }
        else if (isDrivePrefix (rest))
        {
            if (rest.size() == 2 || rest[2] != '/')
                return false;

            rest.remove_prefix (2);
        }

        for (std::size_t start = 0; start <= rest.size();)
        {
            const auto end = std::min (rest.find ('/', start), rest.size());

            if (isDeviceName (rest.substr (start, end - start)))
                return false;

            start = end + 1;
        }

        return true;
    }

    std::string notLocalPathMessage (std::string_view text)
    {
        return "can't open network or device path: " + std::string (text);
    }
} // namespace kitdocument
