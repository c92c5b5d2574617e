/*
 * Reads the X display through Xlib. Each query opens its own connection, walks the window tree
 * from the root, reads title and process id properties, and closes the connection on return.
 * Before every connection, X errors are routed to a handler that discards them, so a window
 * vanishing mid-walk gives empty results instead of ending the process. One connection is kept
 * open for the whole process so that interned atoms survive. Close requests go out as WM_PROTOCOLS
 * client messages.
 */
#include "testsupport/DesktopWindows.h"

#include <algorithm>
#include <memory>

// After the standard headers: Xlib defines macros (None, Bool, Status) that clash with others.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace kalvor::testsupport
{
    namespace
    {
        // Returning 0 discards the error; Xlib's default handler would exit the process instead.
        int ignoreXError (Display*, XErrorEvent*)
        {
            return 0;
        }

        /** A connection of its own for one look at the display. */
        struct DisplayConnection
        {
            DisplayConnection()
            {
                // The handler is process wide; setting it here ensures it is in place before any
                // request on this connection.
                ignoreXErrors();
                // The display comes from the DISPLAY environment variable. A null result is kept,
                // and every caller checks for it.
                display = XOpenDisplay (nullptr);
            }

            ~DisplayConnection()
            {
                if (display != nullptr)
                    XCloseDisplay (display);
            }

            // Copying is deleted so the display is closed exactly once.
            DisplayConnection (const DisplayConnection&) = delete;
            DisplayConnection& operator= (const DisplayConnection&) = delete;

            Display* display = nullptr;
        };

        /** The children of a window from the bottom of the stack up; empty when it is gone. */
        std::vector<Window> childrenOf (Display* display, Window window, Window* parent = nullptr)
        {
            Window root = 0, parentWindow = 0;
            Window* children = nullptr;
            unsigned int count = 0;

            // This fails when the window is gone. In that case the parent output stays untouched,
            // which topLevelOf reads as the window being gone.
            if (XQueryTree (display, window, &root, &parentWindow, &children, &count) == 0)
                return {};

            // Xlib lists children in stacking order from the bottom up. They are copied out before
            // the list is freed.
            std::vector<Window> result (children, children + count);
            if (children != nullptr)
                XFree (children);

            if (parent != nullptr)
                *parent = parentWindow;

            return result;
        }

        /** A property's bytes; empty when the window or the property is gone. */
        std::string propertyBytes (Display* display, Window window, Atom property, unsigned long* firstLong = nullptr)
        {
            Atom type = 0;
            int format = 0;
            unsigned long items = 0, remaining = 0;
            unsigned char* data = nullptr;

            // The length is counted in 32-bit units, so at most 16384 bytes are read. Data is null
            // when the property is absent.
            if (XGetWindowProperty (display, window, property, 0, 4096, False, AnyPropertyType, &type, &format, &items, &remaining, &data) != Success
                || data == nullptr)
                return {};

            std::string bytes;
            // Only 8-bit properties yield a string. For 32-bit ones, Xlib hands items back as
            // longs, and the first goes to firstLong. Any other format yields nothing.
            if (format == 8)
                bytes.assign (reinterpret_cast<const char*> (data), items);
            else if (format == 32 && items > 0 && firstLong != nullptr)
                *firstLong = *reinterpret_cast<const unsigned long*> (data);

            XFree (data);
            return bytes;
        }

        /** JUCE writes titles as UTF-8 into WM_NAME; others may use _NET_WM_NAME. */
        bool isTitled (Display* display, Window window, const std::string& title)
        {
            // Bytes are compared exactly; a window titled in neither property never matches.
            return propertyBytes (display, window, XA_WM_NAME) == title
                   || propertyBytes (display, window, XInternAtom (display, "_NET_WM_NAME", False)) == title;
        }

        bool belongsTo (Display* display, Window window, int processId)
        {
            // The pid stays 0 when _NET_WM_PID is missing, so such a window never matches a
            // nonzero process id.
            unsigned long pid = 0;
            propertyBytes (display, window, XInternAtom (display, "_NET_WM_PID", False), &pid);
            return pid == static_cast<unsigned long> (processId);
        }

        void collectTitled (Display* display, Window window, const std::string& title, int processId, std::vector<unsigned long>& found)
        {
            // The walk is pre-order: siblings bottom up, each window before its subwindows.
            for (const auto child : childrenOf (display, window))
            {
                if (isTitled (display, child, title) && (processId == 0 || belongsTo (display, child, processId)))
                    found.push_back (child);

                // Matched windows are searched too, so nested windows with the same title are all
                // reported.
                collectTitled (display, child, title, processId, found);
            }
        }

        /** The child of the root that holds the window (the window itself for a top-level one). */
        std::optional<Window> topLevelOf (Display* display, Window window)
        {
            const auto root = DefaultRootWindow (display);

            // The depth bound stops the upward walk after 64 levels; a deeper window is treated
            // like a gone one.
            for (int depth = 0; depth < 64; ++depth)
            {
                Window parent = 0;
                childrenOf (display, window, &parent);

                if (parent == 0)
                    return std::nullopt; // gone
                if (parent == root)
                    return window;

                window = parent;
            }

            return std::nullopt;
        }
    } // namespace

    std::vector<unsigned long> findWindowsTitled (const std::string& title, int processId)
    {
        // A fresh connection is used per call; its destructor closes it on return.
        DisplayConnection connection;
        std::vector<unsigned long> found;

        if (connection.display != nullptr)
            collectTitled (connection.display, DefaultRootWindow (connection.display), title, processId, found);

        return found;
    }

    std::optional<WindowSize> getWindowSize (unsigned long windowId)
    {
        DisplayConnection connection;
        XWindowAttributes attributes {};

        // XGetWindowAttributes returns 0 for a gone window. The size excludes the border width.
        if (connection.display == nullptr || XGetWindowAttributes (connection.display, (Window) windowId, &attributes) == 0)
            return std::nullopt;

        return WindowSize { attributes.width, attributes.height };
    }

    bool isStackedAbove (unsigned long upperWindowId, unsigned long lowerWindowId)
    {
        DisplayConnection connection;
        if (connection.display == nullptr)
            return false;

        const auto upper = topLevelOf (connection.display, (Window) upperWindowId);
        const auto lower = topLevelOf (connection.display, (Window) lowerWindowId);
        // Windows inside the same top-level window are not stacked against each other.
        if (! upper || ! lower || *upper == *lower)
            return false;

        const auto stack = childrenOf (connection.display, DefaultRootWindow (connection.display));
        const auto upperAt = std::find (stack.begin(), stack.end(), *upper);
        const auto lowerAt = std::find (stack.begin(), stack.end(), *lower);
        // The root's children run bottom to top. For the stack [A, B, C], upper C at index 2 over
        // lower A at index 0 gives true.
        return upperAt != stack.end() && lowerAt != stack.end() && upperAt > lowerAt;
    }

    void provideWindowManagerAtoms()
    {
        // Deliberately never closed: a display resets (and forgets its atoms) when its
        // last client disconnects.
        static Display* const keeper = XOpenDisplay (nullptr);
        if (keeper == nullptr)
            return;

        // With only_if_exists False, XInternAtom creates each atom that is missing.
        for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING", "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN" })
            XInternAtom (keeper, name, False);

        // XSync waits for the server, so the atoms exist before the program under test starts.
        XSync (keeper, False);
    }

    bool requestWindowClose (unsigned long windowId)
    {
        DisplayConnection connection;
        auto* display = connection.display;
        if (display == nullptr)
            return false;

        XEvent event {};
        // This is the ICCCM close request: format 32, the WM_DELETE_WINDOW atom in l[0] and a
        // timestamp in l[1].
        event.xclient.type = ClientMessage;
        event.xclient.window = (Window) windowId;
        event.xclient.message_type = XInternAtom (display, "WM_PROTOCOLS", False);
        event.xclient.format = 32;
        event.xclient.data.l[0] = (long) XInternAtom (display, "WM_DELETE_WINDOW", False);
        event.xclient.data.l[1] = CurrentTime;

        // With no propagation and an empty event mask, the event goes to the client that created
        // the window.
        XSendEvent (display, (Window) windowId, False, NoEventMask, &event);
        // The round trip completes before the connection closes. True comes back even for a gone
        // window, since its error is discarded.
        XSync (display, False);
        return true;
    }

    void ignoreXErrors()
    {
        // This replaces whatever handler was installed before, for the whole process.
        XSetErrorHandler (ignoreXError);
    }
} // namespace kalvor::testsupport
