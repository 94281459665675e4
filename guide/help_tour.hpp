#pragma once

#include "app/main_scene.hpp"

namespace quillora {

class Element;
class FirstHelpCtrl;

// The guided tour's part of a main scene, for the scene to connect.
struct TourPart {
    // Its ActiveHelp opens the tour from the first step: what a request for the tour (the system
    // menu's) is connected to.
    FirstHelpCtrl& ctrl;
};

// The guided tour over the whole screen, with steps that explain the scene it is built into; it
// opens by itself while the first-use marker is missing. Built after everything else of the
// scene, so that it lies on top.
TourPart BuildHelpTour(Element& root, MainScene scene);

}  // namespace quillora
