// Canvases keep which objects they lay out between frames: every change that can alter a layout
// must show in the next one, whether or not it went through a UI part coming or going.

#include <functional>
#include <string>
#include <vector>

#include "UiFixture.h"
#include "engine/render/Camera.h"
#include "engine/ui/GridLayoutGroup.h"
#include "engine/ui/Slider.h"

using namespace engine;

namespace {
// The objects of a canvas's layout, in draw order, with their rectangles.
std::string drawn(UiSystem& ui, const Canvas* canvas) {
    std::string out;
    for (const UiCanvasLayout& l : ui.canvases())
        if (l.canvas == canvas)
            for (const UiElement& e : l.elements) {
                out += e.object->name() + "[" + std::to_string(int(e.area.min.x)) + "," +
                       std::to_string(int(e.area.min.y)) + " " + std::to_string(int(e.area.size().x)) + "x" +
                       std::to_string(int(e.area.size().y)) + (e.graphic ? " g" : "") + "] ";
            }
    return out;
}
}  // namespace

// Each case changes a UI laid out over a few frames; the layout after it must be the one a
// first layout of the changed UI gives (written out by hand below).
TEST_F(UiFixture, AKeptLayoutShowsEveryKindOfChangeInTheNextFrame) {
    struct Case {
        const char* what;
        std::function<void(Object& a, Object& b)> change;
        std::string a, b;  // canvas A's and canvas B's layouts afterwards
    };
    const std::string panelA = "A[0,0 800x600] Panel[100,100 200x100 g] Inner[110,110 20x20 g] ";
    const std::vector<Case> cases = {
        {"nothing", [](Object&, Object&) {}, panelA, "B[0,0 800x600] "},
        {"a rectangle's fields, written directly",
         [](Object& a, Object&) { rect(*a.findChild("Panel")).anchoredPosition = {300, 50}; },
         "A[0,0 800x600] Panel[300,50 200x100 g] Inner[310,60 20x20 g] ", "B[0,0 800x600] "},
        {"an element moved to another running canvas",
         [](Object& a, Object& b) { a.findChild("Panel")->setParent(&b, false); }, "A[0,0 800x600] ",
         "B[0,0 800x600] Panel[100,100 200x100 g] Inner[110,110 20x20 g] "},
        {"a plain object moved under a canvas, carrying an element",
         [this](Object&, Object& b) {
             Object& holder = Engine::get().createObject("Holder");
             box(holder, "Loose", {5, 5}, {10, 10});
             holder.setParent(&b, false);
         },
         panelA, "B[0,0 800x600] Loose[5,5 10x10 g] "},
        {"a new sibling, then put first",
         [this](Object& a, Object&) {
             Object& first = box(a, "First", {0, 0}, {50, 50});
             Engine::get().runFrame();
             first.setAsFirstSibling();
         },
         "A[0,0 800x600] First[0,0 50x50 g] Panel[100,100 200x100 g] Inner[110,110 20x20 g] ", "B[0,0 800x600] "},
        {"an element switched off",
         [](Object& a, Object&) { a.findChild("Panel")->findChild("Inner")->setActive(false); },
         "A[0,0 800x600] Panel[100,100 200x100 g] ", "B[0,0 800x600] "},
        {"a graphic switched off",
         [](Object& a, Object&) { a.findChild("Panel")->get<Image>()->setEnabled(false); },
         "A[0,0 800x600] Panel[100,100 200x100] Inner[110,110 20x20 g] ", "B[0,0 800x600] "},
        {"a graphic added", [](Object&, Object& b) { b.add<Image>(); }, panelA, "B[0,0 800x600 g] "},
        {"an element removed",
         [](Object& a, Object&) { Engine::get().destroy(*a.findChild("Panel")->findChild("Inner")); },
         "A[0,0 800x600] Panel[100,100 200x100 g] ", "B[0,0 800x600] "},
        {"a switched-off rectangle's object switched on (no part goes live)",
         [this](Object& a, Object&) {
             Object& quiet = box(a, "Quiet", {1, 2}, {3, 4}, false);
             rect(quiet).setEnabled(false);
             quiet.setActive(false);
             Engine::get().runFrame();
             quiet.setActive(true);
         },
         panelA + "Quiet[1,2 3x4] ", "B[0,0 800x600] "},
        {"a switched-off rectangle's object switched off",
         [this](Object& a, Object&) {
             Object& quiet = box(a, "Quiet", {1, 2}, {3, 4}, false);
             rect(quiet).setEnabled(false);
             Engine::get().runFrame();
             quiet.setActive(false);
         },
         panelA, "B[0,0 800x600] "},
        {"an element moved, laid out, and moved back (its second move is not logged again)",
         [](Object& a, Object& b) {
             Object& panel = *a.findChild("Panel");
             panel.setParent(&b, false);
             Engine::get().runFrame();
             panel.setParent(&a, false);
         },
         panelA, "B[0,0 800x600] "},
        {"an element moved, and the log of moves cleared before the next layout (as the renderer does)",
         [](Object& a, Object& b) {
             a.findChild("Panel")->setParent(&b, false);
             Transform::clearReparentLog();
         },
         "A[0,0 800x600] ", "B[0,0 800x600] Panel[100,100 200x100 g] Inner[110,110 20x20 g] "},
    };
    for (const Case& c : cases) {
        eng->newScene("Test");
        Object& a = screenCanvas("A");
        Object& b = screenCanvas("B");
        b.get<Canvas>()->sortingOrder = 1;
        Object& panel = box(a, "Panel", {100, 100}, {200, 100});
        box(panel, "Inner", {10, 10}, {20, 20});
        eng->runFrames(3);
        c.change(a, b);
        eng->runFrames(2);  // removals happen at the end of the first
        EXPECT_EQ(drawn(ui(), a.get<Canvas>()), c.a) << c.what;
        EXPECT_EQ(drawn(ui(), b.get<Canvas>()), c.b) << c.what;
        if (Object* moved = b.findChild("Panel")) {
            EXPECT_EQ(rect(*moved).canvas(), b.get<Canvas>()) << c.what;
        }
    }
}

