// The framework's X declarations, before anything includes its module header.
#define JUCE_GUI_BASICS_INCLUDE_XHEADERS 1
#include <juce_gui_basics/juce_gui_basics.h>

#include "testsupport/NativeWindows.h"

#include <algorithm>

namespace kalvor::testsupport
{
    namespace
    {
        ::Window toWindow (void* handle)
        {
            // X window ids are integers while the handle is a pointer; going through
            // juce::pointer_sized_uint keeps the value intact in either direction.
            return static_cast<::Window> (reinterpret_cast<juce::pointer_sized_uint> (handle));
        }

        void* toHandle (::Window window)
        {
            // The inverse of toWindow, applied to the parents, children, owners and focus windows
            // that X returns.
            return reinterpret_cast<void*> (static_cast<juce::pointer_sized_uint> (window));
        }

        /** The framework's display, with everything it queued handled by the server. */
        ::Display* syncedDisplay()
        {
            // Takes an existing window system only. When none has been created there is no display
            // to ask, and every query below answers null, empty or an invalid image.
            auto* windowSystem = juce::XWindowSystem::getInstanceWithoutCreating();

            // Past this check, XSync with discard False sends the framework's queued requests and
            // waits until the server has handled them. A move, map or restack the framework just
            // asked for is therefore already visible to the queries.
            if (windowSystem == nullptr || ! windowSystem->isX11Available())
                return nullptr;

            ::XSync (windowSystem->getDisplay(), False);
            return windowSystem->getDisplay();
        }

        // Scales one colour channel of a pixel to 0 to 255 by shifting the mask down to its lowest
        // set bit and dividing the channel by the mask's largest value. With a mask 0xf800, shift
        // is 11 and maximum 31, so a channel of 16 becomes 16 * 255 / 31 = 131. A mask 0xff0000
        // passes the byte through unchanged.
        int channelOf (unsigned long pixel, unsigned long mask)
        {
            // A zero mask would leave the loop below searching for a set bit for ever, so such a
            // channel reads as 0.
            if (mask == 0)
                return 0;

            int shift = 0;
            while (((mask >> shift) & 1) == 0)
                ++shift;

            const auto maximum = mask >> shift;
            return static_cast<int> (((pixel & mask) >> shift) * 255 / maximum);
        }
    } // namespace

    // Holds the framework's X lock while reading the window's attributes. x and y are relative to
    // the parent window. mapped is true only for IsViewable, which X reports when the window and
    // all its ancestors are mapped.
    std::optional<NativeWindowGeometry> nativeWindowGeometry (void* window)
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        auto* display = syncedDisplay();

        if (display == nullptr || window == nullptr)
            return {};

        XWindowAttributes attributes {};

        // A zero status means the attributes could not be read, and the caller gets an empty
        // optional.
        if (::XGetWindowAttributes (display, toWindow (window), &attributes) == 0)
            return {};

