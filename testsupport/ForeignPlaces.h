#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace kalvor::testsupport
{
    /** What a kit from someone else can name on Windows beyond this computer's own folders:
        a file on a network share, in the current folder of a drive, or a device. A reader
        must refuse every such stored path before any file call.

        Under Wine the share and the drive really hold the files a test writes: Wine maps
        "\\host\share" to its prefix's dosdevices/unc/host/share folder, and drive C: to
        its drive_c. So a reader that opened such a path would read them, and the test
        sees that as plainly as a refusal. On Windows itself the share's host does not
        exist and nothing is written. What was written goes when the object goes. */
    class ForeignPlaces
    {
    public:
        ForeignPlaces();
        ~ForeignPlaces();

        ForeignPlaces (const ForeignPlaces&) = delete;
        ForeignPlaces& operator= (const ForeignPlaces&) = delete;

        /** Writes a file of this name (no folders) on the share and on drive C:. */
        void writeFile (const std::string& name, const std::string& bytes);

        /** The stored paths (UTF-8, as a kit holds them) that lead to the file of this name
            in every foreign way: the share's UNC forms, "\\?\UNC\", "\??\UNC\", the drive
            relative "C:name", and device paths. */
        std::vector<std::string> storedPathsOf (const std::string& name) const;

    private:
        std::string host, prefix;
        std::vector<std::filesystem::path> written;
    };
} // namespace kalvor::testsupport
