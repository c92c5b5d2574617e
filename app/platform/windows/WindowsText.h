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
} // namespace kalvor::studio::platform::windows
