/*
 * Owns the running world and drives it frame by frame. Object trees enter through a common path
 * that settles active states, indexes the tree by object, tag and component type, and then makes
 * its components live, while onCreate calls wait until no deferral is open. Removal mirrors this:
 * requests are marked or queued, and at the frame's end the leave steps run, index entries turn
 * into null placeholders and the memory is freed. Because entries are blanked and not erased,
 * loops over the lists survive removals, and compact() closes the gaps after the removal step.
 * runFrame() fixes the order of scene change, clocks, input, starts, physics, behaviours,
 * routines, rendering and removal.
 */
#include "engine/core/Engine.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "engine/core/Assets.h"
#include "engine/core/ContentLoader.h"
#include "engine/core/Log.h"

namespace engine {
namespace {
// Holds the engine constructed last; a destructor clears it only if it still points to that
// engine.
Engine* current = nullptr;

}  // namespace

Engine::Engine(EngineOptions options) : options_(std::move(options)), random_(options_.seed), routines_(time_) {
    if (current) logError("a second engine was made while one exists; the newest one is used");
    current = this;
    if (!options_.contentDir.empty()) setContentDir(options_.contentDir);
    Json build;
    std::string error;
    const auto file = contentDir() / "build.json";
    if (std::filesystem::exists(file)) {
        if (!readJsonFile(file, build, error)) logError(error);
        else if (build.contains("scenes") && build["scenes"].is_array()) {
            // Entries that are not strings are skipped without a message and the later ones move
            // up: ["A", 3, "B"] gives B the build index 1.
            for (const auto& s : build["scenes"])
                if (s.is_string()) buildScenes_.push_back(s.get<std::string>());
        } else {
            logError("build.json: /scenes: expected a list of scene names");
        }
    }
}

// Objects go before modules, so their onDisable and onDestroy steps can still reach the modules,
// the templates and, as `current` is cleared last, Engine::get().
Engine::~Engine() {
    for (auto& m : modules_) m.module->sceneUnloading();
    clearScene();
    while (!persistentRoots_.empty()) removeObject(*persistentRoots_.back());
    templates_.clear();
    templateHold_.clear();
    modules_.clear();
    Assets::clear();
    Resources::clear();
    if (current == this) current = nullptr;
}

// Dereferences without a check, so callers must know that an engine exists; exists() tells.
Engine& Engine::get() { return *current; }
bool Engine::exists() { return current != nullptr; }

void Engine::sortModules() {
    if (modulesSorted_) return;
    // A stable sort, so modules with equal order() keep their relative places and run in the same
    // sequence each frame.
    std::stable_sort(modules_.begin(), modules_.end(),
                     [](const ModuleSlot& a, const ModuleSlot& b) { return a.module->order() < b.module->order(); });
    modulesSorted_ = true;
}

template <class F>
void Engine::eachModule(F&& f) {
    sortModules();
    // A module may make another on first use; index so the list can grow meanwhile.
    for (size_t i = 0; i < modules_.size(); ++i) f(*modules_[i].module);
}

// ---- scenes ---------------------------------------------------------------------------------

void Engine::setBuildScenes(std::vector<std::string> names) { buildScenes_ = std::move(names); }

// Only notes the name; the switch happens at the start of the next runFrame(), so the calling
// behaviour is not removed under its own feet. A later call before then replaces the earlier one.
void Engine::loadScene(std::string_view name) { pendingScene_ = std::string(name); }

// An index out of range is logged and leaves a request already pending untouched.
void Engine::loadScene(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= int(buildScenes_.size())) {
        logError("no scene at build index " + std::to_string(buildIndex));
        return;
    }
    pendingScene_ = buildScenes_[buildIndex];
}

// Compares by name, so a name listed twice gives its first index, and a scene outside the build
// list gives -1.
int Engine::activeSceneIndex() const {
    for (size_t i = 0; i < buildScenes_.size(); ++i)
        if (buildScenes_[i] == sceneName_) return int(i);
    return -1;
}

// Tests the list anew each round, so roots that a destroy step creates in the scene are removed as
// well. Persistent roots stay.
void Engine::clearScene() {
    while (!sceneRoots_.empty()) removeObject(*sceneRoots_.back());
}

void Engine::newScene(std::string name) {
    eachModule([](Module& m) { m.sceneUnloading(); });
    clearScene();
    sceneName_ = std::move(name);
    eachModule([](Module& m) { m.sceneBuilt(); });
}

