/*
 * Checks a parsed kit document before it is used, and throws std::runtime_error with a sentence
 * that names the place of the first problem. validateKit accepts either a legacy sounds array or
 * an instruments array, never both, and reports which one it found. Each instrument is checked for
 * its object shape, its text fields, a studioId that is a dashed UUID unique in the kit, and its
 * articulations, then for controller ranges in each mapping group. validateObject, requireText and
 * validateControllerRanges run the same checks with a fixed place text.
 */
#include "kit/KitDocument.h"

#include "kit/KitDocumentDetail.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <set>
#include <stdexcept>
#include <string_view>

namespace kitdocument
{
    namespace
    {
        // The checks take the place's name as a callable so that a valid kit, the common
        // case, never pays for building "Instrument 12, articulation 3" texts.

        using Uuid = std::array<unsigned char, 16>;

        // The view uses the stored length, so names that contain a zero character still compare in
        // full.
        std::string_view nameOf (const rapidjson::Value& name) noexcept
        {
            return { name.GetString(), name.GetStringLength() };
        }

        template <typename Where>
        void checkObject (const rapidjson::Value& value, const Where& where)
        {
            if (! value.IsObject())
                throw std::runtime_error (where() + " must be an object.");

            const auto count = value.MemberCount();
            const auto first = value.MemberBegin();
            bool repeated = false;

            // Up to 16 members are compared pairwise without allocating; larger objects sort the
            // names and look for equal neighbours. For example, 3 members take 3 comparisons.
            if (count <= 16)
            {
                for (auto i = first; i != value.MemberEnd() && ! repeated; ++i)
                    for (auto j = i + 1; j != value.MemberEnd() && ! repeated; ++j)
                        repeated = nameOf (i->name) == nameOf (j->name);
            }
            else
            {
                std::vector<std::string_view> names;
                names.reserve (count);
                for (auto i = first; i != value.MemberEnd(); ++i)
                    names.push_back (nameOf (i->name));

                std::sort (names.begin(), names.end());
                repeated = std::adjacent_find (names.begin(), names.end()) != names.end();
            }

            if (repeated)
                throw std::runtime_error (where() + " contains a repeated property.");
        }

        template <typename Where>
        void checkText (const rapidjson::Value& object, const char* key, const Where& where, bool optional)
        {
            // A holder that is not an object counts as lacking the key, so a required text fails
            // and an optional one passes.
            const auto member = object.IsObject() ? object.FindMember (key) : rapidjson::Value::ConstMemberIterator();
            const bool present = object.IsObject() && member != object.MemberEnd();

            // A present value that is not a string always fails; a missing value fails only when
            // the text is required.
            if (present ? ! member->value.IsString() : ! optional)
                throw std::runtime_error (where() + "." + key + " must be text.");
        }

        int hexDigitValue (char c) noexcept
        {
            if (c >= '0' && c <= '9')
                return c - '0';
            if (c >= 'a' && c <= 'f')
                return c - 'a' + 10;
            if (c >= 'A' && c <= 'F')
                return c - 'A' + 10;
            return -1;
        }

        // A text equals the dashed form of its own hexadecimal digits (ignoring case) exactly
        // when it is 8-4-4-4-12 hexadecimal digits separated by dashes; that form is checked
        // directly and the 16 bytes read on the way.
        bool readDashedUuid (std::string_view text, Uuid& bytes) noexcept
        {
            // 36 characters are 32 hexadecimal digits plus four dashes at positions 8, 13, 18 and
            // 23.
            if (text.size() != 36)
                return false;

            size_t nibble = 0;
            bool allZero = true;

            for (size_t i = 0; i < text.size(); ++i)
            {
                if (i == 8 || i == 13 || i == 18 || i == 23)
                {
                    if (text[i] != '-')
                        return false;
                    continue;
                }

                const auto digit = hexDigitValue (text[i]);
                if (digit < 0)
                    return false;

                // An even nibble sets the high half of its byte and an odd one adds the low half:
                // "4f" gives 0x40, then 0x4f.
                auto& byte = bytes[nibble / 2];
                byte = static_cast<unsigned char> (nibble % 2 == 0 ? digit << 4 : byte | digit);
                allZero = allZero && digit == 0;
                ++nibble;
            }

            // A text of nothing but zero digits and dashes is refused.
            return ! allZero;
        }

