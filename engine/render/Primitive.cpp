#include "engine/render/Primitive.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/render/MeshRenderer.h"

namespace engine {
namespace {
struct PrimitiveInfo {
    PrimitiveType    type;
    std::string_view object, mesh, collider;
    const char*      colliderFields;  ///< content fields of the collider (its defaults fit the others)
};
constexpr PrimitiveInfo kPrimitives[] = {
    {PrimitiveType::Cube, "Cube", "cube", "BoxCollider", "{}"},
    {PrimitiveType::Sphere, "Sphere", "sphere", "SphereCollider", "{}"},
    {PrimitiveType::Capsule, "Capsule", "capsule", "CapsuleCollider", "{}"},
    {PrimitiveType::Cylinder, "Cylinder", "cylinder", "CapsuleCollider", "{}"},
    {PrimitiveType::Cone, "Cone", "cone", "", "{}"},
    {PrimitiveType::Plane, "Plane", "plane", "MeshCollider", R"({"primitive": "plane", "size": [10, 0, 10]})"},
    {PrimitiveType::Quad, "Quad", "quad", "", "{}"},
};
const PrimitiveInfo& info(PrimitiveType t) {
    for (const auto& p : kPrimitives)
        if (p.type == t) return p;
    return kPrimitives[0];
}
}  // namespace

std::string_view primitiveMeshName(PrimitiveType type) { return info(type).mesh; }

Object& createPrimitive(PrimitiveType type) {
    const PrimitiveInfo& p = info(type);
    Object& o = Engine::get().createObject(std::string(p.object));
    MeshRenderer& r = o.add<MeshRenderer>();
    r.setMesh(p.mesh);
    // The collider comes from the physics module through the type registry, so rendering does
    // not depend on physics; without physics the primitive simply has no collider. Its shape is
    // set as content would set it, before it joins the world.
    if (!p.collider.empty())
        if (const TypeInfo* t = TypeRegistry::global().find(p.collider))
            if (auto c = t->create()) {
                ReadContext ctx;
                ctx.file = "primitive " + std::string(p.object);
                if (!readComponentFields(*c, Json::parse(p.colliderFields), ctx)) {
                    logError(ctx.error);
                    return o;
                }
                ComponentAccess::fieldsLoaded(*c);
                o.addComponent(std::move(c));
            }
    return o;
}

}  // namespace engine
