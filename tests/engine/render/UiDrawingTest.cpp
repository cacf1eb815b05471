// The UI drawn offscreen: images, fills, effects, text, the open dropdown list, slider handles
// and world canvases in the 3D scene.

#include "RenderFixture.h"

#include "engine/input/Input.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Image.h"
#include "engine/ui/Outline.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Shadow.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/UiTypes.h"

using namespace engine;

namespace {
// An element with its bottom-left corner at `min` of its parent, `size` canvas units large.
Object& box(Object& parent, const std::string& name, glm::vec2 min, glm::vec2 size) {
    Object& o = parent.addChild(name);
    auto& r = o.add<RectTransform>();
    // With the anchors and pivot all at zero, anchoredPosition is the bottom-left corner and
    // sizeDelta is the full size. Spread anchors would add the parent's extent to sizeDelta.
    r.anchorMin = r.anchorMax = r.pivot = glm::vec2(0.f);
    r.anchoredPosition = min;
    r.sizeDelta = size;
    return o;
}
// Alpha is ignored. The default tolerance of 0.03 is a little under 8 steps of an 8-bit channel,
// and it applies to each channel on its own.
bool nearColor(const glm::vec4& a, const Color& b, float tolerance = 0.03f) {
    return std::abs(a.r - b.r) < tolerance && std::abs(a.g - b.g) < tolerance && std::abs(a.b - b.b) < tolerance;
}
}  // namespace

// Adds a screen canvas to the render scene, scaled so that a canvas point can be used directly as
// a pixel position. The tests hang their elements under `canvas`; a test that needs the 3D objects
// calls buildScene() itself.
struct UiDrawing : RenderScene {
    Object* canvas = nullptr;
    void SetUp() override {
        registerUiTypes();
        RenderScene::SetUp();
        Object& c = e().createObject("Canvas");
        Canvas& cv = c.add<Canvas>();
        cv.referenceResolution = {float(kWidth), float(kHeight)};  // one pixel per canvas unit
        c.add<RectTransform>();
        canvas = &c;
    }
    // A picture's pixel at a canvas point (canvas units from the bottom-left).
    static glm::vec4 at(const Picture& p, glm::vec2 canvasPoint) { return p.atScreen(canvasPoint); }
};

TEST_F(UiDrawing, ImagesFillsEffectsAndText) {
    Object& red = box(*canvas, "Red", {10, 10}, {40, 30});
    red.add<Image>().color = Color(0.9f, 0.1f, 0.1f);
    red.add<Outline>().effectColor = Color(1, 1, 0, 1);
    red.get<Outline>()->effectDistance = {3, 3};

    Object& bar = box(*canvas, "Bar", {10, 60}, {60, 10});
    Image& fill = bar.add<Image>();
    fill.color = Color(0.1f, 0.8f, 0.2f);
    fill.type = ImageType::Filled;
    // The bar spans x 10 to 70, so half of it ends at x 40. The samples below at x 25 and x 55
    // fall on either side of that edge.
    fill.setFillAmount(0.5f);

    Object& label = box(*canvas, "Label", {80, 70}, {70, 30});
    Text& text = label.add<Text>();
    text.text = "Hello";
    text.fontSize = 20;
    text.color = Color(1, 1, 1);
    text.alignment = TextAnchor::MiddleCenter;
    Shadow& shadow = label.add<Shadow>();
    shadow.effectDistance = {2, -2};
    shadow.effectColor = Color(0, 0, 0, 1);

    const Picture p = shoot();
    const Color background(0.08f, 0.08f, 0.1f);  // no camera: the renderer's dark clear
    EXPECT_TRUE(nearColor(at(p, {30, 25}), Color(0.9f, 0.1f, 0.1f)));
    EXPECT_TRUE(nearColor(at(p, {11, 11}), Color(0.9f, 0.1f, 0.1f)));
    // The image starts at x 10 and the outline reaches 3 units further, to x 7, so x 8.5 is on the
    // outline alone.
    EXPECT_TRUE(nearColor(at(p, {8.5f, 25}), Color(1, 1, 0))) << "the outline shows beside the image";
    EXPECT_TRUE(nearColor(at(p, {25, 65}), Color(0.1f, 0.8f, 0.2f)));
    EXPECT_TRUE(nearColor(at(p, {55, 65}), background)) << "the unfilled half";

    // Pixels are counted rather than sampled at fixed points, because where the strokes fall
    // depends on the font. The loops stay 2 units inside the label's box, which spans 80 to 150 by
    // 70 to 100.
    int bright = 0, dark = 0;
    for (int y = 72; y < 98; ++y)
        for (int x = 82; x < 148; ++x) {
            // Half a unit is added to read the centre of the pixel.
            const glm::vec4 c = at(p, {float(x) + 0.5f, float(y) + 0.5f});
            if (luminance(c) > 0.8f) ++bright;
            // The limit of 0.05 is below the background's 0.08, so bare background is not counted
            // as shadow.
            if (c.r < 0.05f && c.g < 0.05f && c.b < 0.05f) ++dark;  // the drop shadow
        }
    EXPECT_GT(bright, 40) << "the label's glyphs";
    EXPECT_GT(dark, 10) << "the label's drop shadow";
    // The image, the bar and the label make three. The outline and the shadow belong to their
    // element and do not raise the count.
    EXPECT_EQ(renderer().lastFrame().uiElements, 3);
}

