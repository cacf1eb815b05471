// Colliders and bodies from content, the settings file, and bad input.

#include "PhysicsScene.h"
#include "engine/core/ContentLoader.h"

using engine::Physics;

namespace {

// Content in these tests takes the path of real content: JSON text is parsed, built into a
// template and then instantiated, so the checks see the instance and not the template.
struct PhysicsContentTest : PhysicsScene {
    // Builds the JSON into an object, hands it to the engine as a template and returns a new
    // instance of it. The instance's name is the template's name plus "(Clone)". The file name
    // passed in is only a label for messages, as the document is already parsed.
    engine::Object& load(const engine::Json& doc) {
        std::string error;
        auto built = engine::ContentLoader::buildObject(doc, "templates/Test.json", error);
        EXPECT_TRUE(built) << error;
        engine::Object& t = e().addTemplate(std::move(built));
        return e().instantiate(t);
    }
};

// The base constructor sets the content folder before it creates the engine, so the folder has to
// go in as a constructor argument; setting it in the test body would come after the engine exists.
// The base destructor puts the usual folder back for later tests.
struct SettingsFileTest : PhysicsScene {
    SettingsFileTest() : PhysicsScene(SKIRMISH_TEST_DIR "/content") {}
};

}  // namespace

// Casts rays straight after loading, with no frame run, so the colliders must be in place as soon
// as the instance exists.
TEST_F(PhysicsContentTest, GroundAndUnitFromContent) {
    load(engine::Json::parse(R"({"name": "Field", "tag": "Battle ground", "position": [0, 2, 0],
        "components": [{"type": "MeshCollider", "primitive": "plane", "size": [50, 0, 50]}]})"));
    engine::Object& unit = load(engine::Json::parse(R"({"name": "Knight", "layer": 10, "position": [5, 3, 5],
        "components": [{"type": "CapsuleCollider", "radius": 0.4, "height": 2, "center": [0, 1, 0]},
                       {"type": "RigidBody", "mass": 70, "isKinematic": true, "useGravity": false}]})"));
    EXPECT_FLOAT_EQ(unit.get<engine::CapsuleCollider>()->radius(), 0.4f);
    EXPECT_TRUE(unit.get<engine::RigidBody>()->isKinematic());
    engine::RaycastHit hit;
    // The field also lies under this point, as it spans -25 to 25 on x and z, so the knight must
    // win as the nearer hit.
    ASSERT_TRUE(Physics::raycast({{5, 100, 5}, {0, -1, 0}}, hit));
    EXPECT_EQ(hit.object(), &unit);
    EXPECT_NEAR(hit.point.y, 5.f, 1e-3f);  // 3 + centre 1 + half height 1
    // Ten metres to the side of the knight on x, so only the field at height 2 is left to hit.
    ASSERT_TRUE(Physics::raycast({{-5, 100, 5}, {0, -1, 0}}, hit));
    EXPECT_EQ(hit.object()->name(), "Field(Clone)");
    EXPECT_NEAR(hit.point.y, 2.f, 1e-3f);
}

// The ramp rises 5 m over 10 m of x, so at x = 4 its height is 4 × 0.5 = 2. The point x = z = 4
// lies on the diagonal both triangles share, so a gap along that edge would show as a miss.
TEST_F(PhysicsContentTest, OwnTrianglesFromContent) {
    load(engine::Json::parse(R"({"name": "Ramp", "components": [{"type": "MeshCollider",
        "vertices": [[0, 0, 0], [0, 0, 10], [10, 5, 10], [10, 5, 0]], "triangles": [0, 1, 2, 0, 2, 3]}]})"));
    engine::RaycastHit hit;
    ASSERT_TRUE(Physics::raycast({{4, 100, 4}, {0, -1, 0}}, hit));
    EXPECT_NEAR(hit.point.y, 2.f, 1e-3f);
    EXPECT_EQ(engine::Log::errorCount(), 0);
}