// Builds the new scene completely before touching the old one, so a file that fails to load leaves
// the current scene running.
bool Engine::loadSceneNow(std::string_view name) {
    std::vector<std::unique_ptr<Object>> roots;
    std::string error;
    ++deferDepth_;  // templates loaded on the way must not run anything yet
    const bool ok = ContentLoader::loadScene(name, roots, error);
    --deferDepth_;
    if (!ok) {
        logError(error);
        return false;
    }
    // Modules hear of the unloading while the old objects still exist.
    eachModule([](Module& m) { m.sceneUnloading(); });
    clearScene();
    physicsAccumulator_ = 0;  // a scene's physics ticks count from its own first frame
    sceneName_ = std::string(name);
    // Held over all roots: objectEnteredWorld() takes the depth from 1 to 2 and back to 1, so its
    // own flushCreation() returns at once. Only after the last decrement do the onCreate calls
    // run, when every root can be found and the modules have had sceneBuilt().
    ++deferDepth_;
    for (auto& r : roots) {
        Object& root = adoptRoot(std::move(r), Domain::Scene);
        objectEnteredWorld(root);
    }
    eachModule([](Module& m) { m.sceneBuilt(); });
    --deferDepth_;
    flushCreation();
    return true;
}

// ---- objects --------------------------------------------------------------------------------

std::unique_ptr<Object> Engine::takeRoot(Object& root) {
    auto& list = root.domain() == Domain::Persistent ? persistentRoots_ : sceneRoots_;
    // From the back: a scene unload removes the last root each time, which costs O(1) here.
    for (auto it = list.end(); it != list.begin();) {
        --it;
        if (it->get() == &root) {
            auto owned = std::move(*it);
            list.erase(it);
            return owned;
        }
    }
    // The root was in neither its scene nor its persistent list, as with a template or a detached
    // tree; callers get null ownership.
    return nullptr;
}

// Takes ownership and sets the domain but does not index anything. A new tree must therefore still
// go through objectEnteredWorld(), while keepOnLoad() moves one that is indexed already.
Object& Engine::adoptRoot(std::unique_ptr<Object> root, Domain domain) {
    Object& ref = *root;
    ref.parent_ = nullptr;
    auto& list = domain == Domain::Persistent ? persistentRoots_ : sceneRoots_;
    list.push_back(std::move(root));
    if (ref.domain() != domain) ref.setDomainRecursive(domain);
    return ref;
}

Object& Engine::createObject(std::string name) {
    Object& o = adoptRoot(std::make_unique<Object>(std::move(name)), Domain::Scene);
    objectEnteredWorld(o);
    return o;
}

// The order matters: active states first, then the index for the whole tree, then liveness, so
// anything updateLive() sets off can already find each object of the tree. The raised depth holds
// back onCreate until the tree is complete; within an outer deferral it waits longer still.
void Engine::objectEnteredWorld(Object& root) {
    ++deferDepth_;
    root.recomputeActiveQuiet(root.parent() ? root.parent()->activeInHierarchy() : true);
    indexTree(root);
    liveTree(root);
    --deferDepth_;
    flushCreation();
}

// Numbers a parent before its children. indexSlot_ is the object's position in objects_, which
// lets gatherTree() blank the entry without a search; compact() must renumber it whenever it
// closes gaps.
void Engine::indexTree(Object& o) {
    o.serial_ = ++serialCounter_;
    o.indexSlot_ = objects_.size();
    objects_.push_back(&o);
    // The serial just drawn is the highest so far, so appending keeps creation order; an object
    // that changes its tag later has an older serial and goes through insert() instead.
    tagIndex_[o.tag()].entries.push_back({o.serial_, &o});
    ++tagIndexVersion_;
    tagChanged(o.tag());
    for (auto& c : o.components_) componentAdded(*c);
    for (auto& ch : o.children_) indexTree(*ch);
}

// Loops by index because updateLive() may lead to code that adds components or children, and a
// growing vector would invalidate iterators.
void Engine::liveTree(Object& o) {
    for (size_t i = 0; i < o.components_.size(); ++i) o.components_[i]->updateLive();
    for (size_t i = 0; i < o.children_.size(); ++i) liveTree(*o.children_[i]);
}

