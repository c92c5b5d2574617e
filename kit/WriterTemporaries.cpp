/*
 * Recognises writers' temporary entries purely by name. Two work-folder prefixes count only when
 * followed by exactly 32 lowercase hexadecimal digits, alongside the staging-folder, marker and
 * temporary-file tests from app/Temporaries.h.
 */
#include "kit/WriterTemporaries.h"

#include "app/Temporaries.h"

namespace kalvor::studio
{
    namespace
    {
        bool isPrefixAndHex32 (std::string_view name, std::string_view prefix)
        {
            // Only lowercase digits pass. A prefix followed by 32 uppercase hex digits is
            // rejected, and so are 31 or 33 digits.
            return name.size() == prefix.size() + 32 && name.starts_with (prefix)
                   && name.find_first_not_of ("0123456789abcdef", prefix.size()) == std::string_view::npos;
        }
    } // namespace

    bool isKitWorkFolderName (std::string_view name)
    {
        return isPrefixAndHex32 (name, kitSaveFolderPrefix) || isPrefixAndHex32 (name, kitConversionFolderPrefix);
    }

    bool isWriterTemporaryName (const std::string& name)
    {
        // The second kind of temporary file counts only when its name also ends in
        // ".k-studio-kit".
        return isKitWorkFolderName (name)
               || temporaries::isCaptureStagingFolderName (name)
               || name == temporaries::unfinishedFolderMarkerName
               || temporaries::isTemporaryFileName (name, true)
               || (name.ends_with (".k-studio-kit") && temporaries::isTemporaryFileName (name, false));
    }
} // namespace kalvor::studio
