/*
 * Checks a proposed kit name and parent folder in a fixed order and returns the first problem as a
 * sentence, or an empty text when the kit folder can be created. The order decides which message
 * the user sees when several problems apply.
 */
#include "kit/KitSaveTarget.h"

#include "app/Utf8Text.h"
#include "app/platform/PlatformFiles.h"
#include "kit/KitFolderName.h"

namespace kalvor::studio
{
    namespace
    {
        // The kit file inside the kit folder adds this to the name, and Windows allows 255
        // bytes for one path component.
        constexpr std::size_t kitFileExtensionLength = 13; // ".k-studio-kit"
        constexpr std::size_t longestFileName = 255;

        bool hasControlCharacter (const juce::String& name)
        {
            // Rejects C0 control characters and DEL; every other character passes this check.
            for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
                if (*p < 0x20 || *p == 0x7f)
                    return true;

            return false;
        }
    } // namespace

    juce::String validateKitSaveTarget (const juce::String& name, const juce::File& parentFolder)
    {
        const auto trimmed = name.trim();

        if (trimmed.isEmpty())
            return "Enter a kit name.";

        if (trimmed != name)
            return "The kit name cannot start or end with spaces.";

        if (name == "." || name == ".." || name.endsWithChar ('.'))
            return "The kit name cannot end with a dot.";

        if (name.containsAnyOf ("<>:\"/\\|?*"))
            return "The kit name cannot contain < > : \" / \\ | ? *.";

        if (hasControlCharacter (name))
            return "The kit name cannot contain control characters.";

        const auto utf8 = name.toStdString();

        if (isReservedDeviceName (utf8))
            return "This name is reserved by the operating system. Choose another kit name.";

        // The limit counts UTF-8 bytes of the name plus the extension: a 242-byte name gives 255
        // and passes, and a 243-byte name fails.
        if (utf8.size() + kitFileExtensionLength > longestFileName)
            return "The kit name is too long.";

        if (! parentFolder.isDirectory())
            return "Choose an existing folder to save the kit in.";

        // Any existing entry with that name, file or folder, blocks the save.
        if (platform::entryExists (pathOf (parentFolder) / pathFromUtf8 (utf8)))
            return "A file or folder with this kit name already exists here.";

        return {};
    }
} // namespace kalvor::studio
