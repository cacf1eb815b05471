// Rectangles from anchors, pivot, position and size; canvas scaling; world canvases.

#include <cmath>
#include <vector>

#include "UiFixture.h"
#include "engine/render/Camera.h"

using namespace engine;

TEST_F(UiFixture, RectanglesFollowAnchorsPivotPositionAndSize) {
    struct Case {
        glm::vec2 anchorMin, anchorMax, pivot, position, size;
        UiRect    expected;  // in a parent of (0, 0) … (800, 600)
    };
    const std::vector<Case> cases = {
        {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {100, 50}, {{350, 275}, {450, 325}}},
        {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {30, -20}, {100, 50}, {{380, 255}, {480, 305}}},
        {{1, 1}, {1, 1}, {1, 1}, {-10, -10}, {100, 50}, {{690, 540}, {790, 590}}},
        {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -20}, {{10, 10}, {790, 590}}},
        {{0, 0}, {1, 0}, {0.5f, 0}, {0, 5}, {0, 40}, {{0, 5}, {800, 45}}},
        {{0.25f, 0}, {0.75f, 1}, {0, 0}, {10, 0}, {0, -100}, {{210, 0}, {610, 500}}},
    };
    Object& canvas = screenCanvas();
    for (size_t i = 0; i < cases.size(); ++i) {
        Object& o = canvas.addChild(std::to_string(i));
        auto& r = o.add<RectTransform>();
        r.anchorMin = cases[i].anchorMin;
        r.anchorMax = cases[i].anchorMax;
        r.pivot = cases[i].pivot;
        r.anchoredPosition = cases[i].position;
        r.sizeDelta = cases[i].size;
    }
    ui().layoutNow();
    for (size_t i = 0; i < cases.size(); ++i) {
        const RectTransform& r = rect(canvas.child(i));
        EXPECT_EQ(r.canvasRect(), cases[i].expected) << "case " << i;
        EXPECT_EQ(r.canvas(), canvas.get<Canvas>());
    }
    // rect() is relative to the pivot.
    const UiRect local = rect(canvas.child(2)).rect();
    EXPECT_EQ(local.min, glm::vec2(-100, -50));
    EXPECT_EQ(local.max, glm::vec2(0, 0));
}

TEST_F(UiFixture, ChildRectanglesAreRelativeToTheirParents) {
    Object& canvas = screenCanvas();
    Object& panel = box(canvas, "Panel", {100, 100}, {400, 300}, false);
    Object& plain = panel.addChild("Group");  // no rectangle: its children use the panel's
    Object& inner = plain.addChild("Inner");
    auto& r = inner.add<RectTransform>();
    r.anchorMin = r.anchorMax = glm::vec2(1.f);  // top-right corner of the panel
    r.sizeDelta = {20, 20};
    ui().layoutNow();
    EXPECT_EQ(rect(inner).canvasRect(), (UiRect{{490, 390}, {510, 410}}));
    // An inactive parent takes its subtree off the canvas.
    panel.setActive(false);
    ui().ensureLayout();
    EXPECT_EQ(rect(inner).canvas(), nullptr);
}

TEST_F(UiFixture, ScreenCanvasScalesItsReferenceResolutionToTheScreen) {
    Object& o = screenCanvas();
    auto& canvas = *o.get<Canvas>();
    Object& e = box(o, "Box", {100, 50}, {200, 100});
    struct Case { int w, h; float match, scale; };
    const std::vector<Case> cases = {
        {800, 600, 0.f, 1.f}, {1600, 1200, 0.f, 2.f}, {1600, 600, 0.f, 2.f}, {1600, 600, 1.f, 1.f},
        {1600, 600, 0.5f, std::sqrt(2.f)},  // halfway on a log scale between 2 and 1
    };
    for (const Case& c : cases) {
        Screen::setSize(c.w, c.h);
        canvas.matchWidthOrHeight = c.match;
        ui().layoutNow();
        EXPECT_FLOAT_EQ(canvas.scaleFactor(), c.scale) << c.w << "x" << c.h << " match " << c.match;
        EXPECT_FLOAT_EQ(canvas.rootRect().width(), float(c.w) / c.scale);
        const UiRect s = rect(e).screenRect();
        EXPECT_FLOAT_EQ(s.min.x, 100 * c.scale);
        EXPECT_FLOAT_EQ(s.max.y, 150 * c.scale);
    }
}

TEST_F(UiFixture, WorldCanvasStandsOnItsObjectFacingMinusZ) {
    Object& camObject = eng->createObject("Camera");
    camObject.transform().setPosition({0, 0, -10});
    auto& cam = camObject.add<Camera>();
    cam.isMain = true;

    Object& o = eng->createObject("Health");
    o.transform().setPosition({3, 2, 0});
    auto& canvas = o.add<Canvas>();
    canvas.mode = CanvasMode::World;
    canvas.referenceResolution = {200, 100};
    canvas.worldSize = {2, 1};
    Object& bar = box(o, "Healthbar", {0, 0}, {100, 100});
    ui().layoutNow();

    const auto corners = rect(bar).worldCorners();  // the left half of a 2 m × 1 m canvas
    EXPECT_NEAR(glm::distance(corners[0], glm::vec3(2, 1.5f, 0)), 0.f, 1e-5f);
    EXPECT_NEAR(glm::distance(corners[2], glm::vec3(3, 2.5f, 0)), 0.f, 1e-5f);

    // The pointer over the canvas's centre lands at its centre, in local units of the bar.
    const glm::vec2 centre(cam.worldToScreenPoint({3, 2, 0}));
    glm::vec2 local;
    ASSERT_TRUE(UiSystem::screenPointToLocalPointInRectangle(rect(bar), centre, &cam, local));
    EXPECT_NEAR(local.x, 100.f, 1e-3f);  // the bar's pivot is its bottom-left corner
    EXPECT_NEAR(local.y, 50.f, 1e-3f);
    // Edge-on to the ray, or behind the camera, the canvas plane is not met.
    o.transform().setPosition({0, 0, 0});
    o.transform().setEulerAngles({0, 90, 0});
    EXPECT_FALSE(UiSystem::screenPointToLocalPointInRectangle(rect(bar), {400, 300}, &cam, local));
    o.transform().setPosition({0, 0, -20});
    o.transform().setEulerAngles({0, 0, 0});
    EXPECT_FALSE(UiSystem::screenPointToLocalPointInRectangle(rect(bar), {400, 300}, &cam, local));
}
