#pragma once

// Lets MediaFile open its demuxer through this library. Whoever starts the
// process (the program's main, the test main, the benchmark main) calls it
// once before any media file is opened.
void installMediaIOHooks();
