// Sliders, toggles, dropdowns, image fill and listener lists.

#include <cmath>
#include <vector>

#include "UiFixture.h"
#include "engine/ui/Button.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"

using namespace engine;

TEST_F(UiFixture, SliderKeepsItsValueInRangeAndNotifiesOnlyChanges) {
    Object& canvas = screenCanvas();
    Slider& slider = box(canvas, "Volume", {100, 100}, {200, 20}).add<Slider>();
    std::vector<float> heard;
    slider.onValueChanged.addListener([&](float v) { heard.push_back(v); });
    // The range is set before the values because setValue clamps at once against the range in
    // force at that moment.
    slider.setMaxValue(10.f);
    slider.setValue(4.f);
    slider.setValue(4.f);   // unchanged: no notification
    slider.setValue(25.f);  // clamped to 10
    slider.setValue(-3.f);  // clamped to 0
    slider.setValueWithoutNotify(7.f);
    // Five calls to setValue give three notifications less the repeat, and each listener call
    // carries the clamped value: 10 for 25 and 0 for -3. The silent 7 is stored but not heard.
    EXPECT_EQ(heard, (std::vector<float>{4.f, 10.f, 0.f}));
    EXPECT_EQ(slider.value(), 7.f);
    // The position within the range: (7 - 0) / (10 - 0) = 0.7.
    EXPECT_FLOAT_EQ(slider.normalizedValue(), 0.7f);

    slider.setWholeNumbers(true);
    slider.setValue(3.4f);
    // With whole numbers on, 3.4 is stored as 3.
    EXPECT_EQ(slider.value(), 3.f);
    slider.setMaxValue(2.f);  // the range shrinks below the value: it follows, and says so
    EXPECT_EQ(slider.value(), 2.f);
    EXPECT_EQ(heard.back(), 2.f);
}

TEST_F(UiFixture, SliderFollowsDragsAndPlacesItsFillAndHandle) {
    Object& canvas = screenCanvas();
    Object& o = box(canvas, "Healthbar", {100, 100}, {200, 20});
    Slider& slider = o.add<Slider>();
    Object& area = box(o, "Fill Area", {0, 0}, {200, 20}, false);
    // The fill has no size of its own; the slider stretches it over the part of its parent that
    // the value covers.
    Object& fill = box(area, "Fill", {0, 0}, {0, 0});
    Object& handle = box(area, "Handle", {0, 0}, {10, 0});
    rect(handle).pivot = {0.5f, 0.5f};
    slider.fillRect = &rect(fill);
    slider.handleRect = &rect(handle);
    slider.setMaxValue(100.f);
    slider.setValue(25.f);
    // Rectangles come from the last layout pass, so one has to run before they are compared.
    ui().layoutNow();
    // 25 of 100 is a quarter of the 200 wide area, so the fill runs from x 100 to 150 at the
    // area's full height, and the handle is centred on its end.
    EXPECT_EQ(rect(fill).canvasRect(), (UiRect{{100, 100}, {150, 120}}));
    EXPECT_FLOAT_EQ(rect(handle).canvasRect().center().x, 150.f);

    pointer({250, 110}, true);  // three quarters along the fill area
    EXPECT_FLOAT_EQ(slider.value(), 75.f);
    pointer({300, 110});
    EXPECT_FLOAT_EQ(slider.value(), 100.f);
    // y 500 is far outside the slider, yet the drag goes on until the button is released: x 150
    // gives (150 - 100) / 200 * 100 = 25.
    pointer({150, 500});  // only the pointer's position along the slider counts
    EXPECT_FLOAT_EQ(slider.value(), 25.f);
    // The release ends the drag; without it the click below would arrive while this one was still
    // going on.
    pointer({150, 500}, false, true);

    slider.direction = SliderDirection::RightToLeft;
    click({150, 110});
    // From right to left the value is measured from the right edge: (300 - 150) / 200 * 100 = 75,
    // and the fill grows leftwards from x 300.
    EXPECT_FLOAT_EQ(slider.value(), 75.f);
    ui().layoutNow();
    EXPECT_EQ(rect(fill).canvasRect(), (UiRect{{150, 100}, {300, 120}}));

    // A filled image on the fill shows the value through its fill amount.
    Image& image = *fill.get<Image>();
    image.type = ImageType::Filled;
    slider.setValue(40.f);
    ui().layoutNow();
    EXPECT_FLOAT_EQ(image.fillAmount(), 0.4f);
}

