// The main() of a fuzz target built for the test run: feeds the target every file of the
// corpus folders (and files) named on its command line, in name order. An input that
// crashes it fails the test; inputs that once crashed a target stay in its corpus.

#include "testsupport/FuzzSupport.h"
#include "testsupport/RunnerToken.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
    std::vector<std::filesystem::path> inputsOf (const std::filesystem::path& place)
    {
        std::vector<std::filesystem::path> files;

        if (std::filesystem::is_directory (place))
        {
            for (const auto& entry : std::filesystem::recursive_directory_iterator (place))
                if (entry.is_regular_file())
                    files.push_back (entry.path());
        }
        else if (std::filesystem::is_regular_file (place))
        {
            files.push_back (place);
        }

        std::sort (files.begin(), files.end());
        return files;
    }
} // namespace

int main (int argc, char** argv)
{
    std::size_t replayed = 0;

    for (int i = 1; i < argc; ++i)
    {
        for (const auto& file : inputsOf (argv[i]))
        {
            std::ifstream in (file, std::ios::binary);
            const std::string bytes { std::istreambuf_iterator<char> (in), std::istreambuf_iterator<char>() };

            std::printf ("%s\n", file.filename().c_str());
            std::fflush (stdout);
            LLVMFuzzerTestOneInput (reinterpret_cast<const std::uint8_t*> (bytes.data()), bytes.size());
            ++replayed;
        }
    }

    std::printf ("%zu inputs replayed\n", replayed);

    // A target whose corpus went missing would pass without testing anything.
    return kalvor::testsupport::runnertoken::sayEnded (replayed > 0 ? 0 : 1);
}