        template <typename Where>
        void checkControllerRanges (const rapidjson::Value& instrument, const Where& where)
        {
            // Without an articulations array there is nothing to check here; checkInstrument
            // reports that case itself.
            const auto* articulations = articulationsOf (instrument);
            if (articulations == nullptr)
                return;

            auto articulationWhere = [&where] (unsigned index)
            { return where() + ", articulation " + std::to_string (index + 1); };

            for (unsigned i = 0; i < articulations->Size(); ++i)
            {
                const auto& articulation = (*articulations)[i];
                if (! articulation.IsObject())
                    continue;

                // Every mappingGroup is checked before grouping, so a bad group name is reported
                // before any range problem.
                const auto group = articulation.FindMember ("mappingGroup");
                if (group != articulation.MemberEnd() && (! group->value.IsString() || group->value.GetStringLength() == 0))
                    throw std::runtime_error (articulationWhere (i) + ".mappingGroup must be nonempty text.");
            }

            // Passed to savedRanges for every group, so one vector serves all of them.
            std::vector<CtrlRange> saved;

            const auto checkGroup = [&] (std::span<const unsigned> members)
            {
                auto label = [&]
                {
                    const auto mapping = detail::textMember ((*articulations)[members.front()], "mapping");
                    return mapping.empty() ? where() + ", unmapped group" : where() + ", mapping '" + std::string (mapping) + "'";
                };

                // A group of more than 100 members fails before any of its ranges are read.
                if (members.size() > 100)
                    throw std::runtime_error (label() + " cannot contain more than 100 controller ranges.");

                size_t withRange = 0;

                for (const auto index : members)
                {
                    const auto& articulation = (*articulations)[index];
                    if (! articulation.IsObject() || ! articulation.HasMember ("ctrlRange"))
                        continue;

                    // A lone member carrying ctrlRange fails at once, since a range needs a second
                    // sound in its group.
                    if (members.size() == 1)
                        throw std::runtime_error (articulationWhere (index) + ": controller ranges require at least two sounds in the same mapping group.");

                    CtrlRange range;
                    // Any ctrlRange that readCtrlRange cannot read is reported as outside the
                    // whole-percent form 0 <= lower < upper <= 100.
                    if (! readCtrlRange (articulation, range))
                        throw std::runtime_error (articulationWhere (index) + ".ctrlRange must contain two whole percentages with 0 <= lower < upper <= 100.");

                    ++withRange;
                }

                // A group where no member has a ctrlRange is valid as it is.
                if (withRange == 0)
                    return;

                // Ranges are all or none within a group: 3 members with only 2 ranges fail here.
                if (withRange != members.size())
                    throw std::runtime_error (label() + " must save ctrlRange for every sound or omit it for every sound.");

                // The last rule, starting at 0 and consecutive in articulation order, is judged by
                // detail::savedRanges.
                if (! detail::savedRanges (*articulations, members, saved))
                    throw std::runtime_error (label() + " must start at 0% and have consecutive controller ranges in articulation order.");
            };

            detail::forEachMappingGroup (*articulations, checkGroup);
        }