void Engine::componentAdded(Component& c) {
    c.serial_ = ++serialCounter_;
    // Filed under the exact dynamic class, not under its bases.
    typeIndex_[std::type_index(typeid(c))].entries.push_back({c.serial_, &c});
    if (auto* b = dynamic_cast<Behaviour*>(&c)) {
        // The steps its type overrides, known when the type is registered; all for others.
        const TypeInfo* type = b->typeInfo();
        // Bit k stands for ticks_[k]: 0 physics tick, 1 frame, 2 late frame. A mask of 5 (binary
        // 101) enters the first and last lists. The mask counts only if the type info describes
        // this exact class, since info inherited from a base would miss steps the derived class
        // overrides.
        const uint8_t hooks = type && type->type == std::type_index(typeid(c)) ? type->behaviourHooks : uint8_t(HookAll);
        for (int k = 0; k < 3; ++k)
            if (hooks & (1 << k)) {
                b->tickSlot_[k] = ticks_[k].size();
                ticks_[k].push_back(b);
            }
    }
}

// Blanks the entries instead of erasing them, because tickBehaviours() may be walking the same
// list. SIZE_MAX then fails the bounds test, so a second call does nothing.
void Engine::untick(Behaviour& b) {
    for (int k = 0; k < 3; ++k)
        if (b.tickSlot_[k] < ticks_[k].size()) {
            ticks_[k][b.tickSlot_[k]] = nullptr;
            b.tickSlot_[k] = SIZE_MAX;
            ++removedSinceCompaction_;
        }
}

void Engine::flushCreation() {
    if (deferDepth_ > 0 || deferredCreation_.empty()) return;
    // Works on a moved-out list: an onCreate that makes objects fills a fresh one, which its own
    // objectEnteredWorld() flushes before returning here.
    auto list = std::move(deferredCreation_);
    deferredCreation_.clear();
    for (auto& ref : list) {
        Behaviour* b = ref.get();
        // Entries that are gone, created already or on an object that is not running or not active
        // are dropped from the queue, not kept for a later flush.
        if (!b || b->created_) continue;
        Object& o = b->object();
        if (!o.isRunning() || !o.activeInHierarchy()) continue;
        // Set before the call, so a nested flush cannot run onCreate twice.
        b->created_ = true;
        b->onCreate();
        // The Ref has to be tested first: if onCreate removed the behaviour, its object may be
        // gone too and `o` must not be read.
        if (!ref || o.removalPending()) continue;
        if (b->live_ && !b->enableCalled_) behaviourBecameLive(*b);
    }
}

// everEnabled_ later decides whether onDestroy is due. startQueued_ keeps one entry in the start
// queue however often the behaviour is switched off and on before the next startPass().
void Engine::behaviourBecameLive(Behaviour& b) {
    if (b.object().removalPending()) return;
    b.enableCalled_ = true;
    b.everEnabled_ = true;
    b.onEnable();
    if (!b.started_ && !b.startQueued_) {
        b.startQueued_ = true;
        startQueue_.push_back(Ref<Behaviour>(b));
    }
}

// Leaves started_ and a waiting start entry alone: startPass() drops the entry if the behaviour is
// still off, and one that has started does not get onStart again when switched back on.
void Engine::behaviourLeftLive(Behaviour& b) {
    b.enableCalled_ = false;
    b.onDisable();
}

// Expects the object to carry its new tag already. Both tags' versions move, so counts kept for
// either are taken again.
void Engine::objectTagChanged(Object& o, const std::string& oldTag) {
    if (auto it = tagIndex_.find(oldTag); it != tagIndex_.end() && it->second.clear(o)) tagHoles_ = true;
    tagIndex_[o.tag()].insert(o);
    ++tagIndexVersion_;
    tagChanged(oldTag);
    tagChanged(o.tag());
}

// Moves the whole tree, even when given a child, since only roots have an owner list. The objects
// stay indexed and live, so no create or enable step runs again.
void Engine::keepOnLoad(Object& object) {
    Object& root = object.root();
    if (root.domain() != Domain::Scene) return;
    auto owned = takeRoot(root);
    if (owned) adoptRoot(std::move(owned), Domain::Persistent);
}

// ---- copies ---------------------------------------------------------------------------------