// A canvas that comes under another running canvas is laid out as part of it, and on its own
// again once the outer one goes; its rectangles name the canvas they were laid out on.
TEST_F(UiFixture, ACanvasNestedAndUnnestedBetweenFramesIsLaidOutWhereItStands) {
    Object& outer = screenCanvas("Outer");
    Object& inner = outer.addChild("Inner");
    auto& innerRect = inner.add<RectTransform>();
    innerRect.stretchToParent();
    Object& item = box(inner, "Item", {10, 10}, {20, 20});
    outer.get<Canvas>()->setEnabled(false);
    inner.add<Canvas>();
    eng->runFrames(2);
    ASSERT_EQ(ui().canvases().size(), 1u);
    EXPECT_EQ(rect(item).canvas(), inner.get<Canvas>());
    outer.get<Canvas>()->setEnabled(true);
    eng->runFrame();
    ASSERT_EQ(ui().canvases().size(), 1u) << "the inner canvas is part of the outer one";
    EXPECT_EQ(rect(item).canvas(), outer.get<Canvas>());
    outer.get<Canvas>()->setEnabled(false);
    eng->runFrame();
    ASSERT_EQ(ui().canvases().size(), 1u);
    EXPECT_EQ(rect(item).canvas(), inner.get<Canvas>());
}

