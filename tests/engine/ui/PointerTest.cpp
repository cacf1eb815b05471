// Hit tests, clicks, pointer handlers, the pointer-over-UI test and state colours.

#include <string>
#include <vector>

#include "UiFixture.h"
#include "engine/core/Behaviour.h"
#include "engine/input/InputScript.h"
#include "engine/render/Camera.h"
#include "engine/ui/Button.h"
#include "engine/ui/CanvasGroup.h"

using namespace engine;

namespace {

// A behaviour that handles pointer events itself, as a camera joystick does.
struct PadRecorder : Behaviour, PointerHandler {
    std::vector<std::string> log;
    std::vector<PointerEventData> events;
    void onPointerDown(const PointerEventData& e) override { note("down", e); }
    void onDrag(const PointerEventData& e) override { note("drag", e); }
    void onPointerUp(const PointerEventData& e) override { note("up", e); }
    void onPointerClick(const PointerEventData& e) override { note("click", e); }
    void note(const char* what, const PointerEventData& e) {
        log.push_back(what);
        events.push_back(e);
    }
};

Button& makeButton(Object& o, int& clicks) {
    auto& b = o.add<Button>();
    b.onClick.addListener([&clicks] { ++clicks; });
    return b;
}

}  // namespace

TEST_F(UiFixture, ScriptedClickOnAButtonCallsItsListenerOnce) {
    Object& canvas = screenCanvas();
    Object& menu = box(canvas, "Menu", {0, 0}, {800, 600}, false);
    int clicks = 0;
    makeButton(box(menu, "Play", {300, 200}, {200, 80}), clicks);
    std::string error;
    auto script = InputScript::parse(R"({"events": [{"frame": 1, "type": "click", "target": "Canvas/Menu/Play"}]})",
                                     "menu.json", error);
    ASSERT_TRUE(script) << error;
    input().addSource(std::move(script));
    eng->runFrames(5);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(Input::mousePosition(), glm::vec2(400, 240));  // the button's centre
    EXPECT_EQ(Log::errorCount(), 0);
}

TEST_F(UiFixture, OnlyTheFrontElementThatTakesHitsGetsThePress) {
    Object& canvas = screenCanvas();
    int under = 0, over = 0;
    makeButton(box(canvas, "Under", {100, 100}, {200, 200}), under);
    Object& cover = box(canvas, "Cover", {150, 150}, {200, 200});  // later sibling: in front

    click({200, 200});
    EXPECT_EQ(under, 0);  // the cover takes the hit and has no handler: nothing is clicked

    makeButton(cover, over);
    click({200, 200});
    EXPECT_EQ(over, 1);
    EXPECT_EQ(under, 0);

    cover.get<Image>()->raycastTarget = false;  // the cover lets the pointer through
    click({200, 200});
    EXPECT_EQ(under, 1);

    click({120, 120});  // outside the cover
    EXPECT_EQ(under, 2);
    click({500, 500});  // outside both
    EXPECT_EQ(under + over, 3);
}

TEST_F(UiFixture, PointerOverUiIsTrueOverAPanelAndFalseBesideIt) {
    Object& canvas = screenCanvas();
    Object& panel = box(canvas, "Panel", {0, 0}, {300, 600});
    box(panel, "Label", {10, 10}, {100, 30}, false);  // a child without a graphic
    auto& group = panel.add<CanvasGroup>();

    pointer({150, 300});
    EXPECT_TRUE(UiSystem::isPointerOverUi());
    pointer({450, 300});
    EXPECT_FALSE(UiSystem::isPointerOverUi());

    pointer({150, 300});
    group.blocksPointer = false;  // a faded-out panel that lets the pointer through
    group.alpha = 0.f;
    ui().layoutNow();
    EXPECT_FALSE(UiSystem::isPointerOverUi());
    group.blocksPointer = true;
    ui().layoutNow();
    EXPECT_TRUE(UiSystem::isPointerOverUi());
    panel.setActive(false);
    EXPECT_FALSE(UiSystem::isPointerOverUi());
    panel.setActive(true);
    canvas.get<Canvas>()->receivesPointer = false;
    ui().layoutNow();
    EXPECT_FALSE(UiSystem::isPointerOverUi());
    canvas.get<Canvas>()->receivesPointer = true;

    // Touches by finger id: finger 0 drives the pointer, finger 1 is beside the panel.
    input().queue(InputEvent::touch(InputEvent::Type::TouchBegin, 0, {100, 100}));
    input().queue(InputEvent::touch(InputEvent::Type::TouchBegin, 1, {700, 100}));
    eng->runFrame();
    EXPECT_TRUE(UiSystem::isPointerOverUi(0));
    EXPECT_FALSE(UiSystem::isPointerOverUi(1));
    EXPECT_FALSE(UiSystem::isPointerOverUi(5));  // no such touch
}