        return NativeWindowGeometry { attributes.x, attributes.y, attributes.width, attributes.height, attributes.map_state == IsViewable };
    }

    namespace
    {
        /** The window's parent and children (bottom-most first); false when unreadable. */
        bool queryTree (void* window, ::Window& parent, std::vector<void*>& children)
        {
            const juce::XWindowSystemUtilities::ScopedXLock lock;
            auto* display = syncedDisplay();

            if (display == nullptr || window == nullptr)
                return false;

            ::Window root {};
            ::Window* found = nullptr;
            unsigned int count = 0;

            // XQueryTree lists the children in stacking order from bottom to top, the order the
            // header promises; root is read and dropped.
            if (::XQueryTree (display, toWindow (window), &root, &parent, &found, &count) == 0)
                return false;

            // Children are appended, not assigned, so each caller passes a fresh empty vector.
            for (unsigned int i = 0; i < count; ++i)
                children.push_back (toHandle (found[i]));

            // X allocated the array; with no children it may be null, hence the check before
            // XFree.
            if (found != nullptr)
                ::XFree (found);

            return true;
        }
    } // namespace

    void* nativeParentWindow (void* window)
    {
        ::Window parent {};
        std::vector<void*> children;
        // Only the parent is used; a failed query gives null rather than the zero-initialised
        // parent.
        return queryTree (window, parent, children) ? toHandle (parent) : nullptr;
    }

    std::vector<void*> nativeChildWindows (void* window)
    {
        ::Window parent {};
        std::vector<void*> children;
        // A failed query leaves the list empty, so an unreadable window looks like one without
        // children.
        queryTree (window, parent, children);
        return children;
    }

    void* nativeTransientFor (void* window)
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        auto* display = syncedDisplay();
        ::Window owner {};

        // XGetTransientForHint returns zero when the window has no WM_TRANSIENT_FOR property,
        // which becomes null here.
        if (display == nullptr || window == nullptr || ::XGetTransientForHint (display, toWindow (window), &owner) == 0)
            return nullptr;

        return toHandle (owner);
    }

    bool isNativeWindowAbove (void* upper, void* lower)
    {
        // Windows whose parents differ, or whose parent cannot be read, are never compared and
        // answer false.
        const auto parent = nativeParentWindow (upper);

        if (parent == nullptr || parent != nativeParentWindow (lower))
            return false;

        // In the bottom-first list a later index means higher in the stack. With siblings [a, b,
        // c], isNativeWindowAbove (c, a) is true and isNativeWindowAbove (a, c) is false.
        const auto siblings = nativeChildWindows (parent);
        const auto upperAt = std::find (siblings.begin(), siblings.end(), upper);
        const auto lowerAt = std::find (siblings.begin(), siblings.end(), lower);
        // Either window missing from the sibling list, or the same window passed twice, gives
        // false.
        return upperAt != siblings.end() && lowerAt != siblings.end() && upperAt > lowerAt;
    }

    void* nativeFocusWindow()
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        auto* display = syncedDisplay();

        if (display == nullptr)
            return nullptr;

        ::Window focus {};
        // XGetInputFocus needs somewhere to write the revert-to mode, which is not used. The focus
        // it reports is passed on unchanged as a handle.
        int revert = 0;
        ::XGetInputFocus (display, &focus, &revert);
        return toHandle (focus);
    }

    // Under the X lock, reads the whole window with XGetImage as a ZPixmap of all planes, then
    // converts it pixel by pixel through the image's channel masks.
    juce::Image grabNativeWindow (void* window)
    {
        const juce::XWindowSystemUtilities::ScopedXLock lock;
        auto* display = syncedDisplay();

        if (display == nullptr || window == nullptr)
            return {};

        XWindowAttributes attributes {};

        // A window that is not viewable has nothing on the display to read, so it yields an
        // invalid image like any other failure.
        if (::XGetWindowAttributes (display, toWindow (window), &attributes) == 0 || attributes.map_state != IsViewable)
            return {};

        auto* ximage = ::XGetImage (display, toWindow (window), 0, 0, (unsigned int) attributes.width, (unsigned int) attributes.height, AllPlanes, ZPixmap);

        if (ximage == nullptr)
            return {};

        // Not cleared, since the loops below write every pixel.
        juce::Image image (juce::Image::RGB, attributes.width, attributes.height, false);

        for (int y = 0; y < attributes.height; ++y)
        {
            for (int x = 0; x < attributes.width; ++x)
            {
                // XGetPixel deals with the image's depth and byte order; channelOf then scales
                // each masked channel to eight bits.
                const auto pixel = XGetPixel (ximage, x, y);
                image.setPixelAt (x, y, juce::Colour ((juce::uint8) channelOf (pixel, ximage->red_mask), (juce::uint8) channelOf (pixel, ximage->green_mask), (juce::uint8) channelOf (pixel, ximage->blue_mask)));
            }
        }

        // Frees the XImage and the pixel data X allocated for it.
        XDestroyImage (ximage);
        return image;
    }
} // namespace kalvor::testsupport
