#include "testsupport/ScopedHome.h"

#include "app/Utf8Paths.h"
#include "testsupport/TestFolder.h"

#include <cstdlib>

namespace kalvor::testsupport
{
    ScopedEnvironment::ScopedEnvironment (std::string variable, const std::optional<std::string>& value)
        : name (std::move (variable))
    {
        if (const char* current = std::getenv (name.c_str()))
            previous = current;

        if (value.has_value())
            ::setenv (name.c_str(), value->c_str(), 1);
        else
            ::unsetenv (name.c_str());
    }

    ScopedEnvironment::~ScopedEnvironment()
    {
        if (previous.has_value())
            ::setenv (name.c_str(), previous->c_str(), 1);
        else
            ::unsetenv (name.c_str());
    }

    ScopedHome::ScopedHome (const std::filesystem::path& parent, const std::string& home, const std::string& documentsName)
        : folder (parent / studio::pathFromUtf8 (home)),
          config (folder / ".config"),
          documents (folder / studio::pathFromUtf8 (documentsName)),
          homeVariable ("HOME", studio::utf8Of (folder)),
          configVariable ("XDG_CONFIG_HOME", studio::utf8Of (config))
    {
        std::filesystem::create_directories (documents);
        writeFile (config / "user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/" + documentsName + "\"\n");
    }
} // namespace kalvor::testsupport
