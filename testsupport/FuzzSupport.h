#pragma once

// What the fuzz targets share. Every target is one LLVMFuzzerTestOneInput in a
// "<Reader>.fuzz.cpp" beside the code it reads with; it is built twice: by clang with
// libFuzzer and AddressSanitizer for `make fuzz`, and by the normal compiler with
// FuzzReplayMain.cpp, which feeds it every input of its corpus in the test run.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <utility>

namespace kalvor::testsupport::fuzzing
{
    /** Sets the process up once, on the first call: a home folder of its own (HOME,
        XDG_CONFIG_HOME and TMPDIR point into it; removed at exit, on Windows by the runner
        once the process has ended), JUCE initialised with
        a message manager on this thread, and the studio's log switched off. Call at the
        top of every input. */
    void prepareProcess();

    /** The input as text (bytes as they are). */
    inline std::string_view textOf (const std::uint8_t* data, std::size_t size)
    {
        return { reinterpret_cast<const char*> (data), size };
    }

    /** The text before the first zero byte and the text after it (empty without one):
        how targets that read two files take both from one input. */
    std::pair<std::string_view, std::string_view> splitAtFirstZero (std::string_view input);

    /** An empty folder of this name inside the process's home, emptied when it existed. */
    std::filesystem::path emptyFolder (const std::string_view& name);

    /** Writes the bytes to a file, creating or truncating it. */
    void writeBytes (const std::filesystem::path& file, std::string_view bytes);
} // namespace kalvor::testsupport::fuzzing

/** The entry of every fuzz target, as libFuzzer names it. */
extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size);
