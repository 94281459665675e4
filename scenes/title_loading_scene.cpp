#include "app/scene_basics.hpp"
#include "app/title_loading_screen.hpp"
#include "scenes/scene_builders.hpp"

namespace quillora {

void BuildTitleLoading(Engine&, Element& root) {
    BuildTitleLoadingScreen(root);
    AddSceneBasics(root);
}

}  // namespace quillora
