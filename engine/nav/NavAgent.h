#pragma once
// A navigation agent: walks its object over the nav mesh to a destination, among the other
// agents of the crowd, turning the object toward its motion. Agents move once per frame with
// the scaled frame time, after the frame ticks; the fields below take effect at that update.
//
// Switching an agent on puts it (and its object) on the nearest point of the nav mesh;
// switching it off leaves the object where it is and frees its place in the crowd; switched
// on again it carries on toward its destination from where it stands. Moving the object by
// code puts the agent there.
//
// Arriving: the agent stops once it is within `stoppingDistance` of the destination (or at the
// end of its path, for a destination it cannot reach); it stays stopped until the destination
// moves farther away than that. Near its destination an agent stops avoiding the others and the
// others stop avoiding it, so a crowd around one target still gets there (fighting needs it).
// Setting the same or a nearby destination again every tick does not plan a new path: the
// path's end is moved along the mesh; a far jump plans again.
//
// Bad input: a destination off the mesh (farther than 3 m from it) is refused with an error
// line and the agent stands where it is; a negative speed, radius or distance is used as 0 and
// reported once. Without a nav mesh in the scene the agent stays where it is (error line once).

#include <cstdint>

#include <glm/glm.hpp>

#include "engine/core/Component.h"
#include "engine/core/Fields.h"

namespace engine {

class NavAgent final : public Component {
public:
    float speed = 3.5f;             ///< [Unit: m/s] [Limit: >= 0] top speed
    float acceleration = 8.f;       ///< [Unit: m/s²] [Limit: >= 0]
    float angularSpeed = 360.f;     ///< [Unit: deg/s] [Limit: >= 0] turning toward the motion
    float stoppingDistance = 0.f;   ///< [Unit: m] [Limit: >= 0] arrival distance
    float radius = 0.5f;            ///< [Unit: m] [Limit: > 0] kept from other agents
    float height = 2.f;             ///< [Unit: m] [Limit: > 0]
    bool  isStopped = false;        ///< holds the agent still; the destination is kept

    /// Heads for `destination`. False (and an error line) for a NaN point; otherwise true and
    /// the point is taken at the next navigation update.
    bool setDestination(const glm::vec3& destination);
    const glm::vec3& destination() const { return destination_; }
    bool  hasDestination() const { return hasDestination_; }
    void  resetPath();                       ///< forgets the destination and stands
    /// [Unit: m] along the path still to walk (straight on past the corners in view); 0 when
    /// arrived or without a destination.
    float remainingDistance() const { return remaining_; }
    bool  arrived() const { return arrived_; }  ///< within stoppingDistance of the destination
    glm::vec3 velocity() const { return velocity_; }  ///< [Unit: m/s]
    bool  isOnNavMesh() const { return crowdIndex_ >= 0; }

    static void describe(Fields<NavAgent>& f);

protected:
    void onLiveChanged(bool live) override;

private:
    friend class NavWorld;
    enum class Mode : uint8_t { Idle, Moving, Approaching, Arrived, Stopped };

    glm::vec3 destination_{0.f};
    bool      hasDestination_ = false;
    bool      destinationChanged_ = false;  ///< set since the last update
    bool      arrived_ = false;
    bool      atPathEnd_ = false;           ///< arrived at the end of a path that falls short
    bool      moveRequested_ = false;       ///< the crowd has a move target for this agent
    glm::vec3 plannedDestination_{0.f};     ///< the destination the current path was planned to
    glm::vec3 velocity_{0.f};
    float     remaining_ = 0.f;
    int       crowdIndex_ = -1;
    Mode      mode_ = Mode::Idle;
    bool      paramsPushed_ = false;
    float     pushed_[4] = {0, 0, 0, 0};    ///< speed, acceleration, radius, height in the crowd
    glm::vec3 placedAt_{0.f};               ///< position last written by the navigation
    uint64_t  placedVersion_ = 0;           ///< transform version after that write
    bool      reportedNoMesh_ = false;
    bool      reportedOffMesh_ = false;
    bool      reportedBadValue_ = false;
};

}  // namespace engine
