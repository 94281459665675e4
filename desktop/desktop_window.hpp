#pragma once

#include <SDL.h>

#include <cstdint>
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

    // Takes the window's events: fingers, the wheel and keys go to the engine's input, F11
    // switches full screen. False once the learner closed the window.
    bool PumpEvents();
    // Sleeps until an event arrives (and takes it, as PumpEvents does) or `milliseconds` pass.
    void WaitForEvent(int milliseconds);
    // Whether the window needs drawing although the tree did not change (first frame, shown
    // again, resized).
    bool NeedsPresent() const { return needsPresent_; }
    // Draws the tree and shows it.
    void Present();
    std::int64_t FramesPresented() const { return presented_; }
    bool FullScreen() const;

    SDL_Window* Window() const { return window_; }
    // Where a layout point (y up) is in window coordinates (for driving the window in tests).
    SDL_FPoint LayoutToWindow(Vec2 layout) const;
    // Window coordinates to layout units.
    Vec2 WindowToLayout(float x, float y) const;

    // The window size for a 720 × 1280 screen on a display whose usable area is `usable`.
    static SDL_Point FittedSize(const SDL_Rect& usable);

    // Layout units the list moves per notch of the wheel: about half a row.
    static constexpr float WheelStep = 80;

    struct Token {};
    DesktopWindow(Token, Engine& engine, Renderer& renderer, SDL_Window* window);

private:
    void HandleEvent(const SDL_Event& event);
    void HandleKey(const SDL_KeyboardEvent& key);
    void ToggleFullScreen();
    // Small finger numbers for the engine: the first finger down is 0, as drags expect.
    int FingerSlot(SDL_FingerID id, bool allocate);
    void ReleaseSlot(SDL_FingerID id);
    void SyncOutputSize();

    Engine& engine_;
    Renderer& renderer_;
    SDL_Window* window_;
    std::map<SDL_FingerID, int> fingers_;
    bool closed_ = false;
    bool needsPresent_ = true;
    std::int64_t presented_ = 0;
    static constexpr SDL_FingerID MouseFinger = -1;
};

}  // namespace quillora
