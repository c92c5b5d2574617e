#pragma once

#include <BinaryData.h>

/** Lookups over the embedded resources beside the ones the resource compiler generates
    (BinaryData::getNamedResource, BinaryData::namedResourceList,
    BinaryData::originalFilenames). */
namespace BinaryData
{
    /** The names of all embedded resources (namedResourceListSize of them), in the fixed
        order of the resource list. */
    inline const char* const* const resourceNames = namedResourceList;

    /** The file name under which the named resource was embedded ("rack-tom.png" for
        "racktom_png"); null for a null pointer or a name that is not in the list. The
        name is compared byte for byte. */
    const char* getNamedResourceFilename (const char* resourceNameUTF8);

    /** The data and size of the first resource embedded under exactly this file name
        (case-sensitive); null and size 0 when there is none. */
    const char* getResourceByFilename (const char* fileName, int& dataSizeInBytes);
} // namespace BinaryData
