// Primitive meshes, mesh renderers and primitive objects, all without GL.

#include "RenderFixture.h"

#include "engine/core/ContentLoader.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Primitive.h"

using namespace engine;

// Checks the built-in meshes, the MeshRenderer component and createPrimitive by reading their
// data, with no window attached. The first test takes meshes straight from Mesh::makePrimitive and
// needs no engine. The others use RenderTest, which builds a new engine and scene for each test,
// and follow renderers into the list kept by the Renderer module's registry.
TEST(PrimitiveMeshes, SizesAndOutwardWinding) {
    struct Case {
        const char* name;
        glm::vec3   extents;
    };
    const Case cases[] = {
        {"cube", {0.5f, 0.5f, 0.5f}},     {"sphere", {0.5f, 0.5f, 0.5f}}, {"capsule", {0.5f, 1.f, 0.5f}},
        {"cylinder", {0.5f, 1.f, 0.5f}},  {"cone", {0.5f, 0.5f, 0.5f}},   {"plane", {5.f, 0.f, 5.f}},
        {"quad", {0.5f, 0.5f, 0.f}},      {"disc", {5.f, 0.f, 5.f}},      {"ramp", {0.5f, 0.5f, 0.5f}},
    };
    // Nine cases plus the terrain make ten, so a newly added mesh name fails here until it gets a
    // case of its own.
    EXPECT_EQ(Mesh::primitiveNames().size(), std::size(cases) + 1);  // and the terrain
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto m = Mesh::makePrimitive(c.name);
        ASSERT_TRUE(m);
        EXPECT_NEAR(m->bounds().extents.x, c.extents.x, 1e-3f);
        EXPECT_NEAR(m->bounds().extents.y, c.extents.y, 1e-3f);
        EXPECT_NEAR(m->bounds().extents.z, c.extents.z, 1e-3f);
        EXPECT_NEAR(glm::length(m->bounds().center), 0.f, 1e-3f);
        ASSERT_EQ(m->indices.size() % 3, 0u);
        // An empty mesh would pass the loop below without testing anything.
        ASSERT_GT(m->triangleCount(), 0u);
        // Every triangle faces the way its vertex normals point (the renderer culls by winding).
        for (size_t t = 0; t < m->indices.size(); t += 3) {
            const Vertex& a = m->vertices.at(m->indices[t]);
            const Vertex& b = m->vertices.at(m->indices[t + 1]);
            const Vertex& d = m->vertices.at(m->indices[t + 2]);
            // Counter-clockwise corners give a normal toward the viewer: (0,0,0), (1,0,0), (0,1,0)
            // yield (0,0,1).
            const glm::vec3 face = glm::cross(b.position - a.position, d.position - a.position);
            // A triangle collapsed to a line or point has no facing; its zero dot product would
            // fail the strict comparison.
            if (glm::length(face) < 1e-7f) continue;
            ASSERT_GT(glm::dot(face, a.normal + b.normal + d.normal), 0.f) << "triangle " << t / 3;
        }
    }
    auto terrain = Mesh::makePrimitive("terrain");
    EXPECT_NEAR(terrain->bounds().extents.x, 20.f, 1e-3f);
    // Centre plus extent is the highest point of the bounds, so this caps the terrain's height.
    EXPECT_LT(terrain->bounds().center.y + terrain->bounds().extents.y, 0.61f);
}

TEST_F(RenderTest, UnknownMeshNamesAreErrors) {
    std::string error;
    EXPECT_FALSE(Assets::get<Mesh>("hexagon", error));
    EXPECT_NE(error.find("unknown mesh \"hexagon\""), std::string::npos) << error;
    EXPECT_NE(error.find("capsule"), std::string::npos) << "the message lists the meshes: " << error;

    const Json doc = Json::parse(R"({"name": "Bad", "components": [{"type": "MeshRenderer", "mesh": "hexagon"}]})");
    EXPECT_FALSE(ContentLoader::buildObject(doc, "templates/Bad.json", error));
    EXPECT_NE(error.find("templates/Bad.json"), std::string::npos) << error;
    // The path leads to the faulty field: entry 0 of the components array, then its mesh key.
    EXPECT_NE(error.find("/components/0/mesh"), std::string::npos) << error;

    Object& o = e().createObject();
    EXPECT_FALSE(o.add<MeshRenderer>().setMesh("hexagon"));
    // setMesh takes no error string, so its message is looked for in the log.
    EXPECT_TRUE(Log::contains("hexagon", LogLevel::Error));
}

