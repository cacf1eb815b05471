// UI from content: listeners bound to named operations, copies of templates, sprites, fonts,
// and bad content refused with the file and the JSON path.

#include <string>
#include <vector>

#include "UiFixture.h"
#include "engine/core/Behaviour.h"
#include "engine/core/ContentLoader.h"
#include "engine/input/InputScript.h"
#include "engine/ui/Button.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Font.h"
#include "engine/ui/Outline.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"

using namespace engine;

namespace {

// Receives the calls that content binds to buttons, sliders and dropdowns. Every operation appends
// a line to `calls`, so a single comparison checks which operations ran, in what order and with
// which argument.
struct TabPanel : Behaviour {
    std::vector<std::string> calls;
    void switchPanelContent(bool statsButtonActive) { calls.push_back(statsButtonActive ? "stats" : "map"); }
    void choose(int index) { calls.push_back("choose " + std::to_string(index)); }
    void volumeChanged() { calls.push_back("volume"); }
    void select() { calls.push_back("select"); }
    // Content can bind only to operations listed here, under these exact strings. The parameter
    // type matters as well: a fixed "arg" has to match it, so switchPanelContent accepts only a
    // bool.
    static void describe(Fields<TabPanel>& f) {
        f.op("switchPanelContent", &TabPanel::switchPanelContent).op("choose", &TabPanel::choose);
        f.op("volumeChanged", &TabPanel::volumeChanged).op("select", &TabPanel::select);
    }
};

struct UiContent : UiFixture {
    // The type is registered in the constructor so that it is known before a test loads a scene or
    // template naming it.
    UiContent() { registerType<TabPanel>("TabPanel"); }
    // Neither lookup is checked for null, so call this only once a scene with a "Manager" object
    // carrying a TabPanel is loaded.
    TabPanel& manager() { return *eng->find("Manager")->get<TabPanel>(); }
    /// Builds a scene from a document; the error, or "" when it loads.
    std::string build(const Json& doc) {
        std::vector<std::unique_ptr<Object>> roots;
        std::string error;
        // The path passed in is the name that the error messages begin with. The built objects are
        // dropped on return; only the error text is kept.
        return ContentLoader::buildScene(doc, "scenes/Bad.json", roots, error) ? "" : error;
    }
};

}  // namespace

TEST_F(UiContent, TabButtonsCallTheirBoundOperationWithTheFixedArgument) {
    ASSERT_TRUE(eng->loadSceneNow("Tabs"));
    std::string error;
    auto script = InputScript::parse(R"({"events": [
        {"frame": 1, "type": "click", "target": "Canvas/StatsTab"},
        {"frame": 3, "type": "click", "target": "Canvas/MapTab"},
        {"frame": 5, "type": "click", "target": "Canvas/MapTab"}]})", "tabs.json", error);
    ASSERT_TRUE(script) << error;
    input().addSource(std::move(script));
    // The last click is in frame 5, so 8 frames leave room for its press and release to be
    // handled.
    eng->runFrames(8);
    // The second click on the map tab is reported again: a button calls its listener on each
    // click, whether or not the argument differs from last time.
    EXPECT_EQ(manager().calls, (std::vector<std::string>{"stats", "map", "map"}));
    EXPECT_EQ(Log::errorCount(), 0);
}

TEST_F(UiContent, ValueListenersWithoutArgumentGetTheNewValue) {
    ASSERT_TRUE(eng->loadSceneNow("Tabs"));
    eng->runFrame();
    Dropdown& speed = *eng->find("Canvas/Speed")->get<Dropdown>();
    Slider& volume = *eng->find("Canvas/Volume")->get<Slider>();
    EXPECT_EQ(speed.value(), 2);
    EXPECT_EQ(volume.value(), 0.5f);
    EXPECT_EQ(eng->find("Canvas/Volume")->get<Image>()->fillAmount(), 1.f);  // 3 read as 1
    speed.setValue(0);
    speed.setValue(0);
    volume.setValue(0.75f);
    // The repeated 0 makes no second call, and loading the initial values made none. choose()
    // takes an int and gets the new value, while volumeChanged() has no parameter, so the value is
    // dropped.
    EXPECT_EQ(manager().calls, (std::vector<std::string>{"choose 0", "volume"}));
}

