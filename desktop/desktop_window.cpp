/*
 * Opens an SDL window, turns its events into touches, wheel steps and key presses for the engine,
 * and copies the renderer's frames onto the window's surface. Events come in through PumpEvents or
 * WaitForEvent and are sorted by HandleEvent; pointer positions pass through WindowToLayout, and
 * touches and the mouse button get a slot from fingers_ before the engine's input sees them.
 * Closing only sets closed_, which the next PumpEvents reports. Changes to the window set
 * needsPresent_, which stays set until Present draws again.
 */
#include "desktop/desktop_window.hpp"

#include <algorithm>
#include <cmath>

#include "platform/core/engine.hpp"
#include "platform/render/picture_loader.hpp"
#include "platform/render/renderer.hpp"

namespace quillora {

// The tighter side decides the scale, and the window never grows past 720 × 1280. A usable area of
// 1920 × 1080 gives 1080 * 0.92 / 1280 = 0.776 by height and 2.45 by width, so the window is 559 ×
// 994. An empty area keeps the scale at 1.
SDL_Point DesktopWindow::FittedSize(const SDL_Rect& usable) {
    constexpr float width = 720, height = 1280;
    // Leave room for the window's frame and the desktop's panels.
    float scale = 1;
    if (usable.w > 0 && usable.h > 0) {
        scale = std::min({1.0f, static_cast<float>(usable.h) * 0.92f / height,
                          static_cast<float>(usable.w) * 0.92f / width});
    }
    // On a tiny display the window stops shrinking at 180 × 320, the same minimum that Open sets
    // for resizing by hand.
    scale = std::max(scale, 0.25f);
    return {static_cast<int>(std::lround(width * scale)), static_cast<int>(std::lround(height * scale))};
}

std::unique_ptr<DesktopWindow> DesktopWindow::Open(Engine& engine, Renderer& renderer, std::string& error) {
    SDL_Rect usable{};
    const int display = 0;
    // Without known bounds the zero size makes FittedSize fall back to the full 720 × 1280.
    if (SDL_GetDisplayUsableBounds(display, &usable) != 0) usable = {0, 0, 0, 0};
    const SDL_Point size = FittedSize(usable);
    // With high DPI allowed the window may have more pixels than window units, so the two sizes
    // are queried separately below.
    SDL_Window* window = SDL_CreateWindow("Quillora", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, size.x,
                                          size.y, SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (window == nullptr) {
        error = std::string("cannot open a window: ") + SDL_GetError();
        return nullptr;
    }
    SDL_SetWindowMinimumSize(window, 180, 320);
    PictureLoader pictures(renderer.AssetsDir());
    // The icon is optional: if the picture does not load, the window opens without one.
    if (sdl::Surface icon = pictures.Load("app_mark", 64, 64)) SDL_SetWindowIcon(window, icon.get());
    // From here the object owns the window, and its destructor destroys it.
    auto self = std::make_unique<DesktopWindow>(Token{}, engine, renderer, window);
    self->SyncOutputSize();
    return self;
}

DesktopWindow::DesktopWindow(Token, Engine& engine, Renderer& renderer, SDL_Window* window)
    : engine_(engine), renderer_(renderer), window_(window) {}

// Must run before SDL_Quit. RunDesktop declares its window after the SdlSession, so the window
// goes first.
DesktopWindow::~DesktopWindow() { SDL_DestroyWindow(window_); }

void DesktopWindow::SyncOutputSize() {
    int w = 0, h = 0;
    SDL_GetWindowSizeInPixels(window_, &w, &h);
    // The renderer is never given a zero size, whatever SDL reports for the window.
    renderer_.SetOutputSize(std::max(1, w), std::max(1, h));
}

// Goes from window units to pixels, then lets the renderer map pixels to layout. In a window 720
// units and 1440 pixels wide, sx is 2 and x = 100 becomes pixel 200. A window size of zero falls
// back to a factor of 1 instead of dividing by it.
Vec2 DesktopWindow::WindowToLayout(float x, float y) const {
    int ww = 0, wh = 0, pw = 0, ph = 0;
    SDL_GetWindowSize(window_, &ww, &wh);
    SDL_GetWindowSizeInPixels(window_, &pw, &ph);
    const float sx = ww > 0 ? static_cast<float>(pw) / static_cast<float>(ww) : 1;
    const float sy = wh > 0 ? static_cast<float>(ph) / static_cast<float>(wh) : 1;
    return renderer_.PixelToLayout({x * sx, y * sy});
}

SDL_FPoint DesktopWindow::LayoutToWindow(Vec2 layout) const {
    // The inverse of WindowToLayout, from two points of the same linear map.
    const Vec2 origin = WindowToLayout(0, 0);
    // The step between the two points is the scale of each axis, negative for y because layout y
    // points up. If window y 0 and 1 map to layout 1280 and 1279, ky is -1 and layout y 1000 comes
    // back as (1000 - 1280) / -1 = 280.
    const Vec2 unit = WindowToLayout(1, 1);
    const float kx = unit.x - origin.x, ky = unit.y - origin.y;
    return {(layout.x - origin.x) / kx, (layout.y - origin.y) / ky};
}

// Returns the slot an id already holds; otherwise takes the lowest free one, or returns -1 when
// `allocate` is false. With slots 0 and 1 held, lifting 0 makes the next new finger 0 again while
// the other stays 1.
int DesktopWindow::FingerSlot(SDL_FingerID id, bool allocate) {
    if (auto it = fingers_.find(id); it != fingers_.end()) return it->second;
    if (!allocate) return -1;
    int slot = 0;
    while (std::any_of(fingers_.begin(), fingers_.end(), [slot](const auto& f) { return f.second == slot; }))
        ++slot;
    fingers_[id] = slot;
    return slot;
}

void DesktopWindow::ReleaseSlot(SDL_FingerID id) { fingers_.erase(id); }

bool DesktopWindow::PumpEvents() {
    SDL_Event event;
    while (SDL_PollEvent(&event) != 0) HandleEvent(event);
    // closed_ is never reset, so a close taken by WaitForEvent is still reported here on the next
    // call.
    return !closed_;
}

void DesktopWindow::WaitForEvent(int milliseconds) {
    SDL_Event event;
    // At least one millisecond, because SDL takes a negative timeout as waiting without end. Only
    // one event is handled; others stay queued for PumpEvents.
    if (SDL_WaitEventTimeout(&event, std::max(1, milliseconds)) != 0) HandleEvent(event);
}

bool DesktopWindow::FullScreen() const {
    // SDL_WINDOW_FULLSCREEN_DESKTOP is more than one bit and shares one with
    // SDL_WINDOW_FULLSCREEN, so the whole mask has to match.
    return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) == SDL_WINDOW_FULLSCREEN_DESKTOP;
}

void DesktopWindow::ToggleFullScreen() {
    SDL_SetWindowFullscreen(window_, FullScreen() ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    SyncOutputSize();
    needsPresent_ = true;
}

void DesktopWindow::HandleKey(const SDL_KeyboardEvent& key) {
    // Shortcuts of the desktop (Ctrl+R and the like) are not the app's keys.
    if ((key.keysym.mod & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) != 0) return;
    const SDL_Keycode code = key.keysym.sym;
    if (code == SDLK_F11) {
        // Key repeat is ignored, or holding F11 would flip the mode back and forth.
        if (key.repeat == 0) ToggleFullScreen();
        return;
    }
    KeyInput& keys = engine_.Keys();
    // Held arrows walk on through the list; a held R or Space must not start and stop again.
    switch (code) {
        case SDLK_UP:
            keys.Press(Key::Up);
            break;
        case SDLK_DOWN:
            keys.Press(Key::Down);
            break;
        case SDLK_LEFT:
            keys.Press(Key::Left);
            break;
        case SDLK_RIGHT:
            keys.Press(Key::Right);
            break;
        case SDLK_SPACE:
            if (key.repeat == 0) keys.Press(Key::Space);
            break;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            if (key.repeat == 0) keys.Press(Key::Enter);
            break;
        case SDLK_r:
            if (key.repeat == 0) keys.Press(Key::R);
            break;
        case SDLK_ESCAPE:
            if (key.repeat == 0) keys.Press(Key::Escape);
            break;
        // A held - or = steps once: the speed has three steps, not a ramp.
        case SDLK_MINUS:
        case SDLK_KP_MINUS:
            if (key.repeat == 0) keys.Press(Key::Minus);
            break;
        // SDL's keycode ignores Shift, so where plus is Shift and = it arrives as SDLK_EQUALS;
        // SDLK_PLUS comes from layouts that give plus its own key.
        case SDLK_EQUALS:
        case SDLK_PLUS:
        case SDLK_KP_PLUS:
            if (key.repeat == 0) keys.Press(Key::Equals);
            break;
        default:
            break;
    }
}

void DesktopWindow::HandleEvent(const SDL_Event& event) {
    TouchInput& input = engine_.Input();
    switch (event.type) {
        case SDL_QUIT:
            closed_ = true;
            break;
        case SDL_KEYDOWN:
            // An id of 0 names no window; such keys are taken too, while those of another window
            // are not.
            if (event.key.windowID == 0 || event.key.windowID == SDL_GetWindowID(window_))
                HandleKey(event.key);
            break;
        case SDL_MOUSEWHEEL: {
            // Mouse events that SDL makes out of touches carry this id. The touch also arrives as
            // finger events, so taking both would count it twice.
            if (event.wheel.which == SDL_TOUCH_MOUSEID) break;
            // A notch moves the list by about half a row; touchpads send fractions of notches.
            float notches = event.wheel.preciseY;
            // Flipped devices report the opposite sign; undoing it first lets the line below treat
            // both kinds alike. One notch up is then 1 and is passed on as -80.
            if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) notches = -notches;
            // Wheel up shows what lies above: the content moves down.
            input.Wheel(WindowToLayout(static_cast<float>(event.wheel.mouseX),
                                       static_cast<float>(event.wheel.mouseY)),
                        -notches * WheelStep);
            break;
        }
        case SDL_MOUSEBUTTONDOWN:
            if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT) break;
            input.Down(FingerSlot(MouseFinger, true), WindowToLayout(static_cast<float>(event.button.x),
                                                                     static_cast<float>(event.button.y)));
            break;
        case SDL_MOUSEMOTION: {
            if (event.motion.which == SDL_TOUCH_MOUSEID) break;
            // The mouse holds a slot only while its left button is down, so hovering sends no
            // moves.
            const int slot = FingerSlot(MouseFinger, false);
            if (slot >= 0)
                input.Move(slot, WindowToLayout(static_cast<float>(event.motion.x),
                                                static_cast<float>(event.motion.y)));
            break;
        }
        case SDL_MOUSEBUTTONUP: {
            if (event.button.which == SDL_TOUCH_MOUSEID || event.button.button != SDL_BUTTON_LEFT) break;
            const int slot = FingerSlot(MouseFinger, false);
            if (slot < 0) break;
            input.Up(slot,
                     WindowToLayout(static_cast<float>(event.button.x), static_cast<float>(event.button.y)));
            ReleaseSlot(MouseFinger);
            break;
        }
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
            int ww = 0, wh = 0;
            SDL_GetWindowSize(window_, &ww, &wh);
            // SDL gives touch positions as fractions of the window, so 0.5 across a 720 wide
            // window is x = 360 before the conversion.
            const Vec2 point = WindowToLayout(event.tfinger.x * static_cast<float>(ww),
                                              event.tfinger.y * static_cast<float>(wh));
            // Only a finger going down may take a slot; moves and lifts of an unknown finger are
            // dropped.
            const int slot = FingerSlot(event.tfinger.fingerId, event.type == SDL_FINGERDOWN);
            if (slot < 0) break;
            if (event.type == SDL_FINGERDOWN) input.Down(slot, point);
            if (event.type == SDL_FINGERMOTION) input.Move(slot, point);
            if (event.type == SDL_FINGERUP) {
                input.Up(slot, point);
                ReleaseSlot(event.tfinger.fingerId);
            }
            break;
        }
        case SDL_WINDOWEVENT:
            if (event.window.windowID != SDL_GetWindowID(window_)) break;
            if (event.window.event == SDL_WINDOWEVENT_CLOSE) closed_ = true;
            if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) SyncOutputSize();
            if (event.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                event.window.event == SDL_WINDOWEVENT_EXPOSED ||
                event.window.event == SDL_WINDOWEVENT_SHOWN ||
                event.window.event == SDL_WINDOWEVENT_RESTORED) {
                // The pixels on screen may be stale or lost although the tree did not change, so
                // the main loop must draw without waiting for the engine to ask.
                needsPresent_ = true;
            }
            if (event.window.event == SDL_WINDOWEVENT_FOCUS_LOST) {
                // A button released outside the window never comes back: lift every finger.
                for (const auto& [id, slot] : fingers_) input.Up(slot, {-1, -1});
                // If the release does arrive later, it finds no slot and is ignored, so the engine
                // does not get a second Up.
                fingers_.clear();
            }
            break;
        default:
            break;
    }
}

void DesktopWindow::Present() {
    needsPresent_ = false;
    ++presented_;
    // Comes before Render so the frame is drawn at the window's current pixel size, even if no
    // size event has been handled yet.
    SyncOutputSize();
    renderer_.Render();
    SDL_Surface* frame = renderer_.Surface();
    // Fetched anew for every frame, since SDL invalidates the window's surface when the window is
    // resized. SDL owns it, so it is not freed here.
    SDL_Surface* screen = SDL_GetWindowSurface(window_);
    if (frame == nullptr || screen == nullptr) return;
    if (frame->w == screen->w && frame->h == screen->h) {
        SDL_BlitSurface(frame, nullptr, screen, nullptr);
    } else {
        // When the sizes differ the frame is stretched to fill the window, each axis by its own
        // factor.
        SDL_BlitScaled(frame, nullptr, screen, nullptr);
    }
    SDL_UpdateWindowSurface(window_);
}

}  // namespace quillora
