#pragma once

namespace quillora {

// The sound library under SDL prints about eight lines to the terminal for every attempt to
// open a device that is not there; the app says once in its own log what it found instead.
// Call before SDL's audio starts.
void QuietSoundLibrary();

}  // namespace quillora
