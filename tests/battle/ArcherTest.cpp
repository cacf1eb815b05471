// Archers and their arrows, and debris pieces, on the game's own templates: when an archer
// shoots and shows its hand arrow, the launch force it gives, where the real arrow lands, what
// an arrow does on touching units and the ground, and the random push of debris.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>

#include "app/DemoPlayer.h"
#include "app/Registration.h"
#include "battle/Archer.h"
#include "battle/Arrow.h"
#include "battle/DeleteParticles.h"
#include "battle/Unit.h"
#include "engine/anim/Animator.h"
#include "engine/core/Assets.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/physics/BoxCollider.h"
#include "engine/physics/Collider.h"
#include "engine/physics/RigidBody.h"
#include "engine/prefs/PrefStore.h"
#include "engine/render/Renderer.h"
#include "engine/render/Window.h"
#include "engine/ui/RectTransform.h"
#include "placement/CharacterPlacement.h"

using engine::Object;
using game::Archer;
using game::Arrow;
using game::Unit;

namespace {
// Length of one physics step in seconds. Tests turn a velocity back into a force by dividing by
// it, and give time limits in multiples of it.
constexpr float step = engine::Time::physicsStep;

// A flat, empty range: the real templates in a scene built in code, one physics step a frame.
struct Range : ::testing::Test {
    std::unique_ptr<engine::Engine> eng;

    Range() {
        engine::Log::setEcho(false);
        engine::Log::clear();
        engine::setContentDir(SKIRMISH_CONTENT_DIR);
        eng = std::make_unique<engine::Engine>();
        app::registerAllTypes();
        // With a frame as long as a physics step, each runFrame advances the physics by exactly
        // one step, so the tests can say in which frame a force has acted.
        eng->setFixedFrameTime(step);
        eng->newScene("Range");
    }

    // The box is 1 m thick and centred half a metre below y, so its top face lies at y: for y = 0
    // it spans from -1 to 0. Arrows recognise the ground by its tag.
    Object& ground(float y = 0.f) {
        Object& g = eng->createObject("Ground");
        g.setTag("Battle ground");
        g.transform().setPosition({0, y - 0.5f, 0});
        g.add<engine::BoxCollider>().setSize({400, 1, 400});
        return g;
    }
    /// A unit of a real template whose `Unit` stays off, so the test drives its target and clip.
    Object& standing(const char* templateName, glm::vec3 at, float yaw = 0.f) {
        Object* t = eng->templateByName(templateName);
        EXPECT_NE(t, nullptr) << templateName;
        Object& o = engine::instantiate(*t, at, glm::quat(glm::radians(glm::vec3(0, yaw, 0))));
        // Switched off before the first frame, so the unit neither looks for a target nor steers
        // the clip by itself.
        o.get<Unit>()->setEnabled(false);
        return o;
    }
    // Dereferences without a check, so it is only for objects made from templates that carry an
    // Archer; the same holds for the animator below.
    static Archer& archerOf(Object& o) { return *o.get<Archer>(); }
    static engine::Animator& animatorOf(Object& o) { return *o.get<engine::Animator>(); }
    /// Puts the archer's clip at cycle fraction `f` of its attack, attacking or not.
    static void pose(Object& o, float f, bool attacking) {
        engine::Animator& a = animatorOf(o);
        a.setBool("Start", true);
        a.setBool("Attacking", attacking);
        // The fraction may exceed 1: the whole part counts finished cycles, so 1.60 is 60 percent
        // into the second one.
        a.play("Attack", f);
    }
    /// A copy of the arrow template that flies straight (no gravity, no drag, 1 kg), so its
    /// velocity after the launch step reads the force: v = F × step / m.
    Object& straightArrow() {
        auto root = std::make_unique<Object>("Straight Arrow");
        root->setLayer(11);
        auto& body = root->add<engine::RigidBody>();
        // At 1 kg, and with nothing else acting, the speed after one step is force times step, so
        // dividing by the step gives back the force.
        body.setMass(1.f);
        body.setUseGravity(false);
        root->add<Arrow>();
        // The engine takes ownership of the template. The reference stays usable for setting
        // Archer::arrow, which makes the archer shoot copies of it.
        return eng->addTemplate(std::move(root));
    }
};
}  // namespace