std::unique_ptr<Object> Engine::copyNode(const Object& src, CopyMap& map,
                                         std::vector<std::pair<Component*, const Component*>>& comps) {
    // Copies structure and plain values only. Each original is recorded in `map` and each
    // component pair in `comps`, so copyTree() can fill the fields once all copies exist.
    auto copy = std::make_unique<Object>(src.name());
    map.map[&src] = copy.get();
    copy->tag_ = src.tag_;
    copy->layer_ = src.layer_;
    copy->activeSelf_ = src.activeSelf_;
    copy->templateName_ = src.templateName_;
    copy->transform_.setLocalPosition(src.transform_.localPosition());
    copy->transform_.setLocalRotation(src.transform_.localRotation());
    copy->transform_.setLocalScale(src.transform_.localScale());
    for (const auto& c : src.components_) {
        const TypeInfo* type = c->typeInfo();
        // A component whose type cannot be created is logged and left out, so it has no entry in
        // the map either.
        std::unique_ptr<Component> made = type && type->create ? type->create() : nullptr;
        if (!made) {
            logError("cannot copy a component of unregistered type on " + engine::quoted(src.name()));
            continue;
        }
        made->object_ = copy.get();
        map.map[c.get()] = made.get();
        comps.push_back({made.get(), c.get()});
        copy->components_.push_back(std::move(made));
    }
    for (const auto& ch : src.children_) {
        auto child = copyNode(*ch, map, comps);
        child->parent_ = copy.get();
        copy->children_.push_back(std::move(child));
    }
    return copy;
}

std::unique_ptr<Object> Engine::copyTree(const Object& original, CopyMap& map) {
    std::vector<std::pair<Component*, const Component*>> comps;
    auto copy = copyNode(original, map, comps);
    // Runs after the whole tree is mapped, so a field in the root that names a child further down
    // can be pointed at the child's copy. fieldsLoaded() follows in a loop of its own, when no
    // component has unfilled fields left.
    for (auto& [dst, src] : comps) copyComponentFields(*dst, *src, map);
    for (auto& [dst, src] : comps) ComponentAccess::fieldsLoaded(*dst);
    // The copy of a template's root remembers which template it came from; other copies keep the
    // value copied from their source.
    if (original.isTemplate() && !original.parent()) copy->templateName_ = original.name();
    return copy;
}

Object& Engine::instantiate(const Object& original, Object* parent) {
    return place(original, parent, nullptr, nullptr);
}

Object& Engine::instantiate(const Object& original, const glm::vec3& position, const glm::quat& rotation, Object* parent) {
    return place(original, parent, &position, &rotation);
}

Object& Engine::place(const Object& original, Object* parent, const glm::vec3* position, const glm::quat* rotation) {
    CopyMap map;
    auto copy = copyTree(original, map);
    // The suffix adds up: a copy of "Orc" is "Orc(Clone)", and a copy of that is
    // "Orc(Clone)(Clone)".
    copy->name_ = original.name() + "(Clone)";
    Object& ref = *copy;
    // A parent that is not running is passed over and the copy becomes a scene root. Otherwise the
    // copy takes its parent's domain, so it persists along with a persistent parent.
    if (parent && parent->isRunning()) {
        copy->parent_ = parent;
        copy->setDomainRecursive(parent->domain());
        parent->children_.push_back(std::move(copy));
    } else {
        adoptRoot(std::move(copy), Domain::Scene);
    }
    // Set after the parent link exists, so the pose is worked out against the new parent, and
    // before the tree enters the world, so onCreate sees it in place. Without these arguments the
    // original's local transform stays.
    if (position) ref.transform().setPosition(*position);
    if (rotation) ref.transform().setRotation(*rotation);
    objectEnteredWorld(ref);
    return ref;
}

// ---- templates ------------------------------------------------------------------------------

Object* Engine::templateByName(std::string_view name) {
    std::string error;
    Object* t = templateByName(name, error);
    if (!t) logError(error);
    return t;
}

Object* Engine::templateByName(std::string_view name, std::string& error) {
    // A stored template is returned as it is; the file is read only when the name is not in the
    // store.
    if (auto it = templates_.find(std::string(name)); it != templates_.end()) return it->second.get();
    return ContentLoader::loadTemplate(name, error);
}

Object& Engine::storeTemplate(std::string name, std::unique_ptr<Object> root) {
    root->setDomainRecursive(Domain::Template);
    Object& ref = *root;
    // A name already in use gets the new tree and the store lets go of the old one, so pointers to
    // the old template must not be kept.
    templates_[std::move(name)] = std::move(root);
    return ref;
}

void Engine::dropTemplate(std::string_view name) { templates_.erase(std::string(name)); }

Object& Engine::addTemplate(std::unique_ptr<Object> root) {
    // Copied out first, because the root may already be moved from by the time another argument of
    // the same call is evaluated.
    std::string name = root->name();
    return storeTemplate(std::move(name), std::move(root));
}

// ---- removal --------------------------------------------------------------------------------

