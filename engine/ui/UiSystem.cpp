#include "engine/ui/UiSystem.h"

#include <algorithm>
#include <typeinfo>

#include "engine/core/Engine.h"
#include "engine/core/Workers.h"
#include "engine/input/Input.h"
#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/Graphic.h"
#include "engine/ui/GridLayoutGroup.h"
#include "engine/ui/Outline.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Shadow.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Toggle.h"

namespace engine {
namespace {

// What a component type is to the UI. Found once per type with dynamic_cast and cached by the
// address of its type_info: a dynamic_cast compares type names, too slow for every component of
// every element of every frame. (Two type_info objects of one type only cost a second entry.)
struct TypeClass {
    enum class Sub : uint8_t { None, Slider, Dropdown, Toggle, Shadow, Outline };
    bool              ui = false;
    UiComponent::Kind kind = UiComponent::Kind::Rect;
    Sub               sub = Sub::None;
};

TypeClass classify(const Component& c) {
    static std::vector<std::pair<const std::type_info*, TypeClass>> cache;
    // In front of the list, one slot per hash of the type's address: a scene's few dozen types
    // rarely share one, and the walk asks for every component of every element of every frame.
    static std::pair<const std::type_info*, TypeClass> recent[256] = {};
    const std::type_info* type = &typeid(c);
    auto& slot = recent[(reinterpret_cast<uintptr_t>(type) >> 3) & 255];
    if (slot.first == type) return slot.second;
    for (const auto& [t, k] : cache)
        if (t == type) {
            slot = {t, k};
            return k;
        }
    TypeClass k;
    if (const auto* ui = dynamic_cast<const UiComponent*>(&c)) {
        using S = TypeClass::Sub;
        k.ui = true;
        k.kind = ui->uiKind();
        k.sub = dynamic_cast<const Slider*>(ui)     ? S::Slider
              : dynamic_cast<const Dropdown*>(ui)   ? S::Dropdown
              : dynamic_cast<const Toggle*>(ui)     ? S::Toggle
              : dynamic_cast<const Shadow*>(ui)     ? S::Shadow
              : dynamic_cast<const Outline*>(ui)    ? S::Outline
                                                    : S::None;
    }
    cache.emplace_back(type, k);
    return k;
}

RectTransform* rectOf(const Object& o) {
    for (const auto& c : o.components())
        if (const TypeClass k = classify(*c); k.ui && k.kind == UiComponent::Kind::Rect)
            return static_cast<RectTransform*>(c.get());
    return nullptr;
}

// The first running PointerHandler on the object or its nearest parent that has one.
Component* handlerFor(Object* o) {
    for (; o; o = o->parent())
        for (const auto& c : o->components())
            if (c->isLive() && dynamic_cast<PointerHandler*>(c.get())) return c.get();
    return nullptr;
}

PointerHandler* asHandler(const Ref<Component>& c) {
    Component* comp = c.get();
    return comp && comp->isLive() ? dynamic_cast<PointerHandler*>(comp) : nullptr;
}

bool nestedInCanvas(const Canvas& c) {
    for (Object* p = c.object().parent(); p; p = p->parent())
        for (const auto& comp : p->components())
            if (const TypeClass k = classify(*comp); k.ui && k.kind == UiComponent::Kind::Canvas && comp->isLive())
                return true;
    return false;
}

// Whether an object or anything under it carries a UI part (running or not).
bool carriesUi(const Object& o) {
    for (const auto& c : o.components())
        if (classify(*c).ui) return true;
    for (const auto& ch : o.children())
        if (carriesUi(*ch)) return true;
    return false;
}

// Whether an object or anything under it carries a switched-off rectangle: a layout counts it
// all the same, so it can come into a layout without ever going live. (Other parts count only
// when enabled, and enabling one makes it live.)
bool carriesDisabledRect(const Object& o) {
    for (const auto& c : o.components())
        if (!c->enabled())
            if (const TypeClass k = classify(*c); k.ui && k.kind == UiComponent::Kind::Rect) return true;
    for (const auto& ch : o.children())
        if (carriesDisabledRect(*ch)) return true;
    return false;
}

// Whether a canvas's object has another canvas somewhere under it.
bool holdsCanvases(const Object& o) {
    for (const auto& ch : o.children()) {
        for (const auto& c : ch->components())
            if (const TypeClass k = classify(*c); k.ui && k.kind == UiComponent::Kind::Canvas) return true;
        if (holdsCanvases(*ch)) return true;
    }
    return false;
}

bool locateForInput(const Object& target, glm::vec2& point, std::string& error) {
    return UiSystem::get().screenCenterOf(target, point, error);
}

}  // namespace

// One pass over the object's components; the first of each kind counts (groups and the like
// only when enabled; the rectangle always).
UiSystem::Parts UiSystem::partsOf(const Object& o) {
    Parts p;
    for (const auto& comp : o.components()) {
        const TypeClass k = classify(*comp);
        if (!k.ui) continue;
        Component* c = comp.get();
        const bool on = c->enabled();
        switch (k.kind) {
            case UiComponent::Kind::Rect: if (!p.rect) p.rect = static_cast<RectTransform*>(c); break;
            case UiComponent::Kind::Graphic: if (on && !p.graphic) p.graphic = static_cast<Graphic*>(c); break;
            case UiComponent::Kind::Group: if (on && !p.group) p.group = static_cast<CanvasGroup*>(c); break;
            case UiComponent::Kind::Layout: if (on && !p.grid) p.grid = static_cast<GridLayoutGroup*>(c); break;
            case UiComponent::Kind::Selectable:
                if (on && !p.selectable) {
                    p.selectable = static_cast<Selectable*>(static_cast<UiComponent*>(c));
                    p.selectableSub = uint8_t(k.sub);
                }
                break;
            case UiComponent::Kind::Effect:
                if (on && k.sub == TypeClass::Sub::Shadow && !p.shadow) p.shadow = static_cast<Shadow*>(c);
                if (on && k.sub == TypeClass::Sub::Outline && !p.outline) p.outline = static_cast<Outline*>(c);
                break;
            case UiComponent::Kind::Canvas: break;
        }
    }
    return p;
}

UiSystem::UiSystem() {
    Engine::get().module<Input>();  // the UI reads it every frame, so it must run first
    Input::setTargetLocator(&locateForInput);
}

UiSystem& UiSystem::get() { return Engine::get().module<UiSystem>(); }

void UiSystem::addCanvas(Canvas& c) {
    if (std::find(canvases_.begin(), canvases_.end(), &c) == canvases_.end()) canvases_.push_back(&c);
    if (c.layoutSlot_ == SIZE_MAX) {
        if (freeParts_.empty()) {
            c.layoutSlot_ = parts_.size();
            parts_.emplace_back();
        } else {
            c.layoutSlot_ = freeParts_.back();
            freeParts_.pop_back();
            parts_[c.layoutSlot_] = CanvasParts{};
        }
    }
    c.layoutStale_ = true;
    // Canvases under it are no longer laid out on their own (nor those under them afterwards).
    if (holdsCanvases(c.object())) ++nestingEpoch_;
    ++version_;
}

void UiSystem::removeCanvas(Canvas& c) {
    std::erase(canvases_, &c);
    if (c.layoutSlot_ < parts_.size()) {
        parts_[c.layoutSlot_] = CanvasParts{};
        freeParts_.push_back(c.layoutSlot_);
    }
    c.layoutSlot_ = SIZE_MAX;
    c.layoutStale_ = true;
    if (holdsCanvases(c.object())) ++nestingEpoch_;
    ++version_;
}

void UiSystem::partChanged(const Object& object) {
    for (const Object* o = &object; o; o = o->parent())
        for (const auto& comp : o->components())
            if (typeid(*comp) == typeid(Canvas)) static_cast<Canvas*>(comp.get())->layoutStale_ = true;
}

// Objects that changed parent since the last look: if any of them carries UI parts, every
// canvas gathers again. The log names each moved object once until it is cleared, so when the
// moves counted do not match the entries added, some move may be missing and every canvas
// gathers again too. So does a change of sibling order.
void UiSystem::noticeHierarchy() {
    const uint64_t hierarchy = Transform::hierarchyVersion();
    const uint64_t clears = Transform::reparentLogClears();
    const uint64_t order = Object::siblingOrderVersion();
    const auto& log = Transform::reparentLog();
    if (order != seenSiblingOrder_) ++epoch_;
    if (hierarchy != seenHierarchy_) {
        // Cleared once since the last look (the renderer does so each frame, after this module's
        // render step has looked): complete only if no move came between that look and the clear.
        const uint64_t moves = hierarchy - seenHierarchy_;
        size_t from = 0;
        bool complete = false;
        if (clears == seenReparentClears_) {
            from = seenReparentLog_;
            complete = log.size() >= from && moves == log.size() - from;
        } else if (clears == seenReparentClears_ + 1) {
            complete = moves == log.size();
        }
        bool ui = !complete;
        for (size_t i = from; !ui && i < log.size(); ++i)
            if (const Transform* t = log[i]) ui = carriesUi(t->object());
        if (ui) {
            ++epoch_;
            ++nestingEpoch_;
        }
    }
    seenHierarchy_ = hierarchy;
    seenReparentClears_ = clears;
    seenReparentLog_ = log.size();
    seenSiblingOrder_ = order;
}

void UiSystem::dropdownOpened(Dropdown& d) {
    if (Dropdown* other = openDropdown_.get(); other && other != &d) other->hide();
    openDropdown_ = &d;
}

Dropdown* UiSystem::openDropdown() const {
    Dropdown* d = openDropdown_.get();
    return d && d->expanded() ? d : nullptr;
}

void UiSystem::sceneUnloading() {
    mouse_ = PointerState{};
    touches_.clear();
    openDropdown_ = nullptr;
}

// ---- layout -----------------------------------------------------------------------------------

void UiSystem::layoutNow() {
    laidOutVersion_ = version_;
    noticeHierarchy();
    // The running canvases are kept in draw order (a total order: serials differ), so that a
    // frame in which none came, went or changed its order only checks it.
    auto drawOrder = [](const Canvas* a, const Canvas* b) {
        const bool aScreen = a->mode == CanvasMode::Screen, bScreen = b->mode == CanvasMode::Screen;
        if (aScreen != bScreen) return bScreen;  // world canvases first
        if (aScreen && a->sortingOrder != b->sortingOrder) return a->sortingOrder < b->sortingOrder;
        return a->serial() < b->serial();
    };
    if (!std::is_sorted(canvases_.begin(), canvases_.end(), drawOrder)) std::sort(canvases_.begin(), canvases_.end(), drawOrder);
    std::vector<std::pair<Canvas*, CanvasParts*>> roots;
    roots.reserve(canvases_.size());
    for (Canvas* c : canvases_) {
        CanvasParts& parts = parts_[c->layoutSlot_];
        if (parts.nestedEpoch != nestingEpoch_) {
            parts.nested = nestedInCanvas(*c);
            parts.nestedEpoch = nestingEpoch_;
        }
        if (!parts.nested) roots.push_back({c, &parts});
    }
    layouts_.resize(roots.size());
    freshAt_.assign(roots.size(), 0);
    for (size_t i = 0; i < roots.size(); ++i) {
        auto [canvas, parts] = roots[i];
        // Gathered afresh also when nesting may have changed: a canvas that was laid out as part
        // of another one named that one in its rectangles.
        const bool fresh = canvas->layoutStale_ || !parts->keep || parts->epoch != epoch_ ||
                           parts->nestingAtGather != nestingEpoch_;
        if (fresh) {
            parts->nodes.clear();
            parts->cells.clear();
            parts->keep = true;
            gather(*parts, canvas->object(), -1, true);
            parts->epoch = epoch_;
            parts->nestingAtGather = nestingEpoch_;
            canvas->layoutStale_ = false;
        }
        freshAt_[i] = fresh;
        UiCanvasLayout& l = layouts_[i];
        l.canvas = canvas;
        l.scale = canvas->scaleFactor();
        l.elements.clear();
        l.selectables.clear();
    }
    // Canvases are laid out one after another, unless every one of them writes only its own
    // rectangles: then the order does not matter and they go to the workers, in fixed chunks
    // (a battle's health bars are thousands of small canvases). A slider may place a rectangle of
    // another canvas, a dropdown names its caption anywhere, a grid arranges objects of its own:
    // any of these lays every canvas out in order, as before.
    bool alone = Workers::threads() > 1 && roots.size() >= 2 * layoutChunk;
    if (alone) {
        // Asked on the workers too (it reads every slider), each chunk into its own slot.
        const size_t chunks = (roots.size() + layoutChunk - 1) / layoutChunk;
        std::vector<uint8_t> chunkAlone(chunks, 1);
        Workers::forChunks(roots.size(), layoutChunk, [&](size_t begin, size_t end) {
            for (size_t i = begin; i < end; ++i)
                if (!writesOnlyItself(*roots[i].second)) {
                    chunkAlone[begin / layoutChunk] = 0;
                    return;
                }
        });
        alone = std::find(chunkAlone.begin(), chunkAlone.end(), uint8_t(0)) == chunkAlone.end();
    }
    if (!alone) {
        for (size_t i = 0; i < roots.size(); ++i) place(layouts_[i], *roots[i].second, freshAt_[i], placed_);
        return;
    }
    // A rectangle's canvas is a reference counted by the canvas it names, and a rectangle that
    // moved between canvases lets go of another one: so those are set here, in order, and the
    // layout on the workers finds them set.
    for (size_t i = 0; i < roots.size(); ++i)
        if (freshAt_[i]) claimRects(*roots[i].first, *roots[i].second);
    Workers::forChunks(roots.size(), layoutChunk, [&](size_t begin, size_t end) {
        std::vector<Placed> scratch;
        for (size_t i = begin; i < end; ++i) place(layouts_[i], *roots[i].second, freshAt_[i], scratch);
    });
}

void UiSystem::claimRects(Canvas& canvas, const CanvasParts& cp) {
    for (const Node& n : cp.nodes)
        if (n.parts.rect && n.parts.rect->canvas_.get() != &canvas) n.parts.rect->canvas_ = &canvas;
}

// Whether laying a canvas out writes nothing outside it: no dropdown or grid, and each slider's
// parts are rectangles of this canvas's own objects as gathered.
bool UiSystem::writesOnlyItself(const CanvasParts& cp) {
    auto own = [&](const RectTransform* r) {
        if (!r) return true;
        for (const Node& n : cp.nodes)
            if (n.parts.rect == r) return true;
        return false;
    };
    for (const Node& n : cp.nodes) {
        if (n.parts.grid) return false;
        if (!n.parts.selectable) continue;
        if (n.parts.selectableSub == uint8_t(TypeClass::Sub::Dropdown)) return false;
        if (n.parts.selectableSub == uint8_t(TypeClass::Sub::Slider)) {
            const auto* slider = static_cast<const Slider*>(n.parts.selectable);
            if (!own(slider->fillRect.get()) || !own(slider->handleRect.get())) return false;
        }
    }
    return true;
}

// Records the objects of a canvas that take part in its layout, in the order the layout visits
// them: the object, then its active children in sibling order.
void UiSystem::gather(CanvasParts& cp, Object& o, int parent, bool isRoot) {
    const Parts p = partsOf(o);
    int self = parent;
    if (isRoot || p.rect || p.group || p.grid) {
        self = int(cp.nodes.size());
        Node n;
        n.object = &o;
        n.parts = p;
        n.parent = parent;
        if (p.rect && !p.rect->enabled()) cp.keep = false;  // it could leave without a word
        if (p.grid) {
            n.cellsBegin = uint32_t(cp.cells.size());
            for (const auto& child : o.children())
                if (child->activeSelf())
                    if (RectTransform* cr = rectOf(*child)) cp.cells.push_back(cr);
            n.cellsEnd = uint32_t(cp.cells.size());
        }
        cp.nodes.push_back(n);
    }
    for (const auto& child : o.children()) {
        if (child->activeSelf()) gather(cp, *child, self, false);
        else if (cp.keep && carriesDisabledRect(*child)) cp.keep = false;  // could come without a word
    }
}

// Works out the rectangles of a gathered canvas: each object's from its enclosing one's, in the
// order gathered, with the same steps as a walk over the hierarchy.
void UiSystem::place(UiCanvasLayout& l, const CanvasParts& cp, bool fresh, std::vector<Placed>& placed) {
    placed.resize(cp.nodes.size());
    const UiRect root = l.canvas->rootRect();
    std::vector<RectTransform*> cells;
    constexpr size_t ahead = 4;  // the parts are scattered over the heap: ask for them early
    for (size_t i = 0; i < cp.nodes.size(); ++i) {
        if (i + ahead < cp.nodes.size()) {
            const Parts& next = cp.nodes[i + ahead].parts;
            __builtin_prefetch(next.rect);
            __builtin_prefetch(next.graphic);
            __builtin_prefetch(next.selectable);
        }
        const Node& n = cp.nodes[i];
        const Parts& p = n.parts;
        const bool isRoot = n.parent < 0;
        const UiRect& parentRect = isRoot ? root : placed[size_t(n.parent)].rect;
        Group group = isRoot ? Group{} : placed[size_t(n.parent)].group;
        const int parent = isRoot ? -1 : placed[size_t(n.parent)].index;
        const UiRect r = p.rect && !isRoot ? layoutRect(*p.rect, parentRect) : parentRect;
        if (p.group) {
            group.alpha *= std::clamp(p.group->alpha, 0.f, 1.f);
            group.blocks = group.blocks && p.group->blocksPointer;
            group.interactable = group.interactable && p.group->interactable;
        }
        int index = parent;
        if (p.rect) {
            p.rect->canvasRect_ = r;
            // Only a layout sets it, and a rectangle leaving clears it (and makes its canvas
            // gather again), so a kept canvas's rectangles point at it still. (A layout on the
            // workers has set it before, on the main thread: see claimRects.)
            if (fresh && p.rect->canvas_.get() != l.canvas) p.rect->canvas_ = l.canvas;
            UiElement e;
            e.object = n.object;
            e.rect = p.rect;
            e.area = r;
            e.graphic = p.graphic;
            e.selectable = p.selectable;
            e.shadow = p.shadow;
            e.outline = p.outline;
            e.alpha = group.alpha;
            e.interactable = group.interactable;
            e.raycast = p.graphic && p.graphic->raycastTarget && group.blocks;
            e.parent = parent;
            if (p.graphic) p.graphic->groupAlpha_ = group.alpha;
            if (p.selectable) {
                p.selectable->groupInteractable_ = group.interactable;
                // Controls place their parts before the parts are laid out.
                if (p.selectableSub == uint8_t(TypeClass::Sub::Slider)) static_cast<Slider*>(p.selectable)->updateVisuals();
                else if (p.selectableSub == uint8_t(TypeClass::Sub::Dropdown)) {
                    auto* dropdown = static_cast<Dropdown*>(p.selectable);
                    Text* caption = dropdown->captionText.get();
                    if (caption && dropdown->value() < int(dropdown->options.size()))
                        caption->text = dropdown->options[size_t(dropdown->value())];
                }
            }
            index = int(l.elements.size());
            if (e.selectable) l.selectables.push_back(uint32_t(index));
            l.elements.push_back(e);
        }
        if (p.grid) {
            cells.assign(cp.cells.begin() + n.cellsBegin, cp.cells.begin() + n.cellsEnd);
            p.grid->arrange(r.size(), cells);
        }
        placed[i] = {r, group, index};
    }
}

// ---- hit tests ----------------------------------------------------------------------------------

UiHit UiSystem::raycast(glm::vec2 screen) {
    ensureLayout();
    if (Dropdown* d = openDropdown()) {
        const RectTransform* r = d->object().get<RectTransform>();
        Canvas* c = r ? r->canvas() : nullptr;
        glm::vec2 q;
        if (c && c->screenToCanvas(screen, nullptr, q))
            for (int i = 0; i < int(d->options.size()); ++i)
                if (d->itemRect(i).contains(q)) return {&d->object(), c, c->pointerCamera(), d, i, 0.f};
    }
    auto firstHit = [](const UiCanvasLayout& l, glm::vec2 q) -> Object* {
        for (auto it = l.elements.rbegin(); it != l.elements.rend(); ++it)
            if (it->raycast && it->area.contains(q)) return it->object;
        return nullptr;
    };
    for (auto it = layouts_.rbegin(); it != layouts_.rend(); ++it) {
        const Canvas* c = it->canvas;
        if (c->mode != CanvasMode::Screen || !c->receivesPointer) continue;
        if (Object* o = firstHit(*it, screen / it->scale)) return {o, it->canvas, nullptr, nullptr, -1, 0.f};
    }
    UiHit best;
    for (const UiCanvasLayout& l : layouts_) {
        if (l.canvas->mode != CanvasMode::World || !l.canvas->receivesPointer) continue;
        Camera* cam = l.canvas->pointerCamera();
        glm::vec2 q;
        float distance = 0.f;
        if (!cam || !l.canvas->screenToCanvas(screen, cam, q, &distance)) continue;
        if (best && distance >= best.distance) continue;
        if (Object* o = firstHit(l, q)) best = {o, l.canvas, cam, nullptr, -1, distance};
    }
    return best;
}

bool UiSystem::isPointerOverUi(int pointerId) {
    UiSystem& ui = get();
    const Input& in = Input::get();
    if (pointerId < 0) return bool(ui.raycast(in.pointer()));
    for (const Touch& t : in.touches())
        if (t.fingerId == pointerId) return bool(ui.raycast(t.position));
    return false;
}

bool UiSystem::screenPointToLocalPointInRectangle(const RectTransform& rect, glm::vec2 screen, const Camera* camera,
                                                  glm::vec2& local) {
    if (Engine::exists()) get().ensureLayout();
    const Canvas* c = rect.canvas();
    glm::vec2 q;
    if (!c || !c->screenToCanvas(screen, camera, q)) return false;
    const UiRect& r = rect.canvasRect();
    local = q - (r.min + r.size() * rect.pivot);
    return true;
}

bool UiSystem::screenCenterOf(const Object& target, glm::vec2& point, std::string& error) {
    ensureLayout();
    const RectTransform* r = target.get<RectTransform>();
    const Canvas* c = r ? r->canvas() : nullptr;
    if (!c) {
        error = "UI object " + target.path() + " is not on a running canvas";
        return false;
    }
    if (!c->canvasToScreen(r->canvasRect().center(), point)) {
        error = "UI object " + target.path() + " is not in front of its canvas's camera";
        return false;
    }
    return true;
}

// ---- events -----------------------------------------------------------------------------------

void UiSystem::frameInput() {
    layoutNow();
    if (Dropdown* d = openDropdown()) d->hoveredItem_ = -1;
    const Input& in = Input::get();

    // The pointer: the mouse, or the first finger while it drives the pointer.
    const bool held = in.button(0);
    if (in.buttonDown(0)) mouse_.id = in.pointerFromTouch() ? in.primaryFinger() : -1;
    processPointer(mouse_, in.pointer(), in.buttonDown(0), held, in.buttonUp(0), !in.pointerFromTouch() || held);

    // Every other finger is a pointer of its own.
    for (const Touch& t : in.touches()) {
        auto it = touches_.find(t.fingerId);
        if (it == touches_.end()) {
            if (t.phase != TouchPhase::Began || t.fingerId == in.primaryFinger()) continue;
            it = touches_.emplace(t.fingerId, PointerState{}).first;
            it->second.id = t.fingerId;
        }
        const bool ended = t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
        processPointer(it->second, t.position, t.phase == TouchPhase::Began, !ended, ended, !ended);
    }
    std::erase_if(touches_, [&](const auto& entry) {
        for (const Touch& t : in.touches())
            if (t.fingerId == entry.first) return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
        return true;
    });
    updateControls();
}

void UiSystem::processPointer(PointerState& s, glm::vec2 position, bool down, bool held, bool up, bool hover) {
    const glm::vec2 delta = s.known ? position - s.position : glm::vec2(0.f);
    s.position = position;
    s.known = true;
    UiHit hit = raycast(position);
    s.hovered = hover ? hit.object : nullptr;
    if (hover && hit.dropdown) hit.dropdown->hoveredItem_ = hit.item;

    auto event = [&] {
        PointerEventData e;
        e.position = position;
        e.delta = delta;
        e.pressPosition = s.pressPosition;
        e.pointerId = s.id;
        e.pressEventCamera = s.camera.get();
        e.pressedObject = s.pressedObject.get();
        return e;
    };

    if (down) {
        s.pressed = true;
        s.pressPosition = position;
        s.camera = hit.camera;
        s.pressedObject = hit.object;
        s.handler = nullptr;
        s.listPressed = nullptr;
        s.item = -1;
        if (Dropdown* open = openDropdown()) {
            // With a list open, a press either picks an entry or only closes the list.
            if (hit.dropdown == open) {
                s.listPressed = open;
                s.item = hit.item;
            } else {
                open->hide();
                openDropdown_ = nullptr;
            }
        } else if (Component* h = handlerFor(hit.object)) {
            s.handler = h;
            dynamic_cast<PointerHandler*>(h)->onPointerDown(event());
        }
    } else if (s.pressed && held && delta != glm::vec2(0.f)) {
        if (PointerHandler* h = asHandler(s.handler)) h->onDrag(event());
    }

    if (up && s.pressed) {
        s.pressed = false;
        hit = raycast(position);  // handlers may have changed the UI since the press
        if (Dropdown* list = s.listPressed.get()) {
            if (hit.dropdown == list && hit.item == s.item) list->setValue(s.item);
            list->hide();
            if (openDropdown_.get() == list) openDropdown_ = nullptr;
        } else if (PointerHandler* h = asHandler(s.handler)) {
            const PointerEventData e = event();
            Component* pressedHandler = s.handler.get();
            h->onPointerUp(e);
            if (asHandler(s.handler) && handlerFor(hit.object) == pressedHandler) h->onPointerClick(e);
        }
        s.handler = nullptr;
        s.listPressed = nullptr;
        s.item = -1;
    }
}

void UiSystem::updateControls() {
    ensureLayout();
    // Only the elements with a control: a battle's canvases hold several elements for each one.
    for (UiCanvasLayout& l : layouts_)
        for (uint32_t i : l.selectables) l.elements[i].selectable->hovered_ = l.elements[i].selectable->pressed_ = false;

    auto mark = [](const PointerState& s) {
        for (Object* o = s.hovered.get(); o; o = o->parent())
            for (const auto& c : o->components())
                if (auto* sel = dynamic_cast<Selectable*>(c.get()); sel && sel->isLive()) sel->hovered_ = true;
        if (s.pressed)
            if (auto* sel = dynamic_cast<Selectable*>(s.handler.get()); sel && sel->isLive()) sel->pressed_ = true;
    };
    mark(mouse_);
    for (const auto& [id, s] : touches_) mark(s);

    for (UiCanvasLayout& l : layouts_)
        for (uint32_t i : l.selectables) {
            const UiElement& e = l.elements[i];
            Selectable* sel = e.selectable;
            Graphic* target = sel->targetGraphic ? sel->targetGraphic.get() : e.graphic;
            if (target) {
                const ColorBlock& c = sel->colors;
                switch (sel->state()) {
                    case SelectableState::Normal: target->setTint(c.normalColor); break;
                    case SelectableState::Highlighted: target->setTint(c.highlightedColor); break;
                    case SelectableState::Pressed: target->setTint(c.pressedColor); break;
                    case SelectableState::Disabled: target->setTint(c.disabledColor); break;
                }
            }
            if (classify(*sel).sub == TypeClass::Sub::Toggle)
                if (Graphic* mark = static_cast<Toggle*>(sel)->graphic.get())
                    mark->setTint({1.f, 1.f, 1.f, static_cast<Toggle*>(sel)->isOn() ? 1.f : 0.f});
        }
}

}  // namespace engine