TEST_F(Range, TheHandArrowShowsStrictlyInsideTheDrawAndACycleFiresFromItsLooseOn) {
    struct Case { float f; bool attacking; bool prop; bool fires; };
    // The hand arrow shows for fractions above 0.25 and below 0.95, attacking or not; a shot needs
    // 0.95 or more and the attacking flag. The rows 0.25 and 0.26, and 0.9499 and 0.95, sit on
    // either side of the limits; 1.60 and 2.95 check that only the part after the point counts.
    const Case cases[] = {
        {0.00f, true, false, false}, {0.25f, true, false, false}, {0.26f, true, true, false},
        {0.60f, true, true, false},  {0.9499f, true, true, false}, {0.95f, true, false, true},
        {0.99f, true, false, true},  {0.60f, false, true, false}, {0.95f, false, false, false},
        {0.10f, false, false, false}, {1.60f, true, true, false},  {2.95f, true, false, true},
    };
    for (const Case& c : cases) {
        // A new archer for each case, so that neither the reload time nor the last arrow of one
        // case affects the next.
        Object& o = standing("Knight Archer", {0, 0, 0});
        Archer& archer = archerOf(o);
        eng->runFrame();  // start steps
        pose(o, c.f, c.attacking);
        // The archer reads the pose during this frame, so the hand arrow and the shot can only be
        // checked after it.
        eng->runFrame();
        Object* prop = archer.animationArrow.get();
        ASSERT_NE(prop, nullptr);
        EXPECT_EQ(prop->activeSelf(), c.prop) << "f = " << c.f << (c.attacking ? ", attacking" : "");
        EXPECT_EQ(archer.isShooting(), c.fires) << "f = " << c.f << (c.attacking ? ", attacking" : "");
        EXPECT_EQ(archer.lastArrow() != nullptr, c.fires);
        eng->destroyNow(o);
        // Shot arrows are objects of their own and survive the archer's removal, so they are
        // cleared separately.
        for (Arrow* a : eng->findObjectsOfType<Arrow>()) eng->destroyNow(a->object());
    }
}

TEST_F(Range, ACycleShorterThanTheReloadFiresAtMostOnceEveryHalfSecond) {
    // The loose window is the last 5 percent of the cycle, 0.01 s of a 0.2 s cycle, so frames of
    // 0.004 s land in it at least twice.
    eng->setFixedFrameTime(0.004f);  // fine frames, so no loose window is stepped over
    Object& o = standing("Knight Archer", {0, 0, 0});
    Archer& archer = archerOf(o);
    eng->runFrame();
    pose(o, 0.f, true);
    engine::Animator& anim = animatorOf(o);
    const float clip = 1.1f;     // the draw-and-loose clip's length
    // 1.1 / 0.2 gives a speed of 5.5, so the clip runs through 15 cycles in the 3 s below.
    anim.speed = clip / 0.2f;    // a 0.2 s cycle
    std::vector<double> shots;
    Object* last = nullptr;
    const double start = engine::time().gameTime();
    while (engine::time().gameTime() - start < 3.0) {
        eng->runFrame();
        // A new shot is seen as a changed pointer. Arrows that touch nothing live for 5 s, longer
        // than this test runs, so an address is not used twice.
        if (archer.lastArrow() && archer.lastArrow() != last) {
            last = archer.lastArrow();
            shots.push_back(engine::time().gameTime());
        }
    }
    // A lower bound as well, so that an archer that stops shooting after its first arrow does not
    // pass.
    ASSERT_GE(shots.size(), 3u);
    // 15u / 2 is integer division and gives 7, so at most 6 shots pass. Loose windows come every
    // 0.2 s and the reload takes 0.5 s, so shots should fall about 0.6 s apart, in every third
    // cycle.
    EXPECT_LT(shots.size(), 15u / 2) << "15 cycles, but never two shots within 0.5 s";
    // The small allowance is for rounding in the summed frame times.
    for (size_t i = 1; i < shots.size(); ++i) EXPECT_GE(shots[i] - shots[i - 1], 0.5 - 1e-6) << "shot " << i;
}

