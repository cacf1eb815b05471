// Offscreen pictures of levels played as on a touch screen, taken by the game executable at two
// screen sizes (one level each): the joystick's knob stands out from its base, and during a
// pinch the zoom indicator shows its label and its fill.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <stb_image.h>

#include <glm/glm.hpp>

namespace fs = std::filesystem;

namespace {
struct Picture {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    bool load(const fs::path& file) {
        int n = 0;
        unsigned char* data = stbi_load(file.string().c_str(), &width, &height, &n, 3);
        if (!data) return false;
        rgb.assign(data, data + size_t(width) * size_t(height) * 3);
        stbi_image_free(data);
        return true;
    }
    /// The colour at (x, y) from the bottom-left corner.
    glm::vec3 at(float x, float yFromBottom) const {
        const int px = std::clamp(int(x), 0, width - 1), py = std::clamp(height - 1 - int(yFromBottom), 0, height - 1);
        const unsigned char* p = &rgb[(size_t(py) * size_t(width) + size_t(px)) * 3];
        return glm::vec3(p[0], p[1], p[2]) / 255.f;
    }
    static float light(glm::vec3 c) { return 0.2126f * c.r + 0.7152f * c.g + 0.0722f * c.b; }
};

// Hides the troop panel with a click on its toggle, then pinches two fingers 300 px closer.
const char* const pinchScript = R"({"events": [
  {"frame": 2, "type": "click", "target": "Level UI/Canvas/Left Panel/Toggle"},
  {"frame": 6, "type": "touchBegin", "finger": 0, "position": [300, 300]},
  {"frame": 6, "type": "touchBegin", "finger": 1, "position": [700, 300]},
  {"frame": 7, "type": "touchMove", "finger": 1, "position": [600, 300]},
  {"frame": 8, "type": "touchMove", "finger": 1, "position": [500, 300]},
  {"frame": 9, "type": "touchMove", "finger": 1, "position": [400, 300]}
]})";
}  // namespace

TEST(MobilePictures, TheJoystickAndTheZoomIndicatorAreReadableAtEachScreenSize) {
    const fs::path dir = fs::temp_directory_path() / ("skirmish-mobile-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::ofstream(dir / "pinch.json") << pinchScript;
    // The snowy level is the hardest background for the white knob.
    const struct { const char* scene; glm::ivec2 size; } runs[] = {{"Green Valley", {1280, 720}}, {"Frozen Ford", {1024, 768}}};
    for (const auto& run : runs) {
        const glm::ivec2 size = run.size;
        const std::string tag = std::to_string(size.x) + "x" + std::to_string(size.y);
        SCOPED_TRACE(std::string(run.scene) + " " + tag);
        const fs::path png = dir / (tag + ".png");
        const std::string command = std::string("\"") + SKIRMISH_BIN + "\" --offscreen --touch --scene \"" + run.scene + "\" --frames 10" +
                                    " --size " + tag + " --prefs \"" + (dir / "p.db").string() + "\" --input \"" +
                                    (dir / "pinch.json").string() + "\" --screenshot \"" + png.string() + "\" 2>/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        Picture pic;
        ASSERT_TRUE(pic.load(png));
        ASSERT_EQ(pic.width, size.x);

        // The screen canvas (1280 × 720, balanced between width and height) scales by s.
        const float s = std::sqrt(float(size.x) / 1280.f * float(size.y) / 720.f);
        // The joystick: a 164-unit base at (18, 18) from the bottom-left, a 68-unit knob at its centre.
        const glm::vec2 centre = glm::vec2(18.f + 82.f) * s;
        float knob = 0.f, base = 0.f;
        for (float a = 0.f; a < 6.283f; a += 0.785f) {
            const glm::vec2 dir2(std::cos(a), std::sin(a));
            knob += Picture::light(pic.at(centre.x + dir2.x * 20.f * s, centre.y + dir2.y * 20.f * s)) / 8.f;
            base += Picture::light(pic.at(centre.x + dir2.x * 68.f * s, centre.y + dir2.y * 68.f * s)) / 8.f;
        }
        EXPECT_GT(knob, 0.8f) << "a bright knob";
        EXPECT_GT(knob - base, 0.3f) << "on a darker base";

        // The zoom indicator: 380 × 40 units, 74 units below the top centre; its yellow fill
        // starts 86 units in, its white label sits left of it.
        const float top = float(size.y) - 74.f * s, left = float(size.x) / 2.f - 190.f * s;
        int fill = 0, label = 0;
        for (float y = top - 38.f * s; y < top - 2.f * s; y += 1.f)
            for (float x = left; x < left + 380.f * s; x += 1.f) {
                const glm::vec3 c = pic.at(x, y);
                fill += c.r > 0.85f && c.g > 0.6f && c.b < 0.35f && x > left + 86.f * s;
                label += Picture::light(c) > 0.85f && x < left + 86.f * s;
            }
        EXPECT_GT(fill, int(100.f * 10.f * s * s)) << "the fill shows the wider view";
        EXPECT_GT(label, 30) << "the label is drawn";
    }
    fs::remove_all(dir);
}
