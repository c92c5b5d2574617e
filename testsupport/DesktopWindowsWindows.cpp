// The Windows side of DesktopWindows.h: the top-level windows of the desktop, found by
// title and process, closed with the message a title bar's close button sends.

#include "testsupport/DesktopWindows.h"

#include "app/platform/windows/WindowsText.h"

#include <algorithm>
#include <windows.h>

namespace kalvor::testsupport
{
    namespace
    {
        HWND windowOf (unsigned long windowId) noexcept
        {
            // A window handle's value fits 32 bits, so that 32- and 64-bit programs share it.
            return reinterpret_cast<HWND> (static_cast<std::uintptr_t> (windowId));
        }

        struct Search
        {
            std::wstring title;
            DWORD processId = 0;
            std::vector<unsigned long> found;
        };

        BOOL CALLBACK collectTitled (HWND window, LPARAM parameter)
        {
            auto& search = *reinterpret_cast<Search*> (parameter);
            DWORD owner = 0;
            ::GetWindowThreadProcessId (window, &owner);

            if (search.processId != 0 && owner != search.processId)
                return TRUE;

            const auto length = ::GetWindowTextLengthW (window);

            if (length != static_cast<int> (search.title.size()))
                return TRUE;

            std::wstring text (static_cast<std::size_t> (length) + 1, L'\0');
            text.resize (static_cast<std::size_t> (::GetWindowTextW (window, text.data(), length + 1)));

            if (text == search.title)
                search.found.push_back (static_cast<unsigned long> (reinterpret_cast<std::uintptr_t> (window)));

            return TRUE;
        }
    } // namespace

    std::vector<unsigned long> findWindowsTitled (const std::string& title, int processId)
    {
        Search search { kalvor::studio::platform::windows::wideFromUtf8 (title), static_cast<DWORD> (processId), {} };
        ::EnumWindows (collectTitled, reinterpret_cast<LPARAM> (&search));

        // The system lists them from the top down.
        std::reverse (search.found.begin(), search.found.end());
        return search.found;
    }

    std::optional<WindowSize> getWindowSize (unsigned long windowId)
    {
        RECT area {};

        if (! ::GetClientRect (windowOf (windowId), &area))
            return std::nullopt;

        return WindowSize { area.right - area.left, area.bottom - area.top };
    }

    bool isStackedAbove (unsigned long upperWindowId, unsigned long lowerWindowId)
    {
        const auto upper = ::GetAncestor (windowOf (upperWindowId), GA_ROOT);
        const auto lower = ::GetAncestor (windowOf (lowerWindowId), GA_ROOT);

        if (upper == nullptr || lower == nullptr || upper == lower)
            return false;

        for (auto window = ::GetWindow (upper, GW_HWNDNEXT); window != nullptr; window = ::GetWindow (window, GW_HWNDNEXT))
            if (window == lower)
                return true;

        return false;
    }

    void provideWindowManagerAtoms()
    {
        // Windows' windows answer close requests without a window manager.
    }

    bool requestWindowClose (unsigned long windowId)
    {
        return ::PostMessageW (windowOf (windowId), WM_CLOSE, 0, 0) != 0;
    }

    void ignoreXErrors() {}
} // namespace kalvor::testsupport
