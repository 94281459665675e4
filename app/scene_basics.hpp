#pragma once

namespace quillora {

class Element;

// What every scene holds: the receiver of the deep link, which may arrive at any moment, and
// the setting of the service addresses.
void AddSceneBasics(Element& root);

}  // namespace quillora
