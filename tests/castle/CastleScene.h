#pragma once
// A fresh headless engine on the small castle content beside this file (a creep, two bullets,
// an impact and a debris template), with helpers that build towers, castle parts, way points
// and creeps in code. One physics step per frame, so moves by transform meet at every step.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/Registration.h"
#include "castle/Enemy.h"
#include "castle/EnemyBullet.h"
#include "castle/EnemyHp.h"
#include "castle/Tower.h"
#include "castle/TowerBullet.h"
#include "castle/TowerHP.h"
#include "castle/TowerTrigger.h"
#include "castle/WaveSpawn.h"
#include "engine/anim/Animator.h"
#include "engine/core/Assets.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/SphereCollider.h"

struct CastleScene : ::testing::Test {
    std::unique_ptr<engine::Engine> eng;

    CastleScene() {
        engine::Log::setEcho(false);
        engine::Log::clear();
        engine::setContentDir(SKIRMISH_TEST_DIR "/content");
        eng = std::make_unique<engine::Engine>();
        app::registerAllTypes();
        eng->setFixedFrameTime(engine::Time::physicsStep);
        eng->newScene("Castle test");
    }
    ~CastleScene() override {
        eng.reset();
        engine::setContentDir(SKIRMISH_CONTENT_DIR);
    }

    engine::Object& templ(const char* name) { return *eng->templateByName(name); }

    /// A castle part: a solid 2 m box tagged "Castle" with `hp` hit points.
    engine::Object& castlePart(const std::string& name, const glm::vec3& at, int hp = 20) {
        engine::Object& o = eng->createObject(name);
        o.setTag("Castle");
        o.transform().setPosition(at);
        o.add<engine::BoxCollider>().setSize({2, 2, 2});
        o.add<game::TowerHP>().CastleHp = hp;
        return o;
    }

    /// A shooter tower (or a catcher) at `at`: a base with hit points, a turret with a muzzle
    /// 3 m up, and a range of `range` metres around it.
    game::Tower& tower(const glm::vec3& at, float range = 6.f, bool catcher = false) {
        engine::Object& root = eng->createObject("Tower");
        root.transform().setPosition(at);
        engine::Object& base = root.addChild("Base");
        base.add<engine::BoxCollider>().setSize({1.5f, 2, 1.5f});
        base.add<game::TowerHP>();
        engine::Object& turret = root.addChild("Turret");
        turret.transform().setLocalPosition({0, 3, 0});
        engine::Object& muzzle = turret.addChild("Muzzle");
        muzzle.transform().setLocalPosition({0, 0, 0.5f});
        engine::Object& zone = root.addChild("Range");
        auto& sphere = zone.add<engine::SphereCollider>();
        sphere.setRadius(range);
        sphere.setTrigger(true);
        if (catcher) {
            std::string error;
            root.add<engine::Animator>().setController(engine::Assets::get<engine::AnimatorController>("Catcher", error));
        }
        auto& t = root.add<game::Tower>();
        t.Catcher = catcher;
        t.shootElement = &muzzle;
        t.Towerbug = &base;
        t.LookAtObj = &turret;
        t.bullet = &templ("Bolt");
        t.DestroyParticle = &templ("Debris");
        t.shootDelay = 0.5f;
        zone.add<game::TowerTrigger>().twr = &t;
        return t;
    }

    std::vector<engine::Ref<engine::Object>> path(const std::vector<glm::vec3>& points) {
        std::vector<engine::Ref<engine::Object>> out;
        for (size_t i = 0; i < points.size(); ++i) {
            engine::Object& p = eng->createObject("Way point " + std::to_string(i));
            p.transform().setPosition(points[i]);
            out.emplace_back(&p);
        }
        return out;
    }

    /// A creep of the test template at `at`, walking `points` at `speed`.
    game::Enemy& creep(const glm::vec3& at, const std::vector<glm::vec3>& points = {}, float speed = 2.f) {
        engine::Object& c = eng->instantiate(templ("Creep"), at, glm::quat(1, 0, 0, 0));
        auto& e = *c.get<game::Enemy>();
        e.Speed = speed;
        e.waypoints = path(points);
        return e;
    }
    static game::EnemyHp& hp(game::Enemy& e) { return *e.Enemybug->get<game::EnemyHp>(); }
    static engine::Object& bug(game::Enemy& e) { return *e.Enemybug; }
    static bool animBool(game::Enemy& e, const char* name) { return e.object().get<engine::Animator>()->getBool(name); }

    /// Clones of a template now in the scene.
    size_t count(const std::string& templateName) {
        size_t n = 0;
        for (engine::Object* o : eng->runningObjects())
            if (o->name() == templateName + "(Clone)" && !o->removalPending()) ++n;
        return n;
    }
    engine::Object* firstClone(const std::string& templateName) {
        for (engine::Object* o : eng->runningObjects())
            if (o->name() == templateName + "(Clone)") return o;
        return nullptr;
    }

    void frames(int n) { eng->runFrames(n); }
    void seconds(float s) { eng->runSeconds(s); }
};
