#pragma once

#include <string>

namespace kalvor::testsupport
{
    /** The text of a valid instrument-form kit file, pretty-printed like the studio writes
    it. Each instrument has a name, an identity and `articulationsPerInstrument` sounds
    ("sounds/pad<i>-<j>.k-studio"): the first half share the mapping "pad<i> hihat" with
    saved controller ranges, the next two share an unmapped group with ranges, and the
    rest have mappings of their own ("pad<i> note<j>"). Mappings are unique to their
    instrument. */
    std::string largeKitText (int instruments, int articulationsPerInstrument);
} // namespace kalvor::testsupport