TEST_F(Range, TheLaunchForceGrowsWithDistanceAndHeightAndTurnsWithTheArcher) {
    // Local force (0, 12 d + 45 rise, 55 d), turned into world axes by the archer's rotation.
    struct Case { float yaw; glm::vec3 target; glm::vec3 force; };
    // The distance is the full one in space, height included. For the target {0, 1, 10} it is the
    // root of 101, about 10.05, which gives 12 x 10.05 + 45, about 165.6, upward and 552.7
    // forward. In the third row the fall of 2 m outweighs the distance term: 64.6 - 90 is about
    // -25.4, so the push points slightly down. The last two rows turn the forward part to +x and
    // to -z.
    const Case cases[] = {
        {0, {0, 0, 10}, {0, 120, 550}},
        {0, {0, 1, 10}, {0, 12 * std::sqrt(101.f) + 45, 55 * std::sqrt(101.f)}},
        {0, {0, -2, 5}, {0, 12 * std::sqrt(29.f) - 90, 55 * std::sqrt(29.f)}},
        {90, {10, 0, 0}, {550, 120, 0}},
        {180, {0, 0, -15}, {0, 180, -825}},
    };
    Object& arrowTemplate = straightArrow();
    for (const Case& c : cases) {
        Object& o = standing("Knight Archer", {0, 0, 0}, c.yaw);
        Object& target = standing("Enemy Sword", c.target);
        o.get<Unit>()->currentTarget = target;
        Archer& archer = archerOf(o);
        // Set before the first frame, so the shot copies the straight arrow and not the template's
        // own.
        archer.arrow = arrowTemplate;
        eng->runFrame();
        pose(o, 0.96f, true);
        eng->runFrame();  // the shot and its force, in one frame
        ASSERT_NE(archer.lastArrow(), nullptr);
        EXPECT_FALSE(archer.waitingForForce());
        // The archer stands at the origin, so the length of the target's position is the distance
        // itself.
        EXPECT_NEAR(archer.lastShotDistance(), glm::length(c.target), 1e-4f);
        engine::RigidBody& body = *archer.lastArrow()->get<engine::RigidBody>();
        // A force given during a frame acts in the next physics step; until then the velocity does
        // not show it.
        eng->runFrame();  // the launch step
        const glm::vec3 force = body.velocity() / step;  // 1 kg
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(force[k], c.force[k], 0.05f) << "yaw " << c.yaw << ", target " << c.target.x << " "
                                                     << c.target.y << " " << c.target.z << ", axis " << k;
        // The arrow goes as well, or it would still be flying through the scene while the next
        // case is measured.
        eng->destroyNow(*archer.lastArrow());
        eng->destroyNow(o);
        eng->destroyNow(target);
    }
}

TEST_F(Range, AForceWaitsWhileTheTargetIsLostAndThenGoesToTheSameArrow) {
    Object& o = standing("Knight Archer", {0, 0, 0});
    Object& target = standing("Enemy Sword", {0, 0, 10});
    Archer& archer = archerOf(o);
    archer.arrow = straightArrow();
    eng->runFrame();
    pose(o, 0.97f, true);
    // Long enough for the shot and its launch step, so a velocity that is still zero means that no
    // force was given, not that it has yet to act.
    eng->runFrames(4);
    Object* shot = archer.lastArrow();
    ASSERT_NE(shot, nullptr);
    EXPECT_TRUE(archer.waitingForForce()) << "no target: the force waits";
    EXPECT_EQ(shot->get<engine::RigidBody>()->velocity(), glm::vec3(0.f));
    o.get<Unit>()->currentTarget = target;
    // One frame for the archer to hand over the waiting force and one for the physics to apply it.
    eng->runFrames(2);
    EXPECT_FALSE(archer.waitingForForce());
    EXPECT_EQ(archer.lastArrow(), shot) << "the same arrow, not a new one";
    // The target is 10 m straight ahead, so the forward force is 55 x 10 = 550, and at 1 kg the
    // speed is 550 times the step.
    EXPECT_NEAR(shot->get<engine::RigidBody>()->velocity().z, 550 * step, 0.01f);
}

TEST_F(Range, AnArrowPassesItsOwnArmyAndSticksInTheFirstOpponentAndGoesWithIt) {
    // Everyone stands on one line along z: the archer at -3, a friend at 1, a foe at 3 and another
    // at 5, with the arrow starting between the archer and the friend.
    Object& archer = standing("Knight Archer", {0, 0, -3});
    Object& friendUnit = standing("Knight Sword", {0, 0, 1});
    Object& foe = standing("Enemy Sword", {0, 0, 3});
    Object& behind = standing("Enemy Shield", {0, 0, 5});
    eng->runFrame();
    Object& a = engine::instantiate(*eng->templateByName("Arrow"), {0, 1.2f, -1}, glm::quat(1, 0, 0, 0));
    // No archer shot this arrow, so its owner is set by hand. The owner's tag decides which army
    // it passes through.
    a.get<Arrow>()->arrowOwner = archer;
    engine::RigidBody& body = *a.get<engine::RigidBody>();
    body.setUseGravity(false);
    // At 15 m/s the arrow would cover 7.5 m in the half second below, from z = -1 to 6.5 and past
    // all three units, so ending up at the first foe means that it was stopped there.
    body.setVelocity({0, 0, 15});
    // This handle turns empty when the arrow is destroyed, while the plain reference would dangle.
    // The end of the test needs that difference.
    engine::Ref<Object> arrow(a);
    eng->runSeconds(0.5f);
    ASSERT_TRUE(arrow);
    EXPECT_EQ(a.get<Arrow>()->ownerTag(), "Knight");
    EXPECT_TRUE(a.get<Arrow>()->isStuck());
    EXPECT_EQ(a.parent(), &foe) << "through the own army's unit, into the first opponent";
    // A kinematic body is not moved by forces, so the arrow simply follows its parent.
    EXPECT_TRUE(body.isKinematic());
    EXPECT_EQ(body.velocity(), glm::vec3(0.f));
    // It stopped on the near side of the foe's centre at z = 3 and did not fly on to the far side.
    EXPECT_LT(a.transform().position().z, 3.f);
    // It rides on the unit, and contacts after sticking change nothing.
    const glm::vec3 offset = a.transform().position() - foe.transform().position();
    // The new place is 4 m to the side of the second opponent, and the arrow must keep its parent
    // and its offset through the move.
    foe.transform().setPosition({4, 0, 5});  // brushes past the other opponent
    eng->runFrames(3);
    EXPECT_EQ(a.parent(), &foe);
    EXPECT_NEAR(glm::distance(a.transform().position() - foe.transform().position(), offset), 0.f, 1e-4f);
    // Splinters spring from the spot, and the arrow goes with its unit.
    EXPECT_FALSE(eng->findObjectsOfType<game::DeleteParticles>().empty());
    // The stuck arrow is a child of the foe, so destroying the foe takes it along.
    eng->destroyNow(foe);
    EXPECT_FALSE(arrow);
    EXPECT_TRUE(friendUnit.activeInHierarchy());
    EXPECT_TRUE(behind.activeInHierarchy());
}

