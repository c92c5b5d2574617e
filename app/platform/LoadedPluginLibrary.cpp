#include "app/platform/LoadedPluginLibrary.h"

#include <string>

#ifdef _WIN32
    #ifndef NOMINMAX
        #define NOMINMAX
    #endif
    #include <windows.h>

    #include <climits>
#else
    #include <dlfcn.h>
    #include <sys/utsname.h>

    #include <filesystem>
    #include <system_error>
#endif

namespace kalvor::studio::platform
{
#ifdef _WIN32
    namespace
    {
        /** Empty for text that is not UTF-8. */
        std::wstring wideText (std::string_view utf8)
        {
            if (utf8.empty() || utf8.size() > static_cast<std::size_t> (INT_MAX))
                return {};

            const auto size = static_cast<int> (utf8.size());
            const auto length = MultiByteToWideChar (CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);

            if (length <= 0)
                return {};

            std::wstring wide (static_cast<std::size_t> (length), L'\0');

            if (MultiByteToWideChar (CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, wide.data(), length) != length)
                return {};

            return wide;
        }

        /** A bundle folder keeps its library at Contents\x86_64-win\ under the bundle's own
            name; any other file is the library itself. The system compares loaded libraries'
            paths with backslashes only. */
        std::wstring libraryFile (std::wstring file)
        {
            for (auto& character : file)
                if (character == L'/')
                    character = L'\\';

            while (file.size() > 1 && file.back() == L'\\')
                file.pop_back();

            const auto attributes = GetFileAttributesW (file.c_str());

            if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
                return file;

            const auto separator = file.find_last_of (L'\\');
            const auto name = separator == std::wstring::npos ? file : file.substr (separator + 1);
            return file + L"\\Contents\\x86_64-win\\" + name;
        }
    } // namespace

    LoadedPluginLibrary::LoadedPluginLibrary (std::string_view pluginFile)
    {
        const auto wideFile = wideText (pluginFile);

        if (wideFile.empty())
            return;

        // Without flags this takes a reference to a library that is loaded already, and
        // fails for any other: it never loads one.
        HMODULE module = nullptr;

        if (GetModuleHandleExW (0, libraryFile (wideFile).c_str(), &module) && module != nullptr)
            handle = module;
    }

    LoadedPluginLibrary::~LoadedPluginLibrary()
    {
        if (handle != nullptr)
            FreeLibrary (static_cast<HMODULE> (handle));
    }

    void* LoadedPluginLibrary::findFunction (const char* name) const noexcept
    {
        if (handle == nullptr || name == nullptr)
            return nullptr;

        return reinterpret_cast<void*> (GetProcAddress (static_cast<HMODULE> (handle), name));
    }
#else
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
#endif
} // namespace kalvor::studio::platform
