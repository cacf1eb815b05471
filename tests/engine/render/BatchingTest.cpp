// Sorting what a view sees into instanced batches: the CPU half of drawing, without GL.

#include "RenderFixture.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>

#include <glm/gtc/matrix_transform.hpp>

#include "engine/core/Workers.h"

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

// What a view shows, worked out the plain way (each part through its parents, its own sphere
// and detail), as a list of instances per batch key, each list sorted so that order is left out.
using Shown = std::map<std::tuple<const Mesh*, const Shader*, const Texture*, bool>, std::vector<std::vector<float>>>;

std::vector<float> flat(const InstanceData& d) {
    std::vector<float> v(20);
    std::memcpy(v.data(), &d, sizeof d);
    return v;
}

Shown shownPlainly(const std::vector<MeshRenderer*>& renderers, const Frustum& f, glm::vec3 eye, float pixelsPerMetre, int& drawn) {
    Shown shown;
    drawn = 0;
    for (const MeshRenderer* r : renderers) {
        if (!r->mesh || r->materials.empty()) continue;
        const glm::mat4 world = r->transform().localToWorld();
        const glm::vec4 sphere = MeshRenderer::sphereOf(r->mesh.get(), world);
        if (!f.touches(glm::vec3(sphere), sphere.w)) continue;
        const Mesh* mesh = r->mesh.get();
        const float pixels = sphere.w * pixelsPerMetre / std::max(glm::length(glm::vec3(sphere) - eye), 1e-3f);
        for (float limit = 16.f; mesh->lowDetail && pixels < limit; limit /= 3.f) mesh = mesh->lowDetail.get();
        for (const Material& m : r->materials) {
            ++drawn;
            shown[{mesh, m.shader, m.texture.get(), r->receiveShadows}].push_back(flat({world, m.color.vec()}));
        }
    }
    for (auto& [key, list] : shown) std::sort(list.begin(), list.end());
    return shown;
}

