#pragma once

#include <cstdint>

namespace kitdocument
{
    /** A controller range in whole percent: the part of the controller's travel that
    triggers one sound of a shared mapping. Valid when 0 <= lower < upper <= 100. */
    struct CtrlRange
    {
        std::int32_t lower = 0;
        std::int32_t upper = 0;

        bool operator== (const CtrlRange&) const = default;
    };
} // namespace kitdocument
