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
    void add(MeshRenderer& r);
    void remove(MeshRenderer& r);
    void add(ParticleSystem& p);
    void remove(ParticleSystem& p);

    const std::vector<MeshRenderer*>&   renderers() const { return renderers_; }
    const std::vector<ParticleSystem*>& particleSystems() const { return particles_; }
    /// Counts every renderer added to or removed from any registry (queues rebuild what they
    /// keep about the list when it moves on).
    static uint64_t rendererChanges();

private:
    template <class T> static void addTo(std::vector<T*>& list, T& item);
    template <class T> static void removeFrom(std::vector<T*>& list, T& item);

    std::vector<MeshRenderer*>   renderers_;
    std::vector<ParticleSystem*> particles_;
};

}  // namespace engine
