#pragma once

// The VST3 SDK's interfaces, which come with the framework, for the plug-in host's few files
// that speak to a VST3 plug-in directly (its note names), and the SDK's memory stream, whose
// code the framework compiles with its VST3 host. Only their sources include this, so no SDK
// type reaches further. The SDK's headers compile with the framework's warnings off.

#include <juce_core/juce_core.h>

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wnon-virtual-dtor",
                                     "-Wshadow",
                                     "-Wsign-conversion",
                                     "-Wconversion",
                                     "-Wextra-semi",
                                     "-Wzero-as-null-pointer-constant",
                                     "-Wunused-parameter",
                                     "-Wpedantic")
#include <pluginterfaces/base/funknown.h>
#include <pluginterfaces/base/ibstream.h>
#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/base/smartpointer.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstunits.h>
#include <public.sdk/source/common/memorystream.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE
