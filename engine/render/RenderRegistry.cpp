#include "engine/render/RenderRegistry.h"

#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"

namespace engine {
namespace {
uint64_t rendererChangeCount = 0;
}

uint64_t RenderRegistry::rendererChanges() { return rendererChangeCount; }

// Swap-and-pop removal with each member remembering its slot.
template <class T>
void RenderRegistry::addTo(std::vector<T*>& list, T& item) {
    if (item.registrySlot_ != SIZE_MAX) return;
    item.registrySlot_ = list.size();
    list.push_back(&item);
}
template <class T>
void RenderRegistry::removeFrom(std::vector<T*>& list, T& item) {
    const size_t slot = item.registrySlot_;
    if (slot == SIZE_MAX || slot >= list.size() || list[slot] != &item) return;
    list[slot] = list.back();
    list[slot]->registrySlot_ = slot;
    list.pop_back();
    item.registrySlot_ = SIZE_MAX;
}

void RenderRegistry::add(MeshRenderer& r) {
    ++rendererChangeCount;
    addTo(renderers_, r);
}
void RenderRegistry::remove(MeshRenderer& r) {
    ++rendererChangeCount;
    removeFrom(renderers_, r);
}
void RenderRegistry::add(ParticleSystem& p) { addTo(particles_, p); }
void RenderRegistry::remove(ParticleSystem& p) { removeFrom(particles_, p); }

}  // namespace engine
