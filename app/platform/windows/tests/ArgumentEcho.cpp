// Prints the arguments its C runtime read from its command line, one a line, each as the
// hexadecimal numbers of its UTF-16 code units, for the tests of how children are started.

#include <cstdio>

int wmain (int argc, wchar_t** argv)
{
    for (int i = 0; i < argc; ++i)
    {
        std::printf ("argument:");

        for (const wchar_t* unit = argv[i]; *unit != L'\0'; ++unit)
            std::printf ("%04x", static_cast<unsigned> (*unit));

        std::printf ("\n");
    }

    return 0;
}
