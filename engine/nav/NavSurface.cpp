/*
 * Keeps NavWorld's list of live surfaces current, which its mesh build reads.
 */
#include "engine/nav/NavSurface.h"

#include "engine/nav/NavWorld.h"

namespace engine {

// Leaving uses find(), which may give null, so a surface going away during shutdown does not
// create the module again.
void NavSurface::onLiveChanged(bool live) {
    if (live) NavWorld::get().surfaceLive(*this, true);
    else if (NavWorld* w = NavWorld::find()) w->surfaceLive(*this, false);
}

void NavSurface::describe(Fields<NavSurface>& f) {
    f.enumField("kind", &NavSurface::kind, {{"walkable", Kind::Walkable}, {"obstacle", Kind::Obstacle}});
}

}  // namespace engine
