#pragma once
// A part of a scene object: engine components (colliders, renderers, …) and the game's behaviours.

#include <cstdint>
#include <string>

#include "engine/core/Ref.h"

namespace engine {

class Object;
class Transform;
struct TypeInfo;

class Component : public Trackable {
public:
    Component() = default;
    ~Component() override = default;

    Object&    object() const { return *object_; }
    Transform& transform() const;

    /// The enabled flag of the component itself.
    bool enabled() const { return enabled_; }
    void setEnabled(bool on);
    /// Enabled, on an object active in the hierarchy, in a running scene (not a template).
    bool isLive() const { return live_; }

    /// The registered type (name, fields, operations); null for unregistered types.
    const TypeInfo* typeInfo() const { return type_; }
    const std::string& typeName() const;
    uint64_t serial() const { return serial_; }  ///< creation order, engine-wide

protected:
    /// Engine components join or leave the running world here (a collider enters the physics
    /// world). Called whenever `isLive()` changes. Behaviours use their own steps instead.
    virtual void onLiveChanged(bool /*live*/) {}
    /// Called once, after the content loader or a copy has set every registered field.
    virtual void onFieldsLoaded() {}
    /// After loading: a problem of the values together that no single field sees, as the field to
    /// blame and the reason ("ragdoll", "..."); empty when the values are sound.
    virtual std::pair<std::string, std::string> fieldProblem() const { return {}; }

private:
    friend class Object;
    friend class Engine;
    friend class Behaviour;
    friend struct ComponentAccess;
    void updateLive();

    Object*         object_ = nullptr;
    const TypeInfo* type_ = nullptr;
    uint64_t        serial_ = 0;
    bool            enabled_ = true;
    bool            live_ = false;
};

/// Engine-internal hooks on components (the loader and the copier use them).
struct ComponentAccess {
    static void fieldsLoaded(Component& c) { c.onFieldsLoaded(); }
    static std::pair<std::string, std::string> fieldProblem(const Component& c) { return c.fieldProblem(); }
    static void setType(Component& c, const TypeInfo* t) { c.type_ = t; }
};

}  // namespace engine
