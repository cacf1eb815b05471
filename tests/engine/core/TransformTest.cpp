// Euler conventions, look-at, rotate and translate.

#include <functional>

#include <gtest/gtest.h>

#include "TestScene.h"
#include "engine/core/Transform.h"

using namespace engine;

namespace {
void expectVec(const glm::vec3& a, const glm::vec3& b, float tol = 1e-4f) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}
}  // namespace

TEST(Euler, ConventionsOfTheAxes) {
    struct Case { glm::vec3 euler; glm::vec3 forward; };
    const Case cases[] = {
        {{0, 0, 0}, {0, 0, 1}},
        {{0, 90, 0}, {1, 0, 0}},     // a positive yaw turns +Z toward +X
        {{0, -90, 0}, {-1, 0, 0}},
        {{30, 0, 0}, {0, -0.5f, 0.8660254f}},  // a positive pitch looks down
        {{0, 0, 45}, {0, 0, 1}},     // roll keeps the forward axis
    };
    for (const auto& c : cases) expectVec(quatFromEuler(c.euler) * glm::vec3(0, 0, 1), c.forward);
}

TEST(Euler, ReadBackLiesIn0To360) {
    struct Case { glm::vec3 in; glm::vec3 out; };
    const Case cases[] = {
        {{-10, 0, 0}, {350, 0, 0}},   // a small upward pitch reads as about 350
        {{0, -90, 0}, {0, 270, 0}},
        {{20, 45, 10}, {20, 45, 10}},
        {{0, 360, 0}, {0, 0, 0}},
        {{-5, 200, -30}, {355, 200, 330}},
    };
    for (const auto& c : cases) expectVec(eulerFromQuat(quatFromEuler(c.in)), c.out, 1e-2f);
}

TEST_F(EngineTest, LookAtRotateAndTranslate) {
    Object& o = e().createObject("o");
    o.transform().setPosition({0, 0, 0});
    o.transform().lookAt({5, 0, 0});
    expectVec(o.transform().forward(), {1, 0, 0});
    expectVec(o.transform().up(), {0, 1, 0});
    EXPECT_NEAR(o.transform().eulerAngles().y, 90.f, 1e-3f);

    o.transform().translate({0, 0, 2});  // own axes: forward is +X now
    expectVec(o.transform().position(), {2, 0, 0});
    o.transform().translate({0, 0, 2}, Space::World);
    expectVec(o.transform().position(), {2, 0, 2});

    o.transform().rotate({0, 90, 0});
    expectVec(o.transform().forward(), {0, 0, -1});
    expectVec(o.transform().transformDirection({0, 0, 1}), {0, 0, -1});
    expectVec(o.transform().inverseTransformPoint(o.transform().transformPoint({1, 2, 3})), {1, 2, 3});
}

// The kept world matrix must equal the one worked out through the parents, bit for bit, after
// every kind of change anywhere in the chain, including a change of parent that keeps the local
// values (the world moves though no value of the object changed).
TEST_F(EngineTest, TheKeptWorldMatrixFollowsEveryChangeInItsChain) {
    Object& root = e().createObject("Root");
    Object& bone = root.addChild("Bone");
    Object& part = bone.addChild("Part");
    Object& other = e().createObject("Other");
    other.transform().setPosition({-3, 2, 7});
    other.transform().setEulerAngles({0, 45, 0});
    part.transform().setLocalPosition({0.1f, 0.3f, 0.2f});
    part.transform().setLocalScale({0.2f, 0.5f, 0.2f});
    bone.transform().setLocalPosition({0, 1, 0});
    const Object* all[] = {&root, &bone, &part, &other};
    struct Step {
        const char* what;
        std::function<void()> apply;
    };
    const Step steps[] = {
        {"nothing yet", [] {}},
        {"the root moves", [&] { root.transform().setPosition({4, 0, -2}); }},
        {"the root turns", [&] { root.transform().setEulerAngles({0, 30, 0}); }},
        {"the root scales", [&] { root.transform().setLocalScale({2, 2, 2}); }},
        {"the bone turns", [&] { bone.transform().setLocalRotation(quatFromEuler({20, 0, 5})); }},
        {"the part moves", [&] { part.transform().setLocalPosition({0, 0.5f, 0}); }},
        {"the root moves again", [&] { root.transform().translate({1, 0, 0}); }},
        {"the bone changes parent, keeping its local values", [&] { bone.setParent(&other, false); }},
        {"the new parent moves", [&] { other.transform().setPosition({0, 0, 1}); }},
        {"the bone comes back, keeping its world pose", [&] { bone.setParent(&root, true); }},
        {"the part becomes a root", [&] { part.setParent(nullptr, false); }},
    };
    const uint64_t reparentsBefore = Transform::hierarchyVersion();
    for (const Step& s : steps) {
        // Ask for the part before and after its ancestors, so that both orders are covered.
        (void)part.transform().worldMatrix();
        s.apply();
        for (const Object* o : all) {
            const glm::mat4 expected = o->transform().localToWorld();
            const glm::mat4& kept = o->transform().worldMatrix();
            for (int c = 0; c < 4; ++c)
                for (int r = 0; r < 4; ++r) ASSERT_EQ(kept[c][r], expected[c][r]) << s.what << ": " << o->name();
            EXPECT_EQ(o->transform().keptWorldVersion(), o->transform().version()) << s.what << ": " << o->name();
        }
    }
    EXPECT_EQ(Transform::hierarchyVersion(), reparentsBefore + 3) << "three changes of parent";
}
