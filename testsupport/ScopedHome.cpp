/*
 * Points HOME and XDG_CONFIG_HOME at a fresh folder while a ScopedHome lives, and writes a
 * user-dirs.dirs there so that a subfolder is the Documents folder. Each variable is held by a
 * ScopedEnvironment, which records the variable's earlier value when built and restores it when
 * destroyed.
 */
#include "testsupport/ScopedHome.h"

#include "app/Utf8Paths.h"
#include "testsupport/TestFolder.h"

#include <cstdlib>

namespace kalvor::testsupport
{
    namespace
    {
        void setVariable (const std::string& name, const std::optional<std::string>& value)
        {
#if defined(_WIN32)
            // An empty value removes the variable.
            ::_putenv_s (name.c_str(), value.value_or ("").c_str());
#else
            if (value.has_value())
                ::setenv (name.c_str(), value->c_str(), 1);
            else
                ::unsetenv (name.c_str());
#endif
        }
    } // namespace

    ScopedEnvironment::ScopedEnvironment (std::string variable, const std::optional<std::string>& value)
        : name (std::move (variable))
    {
        // An unset variable leaves previous empty, so the destructor removes the variable instead
        // of setting it.
        if (const char* current = std::getenv (name.c_str()))
            previous = current;

        setVariable (name, value);
    }

    ScopedEnvironment::~ScopedEnvironment()
    {
        setVariable (name, previous);
    }

    // folder, config and documents are declared before the two ScopedEnvironment members, so they
    // are built first and can supply the variables' values.
    ScopedHome::ScopedHome (const std::filesystem::path& parent, const std::string& home, const std::string& documentsName)
        : folder (parent / studio::pathFromUtf8 (home)),
          config (folder / ".config"),
          documents (folder / studio::pathFromUtf8 (documentsName)),
          homeVariable ("HOME", studio::utf8Of (folder)),
          configVariable ("XDG_CONFIG_HOME", studio::utf8Of (config))
    {
        std::filesystem::create_directories (documents);
        // For documentsName "Docs" the line reads XDG_DOCUMENTS_DIR="$HOME/Docs".
        writeFile (config / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/" + documentsName + "\"\n");
    }
} // namespace kalvor::testsupport
