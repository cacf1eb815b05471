#pragma once
// A fresh headless engine per test with physics and navigation registered, and helpers for the
// small fields the navigation tests walk on.

#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "engine/core/Assets.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/nav/NavAgent.h"
#include "engine/nav/NavSurface.h"
#include "engine/nav/Navigation.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/MeshCollider.h"
#include "engine/physics/Physics.h"

struct NavScene : ::testing::Test {
    explicit NavScene(std::string contentDir = SKIRMISH_CONTENT_DIR) {
        engine::Log::setEcho(false);
        engine::Log::clear();
        engine::registerPhysicsTypes();
        engine::registerNavTypes();
        engine::setContentDir(contentDir);
        eng = std::make_unique<engine::Engine>();
        eng->newScene("Field");
    }
    ~NavScene() override {
        eng.reset();
        engine::setContentDir(SKIRMISH_CONTENT_DIR);
    }
    engine::Engine& e() { return *eng; }

    /// Walkable ground of size × size metres centred on the origin.
    engine::Object& ground(float size = 60.f) {
        engine::Object& g = e().createObject("Ground");
        g.setTag("Battle ground");
        auto& mesh = g.add<engine::MeshCollider>();
        mesh.setPrimitive(engine::MeshCollider::Primitive::Plane);
        mesh.setSize({size, 0, size});
        g.add<engine::NavSurface>();
        return g;
    }
    engine::Object& obstacle(const glm::vec3& at, const glm::vec3& size) {
        engine::Object& o = e().createObject("Rock");
        o.transform().setPosition(at);
        o.add<engine::BoxCollider>().setSize(size);
        o.add<engine::NavSurface>().kind = engine::NavSurface::Kind::Obstacle;
        return o;
    }
    engine::NavAgent& agent(const glm::vec3& at, const std::string& name = "Walker") {
        engine::Object& o = e().createObject(name);
        o.transform().setPosition(at);
        return o.add<engine::NavAgent>();
    }
    /// Runs frames until `done` holds or `seconds` of game time pass; true when it held.
    template <class F> bool runUntil(F done, float seconds) {
        const int frames = int(seconds / e().fixedFrameTime());
        for (int i = 0; i < frames; ++i) {
            if (done()) return true;
            e().runFrame();
        }
        return done();
    }
    static float flatDistance(const glm::vec3& a, const glm::vec3& b) { return glm::length(glm::vec2(a.x - b.x, a.z - b.z)); }

    std::unique_ptr<engine::Engine> eng;
};
