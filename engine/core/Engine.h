#pragma once
// The engine: the running scene, the objects that survive loads, the template store, the
// indices behind searches, the frame loop and the modules. One engine exists at a time;
// game code reaches it through the free functions at the end of this header.

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <queue>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/Behaviour.h"
#include "engine/core/Fields.h"
#include "engine/core/Module.h"
#include "engine/core/Object.h"
#include "engine/core/Random.h"
#include "engine/core/RoutineScheduler.h"
#include "engine/core/Time.h"

namespace engine {

struct EngineOptions {
    float    fixedFrameTime = 1.f / 60.f;  ///< [Unit: s] frame time of headless runs
    uint64_t seed = 1;
    std::filesystem::path contentDir;      ///< empty: keep the current content folder
};

class Engine {
public:
    explicit Engine(EngineOptions options = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    static Engine& get();          ///< the engine that exists now (there must be one)
    static bool    exists();

    Time&   time() { return time_; }
    const Time& time() const { return time_; }
    Random& random() { return random_; }

    // ---- modules ----
    /// The module of type T, made on first use.
    template <class T> T& module();
    template <class T> T* findModule() const;

    // ---- scenes ----
    /// The build's scene list (build index = position); read from content/build.json by default.
    void setBuildScenes(std::vector<std::string> names);
    const std::vector<std::string>& buildScenes() const { return buildScenes_; }
    /// Requests a load at the start of the next frame (the last request of a frame wins).
    void loadScene(std::string_view name);
    void loadScene(int buildIndex);
    /// Loads a scene now, replacing the current one; false with an error line when it cannot.
    bool loadSceneNow(std::string_view name);
    /// Starts an empty scene of that name (tests build their scenes in code).
    void newScene(std::string name = "Untitled");
    const std::string& activeSceneName() const { return sceneName_; }
    int activeSceneIndex() const;  ///< build index of the active scene, or -1

    // ---- objects ----
    /// A new root object of the running scene; its behaviours get their creation steps as
    /// they are added.
    Object& createObject(std::string name = "Object");
    /// Copies an object (a template or a running one) into the running scene, named after it
    /// with "(Clone)", references inside it pointing at the copy's own objects.
    Object& instantiate(const Object& original, Object* parent = nullptr);
    Object& instantiate(const Object& original, const glm::vec3& position, const glm::quat& rotation,
                        Object* parent = nullptr);
    /// Marks for removal at the end of this frame (delay 0) or after `delay` seconds of game
    /// time; when several removals are scheduled, the earliest wins.
    void destroy(Object& object, float delay = 0.f);
    void destroy(Component& component);
    /// Removes at once, children included (rare engine uses).
    void destroyNow(Object& object);
    /// The object (a root, or the root of its hierarchy) survives later scene loads.
    void keepOnLoad(Object& object);

    // ---- templates ----
    /// The template of that name from content/templates/<name>.json, loaded on first use;
    /// null with an error line when it cannot load.
    Object* templateByName(std::string_view name);
    /// The same without logging: null with `error` naming why it could not be loaded.
    Object* templateByName(std::string_view name, std::string& error);
    /// Adds a template built in code (tests).
    Object& addTemplate(std::unique_ptr<Object> root);

    // ---- searches (active objects only, creation order) ----
    Object* find(std::string_view nameOrPath) const;
    Object* findWithTag(std::string_view tag) const;
    std::vector<Object*> findAllWithTag(std::string_view tag) const;
    size_t countWithTag(std::string_view tag) const;
    /// Changes whenever a tag search may answer differently: an object joins or leaves a tag's
    /// index, or is switched on or off (lets caches of tag searches notice).
    uint64_t tagIndexVersion() const { return tagIndexVersion_; }
    /// The same for one tag: changes whenever a search of `tag` may answer differently (an
    /// object of that tag joins, leaves, or is switched on or off), and for no other tag's sake.
    uint64_t tagVersion(std::string_view tag) const;
    template <class T> T* findObjectOfType() const;
    /// Components of type T on active objects, enabled or not, in creation order.
    template <class T> std::vector<T*> findObjectsOfType() const;
    /// Components on active objects whose registered type is named `typeName`, in creation order.
    std::vector<Component*> findObjectsOfTypeName(std::string_view typeName) const;
    const std::vector<std::unique_ptr<Object>>& sceneRoots() const { return sceneRoots_; }
    const std::vector<std::unique_ptr<Object>>& persistentRoots() const { return persistentRoots_; }
    /// Every running object (scene and survivors), in creation order.
    std::vector<Object*> runningObjects() const;

    // ---- the frame loop ----
    /// Runs one frame of `realFrameTime` seconds (headless: the fixed frame time).
    void runFrame(std::optional<float> realFrameTime = std::nullopt);
    void runFrames(int count);
    void runSeconds(float gameSeconds);  ///< frames until that much game time has passed
    void quit() { quitRequested_ = true; }
    void cancelQuit() { quitRequested_ = false; }  ///< a long test session plays on after a quit
    bool quitRequested() const { return quitRequested_; }
    float fixedFrameTime() const { return options_.fixedFrameTime; }
    /// While set, gives each frame's unscaled time from the time the caller measured or fixed
    /// (a battle watched again runs on the frame times it was recorded with); empty: none.
    using FrameTimeSource = std::function<float(float measured)>;
    void setFrameTimeSource(FrameTimeSource source) { frameTimeSource_ = std::move(source); }
    void  setFixedFrameTime(float seconds) { options_.fixedFrameTime = seconds; }

    RoutineScheduler& routines() { return routines_; }

    /// Where frames spend their time: while timing is on, each phase of the frame loop (and each
    /// module within the module phases) adds its wall-clock milliseconds to a total of its own.
    /// Off by default; benchmarks switch it on.
    struct PhaseTime { std::string phase; double milliseconds = 0; };
    void setTimingPhases(bool on) { timingPhases_ = on; }
    const std::vector<PhaseTime>& phaseTimes() const { return phaseTimes_; }  ///< in the order the phases first ran
    void clearPhaseTimes() { phaseTimes_.clear(); }

    // ---- engine-internal (objects and components call these) ----
    void objectTagChanged(Object& o, const std::string& oldTag);
    void objectActivityChanged(const Object& o) { ++tagIndexVersion_; tagChanged(o.tag()); }
    void objectEnteredWorld(Object& o);   ///< indexes a running object and its components
    void componentAdded(Component& c);
    void behaviourBecameLive(Behaviour& b);
    void behaviourLeftLive(Behaviour& b);
    bool deferringCreation() const { return deferDepth_ > 0; }
    void deferCreation(Behaviour& b) { deferredCreation_.push_back(Ref<Behaviour>(b)); }
    /// Takes a root object out of its place's root list (ownership moves to the caller).
    std::unique_ptr<Object> takeRoot(Object& root);
    /// Makes an object a root of the scene or of the survivors (the last in order).
    Object& adoptRoot(std::unique_ptr<Object> root, Domain domain);
    /// Stores a template under its name (the loader stores it before resolving its fields).
    Object& storeTemplate(std::string name, std::unique_ptr<Object> root);
    void dropTemplate(std::string_view name);
    /// Copies a tree without placing it: fields copied, references remapped, nothing running.
    std::unique_ptr<Object> copyTree(const Object& original, CopyMap& map);

private:
    struct ModuleSlot { std::type_index type; std::unique_ptr<Module> module; };
    struct DelayedRemoval { double time; uint64_t seq; Ref<Object> object; };
    struct LaterFirst { bool operator()(const DelayedRemoval& a, const DelayedRemoval& b) const {
        return a.time != b.time ? a.time > b.time : a.seq > b.seq; } };

    void sortModules();
    template <class F> void eachModule(F&& f);
    /// eachModule, timing each module under "<phase> <module>" while timing is on.
    template <class F> void eachModuleTimed(const char* phase, F&& f);
    template <class F> void timed(const char* phase, F&& f);
    void addPhaseTime(std::string_view phase, std::string_view module, double milliseconds);
    void startPass();
    void physicsTicks();
    void tickBehaviours(int hook, void (Behaviour::*step)());
    void untick(Behaviour& b);
    void processRemovals();
    Object& place(const Object& original, Object* parent, const glm::vec3* position, const glm::quat* rotation);
    void removeObject(Object& o);
    static void markRemoval(Object& o);
    void unindex(Object& o);
    void tagChanged(const std::string& tag) { ++tagStates_[tag].version; }
    void gatherTree(Object& o, std::unordered_map<std::type_index, std::vector<Component*>>& byType);
    void clearScene();
    void flushCreation();
    void indexTree(Object& o);
    void liveTree(Object& o);
    void leaveTree(Object& o);
    void leaveComponent(Component& c);
    void unindexComponent(Component& c);
    std::unique_ptr<Object> copyNode(const Object& src, CopyMap& map, std::vector<std::pair<Component*, const Component*>>& comps);
    void compact();

    EngineOptions options_;
    Time          time_;
    Random        random_;
    RoutineScheduler routines_;
    std::vector<ModuleSlot> modules_;
    bool modulesSorted_ = true;

    std::vector<std::string> buildScenes_;
    std::string sceneName_ = "Untitled";
    std::optional<std::string> pendingScene_;
    std::vector<std::unique_ptr<Object>> sceneRoots_;
    std::vector<std::unique_ptr<Object>> persistentRoots_;
    std::unordered_map<std::string, std::unique_ptr<Object>> templates_;
    std::vector<std::unique_ptr<Object>> templateHold_;  ///< templates added in code

    // Indices of running objects; entries of removed ones are null until compaction.
    std::vector<Object*> objects_;
    // Objects or components in creation order. A removed one leaves a placeholder (its serial,
    // no item): a unit's dozens of parts leaving a list of a few hundred thousand cost a binary
    // search each instead of a move of the list's tail. `compact` drops the placeholders once
    // they are at least 64 and a quarter of the list.
    template <class T>
    struct SerialList {
        struct Entry { uint64_t serial; T* item; };
        std::vector<Entry> entries;
        size_t holes = 0;
        static bool before(const Entry& e, uint64_t serial) { return e.serial < serial; }
        /// Leaves a placeholder where `item` was; false when it is not in the list.
        bool clear(const T& item) {
            auto it = std::lower_bound(entries.begin(), entries.end(), item.serial(), before);
            if (it == entries.end() || it->item != &item) return false;
            it->item = nullptr;
            ++holes;
            return true;
        }
        /// Puts `item` in its place by serial (at the end, as a rule).
        void insert(T& item) {
            const Entry entry{item.serial(), &item};
            if (entries.empty() || entries.back().serial < entry.serial) entries.push_back(entry);
            else entries.insert(std::lower_bound(entries.begin(), entries.end(), entry.serial, before), entry);
        }
        void compact() {
            if (holes < 64 || holes * 4 < entries.size()) return;
            std::erase_if(entries, [](const Entry& e) { return !e.item; });
            holes = 0;
        }
    };
    // Objects by tag, components by exact type.
    std::unordered_map<std::string, SerialList<Object>> tagIndex_;
    std::unordered_map<std::type_index, SerialList<Component>> typeIndex_;
    /// Running behaviours in creation order, one list per per-frame step (HookPhysicsTick,
    /// HookFrame, HookLateFrame bit 0, 1, 2), holding only those whose type overrides that step.
    std::vector<Behaviour*> ticks_[3];
    std::vector<Ref<Behaviour>> startQueue_;
    size_t removedSinceCompaction_ = 0;

    std::vector<Ref<Object>> removeAtEnd_;
    std::vector<Ref<Component>> removeComponentsAtEnd_;
    std::priority_queue<DelayedRemoval, std::vector<DelayedRemoval>, LaterFirst> delayed_;
    uint64_t removalSeq_ = 0;
    int      deferDepth_ = 0;
    std::vector<Ref<Behaviour>> deferredCreation_;
    uint64_t serialCounter_ = 0;
    uint64_t tagIndexVersion_ = 0;
    // Per tag: its version (see tagVersion) and countWithTag's last answer, kept while the
    // version stays where it was counted.
    struct TagState {
        uint64_t         version = 0;
        mutable uint64_t countedAt = ~0ull;
        mutable size_t   count = 0;
    };
    std::unordered_map<std::string, TagState> tagStates_;
    double   physicsAccumulator_ = 0;
    bool     quitRequested_ = false;
    FrameTimeSource frameTimeSource_;
    bool timingPhases_ = false;
    std::vector<PhaseTime> phaseTimes_;
    bool typeHoles_ = false;  ///< a type list got a placeholder since the last compaction
    bool tagHoles_ = false;   ///< a tag list got a placeholder since the last compaction
};

// ---- free functions for game code ----
inline Engine& engineRef() { return Engine::get(); }
inline Time&   time() { return Engine::get().time(); }
inline Random& random() { return Engine::get().random(); }
inline void    destroy(Object& o, float delay = 0.f) { Engine::get().destroy(o, delay); }
inline void    destroy(Component& c) { Engine::get().destroy(c); }
inline Object& instantiate(const Object& original, Object* parent = nullptr) { return Engine::get().instantiate(original, parent); }
inline Object& instantiate(const Object& original, const glm::vec3& p, const glm::quat& r, Object* parent = nullptr) {
    return Engine::get().instantiate(original, p, r, parent);
}
inline Object* findObject(std::string_view name) { return Engine::get().find(name); }
inline std::vector<Object*> findAllWithTag(std::string_view tag) { return Engine::get().findAllWithTag(tag); }
inline void    loadScene(std::string_view name) { Engine::get().loadScene(name); }
inline void    loadScene(int index) { Engine::get().loadScene(index); }

// ---- templates ----

template <class T>
T& Engine::module() {
    for (auto& slot : modules_)
        if (slot.type == std::type_index(typeid(T))) return static_cast<T&>(*slot.module);
    modules_.push_back({std::type_index(typeid(T)), std::make_unique<T>()});
    modulesSorted_ = false;
    return static_cast<T&>(*modules_.back().module);
}

template <class T>
T* Engine::findModule() const {
    for (auto& slot : modules_)
        if (slot.type == std::type_index(typeid(T))) return static_cast<T*>(slot.module.get());
    return nullptr;
}

template <class T>
std::vector<T*> Engine::findObjectsOfType() const {
    std::vector<T*> out;
    auto exact = typeIndex_.find(std::type_index(typeid(T)));
    if constexpr (std::is_final_v<T>) {
        if (exact != typeIndex_.end())
            for (const auto& e : exact->second.entries)
                if (e.item && e.item->object().activeInHierarchy()) out.push_back(static_cast<T*>(e.item));
        return out;
    }
    std::vector<Component*> found;
    for (const auto& [type, list] : typeIndex_) {
        T* probe = nullptr;
        for (const auto& e : list.entries)
            if (e.item) { probe = dynamic_cast<T*>(e.item); break; }
        if (!probe) continue;
        for (const auto& e : list.entries)
            if (e.item && e.item->object().activeInHierarchy()) found.push_back(e.item);
    }
    std::sort(found.begin(), found.end(), [](Component* a, Component* b) { return a->serial() < b->serial(); });
    for (Component* c : found) out.push_back(static_cast<T*>(c));
    return out;
}

template <class T>
T* Engine::findObjectOfType() const {
    auto all = findObjectsOfType<T>();
    return all.empty() ? nullptr : all.front();
}

}  // namespace engine
