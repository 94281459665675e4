// The cost of one frame of the engine on a lesson-sized tree: layout, input, starts, tasks,
// per-frame and after-frame work, with rows whose text wraps and a component per row.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "platform/core/engine.hpp"
#include "platform/render/assets_dir.hpp"
#include "platform/render/font_text_measurer.hpp"
#include "platform/render/renderer.hpp"

namespace quillora {
namespace {

struct RowPainter : ComponentOf<RowPainter> {
    static constexpr std::string_view ComponentName = "RowPainter";
    const Element* current = nullptr;
    bool painted = false;
    void Update() override {
        const bool now = current == &Owner();
        if (now != painted) {
            Owner().GetImage()->color = now ? Color{184, 166, 229, 255} : Color{184, 166, 229, 0};
            painted = now;
        }
    }
};

std::filesystem::path BenchDir() {
    auto dir = std::filesystem::temp_directory_path() / "quillora-bench";
    std::filesystem::create_directories(dir);
    return dir;
}

void BuildList(Engine& engine, int rows) {
    Element& window = engine.Root().AddChild("Window");
    window.SetSizeDelta({688, 670});
    window.SetClipsChildren(true);
    Element& list = window.AddChild("List");
    list.SetAnchors({0, 1}, {1, 1});
    list.SetPivot({0.5f, 1});
    list.AddVerticalStack();
    for (int i = 0; i < rows; ++i) {
        Element& row = list.AddChild("Row");
        row.AddImage("", Color{184, 166, 229, 0});
        VerticalStack& stack = row.AddVerticalStack();
        stack.paddingTop = stack.paddingBottom = 20;
        Element& name = row.AddChild("Name");
        name.AddLabel("Speaker", 28).autoHeight = true;
        Element& text = row.AddChild("Text");
        text.AddLabel("Do you know where the nearest supermarket is? It should be just around the corner.",
                      34)
            .autoHeight = true;
        row.AddComponent<RowPainter>();
        if (i + 1 < rows) list.AddChild("Line").SetSizeDelta({0, 2});
    }
}

void FrameOfALessonList(benchmark::State& state) {
    Engine engine({}, Files(BenchDir() / "data", BenchDir() / "cache"));
    engine.Log().SetEcho(false);
    BuildList(engine, static_cast<int>(state.range(0)));
    for (auto _ : state) engine.Step(1.0f / 30.0f);
    state.SetLabel(std::to_string(state.range(0)) + " rows");
}
BENCHMARK(FrameOfALessonList)->Arg(12)->Arg(50)->Arg(200);

void LayoutPass(benchmark::State& state) {
    Engine engine({}, Files(BenchDir() / "data", BenchDir() / "cache"));
    engine.Log().SetEcho(false);
    BuildList(engine, static_cast<int>(state.range(0)));
    for (auto _ : state) engine.Layout();
}
BENCHMARK(LayoutPass)->Arg(12)->Arg(200);

// The same frame with the real fonts measuring every wrapped label.
void FrameWithFontMeasurement(benchmark::State& state) {
    FontTextMeasurer measurer;
    EngineServices services;
    services.textMeasurer = &measurer;
    Engine engine(services, Files(BenchDir() / "data", BenchDir() / "cache"));
    engine.Log().SetEcho(false);
    BuildList(engine, static_cast<int>(state.range(0)));
    for (auto _ : state) engine.Step(1.0f / 30.0f);
    state.SetLabel(measurer.UsesFonts() ? "fonts" : "no fonts found: estimate");
}
BENCHMARK(FrameWithFontMeasurement)->Arg(12)->Arg(50);

// A frame while the list scrolls (it moves every frame), without and with the desktop's redraw
// tracking, which compares what the tree shows with the frame before: its cost on a frame that
// has to be drawn anyway.
void FrameWhileTheListMoves(benchmark::State& state) {
    Engine engine({}, Files(BenchDir() / "data", BenchDir() / "cache"));
    engine.Log().SetEcho(false);
    BuildList(engine, static_cast<int>(state.range(0)));
    engine.SetRedrawTracking(state.range(1) != 0);
    Element& list = engine.Root().Child(0).Child(0);
    float y = 0;
    for (auto _ : state) {
        y = y > 500 ? 0 : y + 3;
        list.SetAnchoredPosition({0, y});
        engine.Step(1.0f / 30.0f);
        benchmark::DoNotOptimize(engine.TakeRedraw());
    }
    state.SetLabel(std::to_string(state.range(0)) + " rows, tracking " +
                   (state.range(1) != 0 ? "on" : "off"));
}
BENCHMARK(FrameWhileTheListMoves)->Args({12, 0})->Args({12, 1})->Args({50, 0})->Args({50, 1});

// What a frame that is drawn costs besides: the renderer drawing the list at a laptop's window
// size (the window then copies it to the screen).
void DrawingTheMovingList(benchmark::State& state) {
    Engine engine({}, Files(BenchDir() / "data", BenchDir() / "cache"));
    engine.Log().SetEcho(false);
    BuildList(engine, 12);
    Renderer renderer(engine, FindAssetsDir());
    renderer.SetOutputSize(543, 966);
    Element& list = engine.Root().Child(0).Child(0);
    float y = 0;
    for (auto _ : state) {
        y = y > 500 ? 0 : y + 3;
        list.SetAnchoredPosition({0, y});
        engine.Step(1.0f / 30.0f);
        renderer.Render();
    }
}
BENCHMARK(DrawingTheMovingList)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace quillora

BENCHMARK_MAIN();
