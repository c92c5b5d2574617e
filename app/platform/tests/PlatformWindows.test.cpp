/*
 * Tests platform::moveChildWindow on real native windows. A desktop parent gets two native child
 * windows, and the test records the native stacking order of the parent's children and the focused
 * window. It then moves one child to three positions: inside the parent, the origin, and one
 * partly outside. After each move it checks that the child has the new position and its old 80x60
 * size, the same parent, the same order among its siblings, and unchanged focus. A null handle
 * must be refused.
 */
#include "app/platform/PlatformWindows.h"

#include "testsupport/NativeWindows.h"

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <algorithm>
#include <memory>

using namespace kalvor::studio;
namespace testsupport = kalvor::testsupport;

namespace
{
    void* windowOf (juce::Component& component)
    {
        // getPeer() is null until the component is on the desktop, so this is only called after
        // addToDesktop.
        return component.getPeer()->getNativeHandle();
    }

    /** A native child window of the parent's window, as an embedded editor's carrier is. */
    std::unique_ptr<juce::Component> makeChildWindow (juce::Component& parent, juce::Rectangle<int> bounds)
    {
        auto child = std::make_unique<juce::Component>();
        child->setOpaque (true);
        // Passing the parent's native handle makes this a child of the parent's window, so the
        // parent must already be on the desktop.
        child->addToDesktop (0, windowOf (parent));
        child->setBounds (bounds);
        child->setVisible (true);
        return child;
    }
} // namespace

TEST (PlatformWindows, MovesAChildWindowWithoutResizingRestackingOrFocusingIt)
{
    juce::Component parent;
    parent.setOpaque (true);
    parent.setBounds (100, 100, 400, 300);
    parent.addToDesktop (0);
    parent.setVisible (true);

    auto moved = makeChildWindow (parent, { 0, 0, 80, 60 });
    // A second child gives the stacking order something to show, since a lone child could be
    // raised or lowered without any visible change in the list.
    auto sibling = makeChildWindow (parent, { 200, 200, 50, 40 });
    const auto orderBefore = testsupport::nativeChildWindows (windowOf (parent));
    const auto focusBefore = testsupport::nativeFocusWindow();
    // X puts a new child window on top of its siblings, Windows below them: only the order
    // kept matters.
    ASSERT_EQ (orderBefore.size(), 2u);
    ASSERT_NE (std::find (orderBefore.begin(), orderBefore.end(), windowOf (*sibling)), orderBefore.end());

    struct Case
    {
        int x, y;
    };

    // Positions are relative to the parent. The last case has a negative x and reaches past the
    // parent's 300-pixel height (250 + 60), so it lies partly outside the parent.
    for (const auto target : { Case { 30, 20 }, Case { 0, 0 }, Case { -15, 250 } })
    {
        SCOPED_TRACE (juce::String (target.x) + ", " + juce::String (target.y));
        ASSERT_TRUE (platform::moveChildWindow (windowOf (*moved), target.x, target.y));

        const auto geometry = testsupport::nativeWindowGeometry (windowOf (*moved));
        ASSERT_TRUE (geometry.has_value());
        EXPECT_EQ (geometry->x, target.x);
        EXPECT_EQ (geometry->y, target.y);
        EXPECT_EQ (geometry->width, 80);
        EXPECT_EQ (geometry->height, 60);
        EXPECT_EQ (testsupport::nativeParentWindow (windowOf (*moved)), windowOf (parent));
        EXPECT_EQ (testsupport::nativeChildWindows (windowOf (parent)), orderBefore);
        EXPECT_EQ (testsupport::nativeFocusWindow(), focusBefore);
    }
}

TEST (PlatformWindows, RefusesAMissingWindow)
{
    EXPECT_FALSE (platform::moveChildWindow (nullptr, 10, 10));
}