TEST_F(UiFixture, ToggleFlipsOnClickAndShowsItsMark) {
    Object& canvas = screenCanvas();
    Object& o = box(canvas, "Mute", {0, 0}, {50, 50});
    Toggle& toggle = o.add<Toggle>();
    Image& mark = *box(o, "Checkmark", {10, 10}, {30, 30}).get<Image>();
    // The mark covers the point clicked below. As it is no raycast target, the click goes to the
    // toggle's own box underneath.
    mark.raycastTarget = false;
    toggle.graphic = &mark;
    std::vector<bool> heard;
    toggle.onValueChanged.addListener([&](bool on) { heard.push_back(on); });
    // The toggle starts switched on, so this is no change and nothing is heard; the first entry
    // comes from the click.
    toggle.setIsOn(true);  // already on
    click({25, 25});
    EXPECT_FALSE(toggle.isOn());
    // The mark is hidden through the alpha of its tint.
    EXPECT_EQ(mark.tint().a, 0.f);
    click({25, 25});
    EXPECT_EQ(heard, (std::vector<bool>{false, true}));
    EXPECT_EQ(mark.tint().a, 1.f);
}

TEST_F(UiFixture, DropdownOpensAListAndAClickOnAnEntryChoosesIt) {
    Object& canvas = screenCanvas();
    int under = 0;
    // Reaches up to y 400, so it lies under part of the open list and under the point clicked
    // elsewhere.
    Object& behind = box(canvas, "Behind", {0, 0}, {800, 400});
    behind.add<Button>().onClick.addListener([&] { ++under; });
    Object& o = box(canvas, "Speed", {100, 500}, {200, 30});
    Dropdown& dropdown = o.add<Dropdown>();
    dropdown.options = {"Pause", "Slow", "Normal", "Fast", "Fastest"};
    Text& caption = box(o, "Label", {0, 0}, {200, 30}, false).add<Text>();
    dropdown.captionText = &caption;
    // Set silently, so the list of heard values starts empty.
    dropdown.setValueWithoutNotify(2);
    std::vector<int> heard;
    dropdown.onValueChanged.addListener([&](int i) { heard.push_back(i); });
    eng->runFrame();
    EXPECT_EQ(caption.text, "Normal");

    click({150, 515});
    ASSERT_TRUE(dropdown.expanded());
    // The box's bottom is at y 500 and entry 3 is the fourth one down, so its lower edge is at 500
    // - 4 * 30 = 380.
    EXPECT_EQ(dropdown.itemRect(3), (UiRect{{100, 380}, {300, 410}}));  // entries below the box, 30 high
    pointer({150, 395});
    EXPECT_EQ(dropdown.hoveredItem(), 3);
    EXPECT_TRUE(UiSystem::isPointerOverUi());
    click({150, 395});  // over "Fast" and over the button behind: the list wins
    EXPECT_FALSE(dropdown.expanded());
    EXPECT_EQ(dropdown.value(), 3);
    EXPECT_EQ(caption.text, "Fast");
    EXPECT_EQ(under, 0);

    click({150, 515});
    // This point is on the button behind. The closing click is used up by the list, and only the
    // next one counts.
    click({600, 100});  // a click elsewhere only closes the list
    EXPECT_FALSE(dropdown.expanded());
    EXPECT_EQ(under, 0);
    click({600, 100});
    EXPECT_EQ(under, 1);

    // Five options make 4 the highest index, and listeners hear the 4 rather than the 9.
    dropdown.setValue(9);  // kept in range
    EXPECT_EQ(dropdown.value(), 4);
    EXPECT_EQ(heard, (std::vector<int>{3, 4}));
}

TEST(ImageFill, FillAmountIsKeptBetweenZeroAndOne) {
    Image image;
    // NaN needs its own case: every ordered comparison with it is false, so a plain clamp can let
    // it through. Here it becomes 0.
    for (auto [in, out] : std::vector<std::pair<float, float>>{{-1.f, 0.f}, {0.3f, 0.3f}, {2.f, 1.f}, {NAN, 0.f}}) {
        image.setFillAmount(in);
        EXPECT_EQ(image.fillAmount(), out) << in;
    }
}

TEST(UiEventListeners, ListenersChangedDuringACallTakeEffectNextTime) {
    UiEvent<int> event;
    std::vector<int> heard;
    int second = 0;
    // `second` is captured by reference because its id is known only after this listener has been
    // added.
    const int first = event.addListener([&](int v) {
        heard.push_back(v);
        event.removeListener(second);
        event.addListener([&](int w) { heard.push_back(w * 10); });
    });
    second = event.addListener([&](int v) { heard.push_back(-v); });
    event.invoke(1);
    // The first listener removes the second and adds a third, but the call in progress keeps its
    // original list: the second still runs and gives -1, and the third waits.
    EXPECT_EQ(heard, (std::vector<int>{1, -1}));
    event.removeListener(first);
    heard.clear();
    event.invoke(2);
    // With the first two gone, only the listener added during the earlier call is left: 2 * 10 =
    // 20.
    EXPECT_EQ(heard, (std::vector<int>{20}));
}