Shown shownBy(const RenderQueue& q) {
    Shown shown;
    for (const auto* batches : {&q.opaque, &q.transparent})
        for (const DrawBatch& b : *batches)
            for (uint32_t i = b.first; i < b.first + b.count; ++i)
                shown[{b.key.mesh, b.key.shader, b.key.texture, b.key.receiveShadows}].push_back(flat(q.instances[i]));
    for (auto& [key, list] : shown) std::sort(list.begin(), list.end());
    return shown;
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

// The queue keeps the hierarchies and the world matrices between frames: whatever changes in the
// scene, it must show what the plain per-part way shows. The camera sees part of the field, so
// some units straddle its edges (their parts are tested one by one) and some lie outside.
TEST_F(RenderTest, TheKeptViewFollowsEveryChangeOfTheScene) {
    std::vector<Object*> units;
    for (int i = 0; i < 120; ++i)
        units.push_back(&makeUnit(e(), {float(i % 12) * 3.f - 18.f, 0.f, float(i / 12) * 3.f}, Color(0.2f, 0.3f, float(i % 7) / 7.f)));
    // A part without a mesh draws nothing; a glass part is blended.
    units[50]->addChild("Empty").add<MeshRenderer>().mesh = nullptr;
    MeshRenderer& glass = units[50]->addChild("Glass").add<MeshRenderer>();
    glass.setMesh("cube");
    glass.material().setShader("Unlit/UnlitAlphaWithFade");
    const glm::vec3 eye(0, 6, -12);
    const Frustum f = Frustum::fromMatrix(viewProjection(eye, {0, 0, 12}));
    const float pixelsPerMetre = 300.f;
    const auto& renderers = e().module<Renderer>().registry().renderers();
    struct Step {
        const char* what;
        std::function<void()> apply;
    };
    const Step steps[] = {
        {"the first frame", [] {}},
        {"nothing changed", [] {}},
        {"every unit marches", [&] { for (Object* u : units) u->transform().translate({0.3f, 0, 0.5f}, Space::World); }},
        {"one part turns", [&] { units[5]->child(0).transform().setLocalRotation(quatFromEuler({10, 0, 0})); }},
        {"a unit walks out of view", [&] { units[0]->transform().setPosition({0, 0, -40}); }},
        {"a part moves to another unit", [&] { units[7]->child(1).setParent(units[8], false); }},
        {"a unit is destroyed", [&] { e().destroy(*units[3]); e().runFrame(); }},
        {"a unit is made", [&] { units.push_back(&makeUnit(e(), {1, 0, 6}, Color(1, 1, 0))); }},
        {"a part changes mesh and colour", [&] {
             MeshRenderer* r = units[9]->child(2).get<MeshRenderer>();
             r->setMesh("sphere");
             r->material().color = Color(0, 1, 0);
         }},
        {"a part stops drawing", [&] { units[10]->child(0).get<MeshRenderer>()->setEnabled(false); }},
        {"a part gains a second material", [&] { units[11]->child(1).get<MeshRenderer>()->materials.emplace_back(Color(1, 0, 1)); }},
    };
    RenderQueue q;
    for (const Step& s : steps) {
        s.apply();
        q.buildView(renderers, f, eye, pixelsPerMetre);
        int drawn = 0;
        const Shown plain = shownPlainly(renderers, f, eye, pixelsPerMetre, drawn);
        EXPECT_EQ(q.drawn, drawn) << s.what;
        EXPECT_GT(q.culled, 0) << s.what;
        EXPECT_EQ(shownBy(q) == plain, true) << s.what;
        ASSERT_EQ(q.transparent.size(), 1u) << s.what;
        EXPECT_EQ(q.transparent[0].first + q.transparent[0].count, q.instances.size()) << s.what;
    }
}

// Fixed chunks merged in order: the queue is the same, byte for byte, on any number of threads.
TEST_F(RenderTest, TheViewIsTheSameOnAnyNumberOfThreads) {
    for (int i = 0; i < 400; ++i) makeUnit(e(), {float(i % 20) * 2.f - 20.f, 0.f, float(i / 20) * 2.f}, Color(float(i % 5) / 5.f, 0.3f, 0.6f));
    const glm::vec3 eye(0, 10, -15);
    const Frustum f = Frustum::fromMatrix(viewProjection(eye, {0, 0, 20}));
    const auto& renderers = e().module<Renderer>().registry().renderers();
    std::vector<InstanceData> first;
    std::vector<DrawBatch> firstBatches;
    for (int threads : {1, 2, 4, 15}) {
        Workers::setThreads(threads);
        RenderQueue q;
        q.buildView(renderers, f, eye, 400.f);
        if (threads == 1) {
            first.assign(q.instances.begin(), q.instances.end());
            firstBatches = q.opaque;
            EXPECT_GT(q.opaque.size(), 5u) << "some parts far enough for low detail";
            continue;
        }
        ASSERT_EQ(q.instances.size(), first.size()) << threads << " threads";
        EXPECT_EQ(std::memcmp(q.instances.data(), first.data(), first.size() * sizeof(InstanceData)), 0) << threads << " threads";
        ASSERT_EQ(q.opaque.size(), firstBatches.size());
        for (size_t b = 0; b < firstBatches.size(); ++b) {
            EXPECT_EQ(q.opaque[b].key, firstBatches[b].key);
            EXPECT_EQ(q.opaque[b].first, firstBatches[b].first);
            EXPECT_EQ(q.opaque[b].count, firstBatches[b].count);
        }
    }
    Workers::setThreads(1);
}

// A caller's own list (a portrait's parts) may be refilled in place with other renderers, the
// same number of them, while nothing comes or goes in the world: the queue must not keep the old.
TEST_F(RenderTest, AListRefilledInPlaceIsLearntAgain) {
    Object& a = makeUnit(e(), {-2, 0, 10}, Color(1, 0, 0));
    Object& b = makeUnit(e(), {2, 0, 10}, Color(0, 0, 1));
    const glm::vec3 eye(0, 2, -5);
    const Frustum f = Frustum::fromMatrix(viewProjection(eye, {0, 0, 10}));
    std::vector<MeshRenderer*> list = a.getInChildren<MeshRenderer>();
    RenderQueue q;
    q.buildView(list, f, eye, 300.f);
    list = b.getInChildren<MeshRenderer>();
    ASSERT_EQ(list.size(), 6u);
    q.buildView(list, f, eye, 300.f);
    int drawn = 0;
    EXPECT_EQ(shownBy(q) == shownPlainly(list, f, eye, 300.f, drawn), true);
    EXPECT_EQ(q.drawn, drawn);
}

namespace {
// A ragdoll as the game leaves one: a new root whose parts hang in a chain of bones.
Object& makeRagdoll(Engine& e, glm::vec3 at, Color team) {
    Object& root = e.createObject("Ragdoll");
    root.transform().setPosition(at);
    Object* bone = &root;
    for (int i = 0; i < 4; ++i) {
        bone = &bone->addChild("Bone");
        bone->transform().setLocalPosition({0, 0.4f, 0.1f});
        bone->transform().setLocalRotation(quatFromEuler({15, 5, 0}));
        MeshRenderer& r = bone->addChild("Part").add<MeshRenderer>();
        r.setMesh(i % 2 ? "sphere" : "capsule");
        r.material().color = team;
    }
    return root;
}

Object& makeArrow(Engine& e, glm::vec3 at) {
    Object& arrow = e.createObject("Arrow");
    arrow.transform().setPosition(at);
    arrow.transform().setLocalScale({0.05f, 0.05f, 0.8f});
    arrow.add<MeshRenderer>().setMesh("cylinder");
    return arrow;
}

// A battle's frame of changes, the same for the same `frame`: units march, one dies, a ragdoll
// appears, an arrow is shot and an older one sticks into a unit or one of its parts.
void battleFrame(Engine& e, std::vector<Object*>& units, std::vector<Object*>& arrows, int frame) {
    for (Object* u : units) u->transform().translate({0.02f, 0, 0.05f}, Space::World);
    if (units.size() > 10) {
        const size_t dead = size_t(frame * 37) % units.size();
        const glm::vec3 at = units[dead]->transform().position();
        e.destroy(*units[dead]);
        units.erase(units.begin() + ptrdiff_t(dead));
        e.runFrame();
        makeRagdoll(e, at, Color(0.5f, 0.f, float(frame % 3) / 3.f));
    }
    arrows.push_back(&makeArrow(e, {float(frame % 9) - 4.f, 3.f, 5.f}));
    if (arrows.size() > 1) {
        Object& target = units[size_t(frame * 11) % units.size()]->child(size_t(frame) % 6);
        arrows[arrows.size() - 2]->setParent(frame % 2 ? &target : target.parent(), true);
    }
}
}

// The queue follows the registry's list through its logs: a change learns again only the chunks
// it touches, and what it shows is still what the plain per-part way shows.
TEST_F(RenderTest, TheFollowedViewLearnsAgainOnlyWhatAChangeTouches) {
    std::vector<Object*> units;
    for (int i = 0; i < 320; ++i)
        units.push_back(&makeUnit(e(), {float(i % 20) * 2.f - 20.f, 0.f, float(i / 20) * 2.f}, Color(0.2f, 0.3f, float(i % 7) / 7.f)));
    const glm::vec3 eye(0, 8, -14);
    const Frustum f = Frustum::fromMatrix(viewProjection(eye, {0, 0, 14}));
    const float pixelsPerMetre = 300.f;
    const auto& renderers = e().module<Renderer>().registry().renderers();
    std::vector<Object*> arrows;
    const auto destroyUnit = [&](size_t i) {
        e().destroy(*units[i]);
        units.erase(units.begin() + ptrdiff_t(i));
    };
    constexpr size_t any = SIZE_MAX;
    struct Step {
        const char* what;
        std::function<void()> apply;
        size_t mostChunks;  ///< learnt again, of the ten or so in use
    };
    const Step steps[] = {
        {"the first frame", [] {}, any},
        {"nothing changed", [] {}, 0},
        {"a unit in the middle of the list is destroyed", [&] { destroyUnit(150); e().runFrame(); }, 1},
        {"a ragdoll appears", [&] { makeRagdoll(e(), {2, 0, 8}, Color(1, 0, 0)); }, 1},
        {"an arrow flies", [&] { arrows.push_back(&makeArrow(e(), {0, 2, 6})); }, 1},
        {"the arrow sticks into a unit", [&] { arrows[0]->setParent(units[40], true); }, 2},
        {"an arrow sticks into a part", [&] { makeArrow(e(), {1, 2, 6}).setParent(&units[70]->child(2), true); }, 2},
        {"a stuck arrow is pulled out", [&] { arrows[0]->setParent(nullptr, true); }, 2},
        {"a part moves to another unit", [&] { units[100]->child(1).setParent(units[260], false); }, 2},
        {"a part stops drawing and another starts again", [&] {
             units[5]->child(0).get<MeshRenderer>()->setEnabled(false);
             units[6]->child(0).get<MeshRenderer>()->setEnabled(false);
             e().runFrame();
             units[6]->child(0).get<MeshRenderer>()->setEnabled(true);
         }, 1},
        {"a part is made and destroyed before the view sees it", [&] {
             Object& brief = units[7]->addChild("Brief");
             brief.add<MeshRenderer>().setMesh("cube");
             e().destroy(brief);
             e().runFrame();
         }, 1},
        {"many changes in one frame", [&] {
             destroyUnit(0);
             destroyUnit(200);
             destroyUnit(units.size() - 1);
             e().runFrame();
             makeRagdoll(e(), {-3, 0, 4}, Color(0, 1, 0));
             makeRagdoll(e(), {3, 0, 12}, Color(0, 0, 1));
             arrows.push_back(&makeArrow(e(), {2, 2, 2}));
             arrows.back()->setParent(units[30], true);
             units[31]->setParent(units[32], true);  // a whole unit under another
             for (Object* u : units) u->transform().translate({0.1f, 0, 0.2f}, Space::World);
         }, 8},
    };
    RenderQueue q;
    const auto check = [&](const std::string& what) {
        int drawn = 0;
        const Shown plain = shownPlainly(renderers, f, eye, pixelsPerMetre, drawn);
        EXPECT_EQ(q.drawn, drawn) << what;
        EXPECT_EQ(shownBy(q) == plain, true) << what;
    };
    for (const Step& s : steps) {
        s.apply();
        q.buildView(renderers, f, eye, pixelsPerMetre);
        if (s.mostChunks != any) {
            EXPECT_LE(q.chunksLearnt, s.mostChunks) << s.what;
        }
        check(s.what);
    }
    // A battle: changes every frame, for many frames.
    for (int frame = 0; frame < 60; ++frame) {
        battleFrame(e(), units, arrows, frame);
        q.buildView(renderers, f, eye, pixelsPerMetre);
        EXPECT_LE(q.chunksLearnt, 4u) << "battle frame " << frame;
        check("battle frame " + std::to_string(frame));
    }
}

// Following the logs keeps the queue the same, byte for byte, on any number of threads, however
// the changes came.
TEST_F(RenderTest, AFollowedViewIsTheSameOnAnyNumberOfThreads) {
    const glm::vec3 eye(0, 10, -15);
    const Frustum f = Frustum::fromMatrix(viewProjection(eye, {0, 0, 20}));
    const auto& renderers = e().module<Renderer>().registry().renderers();
    std::vector<std::vector<InstanceData>> first;
    std::vector<std::vector<DrawBatch>> firstBatches;
    for (int threads : {1, 2, 4, 15}) {
        Workers::setThreads(threads);
        std::vector<Object*> units, arrows;
        for (int i = 0; i < 200; ++i) units.push_back(&makeUnit(e(), {float(i % 20) * 2.f - 20.f, 0.f, float(i / 20) * 2.f}, Color(float(i % 5) / 5.f, 0.3f, 0.6f)));
        RenderQueue q;
        for (int frame = 0; frame < 20; ++frame) {
            battleFrame(e(), units, arrows, frame);
            q.buildView(renderers, f, eye, 400.f);
            if (threads == 1) {
                first.emplace_back(q.instances.begin(), q.instances.end());
                firstBatches.push_back(q.opaque);
                continue;
            }
            ASSERT_EQ(q.instances.size(), first[size_t(frame)].size()) << threads << " threads, frame " << frame;
            EXPECT_EQ(std::memcmp(q.instances.data(), first[size_t(frame)].data(), q.instances.size() * sizeof(InstanceData)), 0)
                << threads << " threads, frame " << frame;
            ASSERT_EQ(q.opaque.size(), firstBatches[size_t(frame)].size());
            for (size_t b = 0; b < q.opaque.size(); ++b) {
                EXPECT_EQ(q.opaque[b].key, firstBatches[size_t(frame)][b].key);
                EXPECT_EQ(q.opaque[b].first, firstBatches[size_t(frame)][b].first);
            }
        }
        // Clear the scene for the next thread count (the same scene is made again).
        for (const auto& root : e().sceneRoots())
            if (root->name() == "Unit" || root->name() == "Ragdoll" || root->name() == "Arrow") e().destroy(*root);
        e().runFrame();
    }
    Workers::setThreads(1);
}
