#pragma once

#include <string>
#include <string_view>
#include <system_error>

/** The Windows side's one conversion between the studio's UTF-8 text and the UTF-16 of
    the system's wide-character calls, and its translation of system error codes. Paths
    reach the system as std::filesystem::path::native(), which is already UTF-16. */
namespace kalvor::studio::platform::windows
{
    /** UTF-8 text as UTF-16 (MultiByteToWideChar with CP_UTF8); malformed sequences
        become U+FFFD. */
    std::wstring wideFromUtf8 (std::string_view utf8);

    /** UTF-16 text as UTF-8 (WideCharToMultiByte with CP_UTF8); lone surrogates become
        U+FFFD. */
    std::string utf8FromWide (std::wstring_view wide);

    /** A Windows error code (GetLastError) as an error code that compares equal to the
        std::errc values callers test for (file_exists, no_such_file_or_directory, ...). */
    std::error_code errorCodeOf (unsigned long windowsError);

    /** errorCodeOf (GetLastError()). */
    std::error_code lastError();

    /** A failed call's error as the system gave it: the Windows code itself, in the system
        category (whose conditions still compare equal to the std::errc values), and a
        message that names the call and that code. Crash collection writes the code into its
        reports as a Windows error, so it must not become an errno first. */
    std::system_error systemErrorOf (unsigned long windowsError, const char* call);

    /** systemErrorOf (GetLastError(), call). */
    std::system_error lastSystemError (const char* call);
} // namespace kalvor::studio::platform::windows