void Engine::markRemoval(Object& o) {
    // Stops the tree at once though it lives on until the frame's end: the tick loop, startPass()
    // and behaviourBecameLive() all pass over marked objects.
    o.removalPending_ = true;
    for (auto& ch : o.children_) markRemoval(*ch);
}

void Engine::destroy(Object& object, float delay) {
    if (object.isTemplate()) {
        logError("template " + engine::quoted(object.name()) + " cannot be removed");
        return;
    }
    if (!object.isRunning()) return;
    if (delay > 0.f) {
        // Not marked yet, so the object runs on until it is due. With game time at 10 and a delay
        // of 2, it goes at the end of the first frame whose game time reaches 12. The sequence
        // number tells requests with equal times apart.
        delayed_.push({time_.gameTimePrecise() + delay, removalSeq_++, Ref<Object>(object)});
        return;
    }
    // Marks cover whole trees, so this also ignores a request for a child of an object that is
    // already going.
    if (object.removalPending()) return;
    markRemoval(object);
    removeAtEnd_.push_back(Ref<Object>(object));
}

void Engine::destroy(Component& component) {
    if (component.object().isTemplate()) return;
    // Nothing is marked here; the component works on until processRemovals(). Asking twice is
    // harmless, as the second Ref is empty by then.
    removeComponentsAtEnd_.push_back(Ref<Component>(component));
}

// Runs the leave steps and frees the tree before returning, so the reference is dead afterwards.
void Engine::destroyNow(Object& object) {
    if (object.isTemplate()) {
        logError("template " + engine::quoted(object.name()) + " cannot be removed");
        return;
    }
    removeObject(object);
}

// Each flag is cleared before its hook runs, so a removal started from inside onDisable does not
// call it again. onDestroy is given only to behaviours that were enabled at least once.
void Engine::leaveComponent(Component& c) {
    if (auto* b = dynamic_cast<Behaviour*>(&c)) {
        b->live_ = false;
        if (b->enableCalled_) { b->enableCalled_ = false; b->onDisable(); }
        if (b->everEnabled_) b->onDestroy();
        b->stopAllRoutines();
    } else if (c.live_) {
        c.live_ = false;
        c.onLiveChanged(false);
    }
}

// Goes from parent to children, by index because the hooks may change these lists.
void Engine::leaveTree(Object& o) {
    for (size_t i = 0; i < o.components_.size(); ++i) leaveComponent(*o.components_[i]);
    for (size_t i = 0; i < o.children_.size(); ++i) leaveTree(*o.children_[i]);
}

void Engine::unindexComponent(Component& c) {
    if (auto it = typeIndex_.find(std::type_index(typeid(c))); it != typeIndex_.end() && it->second.clear(c)) typeHoles_ = true;
    if (auto* b = dynamic_cast<Behaviour*>(&c)) untick(*b);
}

// A whole tree leaves the type lists together, the components of one type looked up once;
// each object leaves its tag's list at once (a placeholder: no move of the list).
void Engine::unindex(Object& o) {
    std::unordered_map<std::type_index, std::vector<Component*>> byType;
    gatherTree(o, byType);
    for (auto& [type, list] : byType)
        if (auto it = typeIndex_.find(type); it != typeIndex_.end())
            for (Component* c : list)
                if (it->second.clear(*c)) typeHoles_ = true;
}

// Blanks the tick, tag and object entries on the way and only collects the components by type, for
// unindex() to clear them from the type lists.
void Engine::gatherTree(Object& o, std::unordered_map<std::type_index, std::vector<Component*>>& byType) {
    for (auto& ch : o.children_) gatherTree(*ch, byType);
    for (auto& c : o.components_) {
        byType[std::type_index(typeid(*c))].push_back(c.get());
        if (auto* b = dynamic_cast<Behaviour*>(c.get())) untick(*b);
    }
    if (auto it = tagIndex_.find(o.tag()); it != tagIndex_.end() && it->second.clear(o)) tagHoles_ = true;
    ++tagIndexVersion_;
    tagChanged(o.tag());
    if (o.indexSlot_ < objects_.size()) {
        objects_[o.indexSlot_] = nullptr;
        o.indexSlot_ = SIZE_MAX;
        ++removedSinceCompaction_;
    }
}