TEST_F(Range, AnArrowVanishesOnTheGroundAndOtherwiseFiveSecondsAfterItsStart) {
    Object& archer = standing("Enemy Archer", {0, 0, 0});
    eng->runFrame();
    // Nothing to touch: removed 5 s after its start step.
    Object& lost = engine::instantiate(*eng->templateByName("Arrow"), {0, 50, 0}, glm::quat(1, 0, 0, 0));
    lost.get<Arrow>()->arrowOwner = archer;
    // Without gravity and 50 m up, the arrow hangs still with nothing near it, so only its age can
    // remove it.
    lost.get<engine::RigidBody>()->setUseGravity(false);
    engine::Ref<Object> lostRef(lost);
    eng->runFrame();  // its start step
    // The lifetime counts from the start step, not from instantiation, so the clock is read after
    // the frame that ran it. The loop that follows stops 1.5 steps early, so rounding in the
    // summed time cannot carry the check past the limit.
    const double started = engine::time().gameTime();
    while (lostRef && engine::time().gameTime() - started < 5.0 - 1.5 * step) eng->runFrame();
    EXPECT_TRUE(lostRef) << "still there just before 5 s";
    // From at most 1.5 steps before the limit, two frames are sure to cross it.
    eng->runFrames(2);
    EXPECT_FALSE(lostRef) << "gone at 5 s";
    EXPECT_NEAR(engine::time().gameTime() - started, 5.0, 2 * step);

    // Touching the battle ground: removed at once.
    ground();
    Object& falling = engine::instantiate(*eng->templateByName("Arrow"), {3, 2, 0}, glm::quat(1, 0, 0, 0));
    falling.get<Arrow>()->arrowOwner = archer;
    engine::Ref<Object> fallingRef(falling);
    // One second is far below the 5 s lifetime, so the arrow can only have gone because it met the
    // ground.
    eng->runSeconds(1.f);
    EXPECT_FALSE(fallingRef);
}

