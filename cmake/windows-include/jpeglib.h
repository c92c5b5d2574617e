// Seen by JUCE's JPEG code in the Windows build before libjpeg's own header.
//
// JUCE includes libjpeg inside a namespace of its own and then names that namespace's
// `boolean`. On Windows, libjpeg's configuration leaves `boolean` to the system's
// rpcndr.h, which declares it globally (as the same unsigned char), so the namespace has
// none: give it the global one.

// A stand-in for a system header, and treated as one: #include_next is a GCC extension
// that -Wpedantic would otherwise report in every file that includes it.
#pragma GCC system_header

#include_next <jpeglib.h>

#if defined(_WIN32) && defined(__RPCNDR_H__)
using ::boolean;
#endif
