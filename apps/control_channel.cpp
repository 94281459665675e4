/*
 * Turns a line of JSON into engine calls and the outcome back into a line of JSON. Handle parses
 * the line, answers "quit" itself and passes the rest to Impl::Run, which picks the branch by
 * command name, finds elements in the live tree, feeds input to the engine and steps it where the
 * command needs frames. Between commands it keeps a finger held by "drag", the added commands and
 * the quit flag. Points inside are in layout space with y up; TopLeftRect, FromTopLeft and the
 * drag loop convert from or to the y-down form of the protocol.
 */
#include "apps/control_channel.hpp"

#include <chrono>
#include <cmath>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <thread>

#include "platform/core/engine.hpp"

namespace quillora {

using nlohmann::json;

namespace {

json ColorJson(Color c) { return json::array({c.r, c.g, c.b, c.a}); }

// Screen rectangle with the origin at the top-left, y down.
json TopLeftRect(Engine& engine, const Element& e) {
    const Rect r = e.ScreenRect();
    // The top edge is at r.y + r.h when y grows upwards, so the distance from the top is the
    // height less that sum: y 100 and h 50 give LayoutHeight - 150.
    return json::array({r.x, Engine::LayoutHeight - (r.y + r.h), r.w, r.h});
    (void)engine;
}

// Describes an element and, by recursion, its whole subtree, hidden elements included. Keys such
// as "text", "picture", "tap" and "children" are present only when the element has that part, so a
// reader must test for them.
json ElementJson(Engine& engine, Element& e) {
    json j;
    j["name"] = e.Name();
    j["shown"] = e.Shown();
    j["active"] = e.ActiveInTree();
    j["pos"] = json::array({e.AnchoredPosition().x, e.AnchoredPosition().y});
    const Vec2 size = e.Size();
    j["size"] = json::array({size.x, size.y});
    j["pivot"] = json::array({e.Pivot().x, e.Pivot().y});
    j["scale"] = json::array({e.LocalScale().x, e.LocalScale().y, e.LocalScale().z});
    j["rotation"] = e.Rotation();
    j["rect"] = TopLeftRect(engine, e);
    const Element& shown = e;  // read only: asks for no layout
    if (const Label* l = shown.GetLabel()) {
        j["text"] = l->text;
        j["text_color"] = ColorJson(l->color);
    }
    if (const Image* img = e.GetImage()) {
        j["color"] = ColorJson(img->color);
        j["picture"] = img->picture;
    }
    if (const RawImage* raw = e.GetRawImage()) {
        // An image element that has no texture yet answers null, which differs from having no
        // "texture" key at all.
        j["texture"] =
            raw->texture ? json::array({raw->texture->width, raw->texture->height}) : json(nullptr);
    }
    if (const ScrollBar* s = e.GetScrollBar()) j["scroll"] = s->Value();
    if (e.GetTap() != nullptr) j["tap"] = e.GetTap()->handlerName;
    if (!e.Components().empty()) {
        json comps = json::array();
        for (const auto& c : e.Components()) {
            if (!c->Removed()) comps.push_back(std::string(c->TypeName()));
        }
        j["components"] = std::move(comps);
    }
    if (e.ChildCount() > 0) {
        json children = json::array();
        for (std::size_t i = 0; i < e.ChildCount(); ++i) children.push_back(ElementJson(engine, e.Child(i)));
        j["children"] = std::move(children);
    }
    return j;
}

// The replace handler matters here: dump throws on invalid UTF-8 by default, and Handle calls this
// from its catch block, where a second exception would escape. The indent of -1 keeps the reply on
// one line.
std::string Error(std::string_view message) {
    return json{{"ok", false}, {"error", std::string(message)}}.dump(-1, ' ', false,
                                                                     json::error_handler_t::replace);
}

// A string "path" wins over "name"; with neither, the result is null. A name is searched depth
// first, parents before children. If a hidden match comes first and a shown one later, any holds
// the first, shown the second, and the second is returned.
Element* FindElement(Engine& engine, const json& cmd) {
    if (cmd.contains("path") && cmd["path"].is_string())
        return engine.Root().FindPath(cmd["path"].get<std::string>());
    if (!cmd.contains("name") || !cmd["name"].is_string()) return nullptr;
    const std::string name = cmd["name"].get<std::string>();
    // Prefer an element that is on screen: templates share names with nothing, but a hidden
    // copy should not shadow a shown one.
    Element* any = nullptr;
    Element* shown = nullptr;
    std::function<void(Element&)> walk = [&](Element& e) {
        // Once a shown match is found, the calls still open on the stack go on through their
        // siblings, and this makes each of those visits return at once.
        if (shown != nullptr) return;
        if (e.Name() == name) {
            if (any == nullptr) any = &e;
            if (e.ActiveInTree()) {
                shown = &e;
                return;
            }
        }
        for (std::size_t i = 0; i < e.ChildCount(); ++i) walk(e.Child(i));
    };
    walk(engine.Root());
    return shown != nullptr ? shown : any;
}

Vec2 CentreOf(const Element& e) {
    const Rect r = e.ScreenRect();
    return {r.x + r.w / 2, r.y + r.h / 2};
}

// Converts a top-left/y-down point to layout space (y up).
Vec2 FromTopLeft(float x, float y) { return {x, Engine::LayoutHeight - y}; }

}  // namespace

std::string ElementTreeJson(Engine& engine) {
    // The immediate-mode controls of the last frame, in layout units from the top-left corner.
    json gui = json::array();
    // One factor serves both axes because it comes from the height alone: a screen with half as
    // many pixels as LayoutHeight gives 2 units per pixel.
    const float unitsPerPixel = Engine::LayoutHeight / static_cast<float>(engine.ScreenHeight());
    for (const auto& c : engine.Gui().Controls()) {
        gui.push_back({{"caption", c.caption},
                       {"rect", json::array({c.pixels.x * unitsPerPixel, c.pixels.y * unitsPerPixel,
                                             c.pixels.w * unitsPerPixel, c.pixels.h * unitsPerPixel})}});
    }
    // Filled in place: a brace list copies each of its values, and the tree is the whole screen.
    json reply = json::object();
    reply["ok"] = true;
    reply["scene"] = engine.SceneName();
    reply["root"] = ElementJson(engine, engine.Root());
    reply["gui"] = std::move(gui);
    return reply.dump(-1, ' ', false, json::error_handler_t::replace);
}

struct ControlChannel::Impl {
    Engine& engine;
    std::map<std::string, Extension> extensions;
    // True from a "drag" until the next tap, key, touch or drag that is accepted. The finger stays
    // down after "drag" answers, so "step", "until" and "tree" can observe the held state.
    bool dragging = false;
    // Where the held finger is now, in layout space; the release must happen at this same point.
    Vec2 dragPoint{};

