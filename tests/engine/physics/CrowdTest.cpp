// A crowd of unit capsules moved by code every step, as a battle moves them: ray casts with layer
// masks, fast trigger darts and falling pieces must meet exactly what they met before the crowd
// grew large (each unit's move now finds its overlaps on the broadphase's grid).

#include "PhysicsScene.h"

using engine::Physics;
using engine::RigidBody;

namespace {

constexpr int unitLayer = 9, pieceLayer = 10, dartLayer = 11;

struct CrowdTest : PhysicsScene {
    // 20 × 20 units 1.5 m apart around the origin, shuffling a few centimetres each step.
    CrowdTest() {
        ground();
        for (int i = 0; i < 20; ++i)
            for (int k = 0; k < 20; ++k) {
                engine::Object& u = e().createObject("Unit " + std::to_string(i) + "," + std::to_string(k));
                u.setLayer(unitLayer);
                u.transform().setPosition(home(i, k, 0));
                u.add<engine::CapsuleCollider>().setRadius(0.4f);
                units.push_back(&u);
            }
        Physics::setLayerCollision(unitLayer, pieceLayer, false);
    }
    ~CrowdTest() override {
        Physics::setLayerCollision(unitLayer, pieceLayer, true);
    }
    static glm::vec3 home(int i, int k, int step) {
        const float wobble = 0.05f * std::sin(0.3f * float(step) + float(i * 20 + k));
        return {(float(i) - 9.5f) * 1.5f + wobble, 1.f, (float(k) - 9.5f) * 1.5f};
    }
    void run(int steps) {
        for (int s = 0; s < steps; ++s, ++step) {
            for (int i = 0; i < 20; ++i)
                for (int k = 0; k < 20; ++k) units[size_t(i * 20 + k)]->transform().setPosition(home(i, k, step));
            e().runFrame();
        }
    }
    engine::Object& body(const std::string& name, const glm::vec3& at, float radius, int layer, bool trigger) {
        engine::Object& o = sphere(name, at, radius, trigger);
        o.setLayer(layer);
        o.add<RigidBody>();
        return o;
    }
    std::vector<engine::Object*> units;
    int step = 0;
};

}  // namespace

TEST_F(CrowdTest, RaysThroughTheCrowdHitTheFirstUnitOrPassUnitsTheirMaskLeavesOut) {
    run(5);
    engine::Object& wall = box("Wall", {20, 1, 0.75f}, {1, 2, 4});
    struct Case { const char* what; uint32_t mask; const char* hit; float distance; };
    // Along the row between columns 9 and 10 (z = 0.75): the first unit stands at x = -14.25.
    const Case cases[] = {{"every layer", Physics::allLayers, "Unit 0,10", 30.f - 14.25f - 0.4f},
                          {"units left out", ~(1u << unitLayer), "Wall", 30.f + 19.5f},
                          {"only units", 1u << unitLayer, "Unit 0,10", 30.f - 14.25f - 0.4f}};
    for (const Case& c : cases) {
        engine::RaycastHit hit;
        const engine::Ray ray{{-30, 1, 0.75f}, {1, 0, 0}};
        ASSERT_TRUE(Physics::raycast(ray, hit, Physics::unlimited, c.mask)) << c.what;
        EXPECT_EQ(hit.object()->name(), c.hit) << c.what;
        EXPECT_NEAR(hit.distance, c.distance, 0.06f) << c.what;
    }
    (void)wall;
}

TEST_F(CrowdTest, AFastTriggerDartEntersEveryUnitOnItsWayAndOnlyThose) {
    run(3);
    // Along row 10 (z = 0.75) at 40 m/s: 0.8 m a step, half a unit's spacing, past all 20 units.
    engine::Object& dart = body("Dart", {-17, 1, 0.75f}, 0.05f, dartLayer, true);
    auto& log = dart.add<TriggerLog>();
    dart.get<RigidBody>()->setUseGravity(false);
    dart.get<RigidBody>()->setVelocity({40, 0, 0});
    run(60);
    std::vector<std::string> entered;
    for (const std::string& call : log.calls)
        if (call.rfind("enter ", 0) == 0) entered.push_back(call.substr(6));
    std::vector<std::string> expected;
    for (int i = 0; i < 20; ++i) expected.push_back("Unit " + std::to_string(i) + ",10");
    EXPECT_EQ(entered, expected);
}

TEST_F(CrowdTest, PiecesOnALayerThatSkipsUnitsFallThroughTheCrowdOntoTheGround) {
    run(2);
    // Above unit 10,10 (at x = z = 0.75).
    engine::Object& piece = body("Piece", {0.75f, 3, 0.75f}, 0.15f, pieceLayer, false);
    auto& pieceLog = piece.add<TriggerLog>();
    run(120);
    EXPECT_NEAR(piece.transform().position().y, 0.15f, 0.05f);  // inside a unit's capsule, on the ground
    EXPECT_TRUE(pieceLog.calls.empty());
}
