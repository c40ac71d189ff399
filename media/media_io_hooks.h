#pragma once

// Lets MediaFile open its demuxer through this library. Safe to call more
// than once; the audio reader installs them when it is made.
void installMediaIOHooks();
