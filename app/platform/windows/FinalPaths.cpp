#include "app/platform/windows/FinalPaths.h"

namespace kalvor::studio::platform::windows
{
    std::wstring finalPathOf (HANDLE handle)
    {
        std::wstring name (MAX_PATH, L'\0');

        for (;;)
        {
            const auto length = ::GetFinalPathNameByHandleW (handle, name.data(), static_cast<DWORD> (name.size()), FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);

            if (length == 0)
                return {};

            // Too small a buffer: the answer is the size it needs, terminator included.
            if (length < name.size())
            {
                name.resize (length);
                return name;
            }

            name.resize (length);
        }
    }
} // namespace kalvor::studio::platform::windows