// The real arrow (mass, drag, gravity of its template) shot with the real force: where it comes
// down, and the height at which it meets the front of a unit standing at the target.
TEST_F(Range, ShotTableTheRealArrowLandsWithinAMetreOfTargetsFiveToFifteenMetresAway) {
    std::printf("  distance  rise  landed at  miss    height at the target's front\n");
    for (float rise : {0.f, 1.f, -1.f})
        for (float d : {5.f, 7.5f, 10.f, 12.5f, 15.f}) {
            Object& o = standing("Knight Archer", {0, 0, 0});
            Object& target = standing("Enemy Sword", {0, rise, d});
            // With its collider on, the target would catch the arrow, and there would be no
            // landing point to measure.
            target.get<engine::Collider>()->setEnabled(false);  // let it fly to the ground
            o.get<Unit>()->currentTarget = target;
            Archer& archer = archerOf(o);
            eng->runFrame();
            pose(o, 0.96f, true);
            eng->runFrame();
            // An arrow that lands is destroyed, so the flight is followed through a handle that
            // empties at that moment.
            engine::Ref<Object> arrow(archer.lastArrow());
            ASSERT_TRUE(arrow);
            // The ground the arrow comes down on: the target's, from 2 m in front of the archer on
            // (an archer above or below its target stands on a step of its own).
            Object& floor = eng->createObject("Target Ground");
            floor.setTag("Battle ground");
            // The slab is 60 m long and centred at z = 32, so it reaches from z = 2 to 62, with
            // its top at the target's height.
            floor.transform().setPosition({0, rise - 0.5f, 32.f});
            floor.add<engine::BoxCollider>().setSize({4, 1, 60});
            glm::vec3 last = arrow->transform().position();
            // Stays NaN if the arrow never crosses the target's front. Comparisons with NaN are
            // false, so both height checks then fail instead of passing by accident.
            float front = NAN;
            // The limit of 300 frames ends the loop even if the arrow never comes down; the check
            // after it then fails.
            for (int i = 0; i < 300 && arrow; ++i) {
                eng->runFrame();
                // The frame just run may have destroyed the arrow, so this must come before its
                // position is read.
                if (!arrow) break;
                const glm::vec3 p = arrow->transform().position();
                if (i == 10) {  // in flight it points where it flies
                    const glm::vec3 v = arrow->get<engine::RigidBody>()->velocity();
                    // A dot product above 0.99 allows about 8 degrees between the arrow's
                    // direction and its flight.
                    EXPECT_GT(glm::dot(arrow->transform().forward(), glm::normalize(v)), 0.99f);
                }
                // The front is a plane 0.4 m before the target's centre. In the one frame that
                // crosses it, the height is interpolated between the two positions: for d = 10 the
                // plane is at 9.6, and going from z 9.5, y 1.0 to z 9.7, y 0.9 gives 0.95.
                // Subtracting the rise turns it into a height above the target's feet.
                if (last.z < d - 0.4f && p.z >= d - 0.4f)
                    front = last.y + (p.y - last.y) * (d - 0.4f - last.z) / (p.z - last.z) - rise;
                // The arrow is gone once it touches the ground, so the last position seen in
                // flight stands for the landing point.
                last = p;
            }
            EXPECT_FALSE(arrow) << "removed on the ground";
            std::printf("  %6.1f m  %+4.0f  %7.2f m  %+5.2f   %5.2f m\n", double(d), double(rise), double(last.z),
                        double(last.z - d), double(front));
            EXPECT_NEAR(last.z, d, 1.f) << "d " << d << ", rise " << rise;
            EXPECT_GT(front, 0.1f) << "meets the unit above its feet";
            EXPECT_LT(front, 1.8f) << "and below its head";
            eng->destroyNow(o);
            eng->destroyNow(target);
            eng->destroyNow(floor);
        }
}

TEST_F(Range, DebrisIsPushedUpwardFiveHundredToAThousandAndGoneAfterItsLifetime) {
    ground();
    auto root = std::make_unique<Object>("Piece");
    root->setLayer(10);
    auto& body = root->add<engine::RigidBody>();
    // Unit mass and no gravity again, so that the velocity after one step gives the push directly.
    body.setMass(1.f);
    body.setUseGravity(false);
    root->add<game::DeleteParticles>();
    Object& piece = eng->addTemplate(std::move(root));
    // Each starts at a value that the first real sample replaces, the flattest at 1, which means
    // straight up.
    float shortest = 1e9f, longest = 0.f, flattest = 1.f;
    std::set<int> compass;
    for (uint64_t seed = 1; seed <= 200; ++seed) {
        // Seeded before the piece is made, so its draws depend on this seed alone; 200 seeds make
        // 200 independent pushes.
        eng->random().seed(seed);
        Object& p = engine::instantiate(piece, {0, 1, 0}, glm::quat(1, 0, 0, 0));
        engine::Ref<Object> ref(p);
        eng->runFrame();  // start step; the push acts in the next step
        eng->runFrame();
        const glm::vec3 force = p.get<engine::RigidBody>()->velocity() / step;
        const float length = glm::length(force);
        shortest = std::min(shortest, length);
        longest = std::max(longest, length);
        flattest = std::min(flattest, force.y / length);
        // The measured force must equal the strength the piece reports. Dividing by the small step
        // enlarges rounding errors, hence the allowance of 0.5.
        EXPECT_NEAR(length, p.get<game::DeleteParticles>()->pushStrength(), 0.5f);
        // Turns the horizontal direction into a quarter of the circle. A push with equal x and z
        // has the angle 0.785, and (0.785 + 3.1416) / 1.5708 is 2.5, so it counts as quarter 2.
        compass.insert(int(std::floor((std::atan2(force.z, force.x) + 3.1416f) / 1.5708f)));
        eng->destroyNow(p);
    }
    EXPECT_GE(shortest, 500.f - 0.5f);
    EXPECT_LE(longest, 1000.f + 0.5f);
    // The strengths can span at most 500, so a spread above 300 rules out a constant or narrow
    // draw.
    EXPECT_GT(longest - shortest, 300.f) << "the strength is drawn over the range";
    // 0.707 is the cosine of 45 degrees, and the upward part divided by the length is the cosine
    // of the angle to the vertical.
    EXPECT_GE(flattest, 0.707f) << "at most 45 degrees from the vertical";
    EXPECT_EQ(compass.size(), 4u) << "in every compass direction";

    // The same seed draws the same push.
    glm::vec3 first{0.f};
    // The comparison is exact, with no tolerance: the same seed and the same steps must repeat to
    // the last bit.
    for (int run = 0; run < 2; ++run) {
        eng->random().seed(77);
        Object& p = engine::instantiate(piece, {0, 1, 0}, glm::quat(1, 0, 0, 0));
        eng->runFrames(2);
        const glm::vec3 v = p.get<engine::RigidBody>()->velocity();
        if (run == 0) first = v;
        else EXPECT_EQ(v, first);
        eng->destroyNow(p);
    }

    // Removal after the default lifetime of 1 s, counted from the start step.
    Object& p = engine::instantiate(piece, {0, 1, 0}, glm::quat(1, 0, 0, 0));
    engine::Ref<Object> ref(p);
    eng->runFrame();
    // Read after the start step, from which the lifetime runs; the margins work as for the arrow's
    // 5 s.
    const double started = engine::time().gameTime();
    while (ref && engine::time().gameTime() - started < 1.0 - 1.5 * step) eng->runFrame();
    EXPECT_TRUE(ref);
    eng->runFrames(2);
    EXPECT_FALSE(ref);
}

