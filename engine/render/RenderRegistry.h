#pragma once
// The live mesh renderers and particle systems of the running world, kept by the renderer module
// so that a frame walks a dense list instead of searching the scene.

#include <cstdint>
#include <vector>

namespace engine {

class MeshRenderer;
class ParticleSystem;

class RenderRegistry {
public:
    RenderRegistry();
    ~RenderRegistry();
    RenderRegistry(const RenderRegistry&) = delete;
    RenderRegistry& operator=(const RenderRegistry&) = delete;

    void add(MeshRenderer& r);
    void remove(MeshRenderer& r);
    void add(ParticleSystem& p);
    void remove(ParticleSystem& p);

    const std::vector<MeshRenderer*>&   renderers() const { return renderers_; }
    const std::vector<ParticleSystem*>& particleSystems() const { return particles_; }
    /// The registered systems that may be alive (playing or with particles), in no set order:
    /// most systems idle most of the time, and only these need simulating. A system comes in
    /// when it starts playing or emits, or is added alive, and leaves once a step finds it idle.
    const std::vector<ParticleSystem*>& awakeParticleSystems() const { return awake_; }
    void wake(ParticleSystem& p);
    /// Takes a system out of the awake list (the renderer does, once it is no longer alive).
    void sleep(ParticleSystem& p);
    /// Counts every renderer added to or removed from any registry (queues rebuild what they
    /// keep about the list when it moves on).
    static uint64_t rendererChanges();

    /// One renderer added to or removed from any registry. A removed one is named only (it may be
    /// gone) with the chunk a view kept it in; an added one is null once removed again.
    struct RendererEvent {
        MeshRenderer* renderer;
        uint32_t      keptChunk;  ///< removed: where the keeping view had it (UINT32_MAX: nowhere)
        bool          added;
    };
    /// Every add and remove since the log was last cleared, in order. It is also cleared when it
    /// grows long; each clear moves `rendererLogClears()` on, so a reader sees what it missed.
    static const std::vector<RendererEvent>& rendererLog();
    static void clearRendererLog();
    static uint64_t rendererLogClears();
    /// True if `list` is the renderer list of a live registry (every live renderer is in it, and
    /// every add and remove shows in the log).
    static bool isRegistryList(const std::vector<MeshRenderer*>& list);

private:
    template <class T> static bool addTo(std::vector<T*>& list, T& item);
    template <class T> static bool removeFrom(std::vector<T*>& list, T& item);

    std::vector<MeshRenderer*>   renderers_;
    std::vector<ParticleSystem*> particles_;
    std::vector<ParticleSystem*> awake_;
};

}  // namespace engine
