/*
 * Fills in missing instrument identities and names in a validated kit document and answers
 * questions about an instrument's articulations. Identities are fresh lower-case UUIDs. Names come
 * from the first articulation with a sound path: read from its sound project when the path can be
 * opened here, else taken from the file stem, else "Instrument n". Both assigners refuse a kit
 * that validateKit rejects and report whether they changed anything.
 */
#include "kit/InstrumentIdentities.h"

#include "app/JsonParsing.h"
#include "app/StoredPaths.h"
#include "app/TextCase.h"
#include "app/Utf8Text.h"
#include "kit/KitDocument.h"
#include "kit/KitDocumentDetail.h"
#include "kit/SoundProjectName.h"

#include <algorithm>
#include <optional>
#include <stdexcept>

namespace kitdocument
{
    namespace
    {
        // Blank as the C library's wide-character classification sees it, which is what
        // juce::String::trim uses.
        bool isBlank (std::string_view utf8)
        {
            return kalvor::studio::juceText (utf8).trim().isEmpty();
        }

        rapidjson::Value& instrumentsOf (rapidjson::Document& kit)
        {
            // Uses operator[] without a check; both callers reach it only after validateKit
            // accepted the kit.
            return kit["instruments"];
        }

        bool hasMissingName (const rapidjson::Value& instrument)
        {
            const auto name = instrument.FindMember ("name");
            // A present name that is blank after trimming counts as missing, like an absent one.
            return name == instrument.MemberEnd() || isBlank (detail::textMember (instrument, "name"));
        }

        // The file name of the stored path without its extension.
        std::string fileStem (std::string_view soundPath)
        {
            std::string generic (soundPath);
            // Backslashes become slashes so both separator styles split the same way.
            std::replace (generic.begin(), generic.end(), '\\', '/');

            const auto slash = generic.find_last_of ('/');
            auto name = slash == std::string::npos ? generic : generic.substr (slash + 1);
            // Only the last extension is removed. Worked: "drums\snare.top.wav" gives "snare.top".
            if (const auto dot = name.find_last_of ('.'); dot != std::string::npos)
                name.erase (dot);

            return name;
        }

        std::string nameFromSounds (const rapidjson::Value& instrument, const juce::File& kitFile, size_t position)
        {
            const rapidjson::Value* chosen = nullptr;
            // The first articulation whose soundPath is not blank supplies the name;
            // whitespace-only paths are skipped.
            for (const auto& articulation : (*articulationsOf (instrument)).GetArray())
            {
                if (! isBlank (detail::textMember (articulation, "soundPath")))
                {
                    chosen = &articulation;
                    break;
                }
            }

            std::string candidate;

            if (chosen != nullptr)
            {
                const auto soundPath = detail::textMember (*chosen, "soundPath");
                // A path that may not be opened here is not read: the name falls back to
                // the file's, as for a missing project. It is judged as it is stored.
                const bool resolvable = isLocalStoredPath (soundPath) && (pathFromStoredText (soundPath).is_absolute() || kitFile != juce::File());

                if (resolvable)
                {
                    const auto kitFolder = kalvor::studio::pathOf (kitFile.getParentDirectory());
                    // A project that yields no name leaves candidate empty, and the file stem is
                    // used instead.
                    if (auto name = readSoundProjectName (resolveStoredPath (soundPath, kitFolder)))
                        candidate = std::move (*name);
                }

                if (isBlank (candidate))
                    candidate = fileStem (soundPath);
            }

            // Worked: the third instrument (position 2) without a usable sound becomes "Instrument
            // 3".
            if (chosen == nullptr || isBlank (candidate))
                candidate = "Instrument " + std::to_string (position + 1);

            return candidate;
        }
    } // namespace