TEST_F(Range, APieceThatComesWithARagdollIsSetLooseAndFliesOnItsOwn) {
    ground();
    // Placed away from the origin and turned by 90 degrees, so a piece that lost its parent's
    // position or rotation when set loose would land far from the spot.
    Object& ragdoll = engine::instantiate(*eng->templateByName("Knight Sword Ragdoll"), {20, 0, -8},
                                          glm::quat(glm::radians(glm::vec3(0, 90, 0))));
    eng->runFrame();
    auto pieces = eng->findObjectsOfType<game::DeleteParticles>();
    ASSERT_FALSE(pieces.empty()) << "the ragdoll brings bits of armour and wood";
    for (auto* piece : pieces) {
        EXPECT_EQ(piece->object().parent(), nullptr) << piece->object().name();
        const glm::vec3 at = piece->object().transform().position();
        // Only the ground distance is compared, because the pieces sit at different heights on the
        // body.
        EXPECT_LT(glm::distance(glm::vec2(at.x, at.z), glm::vec2(20, -8)), 1.f) << "set loose where it was";
    }
    eng->runSeconds(0.3f);
    // Searched for anew, since the pieces in the earlier list may have been destroyed in the
    // meantime.
    for (auto* piece : eng->findObjectsOfType<game::DeleteParticles>())
        EXPECT_GT(piece->object().transform().position().y, 0.9f) << "thrown up: " << piece->object().name();
    eng->runSeconds(3.f);
    EXPECT_TRUE(eng->findObjectsOfType<game::DeleteParticles>().empty()) << "gone after their lifetime";
    EXPECT_TRUE(ragdoll.activeInHierarchy()) << "the ragdoll itself stays";
}

namespace {
// The first level scene of the game, its enemy army cleared, for archers among other units.
struct ArcherLevel : ::testing::Test {
    std::unique_ptr<engine::Engine> eng;

    ArcherLevel() {
        engine::Log::setEcho(false);
        engine::Log::clear();
        engine::setContentDir(SKIRMISH_CONTENT_DIR);
        // An in-memory store keeps the test away from saved progress on disk. It is installed
        // before the engine is built and the level loaded.
        engine::PrefStore::install(std::make_unique<engine::PrefStore>(":memory:"));
        eng = std::make_unique<engine::Engine>();
        app::registerAllTypes();
    }
    // The loading is done here because ASSERT_ macros return from the function and cannot be used
    // in a constructor.
    void SetUp() override {
        ASSERT_TRUE(eng->loadSceneNow("Green Valley"));
        eng->runSeconds(2.f);
        for (Object* e : eng->findAllWithTag("Enemy")) eng->destroyNow(*e);
    }
    // Valid only once the level scene is loaded, as the instance belongs to that scene.
    game::CharacterPlacement& placement() { return *game::CharacterPlacement::instance; }
    // Freezes the unit through the placement itself, as the game does, before any frame has run,
    // so it takes no step of its own until a test wakes it.
    Object& frozen(const char* templateName, glm::vec3 at) {
        Object& o = engine::instantiate(*eng->templateByName(templateName), at, glm::quat(1, 0, 0, 0));
        placement().disableUnit(o);
        return o;
    }
};
}  // namespace