TEST_F(UiFixture, PointerHandlerOnAParentGetsDownDragUpAndClick) {
    Object& canvas = screenCanvas();
    Object& background = box(canvas, "Joystick", {100, 100}, {200, 200});
    auto& pad = background.add<PadRecorder>();
    Object& knob = box(background, "Knob", {80, 80}, {40, 40});

    pointer({200, 200}, true);  // on the knob: the handler is found on its parent
    pointer({210, 205});
    pointer({210, 205});        // no movement, no drag
    pointer({400, 400});        // dragged off the element: still its drag
    pointer({400, 400}, false, true);
    EXPECT_EQ(pad.log, (std::vector<std::string>{"down", "drag", "drag", "up"}));  // released elsewhere: no click
    EXPECT_EQ(pad.events[0].pressedObject, &knob);
    EXPECT_EQ(pad.events[0].pointerId, -1);
    EXPECT_EQ(pad.events[0].pressEventCamera, nullptr);
    EXPECT_EQ(pad.events[1].delta, glm::vec2(10, 5));
    EXPECT_EQ(pad.events[3].pressPosition, glm::vec2(200, 200));

    pad.log.clear();
    pointer({150, 150}, true, true);  // pressed and released in one frame: the release comes next frame
    EXPECT_EQ(pad.log, (std::vector<std::string>{"down"}));
    pointer({150, 150});
    EXPECT_EQ(pad.log, (std::vector<std::string>{"down", "up", "click"}));

    pad.log.clear();
    pad.setEnabled(false);  // a disabled behaviour gets no events
    click({150, 150});
    EXPECT_TRUE(pad.log.empty());
}

TEST_F(UiFixture, LocalPointOfAPressInItsRectangle) {
    // The joystick's background: 200 × 200, pivoted at its bottom-left corner.
    Object& canvas = screenCanvas();
    Object& background = box(canvas, "Background", {100, 100}, {200, 200});
    auto& pad = background.add<PadRecorder>();
    pointer({250, 200}, true);
    ASSERT_EQ(pad.events.size(), 1u);
    glm::vec2 local;
    ASSERT_TRUE(UiSystem::screenPointToLocalPointInRectangle(rect(background), pad.events[0].position,
                                                             pad.events[0].pressEventCamera, local));
    EXPECT_EQ(local, glm::vec2(150, 100));
    rect(background).pivot = {0.5f, 0.5f};  // the same rectangle, measured from its centre
    rect(background).anchoredPosition = {200, 200};
    ui().layoutNow();
    ASSERT_TRUE(UiSystem::screenPointToLocalPointInRectangle(rect(background), {250, 200}, nullptr, local));
    EXPECT_EQ(local, glm::vec2(50, 0));
}

