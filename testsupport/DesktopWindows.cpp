#include "testsupport/DesktopWindows.h"
#include "testsupport/SpawnedProcess.h"

#include <juce_core/juce_core.h>

// After JUCE: Xlib defines macros (None, Bool, Status) that clash with other headers.
#include <X11/Xlib.h>

namespace kalvor::testsupport
{
    namespace
    {
        std::optional<juce::String> runXdotool (const juce::StringArray& arguments)
        {
            juce::StringArray command { "xdotool" };
            command.addArray (arguments);

            juce::ChildProcess process;
            if (! process.start (command, juce::ChildProcess::wantStdOut))
                return std::nullopt;

            auto output = process.readAllProcessOutput();
            process.waitForProcessToFinish (10000);
            return output;
        }

        int ignoreXError (Display*, XErrorEvent*)
        {
            return 0;
        }

        /** The title as an anchored regular expression, since xdotool matches names by regex. */
        juce::String exactTitlePattern (const std::string& title)
        {
            juce::String pattern ("^");
            for (auto character : juce::String (title))
            {
                if (juce::String ("\\^$.|?*+()[]{}").containsChar (character))
                    pattern << "\\";
                pattern << juce::String::charToString (character);
            }
            return pattern << "$";
        }
    } // namespace

    std::vector<unsigned long> findWindowsTitled (const std::string& title, int processId)
    {
        // The pattern comes last: xdotool takes its final argument as the pattern.
        juce::StringArray arguments { "search", "--all" };
        if (processId != 0)
            arguments.addArray ({ "--pid", juce::String (processId) });

        arguments.addArray ({ "--name", exactTitlePattern (title) });
        const auto output = runXdotool (arguments).value_or ("");

        std::vector<unsigned long> ids;
        for (const auto& line : juce::StringArray::fromLines (output))
            if (line.trim().containsOnly ("0123456789") && line.trim().isNotEmpty())
                ids.push_back ((unsigned long) line.trim().getLargeIntValue());

        return ids;
    }

    std::optional<WindowSize> getWindowSize (unsigned long windowId)
    {
        const auto output = runXdotool ({ "getwindowgeometry", juce::String ((juce::uint64) windowId) }).value_or ("");
        const auto size = output.fromFirstOccurrenceOf ("Geometry:", false, false).trim().upToFirstOccurrenceOf ("\n", false, false);

        if (! size.containsChar ('x'))
            return std::nullopt;

        return WindowSize { size.upToFirstOccurrenceOf ("x", false, false).getIntValue(),
                            size.fromFirstOccurrenceOf ("x", false, false).getIntValue() };
    }

    void provideWindowManagerAtoms()
    {
        // Deliberately never closed: a display resets (and forgets its atoms) when its
        // last client disconnects.
        static Display* const keeper = XOpenDisplay (nullptr);
        if (keeper == nullptr)
            return;

        for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
            XInternAtom (keeper, name, False);

        XSync (keeper, False);
    }

    bool requestWindowClose (unsigned long windowId)
    {
        auto* display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return false;

        XEvent event {};
        event.xclient.type = ClientMessage;
        event.xclient.window = (Window) windowId;
        event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
        event.xclient.data.l[1] = CurrentTime;

        XSendEvent (display, (Window) windowId, False, NoEventMask, &event);
        XFlush (display);
        XCloseDisplay (display);
        return true;
    }

    void ignoreXErrors()
    {
        XSetErrorHandler (ignoreXError);
    }

    unsigned long waitForWindowTitled (const std::string& title, int processId, std::chrono::milliseconds timeout)
    {
        std::vector<unsigned long> found;
        waitForCondition ([&]
                          { return ! (found = findWindowsTitled (title, processId)).empty(); },
                          timeout);
        return found.empty() ? 0 : found.front();
    }

    bool closeWindowsUntil (const std::string& title, int processId, const std::function<bool()>& condition, std::chrono::milliseconds timeout)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;

        while (std::chrono::steady_clock::now() < deadline)
        {
            for (auto window : findWindowsTitled (title, processId))
                requestWindowClose (window);

            if (waitForCondition (condition, std::chrono::milliseconds (1000)))
                return true;
        }

        return condition();
    }

} // namespace kalvor::testsupport