TEST_F(ArcherLevel, FreezingSwitchesTheArcherOffAndWakingOn) {
    Object& o = frozen("Knight Archer", {0, 0, 0});
    Archer& archer = *o.get<Archer>();
    EXPECT_FALSE(archer.enabled());
    // A frozen archer shoots nothing, whatever its clip says.
    engine::Animator& anim = *o.get<engine::Animator>();
    anim.setBool("Attacking", true);
    // 0.97 with the attacking flag set is a pose in which an enabled archer would shoot, so
    // silence here comes from being switched off.
    anim.play("Attack", 0.97f);
    eng->runFrames(3);
    EXPECT_EQ(archer.lastArrow(), nullptr);
    EXPECT_FALSE(archer.animationArrow->activeSelf());
    placement().enableUnit(o);
    EXPECT_TRUE(archer.enabled());
    EXPECT_TRUE(o.get<Unit>()->enabled());
    // Frozen a second time to show that the switch works again after waking, not only on a new
    // unit.
    placement().disableUnit(o);
    EXPECT_FALSE(archer.enabled());
}

TEST_F(ArcherLevel, ArchersNeverSpreadAndAreNotCountedAsAttackers) {
    // Without this the later checks would prove nothing: nobody would spread, and the archer's own
    // flag would be false from the start.
    ASSERT_TRUE(placement().levelData->spreadUnits) << "the catalogue asks melee units to spread";
    // This foe is the nearest for all three knights. Even for the second sword at z = 1.5 it is
    // 8.14 m away against 8.73 m for the other, so choosing the far one can only come from
    // spreading.
    Object& nearFoe = frozen("Enemy Sword", {8, 0, 0});
    Object& farFoe = frozen("Enemy Sword", {8, 0, 5});
    Object& archer = frozen("Knight Archer", {0, 0, 0});
    Object& sword = frozen("Knight Sword", {0, 0, 1});
    Object& second = frozen("Knight Sword", {0, 0, 1.5f});
    EXPECT_TRUE(archer.get<Unit>()->spread) << "copied from the catalogue when frozen";
    // The order matters: the archer takes the near foe first, the first sword joins it there, and
    // only then does the second sword choose.
    for (Object* o : {&archer, &sword, &second}) placement().enableUnit(*o);
    eng->runFrames(3);  // start steps and the first searches, in creation order
    EXPECT_FALSE(archer.get<Unit>()->spread) << "an archer never spreads";
    EXPECT_TRUE(sword.get<Unit>()->spread);
    EXPECT_EQ(archer.get<Unit>()->currentTarget.get(), &nearFoe);
    EXPECT_EQ(sword.get<Unit>()->currentTarget.get(), &nearFoe) << "the archer on it does not count";
    EXPECT_EQ(second.get<Unit>()->currentTarget.get(), &farFoe) << "the sword on it does";
    EXPECT_FALSE(second.get<Unit>()->canAttack(nearFoe)) << "one melee attacker and an archer: full at a cap of 1";
}

namespace {
// A level of the game's own catalogue played by the demo player, in an offscreen window.
struct ArcherBattle : ::testing::Test {
    std::unique_ptr<engine::Engine> eng;
    std::unique_ptr<engine::Window> window;

    ArcherBattle() {
        engine::Log::setEcho(false);
        engine::setContentDir(SKIRMISH_CONTENT_DIR);
        engine::PrefStore::install(std::make_unique<engine::PrefStore>(":memory:"));
        eng = std::make_unique<engine::Engine>();
        app::registerAllTypes();
    }
    // Members are destroyed in reverse order, which would close the window before the engine.
    // Resetting the engine first lets the renderer go while its window still exists.
    ~ArcherBattle() override { eng.reset(); }
    void openWindow() {
        engine::WindowOptions o;
        o.width = 960;
        o.height = 540;
        o.mode = engine::WindowMode::Offscreen;
        o.vsync = 0;
        std::string error;
        window = engine::Window::open(o, error);
        ASSERT_TRUE(window) << error;
        ASSERT_TRUE(eng->module<engine::Renderer>().attachWindow(*window, error)) << error;
    }
    struct Outcome {
        bool victory = false;
        size_t mostStuck = 0;             ///< arrows stuck in units at one moment, at most
        std::set<std::string> shooters;   ///< the tags of the archers whose arrows flew
    };
    /// Plays catalogue level `level` with the demo spending at most `budget` coins (-1: all);
    /// writes a picture of the battle to `picture` once arrows are stuck in several units.
    Outcome play(int level, int budget, const std::string& picture = "") {
        // Must precede the loading, because the scene to load is looked up from the stored level.
        engine::prefs().setInt("level", level);
        app::DemoPlayer::install(*eng, "", budget);
        Outcome out;
        EXPECT_TRUE(eng->loadSceneNow(app::currentLevelScene()));
        // With no picture asked for, it counts as already taken, so no window is opened.
        bool shot = picture.empty();
        // The limit of 5400 frames keeps a battle without a result from running for ever; the
        // check after the loop reports that case.
        for (int i = 0; i < 60 * 90 && !eng->quitRequested(); ++i) {
            eng->runFrame();
            size_t stuck = 0;
            for (Arrow* a : eng->findObjectsOfType<Arrow>()) {
                // Counts only arrows that have a parent, which means a unit carries them.
                if (a->isStuck() && a->object().parent()) ++stuck;
                // The tag is empty until the arrow has learned its owner, so such arrows are
                // passed over for this frame.
                if (!a->ownerTag().empty()) out.shooters.insert(a->ownerTag());
            }
            out.mostStuck = std::max(out.mostStuck, stuck);
            if (!shot && stuck >= 4) {
                // The battle runs headless; one frame is drawn for the picture.
                shot = true;
                openWindow();
                eng->runFrame();
                std::string error;
                EXPECT_TRUE(eng->module<engine::Renderer>().saveScreenshot(picture, error)) << error;
                // Detached at once, so the rest of the battle runs without drawing.
                eng->module<engine::Renderer>().detachWindow();
            }
        }
        EXPECT_TRUE(eng->quitRequested()) << "the demo reached a result";
        // A win is read from the stored level, which must have moved on by exactly one.
        out.victory = engine::prefs().getInt("level") == level + 1;
        return out;
    }
};
}  // namespace