TEST_F(UiContent, CopiesOfATemplateCallTheirOwnComponents) {
    Object& canvas = screenCanvas();
    Object* troopButton = eng->templateByName("Troop Button");
    // The result can be null, so it is asserted before use, and the last log line is shown as the
    // likely reason.
    ASSERT_TRUE(troopButton) << (Log::lines().empty() ? "" : Log::lines().back().text);
    Object& first = eng->instantiate(*troopButton, &canvas);
    Object& second = eng->instantiate(*troopButton, &canvas);
    // Copies start at the same place. Moving the second by 100 puts it alone under the click at x
    // 140.
    rect(second).anchoredPosition = {100, 0};
    EXPECT_EQ(second.get<Outline>()->effectDistance, glm::vec2(2, -2));
    click({140, 40});
    // The listener inside a copy points at the copy's own TabPanel. If the reference were carried
    // over unchanged, the call would land on the template instead.
    EXPECT_EQ(second.get<TabPanel>()->calls, (std::vector<std::string>{"select"}));
    EXPECT_TRUE(first.get<TabPanel>()->calls.empty());
    EXPECT_TRUE(troopButton->get<TabPanel>()->calls.empty());
    // Code listeners stay with the component they were added to.
    int clicks = 0;
    first.get<Button>()->onClick.addListener([&] { ++clicks; });
    // This copies a live object rather than the template. It has two listeners by now, one from
    // content and one added in code.
    Object& third = eng->instantiate(first, &canvas);
    EXPECT_EQ(third.get<Button>()->onClick.listenerCount(), 1u);  // the content listener only
    rect(third).anchoredPosition = {200, 0};
    click({40, 40});
    EXPECT_EQ(clicks, 1);
}

