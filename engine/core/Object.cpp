/*
 * Keeps the object tree consistent while objects are moved, switched on or off and given
 * components. A parent owns its children and they point back to it; roots are owned by the engine,
 * which is also told of changes to running objects. Activity flows downwards: each object combines
 * its own flag with its parent's result and passes that on.
 */
#include "engine/core/Object.h"

#include <algorithm>
#include <cmath>

#include "engine/core/Behaviour.h"
#include "engine/core/Engine.h"
#include "engine/core/Fields.h"
#include "engine/core/Log.h"

namespace engine {

Object::Object(std::string name) : name_(std::move(name)), transform_(*this) {}

// The loop fixes the order, since a vector's own destructor promises none. Name and transform are
// still alive while children and components go.
Object::~Object() {
    // Children first, then components in reverse order of adding.
    children_.clear();
    while (!components_.empty()) components_.pop_back();
}

void Object::setTag(std::string tag) {
    if (tag == tag_) return;
    std::string old = std::move(tag_);
    tag_ = std::move(tag);
    // The new tag is already in place here, so the old one is passed along.
    if (isRunning() && serial_ != 0 && Engine::exists()) Engine::get().objectTagChanged(*this, old);
}

void Object::setLayer(int layer) {
    if (layer < 0 || layer > 31) {
        logError("object \"" + name_ + "\": layer " + std::to_string(layer) + " is outside 0 … 31");
        return;
    }
    layer_ = layer;
}

namespace {
uint64_t watchedActiveClock = 0;
}  // namespace

uint64_t Object::watchedActiveChanges() { return watchedActiveClock; }

void Object::setActive(bool active) {
    if (activeSelf_ == active) return;
    activeSelf_ = active;
    if (activeWatched_) ++watchedActiveClock;
    refreshActive(parent_ ? parent_->activeInHierarchy_ : true);
}

// Stops as soon as the combined state is unchanged, because nothing below can differ then:
// clearing the flag of an object under an inactive parent notifies nobody.
void Object::refreshActive(bool parentActive) {
    const bool now = parentActive && activeSelf_;
    if (now == activeInHierarchy_) return;
    activeInHierarchy_ = now;
    if (isRunning() && serial_ != 0 && Engine::exists()) Engine::get().objectActivityChanged(*this);
    // Index loops reread the size at each step, so they stay valid if a callback appends to the
    // vector.
    for (size_t i = 0; i < components_.size(); ++i) components_[i]->updateLive();
    for (size_t i = 0; i < children_.size(); ++i) children_[i]->refreshActive(activeInHierarchy_);
}

// Rewrites the whole subtree without an early stop and without telling the engine or the
// components.
void Object::recomputeActiveQuiet(bool parentActive) {
    activeInHierarchy_ = parentActive && activeSelf_;
    for (auto& c : children_) c->recomputeActiveQuiet(activeInHierarchy_);
}

Object* Object::findChild(std::string_view name) const {
    for (const auto& c : children_)
        if (c->name_ == name) return c.get();
    return nullptr;
}

// Empty parts and "." stay on the same object, so "/Health//Bar" equals "Health/Bar" and an empty
// path returns this object. Only the first child matching each name is searched; there is no
// backtracking.
Object* Object::findPath(std::string_view path) const {
    const Object* o = this;
    while (!path.empty() && o) {
        const size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        o = part.empty() || part == "." ? o : o->findChild(part);
        path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    }
    return const_cast<Object*>(o);
}

int Object::siblingIndex() const {
    if (!parent_) {
        if (!isRunning() || !Engine::exists()) return 0;
        const auto& roots = domain_ == Domain::Scene ? Engine::get().sceneRoots() : Engine::get().persistentRoots();
        for (size_t i = 0; i < roots.size(); ++i)
            if (roots[i].get() == this) return int(i);
        return 0;
    }
    for (size_t i = 0; i < parent_->children_.size(); ++i)
        if (parent_->children_[i].get() == this) return int(i);
    return 0;
}

namespace {
uint64_t siblingOrderClock = 0;
}

uint64_t Object::siblingOrderVersion() { return siblingOrderClock; }

void Object::setSiblingIndex(int index) {
    if (!parent_) return;  // roots keep their order
    auto& list = parent_->children_;
    const int from = siblingIndex();
    const int to = std::clamp(index, 0, int(list.size()) - 1);
    if (from == to) return;
    // Taken out first, since erasing a filled slot would destroy the object. `to` is the final
    // index: moving A to 2 in A B C D leaves B C D, then gives B C A D.
    auto self = std::move(list[from]);
    list.erase(list.begin() + from);
    list.insert(list.begin() + to, std::move(self));
    ++siblingOrderClock;
}

// The caller receives ownership, so dropping the result destroys the child; null means it was not
// found here.
std::unique_ptr<Object> Object::detachChild(Object& child) {
    // From the back, where the newest children are, the ones most often removed.
    for (auto it = children_.end(); it != children_.begin();) {
        --it;
        if (it->get() == &child) {
            auto owned = std::move(*it);
            children_.erase(it);
            owned->parent_ = nullptr;
            return owned;
        }
    }
    return nullptr;
}

void Object::setParent(Object* newParent, bool keepWorldPose) {
    if (newParent == parent_) return;
    // The walk starts at the new parent itself, so making an object its own parent is refused too.
    for (Object* p = newParent; p; p = p->parent_)
        if (p == this) {
            logError("object \"" + name_ + "\" cannot become a child of its own descendant");
            return;
        }
    // World values depend on the current parent, so they are read before detaching.
    const glm::vec3 worldPos = transform_.position();
    const glm::quat worldRot = transform_.rotation();
    const glm::vec3 worldScale = transform_.lossyScale();

    std::unique_ptr<Object> owned;
    if (parent_) owned = parent_->detachChild(*this);
    else owned = Engine::get().takeRoot(*this);
    if (!owned) {
        logError("object \"" + name_ + "\" has no owner to move from");
        return;
    }
    // A child takes its new parent's domain. A new root keeps its own, except that a detached
    // object becomes part of the scene.
    const Domain target = newParent ? newParent->domain_ : (domain_ == Domain::Detached ? Domain::Scene : domain_);
    if (newParent) {
        parent_ = newParent;
        newParent->children_.push_back(std::move(owned));
    } else {
        Engine::get().adoptRoot(std::move(owned), target);
    }
    if (keepWorldPose) {
        transform_.setPosition(worldPos);
        transform_.setRotation(worldRot);
        glm::vec3 ps = newParent ? newParent->transform_.lossyScale() : glm::vec3(1.f);
        for (int i = 0; i < 3; ++i)
            if (std::abs(ps[i]) < 1e-6f) ps[i] = 1.f;  // a flattened parent: keep the value
        // World scale 6 under a parent of scale 2 gives local scale 3.
        transform_.setLocalScale(worldScale / ps);
    }
    transform_.touch();
    if (target != domain_) {
        // Must be worked out before the domain changes, because isRunning() reads it.
        const bool enters = (target == Domain::Scene || target == Domain::Persistent) && !isRunning();
        setDomainRecursive(target);
        if (enters) Engine::get().objectEnteredWorld(*this);
    }
    // Comes last so that the running check inside sees the new domain.
    refreshActive(parent_ ? parent_->activeInHierarchy_ : true);
}

void Object::setDomainRecursive(Domain d) {
    domain_ = d;
    for (auto& c : children_) c->setDomainRecursive(d);
}

Object& Object::addChild(std::string name) {
    auto child = std::make_unique<Object>(std::move(name));
    Object& ref = *child;
    child->parent_ = this;
    child->domain_ = domain_;
    // A new child's own flag is true, so its combined state is simply the parent's.
    child->activeInHierarchy_ = activeInHierarchy_;
    children_.push_back(std::move(child));
    if (isRunning()) Engine::get().objectEnteredWorld(ref);
    return ref;
}

std::string Object::path() const {
    return parent_ ? parent_->path() + "/" + name_ : name_;
}

Object& Object::root() {
    Object* o = this;
    while (o->parent_) o = o->parent_;
    return *o;
}

Component& Object::addComponent(std::unique_ptr<Component> component) {
    Component& ref = *component;
    ref.object_ = this;
    // typeid on the reference yields the most derived class; a type set beforehand is kept.
    if (!ref.type_) ref.type_ = TypeRegistry::global().find(std::type_index(typeid(ref)));
    components_.push_back(std::move(component));
    if (isRunning()) {
        // The engine learns of the component before its live state is updated; outside the running
        // world neither step happens.
        Engine::get().componentAdded(ref);
        ref.updateLive();
    }
    return ref;
}

void Object::removeComponent(Component& component) { Engine::get().destroy(component); }

}  // namespace engine
