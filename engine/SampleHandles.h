#pragma once

#include <cstdint>

/** Sample handles of the disk streamer: a 48-bit generation, never 0, above a 16-bit
    registry index. Every use compares the whole handle with the one its registry entry
    holds, so a handle whose index has since been reused under a newer generation no longer
    names anything. */
namespace samplehandles
{
    /** The number of registry indices. */
    constexpr std::uint32_t registrySize = 0x10000;
    constexpr std::uint64_t indexMask = 0xFFFF;
    /** The last generation an index may reach; such an index is never reused. */
    constexpr std::uint64_t lastGeneration = (std::uint64_t { 1 } << 48) - 1;

    constexpr std::uint64_t make (std::uint64_t generation, std::uint32_t index) noexcept
    {
        return (generation << 16) | (index & indexMask);
    }

    /** A handle can only be valid above 0xFFFF: its generation is never 0. */
    constexpr bool mayBeValid (std::uint64_t handle) noexcept
    {
        return handle > indexMask;
    }

    constexpr std::uint32_t indexOf (std::uint64_t handle) noexcept
    {
        return static_cast<std::uint32_t> (handle & indexMask);
    }

    constexpr std::uint64_t generationOf (std::uint64_t handle) noexcept
    {
        return handle >> 16;
    }
} // namespace samplehandles