    bool assignInstrumentIdentities (rapidjson::Document& kit)
    {
        if (! validateKit (kit))
            throw std::runtime_error ("Convert the kit before assigning instrument identities.");

        bool changed = false;

        for (auto& instrument : instrumentsOf (kit).GetArray())
        {
            // An existing studioId is kept whatever its value, so calling this again changes
            // nothing.
            if (instrument.HasMember ("studioId"))
                continue;

            // Each new identity is a random UUID in dashed form, lower-cased.
            const auto identity = textcase::lowerCase (juce::Uuid().toDashedString()).toStdString();
            instrument.AddMember ("studioId", rapidjson::Value (identity.c_str(), static_cast<rapidjson::SizeType> (identity.size()), kit.GetAllocator()), kit.GetAllocator());
            changed = true;
        }

        return changed;
    }

    bool assignInstrumentNames (rapidjson::Document& kit, const juce::File& kitFile)
    {
        if (! validateKit (kit))
            throw std::runtime_error ("Convert the kit to instruments before assigning instrument names.");

        bool changed = false;
        auto& instruments = instrumentsOf (kit);

        // Indexed so the position can number a fallback name.
        for (rapidjson::SizeType i = 0; i < instruments.Size(); ++i)
        {
            auto& instrument = instruments[i];
            if (! hasMissingName (instrument))
                continue;

            const auto name = nameFromSounds (instrument, kitFile, i);
            rapidjson::Value text (name.c_str(), static_cast<rapidjson::SizeType> (name.size()), kit.GetAllocator());

            // A blank name is overwritten in place; an absent one is added.
            if (const auto member = instrument.FindMember ("name"); member != instrument.MemberEnd())
                member->value = text;
            else
                instrument.AddMember ("name", text, kit.GetAllocator());

            changed = true;
        }

        return changed;
    }

    const rapidjson::Value* representativeArticulation (const rapidjson::Value& instrument)
    {
        const auto* articulations = articulationsOf (instrument);
        if (articulations == nullptr || articulations->Empty())
            return nullptr;

        // Here a path only has to be non-empty, so a whitespace-only path qualifies, unlike in
        // nameFromSounds; with no such path the first articulation is returned.
        for (const auto& articulation : articulations->GetArray())
            if (! detail::textMember (articulation, "soundPath").empty())
                return &articulation;

        return &(*articulations)[0];
    }

    rapidjson::Value* representativeArticulation (rapidjson::Value& instrument)
    {
        // Delegates to the const overload; the pointer it returns points into the same instrument,
        // which is mutable here.
        return const_cast<rapidjson::Value*> (representativeArticulation (std::as_const (instrument)));
    }

    bool anyArticulationUsesSound (rapidjson::Value::ConstValueIterator first,
                                   rapidjson::Value::ConstValueIterator last,
                                   const std::filesystem::path& kitFile,
                                   const std::filesystem::path& soundProject)
    {
        for (auto articulation = first; articulation != last; ++articulation)
        {
            // A path that may not be opened here names no sound the studio has opened, even
            // where a path made of it would look like a local one.
            const auto text = detail::textMember (*articulation, "soundPath");
            if (! isLocalStoredPath (text))
                continue;

            const auto stored = pathFromStoredText (text);
            // A relative stored path is joined to the kit file's folder when the kit path is
            // known; otherwise it is compared as stored.
            const bool joinToKit = ! stored.empty() && stored.is_relative() && ! kitFile.empty();

            // The comparison is std::filesystem::path equality, which is lexical: no normalisation
            // or file-system lookup happens here.
            if ((joinToKit ? kitFile.parent_path() / stored : stored) == soundProject)
                return true;
        }

        return false;
    }

    bool anyArticulationHasMappingKey (rapidjson::Value::ConstValueIterator first,
                                       rapidjson::Value::ConstValueIterator last,
                                       const std::string& key)
    {
        for (auto articulation = first; articulation != last; ++articulation)
            if (mappingKeyOf (*articulation) == key)
                return true;

        return false;
    }
} // namespace kitdocument
