#include "app/StoredPaths.h"
#include "app/Utf8Text.h"

#include <gtest/gtest.h>

using kalvor::studio::pathFromUtf8;

// Kits, sound projects and presets move between machines: what one system stores, every
// system reads back as the same path.
TEST (StoredPaths, AreWrittenWithSlashesAndReadWithEitherSeparator)
{
    const auto relative = pathFromUtf8 ("Toms") / pathFromUtf8 ("Tom \xc3\xa9\xe9\xbc\x93") / pathFromUtf8 ("hit 1.wav");
    const std::string stored = "Toms/Tom \xc3\xa9\xe9\xbc\x93/hit 1.wav";

    EXPECT_EQ (kitdocument::storedPathText (relative), stored);
    EXPECT_EQ (kitdocument::pathFromStoredText (stored), relative);
    EXPECT_EQ (kitdocument::pathFromStoredText ("Toms\\Tom \xc3\xa9\xe9\xbc\x93\\hit 1.wav"), relative);

    const auto folder = pathFromUtf8 ("kits") / pathFromUtf8 ("Kit \xc3\xa9");
    EXPECT_EQ (kitdocument::resolveStoredPath (stored, folder), folder / relative);
    EXPECT_EQ (kitdocument::storedPathText (kitdocument::pathFromStoredText ("../shared/snare.wav")), "../shared/snare.wav");
}

// A kit from someone else can name a server, a device or another drive's current folder;
// merely opening such a path on Windows contacts the server with the user's login or opens
// the device.
TEST (StoredPaths, OnlyLocalPathsMayBeOpenedUnderWindowsRules)
{
    using kitdocument::isLocalStoredPath;
    using kitdocument::PathRules;

    const char* local[] = {
        "",
        "sounds/Kick.k-studio",
        "..\\shared\\snare.wav",
        "C:\\Kits\\Rock\\kick.wav",
        "c:/kits/console.wav",
        "/kits/Rock/kick.wav",
        "\\\\?\\D:\\Kits\\long.wav",
        "sounds/NUL-free/CONSOLE/COM10.wav",
        "images/custom/lpt.png",
        "takes/x.wav:stream",
    };

    const char* notLocal[] = {
        "\\\\host\\share\\x.png",
        "//host/share/x.png",
        "/\\host/share/x.png",
        "\\\\?\\UNC\\host\\share\\x.wav",
        "//?/unc/host/share/x.wav",
        "\\\\.\\pipe\\kalvor",
        "\\\\.\\C:\\x.wav",
        "\\\\?\\GLOBALROOT\\Device\\x",
        "\\\\?\\C:",
        "\\??\\UNC\\host\\share\\x.wav",
        "C:x.wav",
        "C:",
        "d:sounds/x.wav",
        "CON",
        "sounds/nul.wav",
        "sounds/Aux.k-studio",
        "PRN.txt.wav",
        "COM1",
        "lpt9.png",
        "COM\xc2\xb9.wav",
        "NUL .wav",
        "con:",
        "conin$",
        "C:\\Kits\\CON\\kick.wav",
        "\\\\?\\C:\\Kits\\nul",
    };

    for (const auto* path : local)
    {
        EXPECT_TRUE (isLocalStoredPath (path, PathRules::windows)) << path;
        EXPECT_TRUE (isLocalStoredPath (path, PathRules::posix)) << path;
    }

    for (const auto* path : notLocal)
    {
        EXPECT_FALSE (isLocalStoredPath (path, PathRules::windows)) << path;
        EXPECT_TRUE (isLocalStoredPath (path, PathRules::posix)) << path << ": Linux opens every path as it did";
    }
}
