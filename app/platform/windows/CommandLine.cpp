/*
 * Builds the wide command line for CreateProcessW from UTF-8 arguments, each turned into wide text
 * first. The program's path is put in plain quotes, and every other argument goes through quoted()
 * and is joined with single spaces. The quoting follows the C runtime's rule that backslashes are
 * only special before a quote.
 */
#include "app/platform/windows/CommandLine.h"

#include "app/platform/windows/WindowsText.h"

namespace kalvor::studio::platform::windows
{
    namespace
    {
        /** One argument as the C runtime's command-line parser reads it back. */
        std::wstring quoted (const std::wstring& argument)
        {
            // An empty argument must be quoted, or it would vanish from the line. Without a blank
            // or a quote, backslashes need no escaping.
            if (! argument.empty() && argument.find_first_of (L" \t\n\v\"") == std::wstring::npos)
                return argument;

            std::wstring result = L"\"";
            std::size_t backslashes = 0;

            for (const auto character : argument)
            {
                if (character == L'\\')
                {
                    ++backslashes;
                    continue;
                }

                // Backslashes before a quote are doubled, and one more escapes the quote: a\"b
                // becomes a\\\"b. Other backslashes stay single.
                result.append (character == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
                result += character;
                backslashes = 0;
            }

            result.append (backslashes * 2, L'\\');
            return result + L"\"";
        }
    } // namespace

    std::wstring commandLineOf (const std::vector<std::string>& arguments)
    {
        std::wstring line;

        for (std::size_t i = 0; i < arguments.size(); ++i)
        {
            const auto wide = wideFromUtf8 (arguments[i]);

            // The runtime reads the program's path up to the next quote, without escapes.
            if (i == 0)
                line = wide.find (L'"') == std::wstring::npos ? L"\"" + wide + L"\"" : quoted (wide);
            else
                line += L" " + quoted (wide);
        }

        return line;
    }
} // namespace kalvor::studio::platform::windows
