#include "desktop/quiet_sound_library.hpp"

#include <alsa/asoundlib.h>

namespace quillora {

namespace {
// The library's messages explain its own probing ("cannot find card '0'"); what matters to the
// learner is whether a device opened, which the app reports itself.
void Discard(const char*, int, const char*, int, const char*, ...) {}
}  // namespace

void QuietSoundLibrary() { snd_lib_error_set_handler(&Discard); }

}  // namespace quillora
