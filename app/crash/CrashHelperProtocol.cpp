/*
 * Turns handle values into lower-case hexadecimal tokens and parses such tokens back, refusing
 * malformed ones. It also writes the helper's CRLF text files into the session folder.
 * writeDumpError and writeCrashDescription build their sentences and pass them to
 * writeCrLfTextFile, which writes a temporary file and replaces the target only when writing
 * succeeded.
 */
#include "app/crash/CrashHelperProtocol.h"

#include "app/TargetTemporaryFile.h"
#include "app/TextCase.h"

namespace kalvor::studio::crash
{
    juce::String formatHandle (std::uint64_t value)
    {
        return textcase::lowerCase (juce::String::toHexString (static_cast<juce::int64> (value)));
    }

    std::optional<std::uint64_t> parseHandleArgument (const juce::String& token)
    {
        // At most 16 hexadecimal digits, so the value fits in 64 bits and the shifts below never
        // lose a digit.
        if (token.isEmpty() || token.length() > 16 || ! token.containsOnly ("0123456789abcdefABCDEF"))
            return std::nullopt;

        std::uint64_t value = 0;
        for (auto character : token)
            value = (value << 4) | static_cast<std::uint64_t> (juce::CharacterFunctions::getHexDigitValue (character));

        // Zero and all ones are refused as handle values: "1f" gives 31, while "0" gives nothing.
        if (value == 0 || value == ~std::uint64_t (0))
            return std::nullopt;

        return value;
    }

    bool writeCrLfTextFile (const juce::File& target, const juce::String& text)
    {
        // CRLF is first folded to LF so that it does not become CR CR LF: "a\r\nb\n" ends as
        // "a\r\nb\r\n".
        const auto crLfText = text.replace ("\r\n", "\n").replace ("\n", "\r\n");
        TargetTemporaryFile temporary (target, TargetTemporaryFile::Name::plain);

        {
            juce::FileOutputStream out (temporary.getFile());

            if (! out.openedOk() || ! out.writeText (crLfText, false, false, nullptr))
                return false;

            out.flush();

            if (out.getStatus().failed())
                return false;
        }

        // The target is replaced only after the temporary file was opened, written and flushed
        // without error.
        return temporary.replaceTarget();
    }

    void writeDumpError (const juce::File& sessionFolder, const juce::String& step, std::uint32_t errorCode)
    {
        writeCrLfTextFile (sessionFolder.getChildFile ("windows-dump-error.txt"),
                           step + " failed (Windows error " + juce::String (errorCode)
                               + "). A diagnostic report can still be created, but a crash dump may be unavailable.\n");
    }

    void writeCrashDescription (const juce::File& sessionFolder, std::uint32_t signal, std::uint32_t processId, std::uint32_t threadId)
    {
        writeCrLfTextFile (sessionFolder.getChildFile ("windows-crash.txt"),
                           "Unhandled Windows exception: 0x" + formatHandle (signal) + "\nProcess: " + juce::String (processId)
                               + "\nThread: " + juce::String (threadId) + "\n");
    }
} // namespace kalvor::studio::crash
