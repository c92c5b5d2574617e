// KitComponent: how the kit and its instruments look and are named. The kit name, the
// colours and the kit picture are changed in the open document and saved; an instrument
// picture is set on a copy that replaces the document only once it is written.

#include "kiteditor/KitComponent.h"

#include "app/FileChoosers.h"
#include "app/Utf8Paths.h"
#include "app/platform/PlatformFiles.h"
#include "app/platform/PlatformFolders.h"
#include "kit/InstrumentIdentities.h"
#include "kit/InstrumentImages.h"
#include "kit/KitDocument.h"
#include "kit/KitFileUtilities.h"
#include "kit/PictureFiles.h"
#include "kiteditor/KitFileWriter.h"
#include "kiteditor/detail/KitText.h"
#include "kiteditor/detail/SoundProjectSummary.h"
#include "sound/FileReplacement.h"

#include <stdexcept>
#include <system_error>

using kalvor::studio::pathFromUtf8;
using kiteditor::detail::fileOf;
using kiteditor::detail::pathOf;
using kiteditor::detail::textMember;
using kiteditor::detail::textOf;

namespace
{
    constexpr int largestPictureSide = 1024;

    /** The instrument of the open kit, after requireEditableKit made sure "instruments" is
        there; throws the message when the index is outside it. */
    rapidjson::Value& instrumentOf (rapidjson::Document& kit, std::uint64_t index, const char* message)
    {
        auto& instruments = kit["instruments"];

        if (! instruments.IsArray() || index >= instruments.Size())
            throw std::runtime_error (message);

        return instruments[static_cast<rapidjson::SizeType> (index)];
    }

    /** A deep copy with an allocator of its own, for an edit that must leave the open
        document as it was when the write fails. */
    std::unique_ptr<rapidjson::Document> copyOf (const rapidjson::Document& kit)
    {
        auto copy = std::make_unique<rapidjson::Document>();
        copy->CopyFrom (kit, copy->GetAllocator());
        return copy;
    }

    void setText (rapidjson::Value& object, const char* key, const juce::String& text, rapidjson::Document::AllocatorType& allocator)
    {
        kitdocument::setText (object, key, text.toStdString(), allocator);
    }

    /** The first free "<name>.png", "<name>-2.png", ... in the folder; any entry (a file,
        a folder, a dangling link) takes a name. */
    juce::String freePictureName (const std::filesystem::path& folder, const juce::String& name)
    {
        auto candidate = name + ".png";

        for (int number = 2; kalvor::studio::platform::entryExists (folder / pathFromUtf8 (candidate.toStdString())); ++number)
            candidate = name + "-" + juce::String (number) + ".png";

        return candidate;
    }

    /** Where the picture chooser starts: the user's pictures folder, or nowhere in
        particular when there is none. */
    juce::File pictureChooserStart()
    {
        const auto folder = fileOf (kalvor::studio::platform::picturesFolder());
        return folder.isDirectory() ? folder : juce::File();
    }
} // namespace

//==============================================================================
void KitComponent::renameKit (juce::String name)
{
    JUCE_ASSERT_MESSAGE_THREAD

    try
    {
        requireEditableKit();

        const auto trimmed = name.trim();

        if (trimmed.isEmpty())
        {
            setTitleQuietly (getKitName());
            return;
        }

        setText (document, "name", trimmed, document.GetAllocator());
        saveKit();

        if (onKitRenamed)
            onKitRenamed (trimmed);
    }
    catch (const std::exception& failure)
    {
        setTitleQuietly (getKitName());
        reportFailure ("Cannot rename kit", failure);
    }
}

void KitComponent::setInstrumentColour (std::uint64_t instrument, juce::Colour colour)
{
    JUCE_ASSERT_MESSAGE_THREAD

    try
    {
        requireEditableKit();

        auto* articulation = kitdocument::representativeArticulation (instrumentOf (document, instrument, "Sound index is out of range"));

        // An instrument without articulations has nowhere to keep a colour: only its pad
        // shows it.
        if (articulation == nullptr)
            return;

        setText (*articulation, "color", juce::String::toHexString (colour.getARGB()), document.GetAllocator());
        saveKit();
    }
    catch (const std::exception& failure)
    {
        reportFailure ("Cannot change sound colour", failure);
    }
}

void KitComponent::setInstrumentImage (std::uint64_t instrument, juce::String key)
{
    JUCE_ASSERT_MESSAGE_THREAD

    try
    {
        requireEditableKit();

        if (! instrumentimages::isValidImageSelection (key))
            throw std::runtime_error ("Invalid instrument image selection");

        auto copy = copyOf (document);
        auto& edited = instrumentOf (*copy, instrument, "Invalid instrument image selection");

        auto effectiveKey = key;
        if (effectiveKey.isEmpty())
            effectiveKey = instrumentimages::defaultKeyForName (textOf (edited, "name"));
        if (effectiveKey.isEmpty())
            effectiveKey = "none";

        // Without a kit file the built-in picture would have no folder to go to.
        if (kitFile.empty())
            throw std::runtime_error ("Kit file is not set");

        const auto path = instrumentimages::writeDefaultImage (effectiveKey, fileOf (kitFile));

        setText (edited, "image", effectiveKey, copy->GetAllocator());
        setText (edited, "imagePath", path, copy->GetAllocator());

        saveKitDocument (kitFile, *copy);
        document.Swap (*copy);

        const auto& shown = document["instruments"][static_cast<rapidjson::SizeType> (instrument)];
        for (const auto& pad : pads)
            if (pad->getIndex() == instrument)
                applyInstrumentImage (*pad, shown);
    }
    catch (const std::exception& failure)
    {
        reportFailure ("Cannot change instrument image", failure);
    }
}

