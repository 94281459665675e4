#pragma once

#include <SDL.h>

#include <map>
#include <memory>
#include <string>

#include "platform/core/geometry.hpp"

namespace quillora {

class Engine;
class Renderer;

// The portrait window on the desktop: a 720 × 1280 phone screen scaled to fit the display.
// The renderer draws at the window's pixel size, so text stays sharp; mouse and touch are the
// learner's fingers.
class DesktopWindow {
public:
    // SDL's video must be initialised. Null with `error` set when no window can be opened.
    static std::unique_ptr<DesktopWindow> Open(Engine& engine, Renderer& renderer, std::string& error);
    ~DesktopWindow();
    DesktopWindow(const DesktopWindow&) = delete;
    DesktopWindow& operator=(const DesktopWindow&) = delete;

    // Takes the window's events: fingers go to the engine's input. False once the learner
    // closed the window.
    bool PumpEvents();
    // Draws the tree and shows it.
    void Present();

    SDL_Window* Window() const { return window_; }
    // Where a layout point (y up) is in window coordinates (for driving the window in tests).
    SDL_FPoint LayoutToWindow(Vec2 layout) const;
    // Window coordinates to layout units.
    Vec2 WindowToLayout(float x, float y) const;

    // The window size for a 720 × 1280 screen on a display whose usable area is `usable`.
    static SDL_Point FittedSize(const SDL_Rect& usable);

    struct Token {};
    DesktopWindow(Token, Engine& engine, Renderer& renderer, SDL_Window* window);

private:
    void HandleEvent(const SDL_Event& event);
    // Small finger numbers for the engine: the first finger down is 0, as drags expect.
    int FingerSlot(SDL_FingerID id, bool allocate);
    void ReleaseSlot(SDL_FingerID id);
    void SyncOutputSize();

    Engine& engine_;
    Renderer& renderer_;
    SDL_Window* window_;
    std::map<SDL_FingerID, int> fingers_;
    static constexpr SDL_FingerID MouseFinger = -1;
};

}  // namespace quillora
