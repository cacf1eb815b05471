// Euler conventions, look-at, rotate and translate.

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
