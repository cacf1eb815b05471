// The level catalogue is checked when it loads: each error names the file, the level and the field.

#include <filesystem>
#include <fstream>

#include "LevelFixture.h"
#include "placement/LevelData.h"

namespace {
namespace fs = std::filesystem;

// A copy of the fixture content whose catalogue (or one template) a test rewrites.
struct CatalogueTest : LevelFixture {
    // The process id keeps test programs that run side by side out of each other's copy. Tests
    // within one process share the path, so each one has to start by wiping it.
    fs::path dir = fs::temp_directory_path() / ("skirmish-catalogue-" + std::to_string(::getpid()));
    CatalogueTest() {
        // Removing a missing directory is not an error, but a recursive copy without an overwrite
        // option fails on files that already exist, so leftovers must go before the copy.
        fs::remove_all(dir);
        fs::copy(LEVEL_FIXTURE_DIR "/content", dir, fs::copy_options::recursive);
        // The base constructor has already pointed the engine at the shared fixture content, so
        // this later call wins and a test's rewrites touch only the copy.
        engine::setContentDir(dir);
    }
    ~CatalogueTest() override { fs::remove_all(dir); }
    // The stream is a temporary, closed at the end of the statement, so the whole text is in the
    // file before a load reads it.
    void write(const std::string& rel, const std::string& text) { std::ofstream(dir / rel) << text; }
    // The levels are comma-separated objects without the enclosing brackets. The tuning text goes
    // in front of the "levels" key, so when it isn't empty it must end with a comma, as in
    // "gridSize": 0, followed by a space.
    void writeCatalogue(const std::string& levels, const std::string& tuning = "") {
        write("resources/Level data.json", R"({"type": "LevelData", )" + tuning + R"("levels": [)" + levels + "]}");
    }
};

TEST_F(CatalogueTest, BadValuesAreRefusedNamingTheLevelAndTheField) {
    const std::string good = R"({"gridSize": 1, "units": [], "playerCoins": 0, "scene": "Field"})";
    struct Case { std::string levels, tuning, expected; };
    // Paths count levels from 0 and messages count them from 1, so "/levels/1" goes with "level
    // 2". The large sizes are ones whose squares don't fit in 32 bits: 65536 × 65536 is 2^32,
    // which would wrap to 0 cells. 1e309 is beyond the largest double, so it fails as a number
    // before any range applies.
    const Case cases[] = {
        {good + ", " + R"({"gridSize": 65536, "units": [], "playerCoins": 5, "scene": "Field"})", "",
         "/levels/1/gridSize: level 2: the formation has 1 to 100 cells per side (found 65536)"},
        {R"({"gridSize": 2147483647, "units": [], "playerCoins": 5, "scene": "Field"})", "",
         "/levels/0/gridSize: level 1: the formation has 1 to 100 cells per side"},
        {R"({"gridSize": 0, "units": [], "playerCoins": 5, "scene": "Field"})", "", "/levels/0/gridSize: level 1:"},
        {R"({"gridSize": -3, "units": [], "playerCoins": 5, "scene": "Field"})", "", "/levels/0/gridSize: level 1:"},
        {good + ", " + good + ", " + R"({"gridSize": 2, "units": [], "playerCoins": -1, "scene": "Field"})", "",
         "/levels/2/playerCoins: level 3: the coin budget is 0 or more"},
        {R"({"gridSize": 1, "units": [null, null], "playerCoins": 1, "scene": "Field"})", "",
         "/levels/0/units: level 1: 2 units for 1 cells"},
        {R"({"gridSize": 1, "units": [], "playerCoins": 1, "scene": ""})", "", "/levels/0/scene: level 1:"},
        {good, R"("gridSize": 0, )", "/gridSize: half the placement grid's side is 1 to 100 cells (found 0)"},
        {good, R"("gridSize": 100000, )", "/gridSize: half the placement grid's side"},
        {good, R"("placeRange": 0, )", "/placeRange: expected a distance of more than 0"},
        {good, R"("spawnDelay": -1, )", "/spawnDelay: expected 0 to 60 seconds"},
        {good, R"("demoCharacterAlpha": 2, )", "/demoCharacterAlpha: expected an alpha of 0 to 1"},
        {good, R"("spawnDelay": 1e309, )", "resources/Level data.json: number overflow"},
    };
    // The log is emptied for each case because a message left by an earlier one could satisfy the
    // checks below.
    for (const Case& c : cases) {
        engine::Log::clear();
        engine::Resources::clear();
        writeCatalogue(c.levels, c.tuning);
        EXPECT_FALSE(game::LevelData::load()) << c.levels << c.tuning;
        EXPECT_TRUE(engine::Log::contains("resources/Level data.json: ", engine::LogLevel::Error)) << lastLog();
        EXPECT_TRUE(engine::Log::contains(c.expected, engine::LogLevel::Error)) << lastLog();
    }
}

TEST_F(CatalogueTest, TheLimitsHoldRealContentAndLargeArmies) {
    std::string units;
    // Even entries are enemies and odd ones are null, with a separator before each entry but the
    // first: 10000 entries holding 5000 units.
    for (int i = 0; i < 100 * 100; ++i) units += std::string(i ? ", " : "") + (i % 2 ? "null" : R"({"template": "Enemy Sword"})");
    writeCatalogue(R"({"gridSize": 100, "units": [)" + units + R"(], "playerCoins": 1000000, "scene": "Field"})",
                   R"("gridSize": 100, "placeRange": 400, )");
    auto data = game::LevelData::load();
    ASSERT_TRUE(data) << lastLog();
    // Empty places count as entries too, so the size is 100 × 100 and exactly fills the largest
    // formation.
    EXPECT_EQ(data->levels[0].units.size(), 10000u);

    engine::setContentDir(SKIRMISH_CONTENT_DIR);
    engine::Resources::clear();
    EXPECT_TRUE(game::LevelData::load()) << lastLog();
}

TEST_F(CatalogueTest, ARagdollThatIsAUnitIsRefused) {
    // The template names itself as its ragdoll and carries a Unit component, the smallest content
    // that breaks the rule.
    write("templates/Knight Sword.json", R"({"name": "Knight Sword", "tag": "Knight",
        "components": [{"type": "Unit", "ragdoll": {"template": "Knight Sword"}}]})");
    std::string error;
    EXPECT_FALSE(eng->templateByName("Knight Sword", error));
    EXPECT_NE(error.find("templates/Knight Sword.json: /components/0/ragdoll: the ragdoll \"Knight Sword\" is a unit itself"),
              std::string::npos) << error;
}

}  // namespace
