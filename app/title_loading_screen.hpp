#pragma once

namespace quillora {

class Element;

// The start-up screen: the app's mark, name and tagline on the brand colour, the version under
// them, and the SystemLoadingCtrl that shows the version and opens the next scene.
void BuildTitleLoadingScreen(Element& root);

}  // namespace quillora