TEST_F(ArcherBattle, TheLastFrozenFordLevelIsWonByASensiblePlacementWithArrowsStuckInUnits) {
    auto data = game::LevelData::load();
    ASSERT_TRUE(data);
    // Stays -1 if no level uses the scene, which the check after the loop catches before the value
    // serves as an index.
    int level = -1;
    for (size_t i = 0; i < data->levels.size(); ++i)
        if (data->levels[i].scene == "Frozen Ford") level = int(i);  // the last, the biggest
    ASSERT_GE(level, 0);
    const std::string picture = (std::filesystem::temp_directory_path() / "skirmish-archer-battle.png").string();
    // A budget of -1 lets the demo spend all its coins.
    const Outcome won = play(level, -1, picture);
    EXPECT_TRUE(won.victory);
    EXPECT_EQ(won.shooters, (std::set<std::string>{"Enemy", "Knight"})) << "archers on both sides shot";
    EXPECT_GE(won.mostStuck, 4u) << "arrows stuck in units during the battle";
    EXPECT_TRUE(std::filesystem::exists(picture));
    // Setting the environment variable keeps the picture for a look; otherwise the temporary
    // directory is left as it was.
    if (!std::getenv("SKIRMISH_KEEP_PICTURES")) std::filesystem::remove(picture);
}

TEST_F(ArcherBattle, TheLastFrozenFordLevelIsLostByACarelessOne) {
    auto data = game::LevelData::load();
    ASSERT_TRUE(data);
    int level = -1;
    for (size_t i = 0; i < data->levels.size(); ++i)
        if (data->levels[i].scene == "Frozen Ford") level = int(i);  // the last, the biggest
    ASSERT_GE(level, 0);
    // Integer division, so the demo gets at most a third of the level's coins and the army is much
    // too small.
    const Outcome lost = play(level, data->levels[size_t(level)].playerCoins / 3);
    EXPECT_FALSE(lost.victory);
    // Only the enemy's archers are required here, because a third of the coins need not have
    // bought any on the player's side.
    EXPECT_TRUE(lost.shooters.count("Enemy")) << "the enemy's archers shot";
}

TEST_F(ArcherLevel, TheArcherIsAFifthTroopWhoseButtonFitsTheTroopPanel) {
    game::CharacterPlacement& p = placement();
    const game::Troop* archer = nullptr;
    // The troop is found by its Archer component and not by its place in the list. Entries without
    // a unit are skipped, and the pointer stays good because the list is not changed afterwards.
    for (const auto& t : p.troops)
        if (t.deployableTroops && t.deployableTroops->get<Archer>()) archer = &t;
    ASSERT_NE(archer, nullptr) << "an archer among the troops";
    EXPECT_EQ(archer->deployableTroops->name(), "Knight Archer");
    EXPECT_TRUE(archer->buttonImage) << "with its portrait";
    ASSERT_TRUE(p.characterPanel);
    const engine::UiRect panel = p.characterPanel->get<engine::RectTransform>()->screenRect();
    for (const auto& t : p.troops) {
        ASSERT_TRUE(t.button);
        const engine::UiRect r = t.button->get<engine::RectTransform>()->screenRect();
        // Half a unit of slack on each side absorbs rounding in the layout.
        EXPECT_GE(r.min.x, panel.min.x - 0.5f) << t.deployableTroops->name();
        EXPECT_LE(r.max.x, panel.max.x + 0.5f) << t.deployableTroops->name();
        EXPECT_GE(r.min.y, panel.min.y - 0.5f) << t.deployableTroops->name() << ": inside the panel, not below it";
        EXPECT_LE(r.max.y, panel.max.y + 0.5f) << t.deployableTroops->name();
    }
}