        void checkInstrument (const rapidjson::Value& instrument, unsigned number, std::set<Uuid>& identities)
        {
            auto where = [number]
            { return "Instrument " + std::to_string (number); };

            // Shape and the optional name and studioId texts come first, so the UUID check below
            // reads a string.
            checkObject (instrument, where);
            checkText (instrument, "name", where, true);
            checkText (instrument, "studioId", where, true);

            if (const auto id = instrument.FindMember ("studioId"); id != instrument.MemberEnd())
            {
                Uuid bytes {};
                if (! readDashedUuid (nameOf (id->value), bytes))
                    throw std::runtime_error (where() + ".studioId must be a UUID.");

                // identities spans the whole kit and compares bytes, so two studioIds that differ
                // only in letter case still count as the same.
                if (! identities.insert (bytes).second)
                    throw std::runtime_error ("Two instruments have the same Studio identity.");
            }

            checkText (instrument, "image", where, true);
            checkText (instrument, "imagePath", where, true);

            if (const auto link = instrument.FindMember ("linkCtrlRanges"); link != instrument.MemberEnd() && ! link->value.IsBool())
                throw std::runtime_error (where() + ".linkCtrlRanges must be true or false.");

            const auto* articulations = articulationsOf (instrument);
            // Unlike checkControllerRanges, this check treats a missing articulations array as an
            // error.
            if (articulations == nullptr)
                throw std::runtime_error (where() + ".articulations must be an array.");

            for (unsigned i = 0; i < articulations->Size(); ++i)
            {
                auto articulationWhere = [&where, i]
                { return where() + ", articulation " + std::to_string (i + 1); };
                const auto& articulation = (*articulations)[i];

                checkObject (articulation, articulationWhere);
                // soundPath and mapping are required on every articulation; mappingGroup and color
                // are optional.
                checkText (articulation, "soundPath", articulationWhere, false);
                checkText (articulation, "mapping", articulationWhere, false);
                checkText (articulation, "mappingGroup", articulationWhere, true);
                checkText (articulation, "color", articulationWhere, true);
            }

            // Ranges come last, once every articulation is known to be an object with valid text
            // fields.
            checkControllerRanges (instrument, where);
        }

        void checkLegacySound (const rapidjson::Value& sound, unsigned number)
        {
            auto where = [number]
            { return "Sound " + std::to_string (number); };

            checkObject (sound, where);
            checkText (sound, "path", where, false);
            checkText (sound, "color", where, true);

            // A legacy sound may not also carry the articulation keys soundPath or mapping.
            if (sound.HasMember ("soundPath") || sound.HasMember ("mapping"))
                throw std::runtime_error (where() + " mixes old sound properties with articulation properties.");
        }
    } // namespace

    bool validateKit (const rapidjson::Value& kit)
    {
        checkObject (kit, []
                     { return std::string ("Kit"); });

        const auto sounds = kit.FindMember ("sounds");
        const auto instruments = kit.FindMember ("instruments");
        const bool hasSounds = sounds != kit.MemberEnd();
        const bool hasInstruments = instruments != kit.MemberEnd();

        // Fails when both keys are present and also when neither is.
        if (hasSounds == hasInstruments)
            throw std::runtime_error ("The kit must contain either sounds or instruments, but not both.");

        if (hasInstruments)
        {
            if (! instruments->value.IsArray())
                throw std::runtime_error ("Kit.instruments must be an array.");

            std::set<Uuid> identities;
            unsigned number = 0;
            for (const auto& instrument : instruments->value.GetArray())
                checkInstrument (instrument, ++number, identities);

            // true means the kit uses instruments; the legacy sounds path below returns false.
            return true;
        }

        if (! sounds->value.IsArray())
            throw std::runtime_error ("Kit.sounds must be an array.");

        unsigned number = 0;
        for (const auto& sound : sounds->value.GetArray())
            checkLegacySound (sound, ++number);

        return false;
    }

    void validateObject (const rapidjson::Value& value, const std::string& where)
    {
        // The place here is a fixed text built once by the caller, not a lazily built one.
        checkObject (value, [&where]
                     { return where; });
    }

    void requireText (const rapidjson::Value& object, const char* key, const std::string& where, bool optional)
    {
        checkText (
            object, key, [&where]
            { return where; },
            optional);
    }

    void validateControllerRanges (const rapidjson::Value& instrument, const std::string& where)
    {
        checkControllerRanges (instrument, [&where]
                               { return where; });
    }
} // namespace kitdocument
