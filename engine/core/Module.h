#pragma once
// An engine module (physics, navigation, animation, input, audio, UI, renderer) plugs into the
// frame at the moments below. Modules are made on first use through Engine::module<T>(), so a
// test that never touches physics never builds a physics world.
//
// Frame order: load a requested scene → input → start pass → physics ticks (each: start pass,
// behaviours, physicsStep) → start pass → frame ticks → routines → animate → late frame ticks
// → render → end-of-frame routines → removals.

namespace engine {

class Module {
public:
    virtual ~Module() = default;

    /// Within a phase, modules run by ascending order value.
    virtual int order() const { return 0; }
    /// Names the module in the engine's phase timings.
    virtual const char* name() const { return "module"; }

    virtual void sceneBuilt() {}              ///< a new scene is built, before its creation steps
    virtual void sceneUnloading() {}          ///< the old scene is about to go
    virtual void frameInput() {}              ///< read input, deliver UI events
    virtual void physicsStep(float /*step*/) {}   ///< after the behaviours' physics ticks
    virtual void frameAnimate(float /*dt*/) {}    ///< navigation agents and animation; dt scaled
    virtual void frameRender() {}
    virtual void frameEnd() {}                ///< after end-of-frame routines, before removals
};

}  // namespace engine
