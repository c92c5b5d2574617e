// A child program for tests that kill a sound save half-way: saves one sound project
// over and over, as the studio saves a sound, until it is killed.
//   kalvor_sound_save_loop <project file>

#include "sound/DrumImporter.h"

#include "app/Utf8Paths.h"

#include <cstdio>
#include <juce_events/juce_events.h>

#if defined(_WIN32)
// Windows hands main's arguments over in the ANSI code page; the wide ones carry every name.
int wmain (int argc, wchar_t** argv)
#else
int main (int argc, char** argv)
#endif
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: kalvor_sound_save_loop <project file>\n");
        return 2;
    }

    const juce::ScopedJuceInitialiser_GUI juce;

    const std::filesystem::path project (argv[1]);
    const auto importer = std::make_shared<DrumImporter> (false);
    importer->name = kalvor::studio::utf8Of (project.stem());
    importer->projectFolder = project.parent_path();
    importer->projectFile = project;

    for (bool announced = false;; announced = true)
    {
        if (const auto failure = importer->saveSoundProject(); failure.isNotEmpty())
        {
            std::fprintf (stderr, "%s\n", failure.toRawUTF8());
            return 1;
        }

        if (! announced)
        {
            std::printf ("saving\n");
            std::fflush (stdout);
        }
    }
}
