/*
 * Reverse lookups over the generated resource tables. A resource name maps to its original file
 * name by its position in namedResourceList. A file name maps back to data by passing every name
 * through that first lookup and fetching the first match through getNamedResource.
 */
#include "ui/style/BinaryDataLookup.h"

#include <cstring>

namespace BinaryData
{
    const char* getNamedResourceFilename (const char* resourceNameUTF8)
    {
        if (resourceNameUTF8 == nullptr)
            return nullptr;

        for (int i = 0; i < namedResourceListSize; ++i)
            if (std::strcmp (namedResourceList[i], resourceNameUTF8) == 0)
                return originalFilenames[i];

        return nullptr;
    }

    const char* getResourceByFilename (const char* fileName, int& dataSizeInBytes)
    {
        if (fileName != nullptr)
            for (int i = 0; i < namedResourceListSize; ++i)
                if (const auto* candidate = getNamedResourceFilename (namedResourceList[i]); candidate != nullptr && std::strcmp (candidate, fileName) == 0)
                    return getNamedResource (namedResourceList[i], dataSizeInBytes);

        // The size is zeroed on every miss, including a null file name.
        dataSizeInBytes = 0;
        return nullptr;
    }
} // namespace BinaryData
