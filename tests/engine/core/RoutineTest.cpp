// Timed routines: moments of resumption, game time, ownership. Also built with AddressSanitizer.

#include <string>
#include <vector>

#include "TestScene.h"

using namespace engine;

namespace {
// Each routine logs on both sides of its suspensions, so a test can read from the log how far a
// body has got: waitThenMark has one entry while it waits and two once it has resumed. The entries
// go to the Worker whose member function made the routine, even if another behaviour starts it.
struct Worker : Behaviour {
    std::vector<std::string> log;
    int ticks = 0;

    Routine waitThenMark(float seconds) {
        log.push_back("begin");
        co_await wait(seconds);
        log.push_back("after wait");
    }
    Routine frames() {
        log.push_back("f0");
        co_await nextFrame();
        log.push_back("f1");
        co_await endOfFrame();
        log.push_back("end of f1");
    }
    Routine inner() {
        log.push_back("inner begin");
        co_await wait(0.f);
        log.push_back("inner end");
    }
    Routine outer() {
        log.push_back("outer begin");
        // Awaiting is enough to run inner: it is not passed to startRoutine. It runs at once up to
        // its own wait, and outer goes on in the same frame in which inner ends.
        co_await inner();
        log.push_back("outer end");
    }
    void Tick() { ++ticks; }
    // The name given here is the one invokeRepeating and isInvoking are asked for; without this
    // entry "Tick" would be as unknown as "NoSuchOp" below.
    static void describe(Fields<Worker>& f) { f.op("Tick", &Worker::Tick); }
};
}  // namespace

struct Routines : EngineTest {
    Routines() { registerType<Worker>("Worker"); }
    Worker& worker(const char* name = "w") { return e().createObject(name).add<Worker>(); }
};

TEST_F(Routines, CodeUpToTheFirstSuspensionRunsAtOnceAndWaitZeroLastsUntilTheNextFrame) {
    Worker& w = worker();
    w.startRoutine(w.waitThenMark(0.f));
    EXPECT_EQ(w.log, (std::vector<std::string>{"begin"}));
    e().runFrame();
    EXPECT_EQ(w.log.back(), "after wait");
}

TEST_F(Routines, MadeRoutinesDoNothingUntilStarted) {
    Worker& w = worker();
    Routine r = w.waitThenMark(0.f);
    // r stays alive over both frames, so an empty log means that the routine was not started, not
    // that it was dropped early.
    e().runFrames(2);
    EXPECT_TRUE(w.log.empty());
}

TEST_F(Routines, WaitsCountGameTimeAndStandStillAtTimeScaleZero) {
    Worker& w = worker();
    w.startRoutine(w.waitThenMark(1.f));
    e().runSeconds(0.5f);
    e().time().setTimeScale(0.f);
    e().runSeconds(5.f);
    EXPECT_EQ(w.log.size(), 1u) << "time scale 0 stands the wait still";
    e().time().setTimeScale(1.f);
    // Only scaled time counts: 0.5 + 0 + 0.45 = 0.95 s is still short of the 1 s wait, and the
    // next 0.1 s carries it past.
    e().runSeconds(0.45f);
    EXPECT_EQ(w.log.size(), 1u);
    e().runSeconds(0.1f);
    EXPECT_EQ(w.log.back(), "after wait");
}

TEST_F(Routines, NextFrameAndEndOfFrame) {
    Worker& w = worker();
    w.startRoutine(w.frames());
    EXPECT_EQ(w.log, (std::vector<std::string>{"f0"}));
    e().runFrame();
    EXPECT_EQ(w.log, (std::vector<std::string>{"f0", "f1", "end of f1"}));
}

TEST_F(Routines, NestedRoutinesRunToTheirEndInsideTheAwaitingOne) {
    Worker& w = worker();
    w.startRoutine(w.outer());
    EXPECT_EQ(w.log, (std::vector<std::string>{"outer begin", "inner begin"}));
    e().runFrame();
    EXPECT_EQ(w.log, (std::vector<std::string>{"outer begin", "inner begin", "inner end", "outer end"}));
}

TEST_F(Routines, ARoutineBelongsToTheBehaviourThatStartsItAndEndsWithIt) {
    Worker& maker = worker("maker");
    Worker& owner = worker("owner");
    owner.startRoutine(maker.waitThenMark(1.f));
    // Taken before the destruction, because owner must not be touched afterwards; the Ref then
    // reads as false.
    Ref<Object> ownerObject(owner.object());
    e().destroy(owner.object());
    e().runSeconds(2.f);
    EXPECT_FALSE(ownerObject);
    EXPECT_EQ(maker.log, (std::vector<std::string>{"begin"})) << "never resumed after its owner went";
}

TEST_F(Routines, PausedWhileTheOwnersObjectIsInactive) {
    Worker& w = worker();
    w.startRoutine(w.waitThenMark(0.1f));
    w.object().setActive(false);
    e().runSeconds(1.f);
    EXPECT_EQ(w.log.size(), 1u);
    w.object().setActive(true);
    // One frame is far shorter than the 0.1 s wait, so the wait ran out while the object was
    // inactive and only the resumption was held back.
    e().runFrame();
    EXPECT_EQ(w.log.back(), "after wait");
}

TEST_F(Routines, StoppingAllRoutinesOfABehaviour) {
    Worker& w = worker();
    w.startRoutine(w.waitThenMark(0.5f));
    w.startRoutine(w.frames());
    // Both routines are suspended here, one on time and one on the next frame, and neither may log
    // again.
    w.stopAllRoutines();
    e().runSeconds(1.f);
    EXPECT_EQ(w.log, (std::vector<std::string>{"begin", "f0"}));
}

TEST_F(Routines, RepeatedInvocationByNameUntilCancelled) {
    Worker& w = worker();
    w.invokeRepeating("Tick", 0.5f, 0.25f);
    EXPECT_TRUE(w.isInvoking("Tick"));
    e().runSeconds(0.45f);
    EXPECT_EQ(w.ticks, 0);
    e().runSeconds(0.55f);  // calls at 0.5, 0.75, 1.0
    EXPECT_EQ(w.ticks, 3);
    w.cancelInvoke("Tick");
    EXPECT_FALSE(w.isInvoking());
    e().runSeconds(1.f);
    EXPECT_EQ(w.ticks, 3);
    w.invokeRepeating("NoSuchOp", 0.f, 1.f);
    EXPECT_TRUE(Log::contains("NoSuchOp", LogLevel::Error));
}

TEST_F(Routines, TheSceneEndsItsRoutines) {
    Worker& w = worker();
    w.startRoutine(w.waitThenMark(0.5f));
    // The routine still has 0.5 s to wait when its scene goes. From here on w refers to a removed
    // behaviour, so the test must not read its log.
    e().newScene("Other");
    e().runSeconds(1.f);  // under AddressSanitizer: no use of the removed behaviour
    SUCCEED();
}
