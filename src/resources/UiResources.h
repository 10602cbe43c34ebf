#pragma once

// The compiled-in UI resources: panel images at 1x and 2x, the layout file and the logos, in one
// table. The table and its lookup by identifier are generated at build time; the lookup by source
// file name walks the table in order.

namespace uiResources
{
// Bytes of the resource with that identifier ("smash_2x_png", "ui_layout_json"), or null with
// size 0 for a null, empty or unknown identifier.
const char* getNamedResource (const char* resourceNameUTF8, int& dataSizeInBytes);

// Identifiers and source file names, parallel, in table order.
extern const char* const* const resourceNames;
extern const char* const* const sourceFileNames;
extern const int resourceCount;

// Bytes of the first resource whose source file name is exactly fileName ("smash_2x.png"), or
// null with size 0.
const char* getResourceForFileName (const char* fileName, int& dataSizeInBytes);
} // namespace uiResources
