#pragma once
// Marks what the nav mesh is built from: the static colliders (not triggers, no dynamic rigid
// body) of this object and of its children are walkable ground, or obstacles cut out of the
// ground. The mesh is built when the scene loads (see Navigation.h).
//
//   {"type": "NavSurface", "kind": "walkable"}     on the battle ground
//   {"type": "NavSurface", "kind": "obstacle"}     on a rock or a wall

#include "engine/core/Component.h"
#include "engine/core/Fields.h"

namespace engine {

class NavSurface final : public Component {
public:
    enum class Kind { Walkable, Obstacle };
    Kind kind = Kind::Walkable;

    static void describe(Fields<NavSurface>& f);

protected:
    void onLiveChanged(bool live) override;
};

}  // namespace engine