namespace {
// Stands in for the physics module's collider: the primitive factory finds it by type name.
struct FakeBoxCollider : Component {};
}  // namespace

TEST_F(RenderTest, PrimitiveObjectsHaveRendererAndCollider) {
    // Registration has to precede createPrimitive, which looks the collider up while building the
    // object.
    registerType<FakeBoxCollider>("BoxCollider");
    Object& cube = createPrimitive(PrimitiveType::Cube);
    EXPECT_EQ(cube.name(), "Cube");
    MeshRenderer* r = cube.get<MeshRenderer>();
    ASSERT_TRUE(r);
    ASSERT_TRUE(r->mesh);
    EXPECT_EQ(r->mesh->assetName(), "cube");
    EXPECT_EQ(r->material().shader, Shader::find("Lit"));
    EXPECT_EQ(r->material().color, Color(1, 1, 1, 1));
    EXPECT_TRUE(cube.get<FakeBoxCollider>());

    // Without a registered collider type a primitive simply has none.
    Object& cone = createPrimitive(PrimitiveType::Cone);
    // The one component is the MeshRenderer.
    EXPECT_EQ(cone.components().size(), 1u);
    // Frames run headless with renderers in the scene and draw nothing.
    e().runFrames(3);
    EXPECT_FALSE(e().module<Renderer>().hasContext());
    EXPECT_EQ(e().module<Renderer>().registry().renderers().size(), 2u);
}

TEST_F(RenderTest, RendererListFollowsLiveState) {
    Object& a = createPrimitive(PrimitiveType::Sphere);
    Object& b = createPrimitive(PrimitiveType::Capsule);
    // Held by reference, so each later check reads the registry's current list without fetching it
    // again.
    const auto& live = e().module<Renderer>().registry().renderers();
    EXPECT_EQ(live.size(), 2u);
    a.setActive(false);
    // No frame runs in between: deactivating an object or disabling its renderer takes effect at
    // once.
    EXPECT_EQ(live.size(), 1u);
    b.get<MeshRenderer>()->setEnabled(false);
    EXPECT_TRUE(live.empty());
    a.setActive(true);
    e().destroy(a);
    // The frame lets the requested destruction happen before the check; b is still disabled, so an
    // empty list means a has gone.
    e().runFrame();
    EXPECT_TRUE(live.empty());
}

TEST_F(RenderTest, WorldBoundsFollowTheTransform) {
    Object& root = e().createObject("Unit");
    Object& body = root.addChild("Body");
    MeshRenderer& r = body.add<MeshRenderer>();
    r.setMesh("capsule");
    body.transform().setLocalPosition({0, 1, 0});
    root.transform().setPosition({10, 0, 0});
    root.transform().setLocalScale({2, 2, 2});
    // The root's scale also acts on the child's offset: y is 2 * 1 = 2 and x is 10. The w
    // component is the radius, twice the capsule's half diagonal, about 2.45.
    const glm::vec4 s = r.worldSphere();
    EXPECT_NEAR(s.x, 10.f, 1e-4f);
    EXPECT_NEAR(s.y, 2.f, 1e-4f);
    EXPECT_NEAR(s.w, 2.f * glm::length(glm::vec3(0.5f, 1.f, 0.5f)), 1e-4f);
    root.transform().setPosition({0, 0, 0});
    // The sphere was already read once at x = 10, so a stale cached value would show here.
    EXPECT_NEAR(r.worldSphere().x, 0.f, 1e-4f);
}
