/*
 * Converts text between UTF-8 and UTF-16 through the system's code-page calls, and turns Windows
 * error numbers into std::error_code and std::system_error values. Both conversions first ask for
 * the converted length and then convert into a string of exactly that size. errorCodeOf moves
 * common file errors into the generic category so they compare equal to std::errc, and leaves
 * every other number in the system category. lastError and lastSystemError read GetLastError when
 * they run, so they must come before any other system call that could overwrite it.
 */
#include "app/platform/windows/WindowsText.h"

#include <windows.h>

namespace kalvor::studio::platform::windows
{
    std::wstring wideFromUtf8 (std::string_view utf8)
    {
        // Empty input returns at once, since the conversion call fails on a length of 0.
        if (utf8.empty())
            return {};

        // The length is passed explicitly, so no terminating null is read or counted, and the view
        // need not be null-terminated.
        const auto length = static_cast<int> (utf8.size());
        // With no output buffer, the call returns the number of UTF-16 units needed: "ab" (2
        // bytes) needs 2, "é" (2 bytes) needs 1.
        const int units = ::MultiByteToWideChar (CP_UTF8, 0, utf8.data(), length, nullptr, 0);
        std::wstring wide (static_cast<std::size_t> (units), L'\0');
        ::MultiByteToWideChar (CP_UTF8, 0, utf8.data(), length, wide.data(), units);
        return wide;
    }

    std::string utf8FromWide (std::wstring_view wide)
    {
        if (wide.empty())
            return {};

        const auto length = static_cast<int> (wide.size());
        // The same sizing pass in the other direction: one unit of "é" needs 2 bytes.
        const int bytes = ::WideCharToMultiByte (CP_UTF8, 0, wide.data(), length, nullptr, 0, nullptr, nullptr);
        std::string utf8 (static_cast<std::size_t> (bytes), '\0');
        ::WideCharToMultiByte (CP_UTF8, 0, wide.data(), length, utf8.data(), bytes, nullptr, nullptr);
        return utf8;
    }

    std::error_code errorCodeOf (unsigned long windowsError)
    {
        // Mapped cases use the generic category, so they compare equal to the same errno-based
        // codes that other platforms produce.
        switch (windowsError)
        {
            case ERROR_FILE_EXISTS:
            case ERROR_ALREADY_EXISTS:
                return std::make_error_code (std::errc::file_exists);
            case ERROR_FILE_NOT_FOUND:
            case ERROR_PATH_NOT_FOUND:
            case ERROR_INVALID_NAME:
                return std::make_error_code (std::errc::no_such_file_or_directory);
            case ERROR_ACCESS_DENIED:
                return std::make_error_code (std::errc::permission_denied);
            case ERROR_SHARING_VIOLATION:
            case ERROR_LOCK_VIOLATION:
                return std::make_error_code (std::errc::device_or_resource_busy);
            case ERROR_NOT_SAME_DEVICE:
                return std::make_error_code (std::errc::cross_device_link);
            case ERROR_DIR_NOT_EMPTY:
                return std::make_error_code (std::errc::directory_not_empty);
            case ERROR_DISK_FULL:
            case ERROR_HANDLE_DISK_FULL:
                return std::make_error_code (std::errc::no_space_on_device);
            case ERROR_NOT_SUPPORTED:
            case ERROR_CALL_NOT_IMPLEMENTED:
                return std::make_error_code (std::errc::not_supported);
            // Anything else keeps its number in the system category: ERROR_INVALID_HANDLE stays 6.
            default:
                return { static_cast<int> (windowsError), std::system_category() };
        }
    }

    std::error_code lastError()
    {
        return errorCodeOf (::GetLastError());
    }

    std::system_error systemErrorOf (unsigned long windowsError, const char* call)
    {
        // systemErrorOf (5, "MapViewOfFile") yields code 5 and a what() that contains
        // "MapViewOfFile failed (Windows error 5)".
        return { static_cast<int> (windowsError), std::system_category(), std::string (call) + " failed (Windows error " + std::to_string (windowsError) + ")" };
    }

    std::system_error lastSystemError (const char* call)
    {
        return systemErrorOf (::GetLastError(), call);
    }
} // namespace kalvor::studio::platform::windows