// Each case holds one bad value and the text its error must contain. The object still loads, and
// must then get through the physics steps.
TEST_F(PhysicsContentTest, BadShapesAreReportedAndNeverCrash) {
    struct Case { const char* what; const char* json; const char* error; };
    const Case cases[] = {
        {"empty mesh", R"({"name": "Hole", "components": [{"type": "MeshCollider"}]})", "no triangles"},
        {"indices off the list", R"({"name": "Torn", "components": [{"type": "MeshCollider",
            "vertices": [[0, 0, 0], [1, 0, 0], [0, 0, 1]], "triangles": [0, 2, 7]}]})", "outside the list"},
        {"negative radius", R"({"name": "Ball", "components": [{"type": "SphereCollider", "radius": -1}]})",
         "radius -1"},
        {"negative capsule", R"({"name": "Pill", "components": [{"type": "CapsuleCollider", "radius": -0.5,
            "height": -2}]})", "height -2"},
        {"negative mass", R"({"name": "Rock", "components": [{"type": "SphereCollider"},
            {"type": "RigidBody", "mass": -3}]})", "mass -3"},
        {"negative drag", R"({"name": "Leaf", "components": [{"type": "RigidBody", "drag": -1}]})", "drag -1"},
    };
    for (const Case& c : cases) {
        // Without this, a message left by an earlier case could satisfy the checks of this one.
        engine::Log::clear();
        engine::Object& o = load(engine::Json::parse(c.json));
        e().runFrames(3);
        EXPECT_TRUE(engine::Log::contains(c.error, engine::LogLevel::Error)) << c.what;
        // Cuts the 7 characters of "(Clone)" off the instance's name, so "Hole(Clone)" is looked
        // up as "Hole", which matches a message naming either the template or the instance.
        EXPECT_TRUE(engine::Log::contains(o.name().substr(0, o.name().size() - 7), engine::LogLevel::Error)) << c.what;
        const glm::vec3 p = o.transform().position();
        // NaN is unequal to itself, so this comparison fails if a coordinate became NaN.
        EXPECT_TRUE(p == p) << c.what << ": position is NaN";
        e().destroyNow(o);
    }
    // What is left still works as documented: a zero sphere, the kept mass of 1 kg.
    engine::Object& rock = load(engine::Json::parse(R"({"name": "Rock", "components": [{"type": "SphereCollider",
        "radius": -1}, {"type": "RigidBody", "mass": -3}]})"));
    EXPECT_EQ(rock.get<engine::SphereCollider>()->radius(), 0.f);
    EXPECT_EQ(rock.get<engine::RigidBody>()->mass(), 1.f);
}

// Calls the builder directly because load() expects success. Unlike a bad number, an unknown
// primitive yields no object at all.
TEST_F(PhysicsContentTest, UnknownPrimitiveStopsTheLoadWithFileAndPath) {
    std::string error;
    auto built = engine::ContentLoader::buildObject(
        engine::Json::parse(R"({"name": "X", "components": [{"type": "MeshCollider", "primitive": "cone"}]})"),
        "templates/X.json", error);
    EXPECT_FALSE(built);
    EXPECT_NE(error.find("templates/X.json"), std::string::npos) << error;
    // The path counts from 0, so this names the first component.
    EXPECT_NE(error.find("/components/0/primitive"), std::string::npos) << error;
}

// Good and bad entries share one file: the valid ones must take effect although others are
// reported.
TEST_F(SettingsFileTest, SettingsComeFromPhysicsJsonAndBadEntriesAreNamed) {
    // The setting is a bit mask with one bit per layer: layers 5 and 6 give 32 + 64 = 96.
    EXPECT_EQ(Physics::raycastIgnoredLayers(), (1u << 5) | (1u << 6));
    EXPECT_FALSE(Physics::layersCollide(3, 4));
    EXPECT_TRUE(Physics::layersCollide(3, 3));
    EXPECT_EQ(Physics::gravity(), glm::vec3(0, -5, 0));
    EXPECT_TRUE(engine::Log::contains("physics.json: /wind: unknown setting", engine::LogLevel::Error));
    // Both indices count from 0: the second value of the second pair.
    EXPECT_TRUE(engine::Log::contains("physics.json: /noCollision/1/1: expected a layer number", engine::LogLevel::Error));
}
