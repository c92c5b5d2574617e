#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace kitdocument
{
    /** A path as stored in a kit or sound project file (UTF-8). Files written on Windows
    may use "\" separators; they are read as "/" so that such kits resolve on every system.
    Readers judge the text with isLocalStoredPath before they make a path of it: the path
    need not show what the text names. */
    std::filesystem::path pathFromStoredText (std::string_view text);

    /** The text a kit, sound project or preset stores for a path: UTF-8 with "/" separators
    on every system, since these files move between machines. */
    std::string storedPathText (const std::filesystem::path& path);

    /** The stored path resolved against the folder of the file that holds it: an absolute
    path stays as it is, a relative one is joined to `folder`. Readers check it with
    isLocalStoredPath first. */
    std::filesystem::path resolveStoredPath (std::string_view text, const std::filesystem::path& folder);

    /** The systems whose rules tell which stored paths a reader may open. */
    enum class PathRules
    {
        posix,
        windows
    };

#ifdef _WIN32
    constexpr PathRules thisSystemsPathRules = PathRules::windows;
#else
    constexpr PathRules thisSystemsPathRules = PathRules::posix;
#endif

    /** Whether a stored path names a file that a reader may open: a kit, a sound project
    or a draft is often someone else's, and merely opening some of the paths it can hold
    does harm before anything is read.

    Under Windows rules it does not for a network path ("\\host\share\x", "//host/x"),
    a device or object-namespace path ("\\.\", "\??\", and "\\?\" except for a
    drive's own "\\?\C:\"), a drive-relative path ("C:x", relative to whatever folder
    was last current on that drive), or a path one of whose parts is a reserved device
    name (CON, PRN, AUX, NUL, COM0..COM9, LPT0..LPT9, CONIN$, CONOUT$, with or without an
    extension): opening a network path makes Windows contact that server and offer it the
    user's login, and a device name opens the device (a console read or a serial port
    blocks). Under POSIX rules every path may be opened. A reader refuses a path that may
    not be opened as it refuses one that names no file, with its own message, before any
    file call. */
    bool isLocalStoredPath (std::string_view text, PathRules rules = thisSystemsPathRules);

    /** The sentence with which every reader refuses a stored path that isLocalStoredPath
    does not let it open: "can't open network or device path: <text>", the text as the
    file stores it (a path made of it can no longer show it: Debian's mingw C++ library
    reads "//host/share/x" as "/host/share/x"). */
    std::string notLocalPathMessage (std::string_view text);
} // namespace kitdocument