TEST_F(UiDrawing, OpenDropdownListIsDrawnOnTop) {
    Object& d = box(*canvas, "Quality", {20, 80}, {80, 20});
    d.add<Image>().color = Color(0.3f, 0.3f, 0.3f);
    Dropdown& dropdown = d.add<Dropdown>();
    dropdown.options = {"Low", "Medium", "High"};
    // Siblings are drawn in order, so this panel would hide the list if the list were drawn
    // together with its dropdown.
    Object& cover = box(*canvas, "Cover", {0, 0}, {160, 60});  // drawn after the dropdown
    cover.add<Image>().color = Color(0.f, 0.f, 0.6f);

    Picture closed = shoot();
    EXPECT_TRUE(nearColor(at(closed, {60, 50}), Color(0.f, 0.f, 0.6f)));
    dropdown.show();
    Picture open = shoot();
    // The entries hang below the box from y 80, each 20 high: "Medium" spans 60 down to 40 and
    // "High" 40 down to 20. Both sample points also lie on the cover, which reaches up to y 60.
    EXPECT_GT(luminance(at(open, {95, 50})), 0.8f) << "the list covers the later panel";
    EXPECT_GT(luminance(at(open, {95, 25})), 0.8f) << "third entry";
}

TEST_F(UiDrawing, WorldCanvasesAreDepthTested) {
    // Supplies the camera and the cube, without which there would be no depth to test the canvases
    // against.
    buildScene();
    // Two health bars: one between the camera and the cube, one hidden behind the cube.
    auto bar = [&](glm::vec3 at, Color color) {
        Object& o = e().createObject("Health");
        Canvas& c = o.add<Canvas>();
        c.mode = CanvasMode::World;
        c.referenceResolution = {100, 20};
        // 100 by 20 canvas units are mapped onto 1 by 0.2 world units, so a canvas unit is 0.01
        // world units on both axes and nothing is stretched.
        c.worldSize = {1.f, 0.2f};
        o.add<RectTransform>();
        o.transform().setPosition(at);
        Object& fill = o.addChild("Healthbar");
        // The fill covers the whole canvas, so the pixel at the bar's position shows the bar's
        // colour whenever the bar is visible.
        fill.add<RectTransform>().stretchToParent();
        fill.add<Image>().color = color;
        return &o;
    };
    bar({-1.5f, 0.8f, -1.f}, Color(1, 1, 0));
    bar({0.f, 0.5f, 1.2f}, Color(1, 0, 1));
    const Picture p = shoot();
    EXPECT_TRUE(nearColor(p.atScreen(screenOf({-1.5f, 0.8f, -1.f})), Color(1, 1, 0)));
    const glm::vec4 behind = p.atScreen(screenOf({0.f, 0.5f, 1.2f}));
    // Two checks are needed. Empty background is not magenta either and would pass this one, but
    // its red equals its green and fails the next. Magenta would pass the next one but fails here.
    EXPECT_FALSE(nearColor(behind, Color(1, 0, 1), 0.2f)) << "the cube hides the second bar";
    EXPECT_GT(behind.r, behind.g * 2.f) << "the red cube shows instead";
}

TEST_F(UiDrawing, SliderHandleFollowsADrag) {
    Object& s = box(*canvas, "Volume", {20, 50}, {100, 20});
    s.add<Image>().color = Color(0.3f, 0.3f, 0.3f);
    Slider& slider = s.add<Slider>();
    Object& handle = s.addChild("Handle");
    RectTransform& hr = handle.add<RectTransform>();
    hr.sizeDelta = {8, 0};
    handle.add<Image>().color = Color(1, 1, 0);
    slider.handleRect = &hr;

    Input& input = e().module<Input>();
    // Plays one frame of input and returns its picture. The move is queued before the button
    // events, so a press or release happens at `p` and not at the previous position.
    auto frame = [&](glm::vec2 p, bool press, bool release) {
        input.queue(InputEvent::pointerMove(p));
        if (press) input.queue(InputEvent::buttonDown(0));
        if (release) input.queue(InputEvent::buttonUp(0));
        return shoot();
    };
    Picture p = frame({22, 60}, true, false);
    // At the left end the 8 unit wide handle is centred near x 20, so x 21 lies on it.
    EXPECT_TRUE(nearColor(at(p, {21, 60}), Color(1, 1, 0))) << "the handle starts at the left end";
    frame({70, 60}, false, false);
    frame({95, 60}, false, false);
    // The release comes at the same point as the last move, so it ends the drag without changing
    // the value.
    p = frame({95, 60}, false, true);
    // The slider spans x 20 to 120, so x 95 is (95 - 20) / 100 = 0.75.
    EXPECT_NEAR(slider.value(), 0.75f, 0.02f);
    EXPECT_TRUE(nearColor(at(p, {95, 60}), Color(1, 1, 0))) << "the handle is drawn where the drag left it";
    // The old place is checked too, so a second handle left behind at the start would be noticed.
    EXPECT_FALSE(nearColor(at(p, {21, 60}), Color(1, 1, 0)));
}

TEST_F(UiDrawing, MissingDefaultFontIsAnErrorNotACrash) {
    const auto empty = std::filesystem::temp_directory_path() / "skirmish-no-content";
    // A directory left by an earlier run is no error here, so the test can be repeated.
    std::filesystem::create_directories(empty);
    // The content directory is shared by the whole process. It is put back right after the picture
    // is taken, before the checks, or later tests would look for their content in the empty
    // directory.
    const auto saved = contentDir();
    setContentDir(empty);
    Object& label = box(*canvas, "Label", {10, 10}, {100, 30});
    label.add<Text>().text = "no font";
    const Picture p = shoot();
    setContentDir(saved);
    EXPECT_TRUE(Log::contains("fonts/DejaVuSans.ttf: the default UI font is missing", LogLevel::Error));
    // The picture still has its full width: the missing font costs the text, not the frame.
    EXPECT_EQ(p.width, kWidth);
}
