// The SDK's headers declare the plug-in view interfaces' ids, but none of the sources Debian's
// JUCE carries defines them (JUCE's own wrapper does it privately); the edit controller's
// view class needs them.

#include <pluginterfaces/gui/iplugview.h>

namespace Steinberg
{
    DEF_CLASS_IID (IPlugView)
    DEF_CLASS_IID (IPlugFrame)
} // namespace Steinberg
