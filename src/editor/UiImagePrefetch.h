#pragma once

namespace solbrak::ui
{
// Decodes every panel image of one resolution that the shared image cache does not hold yet, on
// several threads at once, and puts them in the cache. The first frame of the first editor in a
// process needs nearly all of them (the knobs' film strips are most of the work), and one after
// the other they take the better part of a second at 2x. Message thread only; returns once all
// are in the cache.
void prefetchUiImages (bool hiDpi);
} // namespace solbrak::ui
