/*
 * Builds a cube object out of a mesh renderer and a box collider, and strips the colliders from an
 * existing object.
 */
#include "placement/Primitives.h"

#include "engine/core/Engine.h"
#include "engine/physics/BoxCollider.h"
#include "engine/render/MeshRenderer.h"

namespace game {

engine::Object& createCube(std::string name) {
    engine::Object& cube = engine::Engine::get().createObject(std::move(name));
    cube.add<engine::MeshRenderer>().setMesh("cube");
    cube.add<engine::BoxCollider>();
    return cube;
}

void removeCollider(engine::Object& object) {
    // An object holding several colliders loses them all, whatever their shape.
    for (auto* c : object.getAll<engine::Collider>()) {
        c->setEnabled(false);
        engine::destroy(*c);
    }
}

}  // namespace game