TEST_F(UiContent, BadListenersAndFieldsAreRefusedWithFileAndPath) {
    // Builds a Manager and a Canvas with one child, "Tab", holding two components. That fixes the
    // paths in the errors: the image slot is components/0 and the button slot is components/1.
    auto scene = [](const Json& button, const Json& image = Json::object({{"type", "Image"}})) {
        return Json{{"objects", Json::array({
            {{"name", "Manager"}, {"components", Json::array({{{"type", "TabPanel"}}})}},
            {{"name", "Canvas"}, {"components", Json::array({{{"type", "Canvas"}}})},
             {"children", Json::array({{{"name", "Tab"}, {"components", Json::array({image, button})}}})}}})}};
    };
    // Starts from a working listener and replaces or adds the given fields, so a case states only
    // what differs from the working one.
    auto listener = [](Json fields) {
        Json l = {{"target", "Manager"}, {"component", "TabPanel"}, {"op", "switchPanelContent"}};
        for (auto it = fields.begin(); it != fields.end(); ++it) l[it.key()] = it.value();
        return Json{{"type", "Button"}, {"onClick", l}};
    };
    const std::string at = "scenes/Bad.json: /objects/1/children/0/components/";
    // The control case: with a matching argument the same document loads, so the errors below come
    // from the field each case changes.
    EXPECT_EQ(build(scene(listener({{"arg", true}}))), "");
    EXPECT_EQ(build(scene(listener({{"op", "switchPanel"}}))),
              at + "1/onClick/op: TabPanel has no operation \"switchPanel\"");
    // The Canvas object exists, so the error is placed on the component that is absent from it and
    // not on the target.
    EXPECT_EQ(build(scene(listener({{"target", "Canvas"}}))), at + "1/onClick/component: object \"Canvas\" has no TabPanel");
    EXPECT_EQ(build(scene(listener({{"component", "TabPanl"}}))), at + "1/onClick/component: unknown component type \"TabPanl\"");
    EXPECT_EQ(build(scene(listener({{"arg", "yes"}}))), at + "1/onClick/arg: TabPanel.switchPanelContent takes a bool");
    // A misspelt key is refused rather than ignored; otherwise the listener would load without its
    // argument.
    EXPECT_EQ(build(scene(listener({{"args", true}}))), at + "1/onClick/args: unknown field of a listener");
    EXPECT_EQ(build(scene(listener({{"target", nullptr}}))), at + "1/onClick/target: a listener needs a target object");
    // Only the path is checked here, not the wording after it.
    EXPECT_NE(build(scene(listener({{"target", "Nowhere"}}))).find(at + "1/onClick/target"), std::string::npos);
    // onClick takes a single listener or an array of them. In an array the index becomes part of
    // the path, here /0.
    EXPECT_EQ(build(scene(Json{{"type", "Button"}, {"onClick", Json::array({1})}})),
              at + "1/onClick/0: expected a listener {\"target\", \"component\", \"op\", \"arg\"}");
    EXPECT_EQ(build(scene(Json{{"type", "Slider"}, {"direction", "up"}})),
              at + "1/direction: expected one of: leftToRight, rightToLeft, bottomToTop, topToBottom");
    // For assets the message holds two places: the JSON path of the field, then the asset's own
    // file.
    EXPECT_EQ(build(scene(Json{{"type", "Button"}}, Json{{"type", "Image"}, {"sprite", "nothing"}})),
              at + "0/sprite: sprites/nothing.png: no such sprite");
    EXPECT_EQ(build(scene(Json{{"type", "Button"}}, Json{{"type", "Image"}, {"sprite", "notapng"}})),
              at + "0/sprite: sprites/notapng.png: not a PNG file");
    EXPECT_EQ(build(scene(Json{{"type", "Button"}}, Json{{"type", "Text"}, {"font", "broken"}})),
              at + "0/font: fonts/broken.ttf: not a TrueType font");
}

TEST_F(UiContent, SpritesReadTheirSizeFromThePngHeaderAndPixelsOnDemand) {
    ASSERT_TRUE(eng->loadSceneNow("Tabs"));
    const Image& tab = *eng->find("Canvas/StatsTab")->get<Image>();
    ASSERT_TRUE(tab.sprite);
    EXPECT_EQ(tab.sprite->assetName(), "dot");
    EXPECT_EQ(tab.sprite->width(), 3);
    EXPECT_EQ(tab.sprite->height(), 2);
    EXPECT_EQ(tab.color, Color(1.f, 128.f / 255.f, 0.f));
    const auto& pixels = tab.sprite->pixels();
    // Four bytes a pixel for 3 by 2 pixels makes 24. The size is asserted first because the lines
    // below index into the data.
    ASSERT_EQ(pixels.size(), 3u * 2u * 4u);
    EXPECT_EQ(pixels[0], 255);  // red, opaque
    EXPECT_EQ(pixels[1], 0);
    EXPECT_EQ(pixels[3], 255);
}

TEST(TextMeasure, WithoutAFontTextIsEstimatedPerCharacterAndLine) {
    Text label;
    label.fontSize = 20;
    label.text = "Level : 1\nnext";
    const glm::vec2 size = label.preferredSize();
    // "Level : 1" has 9 characters against 4 in "next", so the width is 9 * 20 * 0.55 = 99. Two
    // lines give a height of 2 * 20 * 1.15 = 46.
    EXPECT_FLOAT_EQ(size.x, 9 * 20 * 0.55f);  // the longer line, 9 characters
    EXPECT_FLOAT_EQ(size.y, 2 * 20 * 1.15f);
    // "é" takes two bytes in UTF-8, so counting bytes would make it twice as wide as "e".
    EXPECT_EQ(Font::estimate("é", 10).x, Font::estimate("e", 10).x);  // characters, not bytes
}
