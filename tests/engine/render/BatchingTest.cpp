// Sorting what a view sees into instanced batches: the CPU half of drawing, without GL.

#include "RenderFixture.h"

#include <glm/gtc/matrix_transform.hpp>

#include "engine/render/MeshRenderer.h"
#include "engine/render/gl/RenderQueue.h"

using namespace engine;

namespace {
// A unit built like the game's: a body and parts as children, coloured by team.
Object& makeUnit(Engine& e, glm::vec3 at, Color team) {
    Object& unit = e.createObject("Unit");
    unit.transform().setPosition(at);
    struct Part {
        const char* mesh;
        glm::vec3   position, scale;
    };
    const Part parts[] = {{"capsule", {0, 1, 0}, {0.6f, 0.5f, 0.6f}}, {"sphere", {0, 1.8f, 0}, {0.4f, 0.4f, 0.4f}},
                          {"cylinder", {-0.4f, 1.1f, 0}, {0.15f, 0.3f, 0.15f}}, {"cylinder", {0.4f, 1.1f, 0}, {0.15f, 0.3f, 0.15f}},
                          {"cube", {0.5f, 1.2f, 0.3f}, {0.08f, 0.08f, 0.9f}}, {"cone", {0, 2.1f, 0}, {0.45f, 0.3f, 0.45f}}};
    for (const Part& p : parts) {
        Object& child = unit.addChild(p.mesh);
        child.transform().setLocalPosition(p.position);
        child.transform().setLocalScale(p.scale);
        MeshRenderer& r = child.add<MeshRenderer>();
        r.setMesh(p.mesh);
        r.material().color = team;
    }
    return unit;
}

glm::mat4 viewProjection(glm::vec3 eye, glm::vec3 target) {
    // The camera's convention: left-handed world seen through GL's right-handed view space.
    const glm::mat4 flip = glm::scale(glm::mat4(1.f), glm::vec3(1, 1, -1));
    const glm::mat4 view = glm::lookAtRH(eye * glm::vec3(1, 1, -1), target * glm::vec3(1, 1, -1), {0, 1, 0}) * flip;
    return glm::perspective(glm::radians(60.f), 16.f / 9.f, 0.3f, 1000.f) * view;
}
}  // namespace

TEST_F(RenderTest, ThousandsOfUnitsMakeOneBatchPerPartShape) {
    for (int i = 0; i < 2000; ++i)
        makeUnit(e(), {float(i % 50) * 2.f - 50.f, 0.f, float(i / 50) * 2.f + 10.f},
                 i % 2 ? Color(0.8f, 0.2f, 0.2f) : Color(0.2f, 0.3f, 0.9f));
    RenderQueue q;
    const glm::vec3 eye(0, 40, -30);
    q.buildView(e().module<Renderer>().registry().renderers(), Frustum::fromMatrix(viewProjection(eye, {0, 0, 50})), eye);
    EXPECT_EQ(q.opaque.size(), 5u) << "capsule, sphere, cylinder, cube and cone";
    EXPECT_TRUE(q.transparent.empty());
    EXPECT_EQ(q.drawn + q.culled, 12000);
    EXPECT_GT(q.drawn, 10000);
    size_t instances = 0;
    for (const DrawBatch& b : q.opaque) instances += b.count;
    EXPECT_EQ(instances, size_t(q.drawn));
    EXPECT_EQ(q.instances.size(), instances);
}

TEST_F(RenderTest, BlendedPartsAreSortedFarToNearAndCulled) {
    std::vector<MeshRenderer*> tiles;
    for (float z : {5.f, 30.f, 15.f, -20.f}) {
        Object& o = e().createObject("Tile");
        o.transform().setPosition({0, 0, z});
        MeshRenderer& r = o.add<MeshRenderer>();
        r.setMesh("cube");
        r.material().setShader("Unlit/UnlitAlphaWithFade");
        r.material().color = Color(1, 1, 1, z / 100.f);
    }
    RenderQueue q;
    const glm::vec3 eye(0, 2, -5);
    q.buildView(e().module<Renderer>().registry().renderers(), Frustum::fromMatrix(viewProjection(eye, {0, 0, 10})), eye);
    EXPECT_EQ(q.culled, 1) << "the tile behind the camera";
    ASSERT_EQ(q.instances.size(), 3u);
    // One batch: same mesh and shader, already far to near.
    ASSERT_EQ(q.transparent.size(), 1u);
    EXPECT_FLOAT_EQ(q.instances[0].color.a, 0.30f);
    EXPECT_FLOAT_EQ(q.instances[1].color.a, 0.15f);
    EXPECT_FLOAT_EQ(q.instances[2].color.a, 0.05f);
}
