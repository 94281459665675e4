/*
 * Tests the calls between the app and its host in both directions. Outgoing, a tap on one of the
 * two debug buttons opens a host class, makes one static call and releases the handle;
 * CountingHost records this and can refuse either step. Incoming, SendMessage reaches
 * HostMessageProbe by element and method name and changes its scale or the log. Taps and messages
 * are followed by checks on the log, since that is where failures and texts end up.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "app/host_bridge_hooks.hpp"
#include "platform/core/engine.hpp"
#include "tests/support/test_engine.hpp"

namespace quillora {
namespace {

// A host that counts the handles it hands out and takes back, and can refuse calls.
class CountingHost : public HostBridge {
public:
    // Construction and destruction do the counting, so opened minus released is the number of
    // handles alive. The host is held by reference and must outlive its handles.
    class Handle : public HostClass {
    public:
        Handle(CountingHost& host, std::string name) : host_(host), name_(std::move(name)) { ++host_.opened; }
        ~Handle() override { ++host_.released; }
        // The call is noted before it can be refused, so failed calls appear in calls too. No
        // value means success; a text is the error.
        std::optional<std::string> CallStatic(std::string_view method, std::string_view arg) override {
            host_.calls.push_back(name_ + "." + std::string(method) + "(" + std::string(arg) + ")");
            host_.openDuringCall = host_.opened - host_.released;
            if (host_.failCalls) return "java.lang.NoSuchMethodError: " + std::string(method);
            return std::nullopt;
        }

    private:
        CountingHost& host_;
        std::string name_;
    };

    // A refused class returns null with error set and builds no Handle, so opened does not move.
    std::unique_ptr<HostClass> OpenClass(std::string_view className, std::string& error) override {
        if (noClass) {
            error = "no host class " + std::string(className);
            return nullptr;
        }
        return std::make_unique<Handle>(*this, std::string(className));
    }

    int opened = 0;
    int released = 0;
    int openDuringCall = 0;
    bool failCalls = false;
    bool noClass = false;
    std::vector<std::string> calls;
};

// The debug panel over an element that takes taps, on a 720 × 1280 screen (one pixel per unit).
struct Panel {
    Panel() : t(Services()) {
        // Stretched over the whole screen, it receives the taps that the buttons let through.
        Element& below = t->Root().AddChild("Below");
        below.SetAnchors({0, 0}, {1, 1});
        below.SetSizeDelta({0, 0});
        below.SetRaycastTarget(true);
        t->Root().AddChild("AppCallAndroid").AddComponent<AppCallAndroid>();
        t.Step(2);  // started, and its buttons drawn once
    }
    EngineServices Services() {
        EngineServices s;
        s.host = &host;
        return s;
    }
    // A tap at a screen pixel (from the top-left), and the frame it lands in.
    void TapPixel(float x, float y) {
        // Input counts y from the bottom: on a height of 1280, a tap 50 from the top goes in at
        // 1230.
        t->Input().Tap({x, Engine::LayoutHeight - y});
        t.Step();
    }
    // Declared before t, because Services() passes its address while t is being built; it is also
    // destroyed after t.
    CountingHost host;
    testing::TestEngine t;
};

TEST(HostBridgeButtons, EachCallsTheHostWithItsTextOnAHandleOfItsOwn) {
    Panel p;
    ASSERT_EQ(p.t->Gui().Controls().size(), 2u);
    EXPECT_EQ(p.t->Gui().Controls()[0].caption, "呼叫 Android 1");
    EXPECT_EQ(p.t->Gui().Controls()[1].caption, "呼叫 Android 2");
    p.TapPixel(100, 50);
    p.TapPixel(100, 50);
    // Still inside the second button, near its far corner; 450 across or 150 down already misses,
    // as a later test checks.
    p.TapPixel(399, 99);
    const std::string cls = "com.brevik.quillora.quillora.MyLesson";
    EXPECT_EQ(p.host.calls, (std::vector<std::string>{cls + ".UnityMethod1(測試 UnityMethod1!)",
                                                      cls + ".UnityMethod1(測試 UnityMethod1!)",
                                                      cls + ".UnityMethod2(測試 UnityMethod2!)"}));
    EXPECT_EQ(p.host.opened, 3);
    EXPECT_EQ(p.host.released, 3);
    // Taken during the third call: 3 opened minus 2 released is 1. The totals alone would not show
    // a handle released too late.
    EXPECT_EQ(p.host.openDuringCall, 1) << "a handle was kept from an earlier press";
    // The buttons take their taps: nothing reaches the element beneath.
    EXPECT_EQ(p.t->LastTapReceiver().find("Below"), std::string::npos);
}

TEST(HostBridgeButtons, AFailedCallStillReleasesTheHandleAndEndsUpInTheLog) {
    Panel p;
    p.host.failCalls = true;
    p.TapPixel(300, 10);
    EXPECT_EQ(p.host.calls.size(), 1u);
    EXPECT_EQ(p.host.opened, 1);
    EXPECT_EQ(p.host.released, 1);
    const auto& lines = p.t->Log().AllLines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "java.lang.NoSuchMethodError: UnityMethod2");
    // failCalls is still set, but the class is asked for first, so the log ends with the class
    // error and not the method's.
    p.host.noClass = true;
    p.TapPixel(10, 10);
    EXPECT_EQ(p.t->Log().AllLines().back(), "no host class com.brevik.quillora.quillora.MyLesson");
}

TEST(HostBridgeButtons, ATapBesideThemGoesToTheScreenBeneath) {
    Panel p;
    p.TapPixel(450, 50);
    // One tap lies to the right of the buttons, the other below them.
    p.TapPixel(100, 150);
    EXPECT_TRUE(p.host.calls.empty());
    EXPECT_EQ(p.t->LastTapReceiver(), "Below");
}

TEST(HostBridgeButtons, WithoutAHostOfItsOwnTheCallIsLogged) {
    testing::TestEngine t;
    t->Root().AddChild("AppCallAndroid").AddComponent<AppCallAndroid>();
    t.Step(2);
    t->Input().Tap({50, Engine::LayoutHeight - 50});
    t.Step();
    EXPECT_EQ(t->Log().AllLines().back(),
              "host call com.brevik.quillora.quillora.MyLesson.UnityMethod1(測試 UnityMethod1!)");
}

TEST(HostMessageProbe, TheTwoCallsSetTheScaleAndTheSecondLogsItsText) {
    testing::TestEngine t;
    Element& e = t->Root().AddChild("HostMessageProbe");
    e.AddComponent<HostMessageProbe>();
    // Three different values, so a call that changed only one axis or scaled the old size would
    // not give 10, 10, 10.
    e.SetLocalScale({2, 3, 4});
    EXPECT_TRUE(t->SendMessage("HostMessageProbe", "UnityMethod1", std::nullopt));
    EXPECT_EQ(e.LocalScale(), (Vec3{10, 10, 10}));
    EXPECT_TRUE(t->SendMessage("HostMessageProbe", "UnityMethod2", std::string("你好 host")));
    EXPECT_EQ(e.LocalScale(), (Vec3{20, 20, 20}));
    EXPECT_EQ(t->Log().AllLines().back(), "你好 host");
    EXPECT_TRUE(t->SendMessage("HostMessageProbe", "UnityMethod2", std::string()));
    EXPECT_EQ(t->Log().AllLines().back(), "");
    EXPECT_TRUE(t->SendMessage("HostMessageProbe", "UnityMethod2", std::nullopt));
    EXPECT_EQ(t->Log().AllLines().back(), "") << "no text is an empty line";
    EXPECT_TRUE(t->SendMessage("HostMessageProbe", "UnityMethod1", std::nullopt));
    EXPECT_EQ(e.LocalScale(), (Vec3{10, 10, 10})) << "the scale is replaced, not multiplied";
}

TEST(HostMessageProbe, OnlyTheOperationsTheAppNamesAreTaken) {
    testing::TestEngine t;
    Element& e = t->Root().AddChild("HostMessageProbe");
    e.AddComponent<HostMessageProbe>();
    const auto linesBefore = t->Log().AllLines().size();
    // The lower-case spelling shows that names must match exactly, and the empty one that no
    // method is picked by default.
    for (const char* method : {"Destroy", "unitymethod1", "UnityMethod3", "SetActive", "OnOpenUrl", ""})
        EXPECT_FALSE(t->SendMessage("HostMessageProbe", method, std::string("x"))) << method;
    EXPECT_EQ(e.LocalScale(), (Vec3{1, 1, 1}));
    // A refused message leaves no trace in the log either.
    EXPECT_EQ(t->Log().AllLines().size(), linesBefore);
    EXPECT_FALSE(t->SendMessage("Nobody", "UnityMethod1", std::nullopt));
}

}  // namespace
}  // namespace quillora
