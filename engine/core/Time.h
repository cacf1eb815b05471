#pragma once
// The game clock. Game time advances with the global time scale; at scale 0 everything that
// waits in game time stands still while input, UI and frame ticks go on with a frame time of 0.

#include <cstdint>

namespace engine {

class Time {
public:
    static constexpr float physicsStep = 0.02f;       ///< [Unit: s] fixed physics tick
    static constexpr float maxFrameTime = 1.f / 3.f;   ///< [Unit: s] cap on one frame's real time

    float    gameTime() const { return float(gameTime_); }   ///< [Unit: s] since launch, scaled
    double   gameTimePrecise() const { return gameTime_; }
    /// [Unit: s] scaled time of this frame; the physics step inside physics ticks.
    float    frameTime() const { return inPhysics_ ? physicsStep : frameTime_; }
    float    unscaledFrameTime() const { return unscaledFrameTime_; }  ///< [Unit: s]
    float    realTime() const { return float(realTime_); }  ///< [Unit: s] unscaled, since launch
    float    timeScale() const { return timeScale_; }
    void     setTimeScale(float scale) { timeScale_ = scale < 0.f ? 0.f : scale; }
    uint64_t frameCount() const { return frameCount_; }  ///< frames begun since launch
    bool     inPhysicsTick() const { return inPhysics_; }
    uint64_t physicsTickCount() const { return physicsTicks_; }  ///< physics ticks begun since launch

private:
    friend class Engine;
    double   gameTime_ = 0;
    double   realTime_ = 0;
    float    frameTime_ = 0;
    float    unscaledFrameTime_ = 0;
    float    timeScale_ = 1;
    uint64_t frameCount_ = 0;
    uint64_t physicsTicks_ = 0;
    bool     inPhysics_ = false;
};

}  // namespace engine
