/*
 * Turns UTF-8 into a terminated UTF-16 String128. Each lead byte and its continuation bytes give
 * one code point, which is written as one unit or as a surrogate pair.
 */
#include "tools/testinstrument/named/String128Text.h"

#include <cstdint>

namespace kalvor::testinstrument::named
{
    void toString128 (std::string_view utf8, Steinberg::Vst::String128 out)
    {
        using Steinberg::Vst::TChar;
        std::size_t written = 0;

        // Keeping written below 126 leaves room for a surrogate pair plus the terminator: a pair
        // can fill units 125 and 126, and the 0 goes in 127.
        for (std::size_t i = 0; i < utf8.size() && written + 2 < 128;)
        {
            const auto lead = static_cast<unsigned char> (utf8[i]);
            const auto extra = lead < 0x80 ? 0 : lead < 0xe0 ? 1
                                             : lead < 0xf0   ? 2
                                                             : 3;
            // The lead keeps its low 5, 4 or 3 bits when 1, 2 or 3 continuation bytes follow; for
            // example 0xe2 is masked with 0x0f.
            std::uint32_t codePoint = extra == 0 ? lead : lead & (0x3fu >> extra);

            for (int k = 1; k <= extra && i + static_cast<std::size_t> (k) < utf8.size(); ++k)
                codePoint = (codePoint << 6) | (static_cast<unsigned char> (utf8[i + static_cast<std::size_t> (k)]) & 0x3fu);

            i += static_cast<std::size_t> (extra) + 1;

            // For example, U+1F600 becomes 0xF600 after the subtraction, which gives the units
            // 0xd83d and then 0xde00.
            if (codePoint >= 0x10000)
            {
                codePoint -= 0x10000;
                out[written++] = static_cast<TChar> (0xd800 + (codePoint >> 10));
                out[written++] = static_cast<TChar> (0xdc00 + (codePoint & 0x3ff));
            }
            else
            {
                out[written++] = static_cast<TChar> (codePoint);
            }
        }

        out[written] = 0;
    }
} // namespace kalvor::testinstrument::named