void Engine::removeObject(Object& o) {
    // The hooks in leaveTree() may remove this very object; the Ref then turns empty and nothing
    // more may be touched.
    Ref<Object> alive(o);
    if (o.isRunning()) {
        markRemoval(o);
        leaveTree(o);
        if (!alive) return;  // a destroy step removed it already
        // Must come before the memory is freed, or the index lists would keep pointers to dead
        // objects.
        unindex(o);
    }
    // The owner, parent or root list, gives the object up first, so its destructor runs when no
    // list holds it any more. Objects that are not running come straight here without any leave
    // steps.
    std::unique_ptr<Object> owned = o.parent() ? o.parent()->detachChild(o) : takeRoot(o);
    owned.reset();
}

void Engine::processRemovals() {
    // Due by game time, so waiting stands still while the time scale is 0. The small tolerance
    // keeps rounding from putting a removal off by a frame. Objects that fall due join
    // removeAtEnd_ and go in this same call.
    while (!delayed_.empty() && delayed_.top().time <= time_.gameTimePrecise() + 1e-6) {
        Ref<Object> o = delayed_.top().object;
        delayed_.pop();
        if (o && !o->removalPending()) {
            markRemoval(*o);
            removeAtEnd_.push_back(o);
        }
    }
    if (!removeComponentsAtEnd_.empty()) {
        // Components asked for by the hooks below land in the emptied list and wait a frame, while
        // whole objects asked for here still go this frame, because removeAtEnd_ is taken only
        // afterwards.
        auto list = std::move(removeComponentsAtEnd_);
        removeComponentsAtEnd_.clear();
        for (auto& ref : list) {
            Component* c = ref.get();
            if (!c) continue;
            Object& owner = c->object();
            if (owner.isRunning()) {
                leaveComponent(*c);
                // The leave step may have removed the component already, and `c` would then
                // dangle.
                if (!ref) continue;
                unindexComponent(*c);
            }
            std::erase_if(owner.components_, [c](const std::unique_ptr<Component>& p) { return p.get() == c; });
        }
    }
    // Removal steps may ask for more removals; those wait for the next frame's end.
    auto list = std::move(removeAtEnd_);
    removeAtEnd_.clear();
    for (auto& ref : list)
        if (Object* o = ref.get()) removeObject(*o);
}

void Engine::compact() {
    // Only removals and tag changes leave placeholders in the type and tag lists.
    if (typeHoles_) {
        typeHoles_ = false;
        for (auto& [type, list] : typeIndex_) list.compact();
    }
    if (tagHoles_) {
        tagHoles_ = false;
        for (auto& [tag, list] : tagIndex_) list.compact();
    }
    const size_t slots = objects_.size() + ticks_[0].size() + ticks_[1].size() + ticks_[2].size();
    // Closes gaps only once at least 64 entries and a quarter of all slots are empty: 1000 slots
    // wait for 250 removals, 100 slots for 64. That spreads the cost of renumbering over many
    // removals.
    if (removedSinceCompaction_ < 64 || removedSinceCompaction_ * 4 < slots) return;
    std::erase(objects_, nullptr);
    for (size_t i = 0; i < objects_.size(); ++i) objects_[i]->indexSlot_ = i;
    for (int k = 0; k < 3; ++k) {
        std::erase(ticks_[k], nullptr);
        // Every slot number after a closed gap is out of date; untick() would otherwise blank
        // another behaviour's entry.
        for (size_t i = 0; i < ticks_[k].size(); ++i) ticks_[k][i]->tickSlot_[k] = i;
    }
    removedSinceCompaction_ = 0;
}

// ---- searches -------------------------------------------------------------------------------

Object* Engine::find(std::string_view nameOrPath) const {
    if (nameOrPath.find('/') != std::string_view::npos) {
        const size_t slash = nameOrPath.find('/');
        const std::string_view first = nameOrPath.substr(0, slash);
        // Scene roots come before persistent ones. A root that has the right name but lacks the
        // rest of the path does not end the search; the next root of that name is tried.
        for (const auto* roots : {&sceneRoots_, &persistentRoots_})
            for (const auto& r : *roots)
                if (r->name() == first && r->activeInHierarchy())
                    if (Object* o = r->findPath(nameOrPath.substr(slash + 1)); o && o->activeInHierarchy()) return o;
        return nullptr;
    }
    // A plain name is looked for among all running objects at any depth, in list order, which
    // costs a walk over the whole list.
    for (Object* o : objects_)
        if (o && o->activeInHierarchy() && o->name() == nameOrPath) return o;
    return nullptr;
}

uint64_t Engine::tagVersion(std::string_view tag) const {
    auto it = tagStates_.find(std::string(tag));
    // 0 means that the tag has no state yet.
    return it == tagStates_.end() ? 0 : it->second.version;
}

