#include "app/platform/LoadedPluginLibrary.h"

#include "app/platform/windows/WindowsText.h"

#ifndef NOMINMAX
    #define NOMINMAX
#endif
#include <windows.h>

#include <string>

namespace kalvor::studio::platform
{
    namespace
    {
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
        const auto wideFile = windows::wideFromUtf8 (pluginFile);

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
} // namespace kalvor::studio::platform