    explicit Impl(Engine& e) : engine(e) {}

    json FrameInfo() const {
        // in_flight: requests and decoding still under way (what "until idle" waits for), so a
        // driver stepping frame by frame can tell when a screen has settled.
        return {{"ok", true},
                {"frame", engine.Clock().Frame()},
                {"time", engine.Clock().Time()},
                {"scene", engine.SceneName()},
                {"in_flight", engine.RequestsInFlight()}};
    }

    void ReleaseDrag() {
        if (!dragging) return;
        engine.Input().Up(0, dragPoint);
        dragging = false;
    }

    // Reads some fields with a type check and a default, others with value() or get(), which throw
    // on a wrong type; Handle turns that into an error reply. Call it only from inside such a try
    // block.
    std::string Run(const json& cmd) {
        const std::string name = cmd.value("cmd", "");
        const float dt =
            cmd.contains("dt") && cmd["dt"].is_number() ? cmd["dt"].get<float>() : DefaultFrameSeconds;
        if (name == "step") {
            const int frames =
                cmd.contains("frames") && cmd["frames"].is_number_integer() ? cmd["frames"].get<int>() : 1;
            // Zero frames is accepted and reports the current state without a step.
            if (frames < 0 || !(dt >= 0)) return Error("frames and dt must not be negative");
            for (int i = 0; i < frames && !engine.QuitRequested(); ++i) engine.Step(dt);
            return FrameInfo().dump();
        }
        if (name == "until") {
            const bool idle = cmd.value("idle", false);
            // At the default frame length 900 frames are 30 seconds of virtual time and 15000 are
            // 500. With the 2 ms pause below, 15000 frames with requests under way also give the
            // network at least 30 real seconds.
            const int maxFrames = cmd.contains("max_frames") && cmd["max_frames"].is_number_integer()
                                      ? cmd["max_frames"].get<int>()
                                      : (idle ? 15000 : 900);
            std::function<bool()> done;
            if (idle) {
                done = [this] { return engine.RequestsInFlight() == 0; };
            } else {
                if (!cmd.contains("name") || !cmd["name"].is_string())
                    return Error("until needs a name or idle");
                const bool wantShown = cmd.value("shown", true);
                // Searches again on each call because a step may create or remove elements, so a
                // pointer must not be kept across frames. An element that does not exist counts as
                // not shown, which satisfies "shown": false.
                done = [this, cmd, wantShown] {
                    Element* e = FindElement(engine, cmd);
                    const bool shown = e != nullptr && e->ActiveInTree();
                    return shown == wantShown;
                };
            }
            // The condition is tested before each step, so one that already holds costs no frame.
            for (int i = 0; i < maxFrames && !done(); ++i) {
                // The clock is virtual but the network is not: while requests are on their way,
                // give them a little real time per frame.
                if (engine.RequestsInFlight() > 0) std::this_thread::sleep_for(std::chrono::milliseconds(2));
                engine.Step(dt);
            }
            // Tested once more because the last permitted step may have met it.
            if (!done()) return Error("condition not met within max_frames");
            return FrameInfo().dump();
        }
        if (name == "tap" || name == "tap_at") {
            Vec2 point;
            if (name == "tap") {
                Element* e = FindElement(engine, cmd);
                if (e == nullptr) return Error("no such element");
                // The name only chooses a point. The tap goes through normal input there, so
                // another element may take it; "received" tells the driver which handler did.
                point = CentreOf(*e);
            } else {
                if (!cmd.contains("x") || !cmd.contains("y")) return Error("tap_at needs x and y");
                point = FromTopLeft(cmd["x"].get<float>(), cmd["y"].get<float>());
            }
            ReleaseDrag();
            // Counted before the tap: LastTapReceiver may still name an earlier one, so it is
            // reported only if the count grew during the step.
            const auto before = engine.TapsDispatched();
            engine.Input().Tap(point);
            engine.Step(dt);
            json out = FrameInfo();
            out["received"] = engine.TapsDispatched() > before ? engine.LastTapReceiver() : std::string();
            return out.dump(-1, ' ', false, json::error_handler_t::replace);
        }
        if (name == "key") {
            const std::optional<Key> key = cmd.contains("key") && cmd["key"].is_string()
                                               ? KeyNamed(cmd["key"].get<std::string>())
                                               : std::nullopt;
            if (!key)
                return Error(
                    "key needs one of up, down, left, right, space, enter, r, escape, minus, equals");
            // Comes after the checks, so a rejected command leaves a held drag as it was.
            ReleaseDrag();
            const auto before = engine.TapsDispatched();
            engine.Keys().Press(*key);
            engine.Step(dt);
            json out = FrameInfo();
            out["received"] = engine.TapsDispatched() > before ? engine.LastTapReceiver() : std::string();
            return out.dump(-1, ' ', false, json::error_handler_t::replace);
        }
        if (name == "touch") {
            ReleaseDrag();
            const int fingers = cmd.value("fingers", 0);
            // Runs no frame; the fingers are there for whichever command steps next.
            engine.Input().SetRestingFingers(fingers < 0 ? 0 : fingers);
            return json{{"ok", true}}.dump();
        }
        if (name == "drag") {
            Element* e = FindElement(engine, cmd);
            if (e == nullptr) return Error("no such element");
            // At least one frame, which also keeps the division below away from zero.
            const int frames = std::max(1, cmd.value("frames", 10));
            const float dx = cmd.value("dx", 0.0f), dy = cmd.value("dy", 0.0f);
            ReleaseDrag();
            const Vec2 start = CentreOf(*e);
            engine.Input().Down(0, start);
            dragging = true;
            dragPoint = start;
            for (int i = 1; i <= frames; ++i) {
                const float f = static_cast<float>(i) / static_cast<float>(frames);
                // The command's dy points down and layout y points up, hence the minus. With dy
                // 100 over 10 frames the finger is 10 units lower after the first and exactly 100
                // after the last, where f is 1.
                dragPoint = {start.x + dx * f, start.y - dy * f};
                engine.Input().Move(0, dragPoint);
                engine.Step(dt);
            }
            return FrameInfo().dump();
        }
        if (name == "tree") return ElementTreeJson(engine);
        if (name == "log") {
            json lines = json::array();
            for (auto& l : engine.Log().TakeLines()) lines.push_back(l);
            return json{{"ok", true}, {"lines", lines}}.dump(-1, ' ', false, json::error_handler_t::replace);
        }
        if (name == "open_url") {
            if (!cmd.contains("text") || !cmd["text"].is_string()) return Error("open_url needs text");
            // A true "ok" means the message was taken, not that the link was used: UrlReceiver
            // also takes links it then ignores, such as one shorter than 16 characters.
            const bool taken = engine.SendMessage("UrlReceiver", "OnOpenUrl", cmd["text"].get<std::string>());
            return json{{"ok", taken}}.dump();
        }
        if (name == "send") {
            if (!cmd.contains("name") || !cmd.contains("method")) return Error("send needs name and method");
            // Stays without a value when "arg" is missing or not a string, so the receiver can
            // tell that from an empty string.
            std::optional<std::string> arg;
            if (cmd.contains("arg") && cmd["arg"].is_string()) arg = cmd["arg"].get<std::string>();
            const bool taken =
                engine.SendMessage(cmd["name"].get<std::string>(), cmd["method"].get<std::string>(), arg);
            if (!taken) return Error("no element took that operation");
            return json{{"ok", true}}.dump();
        }
        // Looked up last, so an added command cannot replace a built-in one. It gets the command
        // serialised again, not the original line.
        if (auto it = extensions.find(name); it != extensions.end()) return it->second(cmd.dump());
        return Error("unknown command: " + name);
    }
};

// Impl keeps a reference, so the engine must outlive the channel.
ControlChannel::ControlChannel(Engine& engine) : impl_(std::make_shared<Impl>(engine)) {}

void ControlChannel::AddCommand(std::string name, Extension handler) {
    impl_->extensions[std::move(name)] = std::move(handler);
}

std::string ControlChannel::Handle(std::string_view line) {
    // With exceptions turned off, bad JSON comes back as a discarded value, tested next.
    json cmd = json::parse(line, nullptr, false);
    if (cmd.is_discarded() || !cmd.is_object()) return Error("not a JSON object");
    try {
        if (cmd.value("cmd", "") == "quit") {
            // Only sets the flag; the loop that owns the channel must check QuitRequested after
            // sending this reply.
            quit_ = true;
            return json{{"ok", true}}.dump();
        }
        return impl_->Run(cmd);
    } catch (const std::exception& e) {
        return Error(e.what());
    }
}

}  // namespace quillora