Object* Engine::findWithTag(std::string_view tag) const {
    auto it = tagIndex_.find(std::string(tag));
    if (it == tagIndex_.end()) return nullptr;
    for (const auto& e : it->second.entries)
        if (e.item && e.item->activeInHierarchy()) return e.item;
    return nullptr;
}

std::vector<Object*> Engine::findAllWithTag(std::string_view tag) const {
    std::vector<Object*> out;
    auto it = tagIndex_.find(std::string(tag));
    if (it == tagIndex_.end()) return out;
    // An upper bound: inactive objects count here but are left out below.
    out.reserve(it->second.entries.size() - it->second.holes);
    for (const auto& e : it->second.entries)
        if (e.item && e.item->activeInHierarchy()) out.push_back(e.item);
    return out;
}

// Asked several times a frame (a battle's end test) of tags with thousands of objects: the count
// is kept until the tag's version moves.
size_t Engine::countWithTag(std::string_view tag) const {
    // Only active objects count, so the kept number holds just as long as every change of an
    // object's active state moves the tag's version too.
    const std::string key(tag);
    auto it = tagIndex_.find(key);
    if (it == tagIndex_.end()) return 0;
    auto state = tagStates_.find(key);  // every indexed tag has one: indexing moves its version
    if (state != tagStates_.end() && state->second.countedAt == state->second.version) return state->second.count;
    size_t n = 0;
    for (const auto& e : it->second.entries) n += e.item && e.item->activeInHierarchy();
    if (state != tagStates_.end()) {
        state->second.countedAt = state->second.version;
        state->second.count = n;
    }
    return n;
}

std::vector<Component*> Engine::findObjectsOfTypeName(std::string_view typeName) const {
    std::vector<Component*> out;
    const TypeInfo* type = TypeRegistry::global().find(typeName);
    if (!type) return out;
    // Looks up one exact type; components of derived classes sit in their own lists and are not
    // returned.
    auto it = typeIndex_.find(type->type);
    if (it == typeIndex_.end()) return out;
    for (const auto& e : it->second.entries)
        if (e.item && e.item->object().activeInHierarchy()) out.push_back(e.item);
    return out;
}

// A copy without the placeholders, so callers may create or remove objects while they walk it.
// Inactive objects are included.
std::vector<Object*> Engine::runningObjects() const {
    std::vector<Object*> out;
    out.reserve(objects_.size());
    for (Object* o : objects_)
        if (o) out.push_back(o);
    return out;
}

// ---- the frame ------------------------------------------------------------------------------

void Engine::startPass() {
    if (startQueue_.empty()) return;
    // Behaviours enabled by an onStart queue up in the emptied list and start in the next pass.
    auto list = std::move(startQueue_);
    startQueue_.clear();
    for (auto& ref : list) {
        Behaviour* b = ref.get();
        if (!b) continue;
        // Cleared even if the behaviour is skipped below, so one that is switched off now can
        // queue again when it is next enabled.
        b->startQueued_ = false;
        if (b->started_ || !b->enableCalled_ || b->object().removalPending()) continue;
        b->started_ = true;
        b->onStart();
    }
}

// Behaviours added during the pass wait for the next one; removed ones leave a null behind.
void Engine::tickBehaviours(int hook, void (Behaviour::*step)()) {
    const std::vector<Behaviour*>& list = ticks_[hook];
    // The length is fixed up front and entries are read by index, as a step may append to the list
    // and make it reallocate.
    const size_t n = list.size();
    // The behaviours and their objects lie all over memory: the behaviour some steps ahead is
    // asked for, and the object of one that has arrived by then.
    constexpr size_t behaviourAhead = 8, objectAhead = 4;
    for (size_t i = 0; i < n; ++i) {
        if (i + behaviourAhead < n)
            if (const Behaviour* a = list[i + behaviourAhead]) {
                __builtin_prefetch(a);             // its type and object
                __builtin_prefetch(&a->started_);  // its state, a line further
            }
        if (i + objectAhead < n)
            if (const Behaviour* a = list[i + objectAhead]; a && a->object_) __builtin_prefetch(&a->object_->removalPending_);
        Behaviour* b = list[i];
        // Requiring started_ ensures that no behaviour ticks before its onStart.
        if (b && b->started_ && b->enableCalled_ && !b->object_->removalPending_) (b->*step)();
    }
}

