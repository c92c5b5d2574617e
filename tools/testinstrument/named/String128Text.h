#pragma once

#include <pluginterfaces/vst/vsttypes.h>

#include <string_view>

namespace kalvor::testinstrument::named
{
    /** UTF-8 text (well-formed, from the design) as a terminated UTF-16 String128, cut to
        fit. */
    void toString128 (std::string_view utf8, Steinberg::Vst::String128 out);
} // namespace kalvor::testinstrument::named
