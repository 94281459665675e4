/*
 * Declares the functions that fill a scene's root element, one per scene.
 */
#pragma once

namespace quillora {

class Engine;
class Element;

void BuildTitleLoading(Engine& engine, Element& root);
void BuildLessonSpeak(Engine& engine, Element& root);
void BuildEveryDaySpeak(Engine& engine, Element& root);

}  // namespace quillora