template <class F>
void Engine::timed(const char* phase, F&& f) {
    if (!timingPhases_) return f();
    const auto start = std::chrono::steady_clock::now();
    f();
    addPhaseTime(phase, {}, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
}

template <class F>
void Engine::eachModuleTimed(const char* phase, F&& f) {
    if (!timingPhases_) return eachModule(f);
    sortModules();
    for (size_t i = 0; i < modules_.size(); ++i) {
        const auto start = std::chrono::steady_clock::now();
        f(*modules_[i].module);
        const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        addPhaseTime(phase, modules_[i].module->name(), ms);
    }
}

void Engine::addPhaseTime(std::string_view phase, std::string_view module, double milliseconds) {
    std::string key(phase);
    // Phase "render" with a module called "ui" is booked as "render ui". Equal keys add up, so
    // several physics steps in one frame share one entry.
    if (!module.empty()) key.append(" ").append(module);
    for (auto& p : phaseTimes_)
        if (p.phase == key) {
            p.milliseconds += milliseconds;
            return;
        }
    phaseTimes_.push_back({std::move(key), milliseconds});
}

void Engine::physicsTicks() {
    physicsAccumulator_ += time_.frameTime_;
    // Whole steps are taken and the rest carries over: a frame of 2.5 steps runs two ticks and
    // leaves half a step for the next. The tolerance stops rounding from delaying a tick that is
    // due.
    while (physicsAccumulator_ >= Time::physicsStep - 1e-6) {
        physicsAccumulator_ -= Time::physicsStep;
        time_.inPhysics_ = true;
        ++time_.physicsTicks_;
        // Before each tick, so that behaviours made in the previous tick of the same frame have
        // started.
        startPass();
        timed("physics tick behaviours", [&] { tickBehaviours(0, &Behaviour::onPhysicsTick); });
        eachModuleTimed("physics step", [](Module& m) { m.physicsStep(Time::physicsStep); });
        time_.inPhysics_ = false;
    }
}

void Engine::runFrame(std::optional<float> realFrameTime) {
    if (pendingScene_) {
        std::string name = std::move(*pendingScene_);
        // Cleared before loading, so a loadScene() called from an onCreate of the new scene is
        // kept for the next frame.
        pendingScene_.reset();
        loadSceneNow(name);
    }
    float measured = realFrameTime.value_or(options_.fixedFrameTime);
    if (frameTimeSource_) measured = frameTimeSource_(measured);
    // The upper limit keeps a long stall from setting off a burst of physics ticks; a negative
    // measurement counts as 0. realTime_ adds the limited value, so it falls behind the wall clock
    // after a stall.
    const float unscaled = std::clamp(measured, 0.f, Time::maxFrameTime);
    ++time_.frameCount_;
    time_.unscaledFrameTime_ = unscaled;
    time_.frameTime_ = unscaled * time_.timeScale_;
    time_.gameTime_ += time_.frameTime_;
    time_.realTime_ += unscaled;

    eachModuleTimed("input", [](Module& m) { m.frameInput(); });
    startPass();
    physicsTicks();
    // Starts what the physics ticks created, so that it gets onStart before its first onFrame in
    // this frame.
    startPass();
    timed("frame behaviours", [&] { tickBehaviours(1, &Behaviour::onFrame); });
    timed("routines", [&] { routines_.resumeTimed(); });
    eachModuleTimed("animate", [this](Module& m) { m.frameAnimate(time_.frameTime_); });
    timed("late frame behaviours", [&] { tickBehaviours(2, &Behaviour::onLateFrame); });
    eachModuleTimed("render", [](Module& m) { m.frameRender(); });
    timed("end of frame routines", [&] { routines_.resumeEndOfFrame(); });
    eachModuleTimed("frame end", [](Module& m) { m.frameEnd(); });
    // Last, so objects marked during the frame stay valid for the steps before, and list gaps
    // close when no tick loop is running.
    timed("removals", [&] {
        processRemovals();
        compact();
    });
}

// A quit request lets the frame under way finish and stops before the next one.
void Engine::runFrames(int count) {
    for (int i = 0; i < count && !quitRequested_; ++i) runFrame();
}

void Engine::runSeconds(float seconds) {
    // Rounds up to whole frames: 0.05 s at 0.02 s a frame is 2.5, so 3 frames run. The small
    // deduction keeps a quotient such as 50.00001 from becoming 51.
    const int frames = int(std::ceil(seconds / options_.fixedFrameTime - 1e-4));
    runFrames(frames);
}

}  // namespace engine
