#pragma once
// A fresh headless engine per test with the physics types registered, one physics step per
// frame, and helpers that build the small scenes the physics tests use.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/Assets.h"
#include "engine/core/Behaviour.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/CapsuleCollider.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/Physics.h"
#include "engine/physics/RigidBody.h"
#include "engine/physics/SphereCollider.h"

/// Writes down the trigger calls its object gets, as "enter Other" / "exit Other".
struct TriggerLog : engine::Behaviour {
    std::vector<std::string> calls;
    void onTriggerEnter(engine::Collider& other) override { calls.push_back("enter " + other.object().name()); }
    void onTriggerExit(engine::Collider& other) override { calls.push_back("exit " + other.object().name()); }
};

struct PhysicsScene : ::testing::Test {
    explicit PhysicsScene(std::string contentDir = SKIRMISH_CONTENT_DIR) {
        engine::Log::setEcho(false);
        engine::Log::clear();
        engine::registerPhysicsTypes();
        engine::setContentDir(contentDir);
        eng = std::make_unique<engine::Engine>();
        eng->setFixedFrameTime(engine::Time::physicsStep);  // one physics step per frame
        eng->newScene("Test");
    }
    ~PhysicsScene() override {
        eng.reset();
        engine::setContentDir(SKIRMISH_CONTENT_DIR);
    }
    engine::Engine& e() { return *eng; }

    /// A flat ground of 200 × 200 m at height y, tagged as the battle ground.
    engine::Object& ground(float y = 0.f) {
        engine::Object& g = e().createObject("Ground");
        g.setTag("Battle ground");
        g.transform().setPosition({0, y, 0});
        auto& mesh = g.add<engine::MeshCollider>();
        mesh.setPrimitive(engine::MeshCollider::Primitive::Plane);
        mesh.setSize({200, 0, 200});
        return g;
    }
    engine::Object& box(const std::string& name, const glm::vec3& at, const glm::vec3& size, bool trigger = false) {
        engine::Object& o = e().createObject(name);
        o.transform().setPosition(at);
        auto& c = o.add<engine::BoxCollider>();
        c.setSize(size);
        c.setTrigger(trigger);
        return o;
    }
    engine::Object& sphere(const std::string& name, const glm::vec3& at, float radius, bool trigger = false) {
        engine::Object& o = e().createObject(name);
        o.transform().setPosition(at);
        auto& c = o.add<engine::SphereCollider>();
        c.setRadius(radius);
        c.setTrigger(trigger);
        return o;
    }

    std::unique_ptr<engine::Engine> eng;
};
