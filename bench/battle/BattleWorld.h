#pragma once
// The open field both battle benchmarks fight on: a fresh headless engine with an in-memory
// store, a square walkable ground of `ground` metres, a walk area, a camera over it, the nav
// mesh built, and the layer matrix every level sets at its start (ragdolls and units, layers 9
// and 10, pass through each other, and ragdolls through ragdolls).

#include <filesystem>
#include <memory>

#include "app/Registration.h"
#include "battle/WalkArea.h"
#include "engine/core/Assets.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/nav/NavSurface.h"
#include "engine/nav/Navigation.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/Physics.h"
#include "engine/prefs/PrefStore.h"
#include "engine/render/Camera.h"

namespace bench {

inline std::unique_ptr<engine::Engine> makeBattleWorld(const std::filesystem::path& contentDir, float ground,
                                                       float frameTime) {
    engine::Log::setEcho(false);
    engine::setContentDir(contentDir);
    engine::PrefStore::install(std::make_unique<engine::PrefStore>(":memory:"));
    auto eng = std::make_unique<engine::Engine>();
    app::registerAllTypes();
    eng->setFixedFrameTime(frameTime);
    eng->newScene("Battle");
    engine::Object& g = eng->createObject("Ground");
    g.setTag("Battle ground");
    auto& plane = g.add<engine::MeshCollider>();
    plane.setPrimitive(engine::MeshCollider::Primitive::Plane);
    plane.setSize({ground, 0, ground});
    g.add<engine::NavSurface>();
    auto& area = eng->createObject("Walk Area").add<game::WalkArea>();
    area.area = {0.75f * ground, 10, 0.75f * ground};
    engine::Object& cam = eng->createObject("Camera");
    cam.transform().setPosition({0, 60, -0.5f * ground});
    cam.transform().lookAt({0, 0, 0});
    cam.add<engine::Camera>().isMain = true;
    engine::Navigation::build();
    engine::Physics::setLayerCollision(9, 10, false);
    engine::Physics::setLayerCollision(10, 10, false);
    return eng;
}

}  // namespace bench
