#pragma once

#include <filesystem>

namespace quillora {

// The folder of the app's pictures: $QUILLORA_ASSETS_DIR when set; else share/quillora/assets
// beside an installed executable; else the assets/ folder of the source tree the program was
// built from (a run from the build tree).
std::filesystem::path FindAssetsDir();

}  // namespace quillora
