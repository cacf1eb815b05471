#pragma once
// A sandbox set-up: both armies as the player placed them, unit by unit. Stored as a small JSON
// file in the user's data folder; shipped examples may also describe blocks, which expand to
// units at load. Reading never trusts the file: every field is checked and a damaged file gives
// one message naming the file and the field.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

namespace game {

enum class Side { Blue = 0, Red = 1 };

const char* sideName(Side side);  ///< "blue" or "red"

struct SandboxUnit {
    Side        side = Side::Blue;
    std::string troop;              ///< the troop kind ("Sword", "Archer", …)
    glm::vec2   position{0.f};      ///< [Unit: m] ground x and z
    float       yaw = 0.f;          ///< [Unit: deg] facing

    bool operator==(const SandboxUnit&) const = default;
};

struct SandboxSetup {
    std::string              name;
    std::vector<SandboxUnit> units;

    size_t count(Side side) const;
};

/// Most units a side may hold.
inline constexpr size_t maxUnitsPerSide = 5000;
/// Farthest a unit may stand from the centre of the ground along x or z. [Unit: m]
inline constexpr float setupHalfExtent = 1000.f;

/// Yaw that faces a side toward the other (blue stands on +x, red on −x). [Unit: deg]
float facingYaw(Side side);

/// Ground points of a block filling the rectangle between two corners at `spacing`, row by row
/// from the first corner; at most `room` points. A rectangle smaller than one spacing holds one.
std::vector<glm::vec2> fillRectangle(glm::vec2 cornerA, glm::vec2 cornerB, float spacing, size_t room);

/// Parses a set-up; `knownTroops` are the kinds a unit may name (empty: any, checked later by
/// the sandbox). Null with a message naming `file` and the JSON path on any fault.
std::optional<SandboxSetup> parseSetup(std::string_view text, const std::string& file,
                                       const std::vector<std::string>& knownTroops, std::string& error);
std::string writeSetup(const SandboxSetup& setup);

/// A name the player may give a set-up: 1–40 letters, digits, spaces, '-' or '_', not starting
/// with a space. Anything else could leave the set-up folder.
bool validSetupName(std::string_view name);
/// The folder of saved set-ups: skirmish/sandbox in the user's data folder.
std::filesystem::path setupFolder();
/// Reads a file (at most 16 MB); false with a message naming it.
bool readSetupFile(const std::filesystem::path& file, const std::vector<std::string>& knownTroops,
                   SandboxSetup& setup, std::string& error);
/// Writes through a temporary file and a rename, so a crash never leaves half a set-up.
bool writeSetupFile(const std::filesystem::path& file, const SandboxSetup& setup, std::string& error);

}  // namespace game
