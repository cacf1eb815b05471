/*
 * Keeps live renderers and particle systems in dense lists where each member stores its own slot,
 * so adding and removing take constant time. Renderer changes also go to one log shared by the
 * registries, with a change count and a clear count that tell readers when to catch up. Particle
 * systems have a second list of awake ones, entered through wake and left through sleep or
 * removal.
 */
#include "engine/render/RenderRegistry.h"

#include "engine/render/MeshRenderer.h"
#include "engine/render/ParticleSystem.h"

namespace engine {
namespace {
uint64_t rendererChangeCount = 0;
std::vector<RenderRegistry::RendererEvent> events;
uint64_t eventClears = 0;
constexpr size_t kEventLogLimit = size_t(1) << 16;
std::vector<const RenderRegistry*> registries;
}

RenderRegistry::RenderRegistry() { registries.push_back(this); }
RenderRegistry::~RenderRegistry() { std::erase(registries, this); }

uint64_t RenderRegistry::rendererChanges() { return rendererChangeCount; }
const std::vector<RenderRegistry::RendererEvent>& RenderRegistry::rendererLog() { return events; }
uint64_t RenderRegistry::rendererLogClears() { return eventClears; }

void RenderRegistry::clearRendererLog() {
    // Positions in the log are about to become meaningless, so renderers still registered forget
    // theirs; a removed one may be gone and is not touched.
    for (const RendererEvent& e : events)
        if (e.added && e.renderer) e.renderer->loggedAt_ = SIZE_MAX;
    events.clear();
    ++eventClears;
}

bool RenderRegistry::isRegistryList(const std::vector<MeshRenderer*>& list) {
    for (const RenderRegistry* r : registries)
        if (&r->renderers_ == &list) return true;
    return false;
}

// Swap-and-pop removal with each member remembering its slot.
template <class T>
bool RenderRegistry::addTo(std::vector<T*>& list, T& item) {
    if (item.registrySlot_ != SIZE_MAX) return false;
    item.registrySlot_ = list.size();
    list.push_back(&item);
    return true;
}
template <class T>
bool RenderRegistry::removeFrom(std::vector<T*>& list, T& item) {
    const size_t slot = item.registrySlot_;
    if (slot == SIZE_MAX || slot >= list.size() || list[slot] != &item) return false;
    // Removing slot 1 of [A, B, C] gives [A, C] with C at slot 1. The last member swaps with
    // itself, so its own slot is cleared only afterwards.
    list[slot] = list.back();
    list[slot]->registrySlot_ = slot;
    list.pop_back();
    item.registrySlot_ = SIZE_MAX;
    return true;
}

void RenderRegistry::add(MeshRenderer& r) {
    ++rendererChangeCount;
    if (!addTo(renderers_, r)) return;
    // Clear before taking the position, or loggedAt_ would point past the emptied log.
    if (events.size() >= kEventLogLimit) clearRendererLog();  // readers see the gap and start over
    r.loggedAt_ = events.size();
    events.push_back({&r, UINT32_MAX, true});
}
void RenderRegistry::remove(MeshRenderer& r) {
    ++rendererChangeCount;
    if (!removeFrom(renderers_, r)) return;
    // The renderer may be destroyed while the log lives on, so its add entry is blanked.
    if (r.loggedAt_ < events.size() && events[r.loggedAt_].renderer == &r) events[r.loggedAt_].renderer = nullptr;
    r.loggedAt_ = SIZE_MAX;
    if (events.size() >= kEventLogLimit) clearRendererLog();
    events.push_back({&r, r.keptChunk_, false});
    r.keptChunk_ = UINT32_MAX;
}
void RenderRegistry::add(ParticleSystem& p) {
    if (!addTo(particles_, p)) return;
    p.registry_ = this;
    if (p.isAlive()) wake(p);
}
void RenderRegistry::remove(ParticleSystem& p) {
    if (!removeFrom(particles_, p)) return;
    p.registry_ = nullptr;
    sleep(p);
    p.awakeSlot_ = SIZE_MAX;
}

void RenderRegistry::wake(ParticleSystem& p) {
    if (p.awakeSlot_ != SIZE_MAX || p.registry_ != this) return;
    p.awakeSlot_ = awake_.size();
    awake_.push_back(&p);
}

void RenderRegistry::sleep(ParticleSystem& p) {
    const size_t slot = p.awakeSlot_;
    // A sleeping system's SIZE_MAX fails the range test, so a second call does nothing.
    if (slot >= awake_.size() || awake_[slot] != &p) return;
    awake_[slot] = awake_.back();
    awake_[slot]->awakeSlot_ = slot;
    awake_.pop_back();
    p.awakeSlot_ = SIZE_MAX;
}

}  // namespace engine
