/*
 * Gives the generated resource table the header's names and adds a lookup by source file name,
 * which walks the table and hands the matching identifier to getNamedResource.
 */
#include "resources/UiResources.h"

// The generated header declares the lookup again; both declarations are the same function.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wredundant-decls"
#include <UiResourceData.h>
#pragma GCC diagnostic pop

#include <cstring>

namespace uiResources
{
const char* const* const resourceNames = namedResourceList;
const char* const* const sourceFileNames = originalFilenames;
const int resourceCount = namedResourceListSize;

const char* getResourceForFileName (const char* fileName, int& dataSizeInBytes)
{
    // Zeroed first, so every null return reports size 0.
    dataSizeInBytes = 0;
    if (fileName == nullptr)
        return nullptr;
    // A linear search in table order, so the first match wins.
    for (int i = 0; i < resourceCount; ++i)
        if (std::strcmp (sourceFileNames[i], fileName) == 0)
            return getNamedResource (resourceNames[i], dataSizeInBytes);
    return nullptr;
}
} // namespace uiResources
