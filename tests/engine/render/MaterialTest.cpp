// Shaders by name and materials owned by each renderer.

#include "RenderFixture.h"

#include "engine/core/ContentLoader.h"
#include "engine/render/MeshRenderer.h"

using namespace engine;

TEST_F(RenderTest, ShaderLookupByName) {
    for (const char* name : {"Lit", "Unlit", "Unlit/UnlitAlphaWithFade", "Particles/Alpha", "Particles/Additive"}) {
        const Shader* s = Shader::find(name);
        ASSERT_TRUE(s) << name;
        EXPECT_EQ(s->name(), name);
    }
    EXPECT_TRUE(Shader::find("Unlit/UnlitAlphaWithFade")->transparent());
    EXPECT_FALSE(Shader::find("Lit")->transparent());
    // This has to run before the lookup of an unknown name below, because that lookup logs an
    // error of its own.
    EXPECT_EQ(Log::errorCount(), 0);

    EXPECT_EQ(Shader::find("Unlit/Fancy"), nullptr);
    EXPECT_TRUE(Log::contains("no shader named \"Unlit/Fancy\"", LogLevel::Error));

    // A refused name returns false and leaves the material on the lit shader, not on null. The
    // accepted name must then give the very pointer that find returns, since shaders are compared
    // by address.
    Material m;
    EXPECT_FALSE(m.setShader("Nope"));
    EXPECT_EQ(m.shader, Shader::lit());
    EXPECT_TRUE(m.setShader("Unlit/UnlitAlphaWithFade"));
    EXPECT_EQ(m.shader, Shader::find("Unlit/UnlitAlphaWithFade"));
}

TEST_F(RenderTest, MaterialsFromContentAndTheirErrors) {
    std::string error;
    auto root = ContentLoader::buildObject(Json::parse(R"({"name": "Knight", "components": [
        {"type": "MeshRenderer", "mesh": "capsule", "castShadows": false,
         "materials": [{"color": [1, 0, 0]}, {"color": "#00ff0080", "shader": "Unlit/UnlitAlphaWithFade"}]}]})"),
                                           "templates/Knight.json", error);
    ASSERT_TRUE(root) << error;
    const MeshRenderer* r = root->get<MeshRenderer>();
    // An ASSERT, because the lines below index both entries and would read past the end of a
    // shorter list.
    ASSERT_EQ(r->materials.size(), 2u);
    EXPECT_EQ(r->materials[0].color, Color(1, 0, 0, 1));
    // The first material names no shader, so it gets the lit one.
    EXPECT_EQ(r->materials[0].shader, Shader::lit());
    EXPECT_EQ(r->materials[1].shader->name(), "Unlit/UnlitAlphaWithFade");
    // The last two hex digits of "#00ff0080" are alpha: 0x80 is 128, and 128 / 255 is about 0.502.
    EXPECT_NEAR(r->materials[1].color.a, 128.f / 255.f, 1e-3f);
    EXPECT_FALSE(r->castShadows);

    struct Bad {
        const char* materials;
        const char* fragment;  // expected in the message, after the file name
    };
    // Apart from the missing picture, which is reported by its image path, each fragment begins
    // with the path to the bad value inside the document, with indices counted from zero.
    const Bad cases[] = {
        {R"([{"shader": "Standard"}])", "/components/0/materials/0/shader: no shader named \"Standard\""},
        {R"([{"color": [1, 0]}])", "/components/0/materials/0/color"},
        {R"([{"colour": [1, 0, 0]}])", "/components/0/materials/0/colour: a material has no field"},
        {R"({"color": [1, 0, 0]})", "/components/0/materials: expected a list"},
        {R"([{"texture": "no-such-picture"}])", "textures/no-such-picture.png: no such image file"},
    };
    for (const Bad& b : cases) {
        SCOPED_TRACE(b.materials);
        // The case's text is pasted in as raw JSON, so it can also be something other than a list,
        // as in the fourth case.
        const std::string doc = std::string(R"({"name": "Bad", "components": [{"type": "MeshRenderer", "materials": )") +
                                b.materials + "}]}";
        // Emptied so that a message left by the previous case can't satisfy the searches below.
        error.clear();
        EXPECT_FALSE(ContentLoader::buildObject(Json::parse(doc), "templates/Bad.json", error));
        EXPECT_NE(error.find("templates/Bad.json"), std::string::npos) << error;
        EXPECT_NE(error.find(b.fragment), std::string::npos) << error;
    }
}

TEST_F(RenderTest, EachRendererOwnsItsMaterials) {
    auto root = std::make_unique<Object>("Knight");
    root->add<MeshRenderer>().setMesh("capsule");
    root->get<MeshRenderer>()->material().color = Color(0.5f, 0.5f, 0.5f);
    // The template's ownership moves to the engine here, so root is empty afterwards and the
    // template is reached through knight.
    Object& knight = e().addTemplate(std::move(root));

    // Both copies are made before either is changed, so a material shared between them, or with
    // the template, would show the edit in the checks below.
    Object& preview = e().instantiate(knight);
    Object& placed = e().instantiate(knight);
    Material& m = preview.get<MeshRenderer>()->material();
    ASSERT_TRUE(m.setShader("Unlit/UnlitAlphaWithFade"));
    m.color.a = 0.25f;

    const Material& other = placed.get<MeshRenderer>()->material();
    EXPECT_EQ(other.shader, Shader::lit());
    EXPECT_EQ(other.color, Color(0.5f, 0.5f, 0.5f, 1.f));
    EXPECT_EQ(knight.get<MeshRenderer>()->material().color.a, 1.f);
    // This compares the pointers, not the geometry: both copies must refer to one mesh.
    EXPECT_EQ(preview.get<MeshRenderer>()->mesh, placed.get<MeshRenderer>()->mesh) << "meshes are shared";
}
