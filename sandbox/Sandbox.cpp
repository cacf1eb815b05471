/*
 * Runs a battle sandbox: the player lays out two armies, saves or loads them as set-ups, lets them
 * fight and can watch the fight again. Units are placed frozen and listed in placed_ until
 * beginBattle wakes them. Starting and replaying both reload the scene, so the set-up, the kind of
 * launch and the recording sit in statics that onStart of the next Sandbox picks up. onFrame then
 * goes to inputTick before the battle, to battleTick during it and to neither once it has ended.
 */
#include "sandbox/Sandbox.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "battle/Unit.h"
#include "engine/audio/AudioListener.h"
#include "engine/core/Assets.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/input/Input.h"
#include "engine/nav/NavAgent.h"
#include "engine/physics/Physics.h"
#include "engine/render/Camera.h"
#include "engine/render/MeshRenderer.h"
#include "engine/render/Shader.h"
#include "engine/ui/UiSystem.h"
#include "meta/SoundManager.h"

namespace game {

namespace fs = std::filesystem;

engine::Ref<Sandbox> Sandbox::instance;
// A scene load replaces the Sandbox object, so whatever the next one must know is left in these
// statics: pendingSetup is laid out and cleared by onStart, launch_ is cleared by beginBattle, and
// recording stays for later replays.
std::optional<SandboxSetup> Sandbox::pendingSetup;
bool Sandbox::startAtOnce = false;
std::optional<Sandbox::Recording> Sandbox::recording;
Sandbox::Launch Sandbox::launch_ = Sandbox::Launch::None;

namespace {
constexpr size_t cloneSuffix = 7;  // "(Clone)"
// Indexed by the value of the speed dropdown; index 2, normal speed, is also the fallback when
// there is no dropdown or its value is out of range on resuming.
constexpr float speedScales[] = {0.f, 0.5f, 1.f, 1.5f, 2.f};

// These tags are how units are found once the battle is on, so the templates of each side have to
// carry them for count and endBattle to see their units.
const char* armyTag(Side s) { return s == Side::Blue ? "Knight" : "Enemy"; }

// Where the player's camera rig stood, kept across the reload that starts a battle.
std::optional<std::pair<glm::vec3, glm::quat>> cameraPose;

// Climbs from the main camera to its topmost parent, so that saving and restoring the pose moves
// the whole rig and not the camera within it. Null when there is no main camera.
engine::Object* cameraRig() {
    engine::Camera* camera = engine::Camera::main();
    if (!camera) return nullptr;
    engine::Object* o = &camera->object();
    while (o->parent()) o = o->parent();
    return o;
}

void setText(const engine::Ref<engine::Text>& t, const std::string& s) {
    if (t) t->text = s;
}
void setActive(const engine::Ref<engine::Object>& o, bool on) {
    if (o) o->setActive(on);
}

std::string thousands(size_t n) {
    const std::string digits = std::to_string(n);
    std::string out;
    for (size_t i = 0; i < digits.size(); ++i) {
        // A comma goes in wherever the digits still to come are a multiple of three, except at the
        // front: 1234567 gets one before the 2 (six left) and one before the 5 (three left),
        // giving 1,234,567.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return out;
}

// The set-ups shipped with the game, then the player's own, by file name without ".json".
struct SetupEntry {
    std::string name;
    fs::path    file;
    bool        example = false;
};

// The order of this list matters: the set-up dropdown is filled from it, and loadSetup and
// saveSetup use the dropdown's value as an index into a fresh call.
std::vector<SetupEntry> listSetups() {
    std::vector<SetupEntry> out;
    const auto scan = [&out](const fs::path& folder, bool example) {
        std::error_code ec;
        std::vector<SetupEntry> found;
        // The error_code forms don't throw, so a folder that is missing or can't be read just adds
        // no entries.
        for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
            if (it->is_regular_file(ec) && it->path().extension() == ".json")
                found.push_back({it->path().stem().string(), it->path(), example});
        // Names sort as plain text, so "Set-up 10" comes before "Set-up 2". Each folder is sorted
        // by itself, which keeps the shipped set-ups in front.
        std::sort(found.begin(), found.end(), [](const SetupEntry& a, const SetupEntry& b) { return a.name < b.name; });
        out.insert(out.end(), found.begin(), found.end());
    };
    scan(engine::contentDir() / "sandbox", true);
    scan(setupFolder(), false);
    return out;
}
}  // namespace

// The string names are separate from the member pointers, so renaming a member leaves its
// described name as it was.
void SandboxTroop::describe(engine::Fields<SandboxTroop>& f) {
    f.field("kind", &SandboxTroop::kind).field("blue", &SandboxTroop::blue).field("red", &SandboxTroop::red);
    f.field("cost", &SandboxTroop::cost);
}

void Sandbox::describe(engine::Fields<Sandbox>& f) {
    using S = Sandbox;
    f.field("troops", &S::troops).field("indicator", &S::indicator).field("setupPanel", &S::setupPanel);
    f.field("battlePanel", &S::battlePanel).field("resultPanel", &S::resultPanel);
    f.field("watchAgainButton", &S::watchAgainButton).field("replayBanner", &S::replayBanner);
    f.field("blueCount", &S::blueCount).field("redCount", &S::redCount).field("message", &S::message);
    f.field("resultText", &S::resultText).field("lossesText", &S::lossesText).field("setupNameText", &S::setupNameText);
    f.field("troopChoice", &S::troopChoice).field("speedSetting", &S::speedSetting).field("setupChoice", &S::setupChoice);
    f.field("blueButton", &S::blueButton).field("redButton", &S::redButton).field("placeButton", &S::placeButton);
    f.field("blockButton", &S::blockButton).field("eraseButton", &S::eraseButton);
    f.field("selectedColor", &S::selectedColor).field("idleColor", &S::idleColor);
    f.field("blueColor", &S::blueColor).field("redColor", &S::redColor).field("eraseColor", &S::eraseColor);
    f.field("placeRange", &S::placeRange);
    // State, readable in the state dump.
    f.field("side", &S::side).field("selected", &S::selected).field("tool", &S::tool);
    f.field("battleStarted", &S::battleStarted).field("battleEnded", &S::battleEnded).field("setupName", &S::setupName);
    f.field("watching", &S::watching);

    f.op("chooseBlue", &S::chooseBlue).op("chooseRed", &S::chooseRed).op("selectTroop", &S::selectTroop);
    f.op("usePlace", &S::usePlace).op("useBlock", &S::useBlock).op("useErase", &S::useErase);
    f.op("clearBlue", &S::clearBlue).op("clearRed", &S::clearRed).op("clearAll", &S::clearAll);
    f.op("startBattle", &S::startBattle).op("pauseBattle", &S::pauseBattle).op("setSpeed", &S::setSpeed);
    f.op("restart", &S::restart).op("watchAgain", &S::watchAgain).op("saveSetup", &S::saveSetup).op("loadSetup", &S::loadSetup).op("menu", &S::menu);
}

// Clears what would otherwise pass from one run to the next, including the camera pose at file
// scope. The instance pointer is left to onCreate and onDestroy.
void Sandbox::resetForNewRun() {
    pendingSetup.reset();
    startAtOnce = false;
    recording.reset();
    launch_ = Launch::None;
    cameraPose.reset();
}

// ---- engine steps ----

void Sandbox::onCreate() { instance = this; }

// The order counts here: the panels and banner get their set-up look first because beginBattle
// changes them, and the pending set-up is laid out before beginBattle, which refuses to start with
// an empty side.
void Sandbox::onStart() {
    engine::Physics::setLayerCollision(9, 10, false);
    engine::Physics::setLayerCollision(10, 10, false);
    engine::time().setTimeScale(1.f);
    if (troopChoice) {
        troopChoice->options.clear();
        for (const SandboxTroop& t : troops) troopChoice->options.push_back(t.kind);
        troopChoice->setValueWithoutNotify(selected);
    }
    refreshSetupList();
    setActive(battlePanel, false);
    setActive(resultPanel, false);
    setActive(setupPanel, true);
    if (pendingSetup) {
        std::string error;
        if (!applySetup(*pendingSetup, error)) engine::logError("sandbox: " + error);
        // Used up whether or not it could be applied, so the next load doesn't lay it out again.
        pendingSetup.reset();
    }
    refreshButtons();
    showCounts();
    setText(replayBanner, "");
    // Has to come before beginBattle, which sets launch_ back to None. A plain restart has no
    // launch and leaves the scene's own camera pose.
    if (launch_ != Launch::None) restoreCameraPose();
    if (startAtOnce || launch_ != Launch::None) {
        startAtOnce = false;
        beginBattle();
    }
}

void Sandbox::onDestroy() {
    // On a reload the new Sandbox may already have put itself here; the check keeps the old one
    // from wiping that.
    if (instance.get() == this) instance = nullptr;
}

void Sandbox::onFrame() {
    if (battleStarted) battleTick();
    else if (!battleEnded) inputTick();
}

// ---- placing ----

float Sandbox::spacing(int troop) const {
    // A bad index or a kind with no blue template gets the default of 2. The blue template speaks
    // for both sides, so blue and red blocks of a kind have the same spacing.
    if (troop < 0 || troop >= int(troops.size()) || !troops[size_t(troop)].blue) return 2.f;
    const auto* agent = troops[size_t(troop)].blue->get<engine::NavAgent>();
    // Four times the agent's radius, but at least 1.5: a radius of 0.6 gives 2.4, while 0.3 would
    // give 1.2 and is raised to 1.5.
    return std::max(1.5f, agent ? 4.f * agent->radius : 2.f);
}

std::vector<std::string> Sandbox::kinds() const {
    std::vector<std::string> out;
    for (const SandboxTroop& t : troops) out.push_back(t.kind);
    return out;
}

// Before the battle the live entries of placed_ are counted; from the start of the battle on, the
// scene is asked by tag. The switch happens when beginBattle sets battleStarted.
size_t Sandbox::count(Side s) const {
    if (battleStarted || battleEnded) return engine::Engine::get().countWithTag(armyTag(s));
    return size_t(std::count_if(placed_[size_t(s)].begin(), placed_[size_t(s)].end(),
                                [](const engine::Ref<engine::Object>& r) { return bool(r); }));
}

// Finds the closest placed unit of either side, measured on the ground plane without height. A
// unit exactly at reach doesn't count, and null means that none is nearer.
engine::Object* Sandbox::unitNear(glm::vec2 p, float reach) const {
    engine::Object* best = nullptr;
    float bestDistance = reach;
    for (const auto& list : placed_)
        for (const auto& unit : list) {
            if (!unit) continue;
            const glm::vec3 q = unit->transform().position();
            const float d = glm::distance(glm::vec2(q.x, q.z), p);
            if (d < bestDistance) bestDistance = d, best = unit.get();
        }
    return best;
}

// The one way a unit gets onto the field, for clicks, blocks and loaded set-ups alike, so the
// limits are all checked here. False means nothing was made.
bool Sandbox::placeUnit(Side s, int troop, glm::vec2 p, float yaw) {
    if (battleStarted || battleEnded || troop < 0 || troop >= int(troops.size())) return false;
    const SandboxTroop& t = troops[size_t(troop)];
    const engine::Ref<engine::Object>& tmpl = s == Side::Blue ? t.blue : t.red;
    if (!tmpl || count(s) >= maxUnitsPerSide) return false;
    // The finite test is needed besides the range test: comparisons with NaN are false, so NaN
    // would pass as being within the extent.
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::abs(p.x) > setupHalfExtent || std::abs(p.y) > setupHalfExtent)
        return false;
    // Keeps units of both sides apart: with a spacing of 2.4, a spot less than 1.08 from a placed
    // unit is refused.
    if (unitNear(p, 0.45f * spacing(troop))) return false;
    // Stand on the ground below the point; nothing is placed off the battle ground.
    engine::RaycastHit hit;
    // The first collider under the point has to be the ground itself; a rock or wall standing on
    // it makes the spot unusable. Freezing switches a placed unit's collider off, which takes it
    // out of this ray's way.
    if (!engine::Physics::raycast(glm::vec3(p.x, 200.f, p.y), {0, -1, 0}, hit) ||
        !hit.collider->object().compareTag("Battle ground"))
        return false;
    engine::Object& unit = engine::instantiate(*tmpl, hit.point, engine::quatFromEuler({0.f, yaw, 0.f}));
    freezer_.freeze(unit, false);
    army(s).push_back(engine::Ref<engine::Object>(unit));
    return true;
}

int Sandbox::placeBlock(Side s, int troop, glm::vec2 a, glm::vec2 b) {
    // The min keeps the unsigned subtraction from wrapping round should the side ever stand above
    // the cap.
    const size_t room = maxUnitsPerSide - std::min(maxUnitsPerSide, count(s));
    int placed = 0;
    bool full = false;
    // One spot more than the cap allows tells a block that would pass it.
    for (const glm::vec2& p : fillRectangle(a, b, spacing(troop), maxUnitsPerSide + 1)) {
        // Spots that placeUnit refuses don't use up room, so the loop goes on to later ones. With
        // room for 3, it flags the side as full at the first spot it reaches after the third unit
        // placed.
        if (size_t(placed) >= room) {
            full = true;
            break;
        }
        placed += placeUnit(s, troop, p, facingYaw(s)) ? 1 : 0;
    }
    if (full)
        say(std::string(s == Side::Blue ? "Blue" : "Red") + " is full: at most " + thousands(maxUnitsPerSide) +
            " units a side. " + std::to_string(placed) + " of the block were placed.");
    showCounts();
    return placed;
}

bool Sandbox::eraseAt(glm::vec2 p) {
    engine::Object* unit = unitNear(p, 1.2f);
    if (!unit) return false;
    // Taken out of the list before it is destroyed, so that the new count and later searches no
    // longer see it.
    for (auto& list : placed_) std::erase_if(list, [unit](const engine::Ref<engine::Object>& r) { return r.get() == unit; });
    engine::destroy(*unit);
    showCounts();
    return true;
}

// The corners may come in any order. As elsewhere in the sandbox, y of a ground point holds the
// world z, and units right on the edge are erased too.
int Sandbox::eraseBlock(glm::vec2 a, glm::vec2 b) {
    const glm::vec2 lo = glm::min(a, b), hi = glm::max(a, b);
    int erased = 0;
    for (auto& list : placed_)
        std::erase_if(list, [&](const engine::Ref<engine::Object>& r) {
            // Entries whose unit is already gone are tidied away here without adding to the number
            // returned.
            if (!r) return true;
            const glm::vec3 q = r->transform().position();
            if (q.x < lo.x || q.x > hi.x || q.z < lo.y || q.z > hi.y) return false;
            engine::destroy(*r);
            ++erased;
            return true;
        });
    showCounts();
    return erased;
}

void Sandbox::clearSide(Side s) {
    if (battleStarted || battleEnded) return;
    for (const auto& unit : army(s))
        if (unit) engine::destroy(*unit);
    // Emptied at once, so that applySetup can place new units on the same spots without unitNear
    // finding the old ones.
    army(s).clear();
    showCounts();
}

// Matches a unit to its troop by name, since a unit carries no index. The last seven characters
// are cut off first: "Archer(Clone)" becomes "Archer", which is compared with the template names
// of both sides. -1 means no match.
int Sandbox::kindOf(const engine::Object& unit) const {
    const std::string& name = unit.name();
    const std::string base = name.size() >= cloneSuffix ? name.substr(0, name.size() - cloneSuffix) : name;
    for (size_t i = 0; i < troops.size(); ++i)
        if ((troops[i].blue && troops[i].blue->name() == base) || (troops[i].red && troops[i].red->name() == base))
            return int(i);
    return -1;
}

// Lists blue units and then red ones, each in the order they were placed. Units that are gone or
// of no known kind are left out, and height isn't kept because placeUnit finds the ground again.
SandboxSetup Sandbox::currentSetup() const {
    SandboxSetup setup;
    setup.name = setupName;
    for (size_t s = 0; s < 2; ++s)
        for (const auto& unit : placed_[s]) {
            if (!unit) continue;
            const int k = kindOf(*unit);
            if (k < 0) continue;
            const glm::vec3 p = unit->transform().position();
            setup.units.push_back({Side(s), troops[size_t(k)].kind, {p.x, p.z}, unit->transform().eulerAngles().y});
        }
    return setup;
}

// True means the set-up was taken, even if some units could not be placed; those are counted and
// reported. False means an unknown troop kind.
bool Sandbox::applySetup(const SandboxSetup& setup, std::string& error) {
    const std::vector<std::string> known = kinds();
    // All names are checked before anything is cleared, so a set-up with an unknown kind leaves
    // the present armies standing.
    for (const SandboxUnit& u : setup.units)
        if (std::find(known.begin(), known.end(), u.troop) == known.end())
            return error = "the set-up names a troop kind this sandbox lacks: \"" + u.troop.substr(0, 80) + "\"", false;
    clearSide(Side::Blue);
    clearSide(Side::Red);
    size_t skipped = 0;
    for (const SandboxUnit& u : setup.units) {
        // kinds() keeps the order of troops, so a position in known is also a troop index. The
        // check above makes sure that the name is found.
        const int k = int(std::find(known.begin(), known.end(), u.troop) - known.begin());
        if (!placeUnit(u.side, k, u.position, u.yaw)) ++skipped;
    }
    if (!setup.name.empty()) setupName = setup.name;
    setText(setupNameText, setupName);
    showCounts();
    if (skipped > 0)
        say(std::to_string(skipped) + " units of the set-up were off the ground or on top of others and were left out.");
    return true;
}

// ---- input ----

bool Sandbox::groundPoint(glm::vec2& out) const {
    engine::Camera* camera = engine::Camera::main();
    if (!camera || engine::UiSystem::isPointerOverUi()) return false;
    engine::RaycastHit hit;
    if (!engine::Physics::raycast(camera->screenPointToRay(engine::Input::mousePosition()), hit, placeRange) ||
        !hit.collider->object().compareTag("Battle ground"))
        return false;
    out = {hit.point.x, hit.point.z};
    return true;
}

// Shows the area the current tool would act on, as a flat tile that is made at first use and then
// moved, scaled and coloured on each frame.
void Sandbox::updatePreview(bool onGround, glm::vec2 p) {
    if (!indicator) return;
    if (!preview_) {
        engine::Object& tile = engine::instantiate(*indicator);
        for (auto* r : tile.getInChildren<engine::MeshRenderer>(true))
            for (auto& m : r->materials) m.shader = engine::Shader::find("Unlit/UnlitAlphaWithFade");
        preview_ = &tile;
    }
    preview_->setActive(onGround);
    if (!onGround) return;
    const engine::Color color = Tool(tool) == Tool::Erase ? eraseColor : side == 0 ? blueColor : redColor;
    for (auto* r : preview_->getInChildren<engine::MeshRenderer>(true))
        for (auto& m : r->materials) m.color = color;
    glm::vec2 lo = p, hi = p;
    if (dragStart_) lo = glm::min(*dragStart_, p), hi = glm::max(*dragStart_, p);
    // Widens the tile past the pointer by the reach of eraseAt, or by half a spacing when placing.
    // With a spacing of 2.4, a drag from (0, 0) to (10, 4) gives a tile of 12.4 by 6.4 centred on
    // (5, 2), and a single point gives 2.4 by 2.4.
    const float pad = Tool(tool) == Tool::Erase ? 1.2f : 0.5f * spacing(selected);
    const glm::vec2 centre = (lo + hi) * 0.5f;
    const glm::vec2 size = hi - lo + glm::vec2(2.f * pad);
    engine::RaycastHit hit;
    // Lifted slightly above whatever lies below the centre; this height stands when the ray hits
    // nothing.
    float y = 0.05f;
    if (engine::Physics::raycast(glm::vec3(centre.x, 200.f, centre.y), {0, -1, 0}, hit)) y = hit.point.y + 0.05f;
    preview_->transform().setPosition({centre.x, y, centre.y});
    preview_->transform().setLocalScale({size.x, 0.1f, size.y});
}

void Sandbox::inputTick() {
    glm::vec2 p{0.f};
    const bool onGround = groundPoint(p);
    updatePreview(onGround, p);
    const bool down = engine::Input::getMouseButtonDown(0), held = engine::Input::getMouseButton(0),
               up = engine::Input::getMouseButtonUp(0);
    const Side s = Side(side);

    // Comes before the tools and returns, so holding x erases whichever tool is chosen and places
    // nothing on the same frame.
    if (engine::Input::getKey("x") && onGround) {  // hold x to erase under the pointer, as in the levels
        eraseAt(p);
        return;
    }
    switch (Tool(tool)) {
        case Tool::Place:
            // A press places one unit; holding the button sweeps a line of them.
            if (held && onGround && placeUnit(s, selected, p, facingYaw(s))) {
                // The sound goes with the press alone; the further units of a sweep are silent.
                // placeUnit's distance check is what spaces the line, as it refuses the frames
                // where the pointer has hardly moved.
                if (down && SoundManager::instance) SoundManager::instance->soundDoubeClick();
                showCounts();
            }
            break;
        case Tool::Block:
        case Tool::Erase:
            if (down && onGround) dragStart_ = p;
            if (up && dragStart_) {
                // Copied and reset first, so the drag is over however this release turns out.
                const glm::vec2 start = *dragStart_;
                dragStart_.reset();
                if (!onGround) break;  // released over the panel or off the ground: nothing happens
                if (Tool(tool) == Tool::Block) placeBlock(s, selected, start, p);
                else if (glm::distance(start, p) < 1.f) eraseAt(p);
                else eraseBlock(start, p);
            }
            // Drops a drag whose release never got here, for instance because x was held on that
            // frame and the function returned early.
            if (!held && !up) dragStart_.reset();
            break;
    }
}

// ---- buttons ----

void Sandbox::chooseBlue() { side = 0, refreshButtons(); }
void Sandbox::chooseRed() { side = 1, refreshButtons(); }
// An index out of range keeps the old choice, and refreshButtons then sets the dropdown back to
// it.
void Sandbox::selectTroop(int index) {
    if (index >= 0 && index < int(troops.size())) selected = index;
    refreshButtons();
}
// Changing tools drops a drag in progress, so a rectangle begun for one tool can't be finished by
// another.
void Sandbox::usePlace() { tool = int(Tool::Place), dragStart_.reset(), refreshButtons(); }
void Sandbox::useBlock() { tool = int(Tool::Block), dragStart_.reset(), refreshButtons(); }
void Sandbox::useErase() { tool = int(Tool::Erase), dragStart_.reset(), refreshButtons(); }
void Sandbox::clearBlue() { clearSide(Side::Blue); }
void Sandbox::clearRed() { clearSide(Side::Red); }
void Sandbox::clearAll() {
    clearSide(Side::Blue);
    clearSide(Side::Red);
}

void Sandbox::refreshButtons() {
    const auto mark = [this](const engine::Ref<engine::Image>& image, bool on) {
        if (image) image->color = on ? selectedColor : idleColor;
    };
    // The side buttons keep their army's colour; the chosen one is opaque, the other faded.
    if (blueButton) blueButton->color.a = side == 0 ? 1.f : 0.35f;
    if (redButton) redButton->color.a = side == 1 ? 1.f : 0.35f;
    mark(placeButton, tool == int(Tool::Place));
    mark(blockButton, tool == int(Tool::Block));
    mark(eraseButton, tool == int(Tool::Erase));
    // Set without notifying, as this only brings the dropdown in line with a choice already made.
    if (troopChoice) troopChoice->setValueWithoutNotify(selected);
}

void Sandbox::showCounts() {
    setText(blueCount, "Blue " + thousands(count(Side::Blue)));
    setText(redCount, "Red " + thousands(count(Side::Red)));
}

void Sandbox::say(const std::string& text) {
    engine::logInfo("sandbox: " + text);
    setText(message, text);
}

void Sandbox::refreshSetupList() {
    if (!setupChoice) return;
    setupChoice->options.clear();
    for (const SetupEntry& e : listSetups()) setupChoice->options.push_back(e.name);
    // A placeholder line with no entry behind it: value 0 is then not below the empty list's size,
    // which is how saveSetup and loadSetup tell it from a real set-up.
    if (setupChoice->options.empty()) setupChoice->options.push_back("(no set-ups yet)");
    setupChoice->setValueWithoutNotify(setupChoice->value());
}

void Sandbox::saveSetup() {
    if (battleStarted || battleEnded) return;
    // Saving over a set-up of the player's own keeps its name; otherwise the first free
    // "Set-up N". Names come from this list only, so a file never lands outside the folder.
    const std::vector<SetupEntry> entries = listSetups();
    std::string name;
    // A shipped example is never taken as the target, so saving with one chosen goes to a "Set-up
    // N" name in the player's folder.
    if (setupChoice && setupChoice->value() < int(entries.size()) && !entries[size_t(setupChoice->value())].example)
        name = entries[size_t(setupChoice->value())].name;
    for (int n = 1; name.empty() || !validSetupName(name); ++n) {
        name = "Set-up " + std::to_string(n);
        if (!fs::exists(setupFolder() / (name + ".json"))) break;
    }
    SandboxSetup setup = currentSetup();
    setup.name = setupName = name;
    std::string error;
    if (!writeSetupFile(setupFolder() / (name + ".json"), setup, error)) return say("Not saved: " + error);
    setText(setupNameText, setupName);
    refreshSetupList();
    if (setupChoice) {
        // The new file may have shifted the sorted list, so the entry is looked up again by name.
        // Examples are passed over because one of them may have the same name.
        const std::vector<SetupEntry> after = listSetups();
        for (size_t i = 0; i < after.size(); ++i)
            if (!after[i].example && after[i].name == name) setupChoice->setValueWithoutNotify(int(i));
    }
    say("Saved \"" + name + "\": " + thousands(setup.count(Side::Blue)) + " blue, " + thousands(setup.count(Side::Red)) + " red.");
}

void Sandbox::loadSetup() {
    if (battleStarted || battleEnded || !setupChoice) return;
    const std::vector<SetupEntry> entries = listSetups();
    // Also catches the placeholder line, which has no entry to load.
    if (setupChoice->value() >= int(entries.size())) return say("There is no set-up to load yet.");
    const SetupEntry& entry = entries[size_t(setupChoice->value())];
    std::string error;
    if (!loadSetupFile(entry.file, error)) return say("Cannot load \"" + entry.name + "\": " + error);
    say("Loaded \"" + entry.name + "\".");
}

// Reading comes first and applySetup runs on success alone, so a file that can't be read leaves
// the armies as they are. A set-up without a name takes the file's.
bool Sandbox::loadSetupFile(const fs::path& file, std::string& error) {
    SandboxSetup setup;
    if (!readSetupFile(file, kinds(), setup, error) || !applySetup(setup, error)) {
        engine::logError("sandbox: " + error);
        return false;
    }
    if (setup.name.empty()) setupName = file.stem().string(), setText(setupNameText, setupName);
    return true;
}

void Sandbox::menu() {
    launch_ = Launch::None;
    // Takes away the recorded frame times of a replay, so that the menu runs on measured time.
    engine::Engine::get().setFrameTimeSource({});
    engine::time().setTimeScale(1.f);
    engine::loadScene(0);
}

// ---- the battle ----

void Sandbox::startBattle() {
    if (battleStarted || battleEnded || launch_ != Launch::None) return;
    if (count(Side::Blue) == 0 || count(Side::Red) == 0) {
        if (SoundManager::instance) SoundManager::instance->soundNotEnoughCoin();
        return say("Place units on both sides first.");
    }
    // The battle is fought in a freshly loaded scene, its units made in set-up order and the
    // generator seeded anew, so that it can be watched again exactly as it went.
    Recording r;
    // Taken now, while the units are still in this scene; the reload works from the copy in
    // pendingSetup.
    r.setup = currentSetup();
    r.seed = uint64_t(engine::random().rangeInt(1, 1 << 30));
    recording = std::move(r);
    pendingSetup = recording->setup;
    launch_ = Launch::Fresh;
    keepCameraPose();
    engine::loadScene(engine::Engine::get().activeSceneName());
}

// Goes the same way as startBattle, but with the recorded set-up and frame times. A recording that
// was never completed can't be watched.
void Sandbox::watchAgain() {
    if (!recording || !recording->complete || launch_ != Launch::None) return;
    pendingSetup = recording->setup;
    launch_ = Launch::Replay;
    keepCameraPose();
    engine::time().setTimeScale(1.f);
    // From the frame that loads the scene on, each frame takes the time it had in the battle.
    auto times = std::make_shared<std::vector<float>>(recording->frameTimes);
    auto next = std::make_shared<size_t>(0);
    engine::Engine::get().setFrameTimeSource([times, next](float measured) {
        return *next < times->size() ? (*times)[(*next)++] : measured;
    });
    engine::loadScene(engine::Engine::get().activeSceneName());
}

void Sandbox::keepCameraPose() {
    if (engine::Object* rig = cameraRig()) cameraPose = {rig->transform().position(), rig->transform().rotation()};
}

void Sandbox::restoreCameraPose() {
    if (engine::Object* rig = cameraRig(); rig && cameraPose)
        rig->transform().setPositionAndRotation(cameraPose->first, cameraPose->second);
}

void Sandbox::beginBattle() {
    if (battleStarted || battleEnded) return;
    // Cleared before the checks below, so that a battle refused here doesn't leave startBattle
    // blocked by an old launch.
    const Launch launch = launch_;
    launch_ = Launch::None;
    if (count(Side::Blue) == 0 || count(Side::Red) == 0) {
        // A replay that can't begin has to give up its recorded times too, or they would drive the
        // set-up screen.
        engine::Engine::get().setFrameTimeSource({});
        return say("Place units on both sides first.");
    }
    watching = launch == Launch::Replay;
    // Seeded before any unit wakes, so that a replay's units draw the same random numbers as in
    // the recorded battle. A start through startAtOnce has no launch and isn't seeded here.
    if (launch != Launch::None && recording) engine::random().seed(recording->seed);
    if (SoundManager::instance) SoundManager::instance->soundTada();
    battleFrame_ = 0;
    queuedSpeed_.reset();
    // Taken before the units wake and move. restart lays this out again, and endBattle compares it
    // with the recording.
    startedWith_ = currentSetup();
    for (size_t s = 0; s < 2; ++s) {
        // One slot for each troop kind, in the order of troops; endBattle fills endCounts_ the
        // same way, and lossesReport subtracts the two.
        startCounts_[s].assign(troops.size(), 0);
        for (const auto& unit : placed_[s])
            if (unit && kindOf(*unit) >= 0) ++startCounts_[s][size_t(kindOf(*unit))];
    }
    // inputTick stops running once the battle is on, so nothing would move or hide the tile any
    // more.
    if (preview_) engine::destroy(*preview_);
    dragStart_.reset();
    for (const auto& list : placed_)
        for (const auto& unit : list)
            if (unit) freezer_.wake(*unit);
    // Set after the loops over placed_; from here count goes by tag and placing is refused.
    battleStarted = true;
    battleStart_ = engine::time().gameTime();
    setActive(setupPanel, false);
    setActive(battlePanel, true);
    setActive(watchAgainButton, false);
    setText(replayBanner, watching ? "WATCHING AGAIN" : "");
    say("");
}

void Sandbox::battleTick() {
    // The course of the battle: each frame's time, and speed changes taken at the end of the
    // frame they were asked in (so a recording can replay them at the same moment).
    if (recording && !watching && !recording->complete) recording->frameTimes.push_back(engine::time().unscaledFrameTime());
    if (watching && recording) {
        // In a replay the player's speed requests are left aside and the recorded ones are set on
        // their own frames.
        for (const auto& [frame, scale] : recording->speeds)
            if (frame == battleFrame_) engine::time().setTimeScale(scale);
    } else if (queuedSpeed_) {
        engine::time().setTimeScale(*queuedSpeed_);
        // Stored under the frame number before it is raised below: a change to 0.5 taken in tick
        // 120 is kept as (120, 0.5), and the replay sets it in its own tick 120.
        if (recording && !recording->complete) recording->speeds.emplace_back(battleFrame_, *queuedSpeed_);
        queuedSpeed_.reset();
    }
    // Worked out anew on each battle frame from the scale now in force, so a pause mutes the sound
    // and resuming brings it back.
    engine::AudioListener::setVolume(engine::time().timeScale() == 0.f ? 0.f : 1.f);
    ++battleFrame_;
    showCounts();
    if (count(Side::Blue) == 0 || count(Side::Red) == 0) endBattle();
}

// battleEnded stays set until the scene is loaded again, which keeps count on tags and placing
// refused while the result is shown.
void Sandbox::endBattle() {
    battleStarted = false;
    battleEnded = true;
    if (watching) engine::Engine::get().setFrameTimeSource({});
    else if (recording && recording->setup.units == startedWith_.units) recording->complete = true;
    watching = false;
    setActive(watchAgainButton, recording && recording->complete);
    setText(replayBanner, "");
    // Survivors are counted before the texts are made, because lossesReport reads these numbers.
    for (size_t s = 0; s < 2; ++s) {
        endCounts_[s].assign(troops.size(), 0);
        for (engine::Object* unit : engine::Engine::get().findAllWithTag(armyTag(Side(s))))
            if (const int k = kindOf(*unit); k >= 0) ++endCounts_[s][size_t(k)];
    }
    setActive(battlePanel, false);
    setActive(resultPanel, true);
    setText(resultText, resultLine());
    setText(lossesText, lossesReport());
    engine::logInfo("sandbox: " + resultLine());
}

// Empty until the battle has ended. The winner is the side with units left, and with none on
// either side it is a draw; 83.4 seconds is shown as "83 s".
std::string Sandbox::resultLine() const {
    if (!battleEnded) return "";
    const size_t blue = count(Side::Blue), red = count(Side::Red);
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.0f s", double(engine::time().gameTime() - battleStart_));
    const std::string after = std::string(" after ") + seconds;
    if (blue == 0 && red == 0) return "Draw: both armies fell" + after;
    return std::string(blue > 0 ? "Blue" : "Red") + " wins with " + thousands(blue > 0 ? blue : red) + " left" + after;
}

// Writes one line for each side from the counts at the start and the end: 40 archers of whom 28
// are left, in a kind named "Archer", read "Blue lost 12 of 40 (Archer 12/40)". Kinds a side never
// had are left out.
std::string Sandbox::lossesReport() const {
    std::string out;
    for (size_t s = 0; s < 2; ++s) {
        if (startCounts_[s].empty()) continue;
        int lost = 0, had = 0;
        std::string kindsLine;
        for (size_t k = 0; k < troops.size(); ++k) {
            const int start = startCounts_[s][k], end = k < endCounts_[s].size() ? endCounts_[s][k] : 0;
            if (start == 0) continue;
            had += start;
            lost += start - end;
            kindsLine += (kindsLine.empty() ? "" : ", ") + troops[k].kind + " " + std::to_string(start - end) + "/" +
                         std::to_string(start);
        }
        out += std::string(s == 0 ? "Blue" : "Red") + " lost " + thousands(size_t(lost)) + " of " + thousands(size_t(had)) +
               " (" + kindsLine + ")\n";
    }
    return out;
}

// Queues the speed for the next battleTick instead of setting it, so that it is tied to a frame
// number. Of several requests before that tick, the last one counts.
void Sandbox::changeSpeed(float scale) {
    if (!battleStarted || watching) return;  // a recording plays its own speed changes
    queuedSpeed_ = scale;
}

void Sandbox::pauseBattle() {
    if (!battleStarted || watching) return;
    paused_ = !paused_;
    const int value = speedSetting ? speedSetting->value() : 2;
    // Resuming reads the dropdown again, so a speed chosen during the pause takes effect now.
    changeSpeed(paused_ ? 0.f : speedScales[value >= 0 && value < 5 ? value : 2]);
}

void Sandbox::setSpeed() {
    const int value = speedSetting ? speedSetting->value() : 2;
    // While paused the choice isn't queued, as that would end the pause; pauseBattle picks it up
    // on resuming.
    if (!paused_ && value >= 0 && value < 5) changeSpeed(speedScales[value]);
}

// Loads the scene again and stays in set-up, since launch_ is None. Once a battle has begun, the
// armies come back as they stood at its start, not as the fighting left them; before that, the
// present layout is kept.
void Sandbox::restart() {
    pendingSetup = battleStarted || battleEnded ? startedWith_ : currentSetup();
    launch_ = Launch::None;
    engine::Engine::get().setFrameTimeSource({});
    engine::time().setTimeScale(1.f);
    engine::loadScene(engine::Engine::get().activeSceneName());
}

}  // namespace game
