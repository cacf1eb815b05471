/*
 * Keeps a component's live state in step with its enabled flag and its object's state. A change
 * ends in updateLive, which informs engine components through onLiveChanged and sends behaviours
 * through creation and then the engine's enable or disable handling.
 */
#include "engine/core/Component.h"

#include "engine/core/Behaviour.h"
#include "engine/core/Engine.h"
#include "engine/core/Fields.h"
#include "engine/core/Object.h"

namespace engine {

Transform& Component::transform() const { return object_->transform(); }

const std::string& Component::typeName() const {
    static const std::string unregistered = "(unregistered)";
    return type_ ? type_->name : unregistered;
}

void Component::setEnabled(bool on) {
    if (enabled_ == on) return;
    enabled_ = on;
    updateLive();
}

void Component::updateLive() {
    const bool objectActive = object_ && object_->isRunning() && object_->activeInHierarchy();
    const bool live = objectActive && enabled_;
    if (auto* b = dynamic_cast<Behaviour*>(this)) {
        live_ = live;
        Engine& e = Engine::get();
        if (objectActive && !b->created_) {
            if (e.deferringCreation()) {  // the scene build runs it in order afterwards
                e.deferCreation(*b);
                return;
            }
            // Set before the call, so that an onCreate which changes its own enabled flag and
            // re-enters updateLive is not run twice.
            b->created_ = true;
            b->onCreate();
            if (!b->object_ || object_->removalPending()) return;
        }
        // Reads live_ again, not the local value, because onCreate may have changed it;
        // enableCalled_ keeps enable and disable strictly paired.
        if (b->live_ && !b->enableCalled_) e.behaviourBecameLive(*b);
        else if (!b->live_ && b->enableCalled_) e.behaviourLeftLive(*b);
        return;
    }
    if (live == live_) return;
    live_ = live;
    onLiveChanged(live);
}

}  // namespace engine