void KitComponent::applyInstrumentImage (SoundComponent& pad, const rapidjson::Value& instrument) const
{
    const auto* key = textMember (instrument, "image");
    const auto path = resolveStoredPath (instrument, "imagePath");

    juce::Image image;
    if (! path.empty())
        image = instrumentimages::loadPicture (fileOf (path));

    pad.setImage (key != nullptr ? textOf (instrument, "image") : juce::String ("none"), image);
}

std::unique_ptr<juce::FileChooser> KitComponent::makeInstrumentPictureChooser()
{
    // The framework's own browser, the same on every system, with the kit view as parent.
    return filechoosers::make ("Choose instrument picture...",
                               pictureChooserStart(),
                               "*.png;*.jpg;*.jpeg;*.gif",
                               filechoosers::Window::frameworkBrowser,
                               this);
}

void KitComponent::chooseInstrumentPicture (std::uint64_t instrument)
{
    JUCE_ASSERT_MESSAGE_THREAD

    const auto launchRevision = revision;
    const auto launchKitFile = kitFile;

    // A new chooser replaces the previous one, which goes with its pending result.
    pictureChooser = makeInstrumentPictureChooser();

    pictureChooser->launchAsync (juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles,
                                 [safeThis = juce::Component::SafePointer<KitComponent> (this), launchRevision, launchKitFile, instrument] (const juce::FileChooser& chooser)
                                 {
                                     // A rebuild, another kit or a closed one make the choice stale.
                                     if (safeThis == nullptr || safeThis->revision != launchRevision || safeThis->kitFile != launchKitFile)
                                         return;

                                     if (const auto results = chooser.getResults(); ! results.isEmpty() && results[0] != juce::File())
                                         safeThis->copyInstrumentPicture (instrument, pathOf (results[0]));
                                 });
}

bool KitComponent::copyInstrumentPicture (std::uint64_t instrument, const std::filesystem::path& chosenFile)
{
    JUCE_ASSERT_MESSAGE_THREAD

    std::filesystem::path target;

    try
    {
        requireEditableKit();

        constexpr auto unavailable = "The selected instrument is no longer available";

        if (kitFile.empty())
            throw std::runtime_error (unavailable);

        instrumentOf (document, instrument, unavailable);

        if (chosenFile.empty())
            return false;

        auto image = instrumentimages::loadPicture (fileOf (chosenFile));

        if (! image.isValid())
            throw std::runtime_error ("Choose a PNG, JPEG, or GIF picture with visible image content");

        if (const auto larger = juce::jmax (image.getWidth(), image.getHeight()); larger > largestPictureSide)
            image = image.rescaled (juce::jmax (1, image.getWidth() * largestPictureSide / larger),
                                    juce::jmax (1, image.getHeight() * largestPictureSide / larger),
                                    juce::Graphics::highResamplingQuality);

        const auto folder = kitFile.parent_path() / "images" / "custom";
        std::error_code error;
        std::filesystem::create_directories (folder, error);

        if (error || ! std::filesystem::is_directory (folder, error))
            throw std::runtime_error ("Cannot create the instrument image folder");

        const auto fileName = freePictureName (folder, kiteditor::detail::fileNameWithoutExtension (chosenFile));
        target = folder / pathFromUtf8 (fileName.toStdString());

        juce::MemoryOutputStream png;
        juce::PNGImageFormat format;

        if (! format.writeImageToStream (image, png) || replaceFileContents (target, png.getData(), png.getDataSize()).has_value())
            throw std::runtime_error ("Cannot copy the instrument picture into the kit folder");

        auto copy = copyOf (document);
        auto& edited = instrumentOf (*copy, instrument, unavailable);
        setText (edited, "image", "custom", copy->GetAllocator());
        setText (edited, "imagePath", "images/custom/" + fileName, copy->GetAllocator());

        saveKitDocument (kitFile, *copy);
        document.Swap (*copy);

        for (const auto& pad : pads)
            if (pad->getIndex() == instrument)
                pad->setImage ("custom", image);

        return true;
    }
    catch (const std::exception& failure)
    {
        if (! target.empty())
        {
            std::error_code ignored;
            std::filesystem::remove (target, ignored);
        }

        reportFailure ("Cannot change instrument picture", failure);
        return false;
    }
}

void KitComponent::setKitPicture (const std::filesystem::path& pictureFile)
{
    JUCE_ASSERT_MESSAGE_THREAD

    try
    {
        requireEditableKit();

        if (pictureFile.empty())
            throw std::runtime_error ("Picture file is empty");

        auto picture = picturefiles::loadFile (pictureFile);

        if (! picture.isValid())
            throw std::runtime_error ("The selected file is not a supported image");

        // The picture stays where it is; the kit refers to it.
        kitdocument::setText (document, "picture", kalvor::studio::genericUtf8Of (makeKitRelativePath (pictureFile)), document.GetAllocator());
        kitPicture = picture;

        saveKit();
        repaint();
    }
    catch (const std::exception& failure)
    {
        repaint();
        reportFailure ("Cannot change kit picture", failure);
    }
}