TEST_F(UiFixture, WorldCanvasTakesHitsThroughItsCameraBehindScreenCanvases) {
    Object& camObject = eng->createObject("Camera");
    camObject.transform().setPosition({0, 0, -10});
    auto& cam = camObject.add<Camera>();
    cam.isMain = true;
    Object& world = eng->createObject("Sign");
    auto& canvas = world.add<Canvas>();
    canvas.mode = CanvasMode::World;
    canvas.referenceResolution = {200, 100};
    canvas.worldSize = {4, 2};
    Object& face = box(world, "Face", {0, 0}, {200, 100});
    auto& pad = face.add<PadRecorder>();

    const glm::vec2 centre(400, 300);  // the screen's centre looks at the sign's centre
    click(centre);
    ASSERT_EQ(pad.log, (std::vector<std::string>{"down", "up", "click"}));
    EXPECT_EQ(pad.events[0].pressEventCamera, &cam);
    glm::vec2 local;
    ASSERT_TRUE(UiSystem::screenPointToLocalPointInRectangle(rect(face), centre, pad.events[0].pressEventCamera, local));
    EXPECT_NEAR(local.x, 100.f, 1e-3f);
    EXPECT_NEAR(local.y, 50.f, 1e-3f);

    // A screen panel over the same point is in front.
    Object& hud = screenCanvas("Hud");
    box(hud, "Panel", {300, 200}, {200, 200});
    pad.log.clear();
    click(centre);
    EXPECT_TRUE(pad.log.empty());
    hud.setActive(false);

    canvas.receivesPointer = false;  // health bars and the like let the pointer through
    pointer(centre);
    EXPECT_FALSE(UiSystem::isPointerOverUi());
}

TEST_F(UiFixture, ButtonsShowTheirStateAndIgnoreClicksWhenNotInteractable) {
    Object& canvas = screenCanvas();
    Object& panel = box(canvas, "Panel", {0, 0}, {800, 600}, false);
    auto& group = panel.add<CanvasGroup>();
    int clicks = 0;
    Object& o = box(panel, "Start", {100, 100}, {100, 100});
    Button& button = makeButton(o, clicks);
    button.colors.highlightedColor = Color(0, 1, 0);
    button.colors.pressedColor = Color(0, 0, 1);
    const Image& image = *o.get<Image>();

    pointer({500, 500});
    EXPECT_EQ(button.state(), SelectableState::Normal);
    EXPECT_EQ(image.tint(), button.colors.normalColor);
    pointer({150, 150});
    EXPECT_EQ(image.tint(), Color(0, 1, 0));
    pointer({150, 150}, true);
    EXPECT_EQ(image.tint(), Color(0, 0, 1));
    pointer({150, 150}, false, true);
    EXPECT_EQ(clicks, 1);

    button.interactable = false;
    click({150, 150});
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(image.tint(), button.colors.disabledColor);

    button.interactable = true;
    group.interactable = false;  // the panel switches its controls off
    click({150, 150});
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(button.state(), SelectableState::Disabled);
    group.interactable = true;
    click({150, 150});
    EXPECT_EQ(clicks, 2);
}

TEST_F(UiFixture, ASecondFingerClicksWhileTheFirstHoldsAnotherElement) {
    Object& canvas = screenCanvas();
    Object& joystick = box(canvas, "Joystick", {0, 0}, {200, 200});
    auto& pad = joystick.add<PadRecorder>();
    int clicks = 0;
    makeButton(box(canvas, "Fire", {600, 0}, {200, 200}), clicks);
    using T = InputEvent::Type;
    input().queue(InputEvent::touch(T::TouchBegin, 0, {100, 100}));
    eng->runFrame();
    input().queue(InputEvent::touch(T::TouchMove, 0, {120, 100}));
    input().queue(InputEvent::touch(T::TouchBegin, 1, {700, 100}));
    eng->runFrame();
    input().queue(InputEvent::touch(T::TouchEnd, 1, {700, 100}));
    eng->runFrame();
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(pad.log, (std::vector<std::string>{"down", "drag"}));
    EXPECT_EQ(pad.events[0].pointerId, 0);  // the first finger's id, though it drives the pointer
    input().queue(InputEvent::touch(T::TouchEnd, 0, {120, 100}));
    eng->runFrame();
    EXPECT_EQ(pad.log.back(), "click");
}
