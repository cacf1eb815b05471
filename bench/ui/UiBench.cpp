// UI layout and hit testing: 500 rectangles laid out and one pointer hit test per iteration.

#include <benchmark/benchmark.h>

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/core/Screen.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/GridLayoutGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiSystem.h"
#include "engine/ui/UiTypes.h"

using namespace engine;

namespace {

// 20 panels, each a grid of 12 buttons with a label: 20 + 240 + 240 = 500 rectangles.
void buildMenu(Engine& e) {
    Object& canvas = e.createObject("Canvas");
    canvas.add<Canvas>().referenceResolution = {1280, 720};
    canvas.add<RectTransform>();
    // Panels form 5 columns and 4 rows at a pitch of 250 by 170, leaving 10 units between
    // neighbours. Panel 7 starts at (500, 170), and the last one, 19, ends at (1240, 670), inside
    // the 1280 by 720 canvas.
    for (int p = 0; p < 20; ++p) {
        Object& panel = canvas.addChild("Panel " + std::to_string(p));
        auto& r = panel.add<RectTransform>();
        r.anchorMin = r.anchorMax = r.pivot = glm::vec2(0.f);
        r.anchoredPosition = {float(p % 5) * 250.f, float(p / 5) * 170.f};
        r.sizeDelta = {240.f, 160.f};
        panel.add<Image>();
        panel.add<CanvasGroup>();
        auto& grid = panel.add<GridLayoutGroup>();
        // Twelve cells in four columns make three rows: 4 x 50 + 3 x 4 = 212 wide and 3 x 40 + 2 x
        // 4 = 128 high, so the buttons fit the 240 by 160 panel.
        grid.cellSize = {50.f, 40.f};
        grid.spacing = {4.f, 4.f};
        grid.constraint = GridConstraint::FixedColumnCount;
        grid.constraintCount = 4;
        for (int b = 0; b < 12; ++b) {
            Object& button = panel.addChild(std::to_string(b));
            button.add<RectTransform>();
            button.add<Image>();
            button.add<Button>();
            Object& label = button.addChild("Label");
            auto& lr = label.add<RectTransform>();
            lr.stretchToParent();
            label.add<Text>().text = std::to_string(b);
        }
    }
}

void BM_LayoutAndHitTest500Rects(benchmark::State& state) {
    Log::setEcho(false);
    Screen::setSize(1280, 720);
    registerUiTypes();
    Engine e;
    e.newScene("Bench");
    buildMenu(e);
    UiSystem& ui = e.module<UiSystem>();
    // Runs once before the timed loop, so the first layout is not measured and the count below
    // reads canvases already laid out.
    ui.layoutNow();
    size_t rects = 0;
    for (const auto& c : ui.canvases()) rects += c.elements.size();
    for (auto _ : state) {
        // Nothing in the menu changes between iterations, so the time covers a repeated layout
        // plus one hit test.
        ui.layoutNow();
        benchmark::DoNotOptimize(ui.raycast({640.f, 300.f}));
    }
    state.counters["rects"] = double(rects);
}
BENCHMARK(BM_LayoutAndHitTest500Rects)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
