#include "app/platform/LoadedPluginLibrary.h"

#include <dlfcn.h>
#include <sys/utsname.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace kalvor::studio::platform
{
    namespace
    {
        /** A bundle folder keeps its library where the framework's host loads it from:
            Contents/<machine>-linux/ under the bundle's name, with ".so" for its extension.
            Any other file is the library itself. */
        std::filesystem::path libraryFile (std::string_view pluginFile)
        {
            std::error_code error;
            auto file = std::filesystem::absolute (std::filesystem::path (std::string (pluginFile)), error);

            if (error)
                return {};

            if (! file.has_filename())
                file = file.parent_path();

            if (! std::filesystem::is_directory (file, error))
                return file;

            utsname names {};

            if (uname (&names) != 0)
                return {};

            return file / "Contents" / (std::string (names.machine) + "-linux") / (file.stem().native() + ".so");
        }
    } // namespace

    LoadedPluginLibrary::LoadedPluginLibrary (std::string_view pluginFile)
    {
        if (pluginFile.empty())
            return;

        const auto library = libraryFile (pluginFile);

        // With RTLD_NOLOAD this only takes a reference to a library that is loaded already.
        if (! library.empty())
            handle = dlopen (library.c_str(), RTLD_NOLOAD | RTLD_LAZY);
    }

    LoadedPluginLibrary::~LoadedPluginLibrary()
    {
        if (handle != nullptr)
            dlclose (handle);
    }

    void* LoadedPluginLibrary::findFunction (const char* name) const noexcept
    {
        if (handle == nullptr || name == nullptr)
            return nullptr;

        return dlsym (handle, name);
    }
} // namespace kalvor::studio::platform