// Cells switched on and off between frames, and a slider's value set from code, show in the
// next layout of a canvas nothing else changed on.
TEST_F(UiFixture, GridCellsAndSliderPartsFollowChangesOnAKeptCanvas) {
    Object& canvas = screenCanvas();
    Object& grid = box(canvas, "Grid", {0, 0}, {300, 100}, false);
    auto& layout = grid.add<GridLayoutGroup>();
    layout.cellSize = {50, 50};
    std::vector<Object*> cells;
    for (int i = 0; i < 3; ++i) cells.push_back(&box(grid, "Cell" + std::to_string(i), {0, 0}, {1, 1}));
    Object& bar = box(canvas, "Bar", {0, 200}, {100, 10}, false);
    auto& slider = bar.add<Slider>();
    Object& fill = box(bar, "Fill", {0, 0}, {0, 0}, false);
    slider.fillRect = fill.get<RectTransform>();
    slider.setMaxValue(10.f);
    slider.setValue(10.f);
    eng->runFrames(3);
    const float secondAt = rect(*cells[1]).canvasRect().min.x;
    const float thirdAt = rect(*cells[2]).canvasRect().min.x;
    ASSERT_GT(thirdAt, secondAt);
    EXPECT_FLOAT_EQ(rect(fill).canvasRect().size().x, 100.f);

    cells[1]->setActive(false);
    slider.setValue(2.5f);
    eng->runFrame();
    EXPECT_FLOAT_EQ(rect(*cells[2]).canvasRect().min.x, secondAt) << "the third cell takes the second's place";
    EXPECT_FLOAT_EQ(rect(fill).canvasRect().size().x, 25.f);
    cells[1]->setActive(true);
    eng->runFrame();
    EXPECT_FLOAT_EQ(rect(*cells[2]).canvasRect().min.x, thirdAt);

    // A filled image put on the fill shows the value through its fill amount; once it goes,
    // the fill's rectangle shows it again.
    Image& filled = fill.add<Image>();
    filled.type = ImageType::Filled;
    slider.setValue(4.f);
    eng->runFrame();
    EXPECT_FLOAT_EQ(filled.fillAmount(), 0.4f);
    EXPECT_FLOAT_EQ(rect(fill).canvasRect().size().x, 100.f);
    filled.type = ImageType::Simple;
    eng->runFrame();
    EXPECT_FLOAT_EQ(rect(fill).canvasRect().size().x, 40.f);
    Image& second = fill.add<Image>();  // behind the first: it changes nothing
    second.type = ImageType::Filled;
    eng->runFrame();
    EXPECT_FLOAT_EQ(second.fillAmount(), 1.f);
    eng->destroy(filled);
    eng->runFrames(2);
    slider.setValue(6.f);
    eng->runFrame();
    EXPECT_FLOAT_EQ(second.fillAmount(), 0.6f) << "the second image is the first one now";
    EXPECT_FLOAT_EQ(rect(fill).canvasRect().size().x, 100.f);
    eng->destroy(second);
    eng->runFrames(2);
    EXPECT_FLOAT_EQ(rect(fill).canvasRect().size().x, 60.f);
}

// The main camera is the first made among the enabled cameras marked main on active objects.
TEST_F(UiFixture, TheMainCameraIsTheFirstMadeOfTheEnabledActiveMarkedOnes) {
    EXPECT_EQ(Camera::main(), nullptr);
    Object& first = eng->createObject("First");
    Camera& a = first.add<Camera>();
    Object& second = eng->createObject("Second");
    Camera& b = second.add<Camera>();
    EXPECT_EQ(Camera::main(), nullptr) << "none is marked";
    b.isMain = true;
    EXPECT_EQ(Camera::main(), &b);
    a.isMain = true;
    EXPECT_EQ(Camera::main(), &a);
    a.setEnabled(false);
    EXPECT_EQ(Camera::main(), &b);
    a.setEnabled(true);
    first.setActive(false);
    EXPECT_EQ(Camera::main(), &b);
    first.setActive(true);
    eng->destroyNow(first);
    EXPECT_EQ(Camera::main(), &b);
    // A template's camera is never the main one, nor a copy's before it runs.
    auto cameraTemplate = std::make_unique<Object>("Rig");
    cameraTemplate->add<Camera>().isMain = true;
    Object& stored = eng->addTemplate(std::move(cameraTemplate));
    second.setActive(false);
    EXPECT_EQ(Camera::main(), nullptr);
    Object& copy = eng->instantiate(stored);
    EXPECT_EQ(Camera::main(), copy.get<Camera>());
}
