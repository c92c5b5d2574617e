#pragma once

namespace kalvor::testsupport
{
    /** Makes the framework forget the typefaces and text layouts it has cached. It keeps
        them by font name, and a font that names no typeface ("<Sans-Serif>") takes the one
        of the default look-and-feel: once a test has changed the look, the texts of the
        tests after it would be drawn with the glyph positions of that look's typeface.
        The test program calls it after each test. Message thread only. */
    void forgetTextLayouts();
} // namespace kalvor::testsupport
