#pragma once

#include <string_view>

namespace kalvor::studio::platform
{
    /** The library of a plug-in that the process has already loaded, found from the plug-in's
        file as the plug-in's description names it (a VST3 bundle folder, or the library file
        itself), and kept loaded while this object lives.

        It never loads a library: one the process has not loaded is not found, so nothing of a
        plug-in's runs here that its host has not already started. */
    class LoadedPluginLibrary
    {
    public:
        /** pluginFile is a UTF-8 path. */
        explicit LoadedPluginLibrary (std::string_view pluginFile);
        ~LoadedPluginLibrary();

        LoadedPluginLibrary (const LoadedPluginLibrary&) = delete;
        LoadedPluginLibrary& operator= (const LoadedPluginLibrary&) = delete;

        /** False when the process has not loaded the plug-in's library. */
        bool isLoaded() const noexcept { return handle != nullptr; }

        /** The address of the function the library exports under this name; null when it
            exports none or is not loaded. */
        void* findFunction (const char* name) const noexcept;

    private:
        void* handle = nullptr;
    };
} // namespace kalvor::studio::platform
