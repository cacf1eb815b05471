#pragma once
// A scene object: name, tag, layer, active flag, transform, components and children.
//
// An object lives in one place: the running scene, the objects that survive scene loads, the
// template store (inert: never ticked, found or simulated), or nowhere yet (being built).
// Objects own their components and children; everything else refers to them with `Ref`.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <typeinfo>
#include <vector>

#include "engine/core/Component.h"
#include "engine/core/Transform.h"

namespace engine {

enum class Domain : uint8_t { Detached, Scene, Persistent, Template };

class Object : public Trackable {
public:
    explicit Object(std::string name = "Object");
    ~Object() override;

    const std::string& name() const { return name_; }
    void setName(std::string name) { name_ = std::move(name); }
    const std::string& tag() const { return tag_; }
    void setTag(std::string tag);  ///< updates the engine's tag index at once
    bool compareTag(std::string_view tag) const { return tag_ == tag; }
    int  layer() const { return layer_; }
    void setLayer(int layer);      ///< 0 … 31; other values are refused with an error line

    bool activeSelf() const { return activeSelf_; }
    bool activeInHierarchy() const { return activeInHierarchy_; }
    void setActive(bool active);
    /// For caches that rely on this object's own active flag staying as it is (an animator at
    /// rest that would set it again): from now on every change of the flag moves
    /// `watchedActiveChanges()` on. The mark stays with the object.
    void watchActiveFlag() { activeWatched_ = true; }
    static uint64_t watchedActiveChanges();

    Transform&       transform() { return transform_; }
    const Transform& transform() const { return transform_; }

    // Hierarchy.
    Object* parent() const { return parent_; }
    size_t  childCount() const { return children_.size(); }
    Object& child(size_t index) const { return *children_[index]; }
    const std::vector<std::unique_ptr<Object>>& children() const { return children_; }
    /// Direct child by name (the first in sibling order), or null.
    Object* findChild(std::string_view name) const;
    /// Descendant by a path of names separated by '/', for example "Health/Healthbar".
    Object* findPath(std::string_view path) const;
    int  siblingIndex() const;
    void setSiblingIndex(int index);  ///< clamped to the sibling range
    void setAsLastSibling() { setSiblingIndex(int(1u << 30)); }
    void setAsFirstSibling() { setSiblingIndex(0); }
    /// Bumped whenever any object's place among its siblings changes (caches of sibling order
    /// notice it; a change of parent shows in Transform::hierarchyVersion()).
    static uint64_t siblingOrderVersion();
    /// Moves this object under `parent` (null: to the roots of its place), keeping either its
    /// world pose or its local values.
    void setParent(Object* parent, bool keepWorldPose = true);
    /// Makes a new, empty child (last in sibling order).
    Object& addChild(std::string name);
    /// Path of names from the root of its place ("Canvas/Panel/Button").
    std::string path() const;
    Object& root();

    // Components.
    template <class T, class... Args> T& add(Args&&... args);
    Component& addComponent(std::unique_ptr<Component> component);
    /// Removes a component at the end of the frame.
    void removeComponent(Component& component);
    template <class T> T* get() const;
    template <class T> std::vector<T*> getAll() const;
    /// On this object and its descendants, in hierarchy order; only active objects unless asked.
    template <class T> std::vector<T*> getInChildren(bool includeInactive = false) const;
    template <class T> T* getFirstInChildren(bool includeInactive = false) const;
    template <class T> T* getInParents() const;
    const std::vector<std::unique_ptr<Component>>& components() const { return components_; }

    // Place and lifetime.
    Domain   domain() const { return domain_; }
    bool     isTemplate() const { return domain_ == Domain::Template; }
    /// In the running world (the scene or the survivors), not a template.
    bool     isRunning() const { return domain_ == Domain::Scene || domain_ == Domain::Persistent; }
    bool     removalPending() const { return removalPending_; }
    uint64_t serial() const { return serial_; }  ///< creation order, engine-wide

    /// Name of the template this object was copied from, if it is a copy's root.
    const std::string& templateName() const { return templateName_; }

private:
    friend class Engine;
    friend class Component;
    friend class ContentLoader;
    template <class T> void collectInChildren(std::vector<T*>& out, bool includeInactive) const;
    void refreshActive(bool parentActive);
    void recomputeActiveQuiet(bool parentActive);
    void setDomainRecursive(Domain d);
    std::unique_ptr<Object> detachChild(Object& child);

    std::string name_;
    std::string tag_ = "Untagged";
    int         layer_ = 0;
    bool        activeSelf_ = true;
    bool        activeInHierarchy_ = true;
    bool        removalPending_ = false;
    bool        activeWatched_ = false;
    Domain      domain_ = Domain::Detached;
    uint64_t    serial_ = 0;
    size_t      indexSlot_ = SIZE_MAX;  ///< position in the engine's object list
    std::string templateName_;
    Object*     parent_ = nullptr;
    Transform   transform_;
    std::vector<std::unique_ptr<Component>> components_;
    std::vector<std::unique_ptr<Object>>    children_;
};

// ---- templates ----

template <class T, class... Args>
T& Object::add(Args&&... args) {
    static_assert(std::is_base_of_v<Component, T>, "only components can be added");
    auto component = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *component;
    addComponent(std::move(component));
    return ref;
}

namespace detail {
// A component as T, or null. A final component type is matched by its exact type, which costs
// a comparison instead of the walk over the class hierarchy a dynamic_cast makes.
template <class T>
T* componentAs(Component* c) {
    if constexpr (std::is_final_v<T> && std::is_base_of_v<Component, T>)
        return typeid(*c) == typeid(T) ? static_cast<T*>(c) : nullptr;
    else
        return dynamic_cast<T*>(c);
}
}  // namespace detail

template <class T>
T* Object::get() const {
    for (const auto& c : components_)
        if (auto* t = detail::componentAs<T>(c.get())) return t;
    return nullptr;
}

template <class T>
std::vector<T*> Object::getAll() const {
    std::vector<T*> out;
    for (const auto& c : components_)
        if (auto* t = detail::componentAs<T>(c.get())) out.push_back(t);
    return out;
}

template <class T>
void Object::collectInChildren(std::vector<T*>& out, bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return;
    for (const auto& c : components_)
        if (auto* t = detail::componentAs<T>(c.get())) out.push_back(t);
    for (const auto& ch : children_) ch->collectInChildren(out, includeInactive);
}

template <class T>
std::vector<T*> Object::getInChildren(bool includeInactive) const {
    std::vector<T*> out;
    collectInChildren(out, includeInactive);
    return out;
}

template <class T>
T* Object::getFirstInChildren(bool includeInactive) const {
    if (!includeInactive && !activeInHierarchy_) return nullptr;
    if (T* t = get<T>()) return t;
    for (const auto& ch : children_)
        if (T* t = ch->getFirstInChildren<T>(includeInactive)) return t;
    return nullptr;
}

template <class T>
T* Object::getInParents() const {
    for (const Object* o = this; o; o = o->parent_)
        if (T* t = o->get<T>()) return t;
    return nullptr;
}

}  // namespace engine
