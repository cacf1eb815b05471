#pragma once
// The UI module: lays out every running canvas, hit-tests the pointer and the touches against
// the elements, and delivers pointer events and clicks. It runs in frameInput, after the Input
// module (made together with it), so handlers see the frame's input.
//
// Layout runs at the start of each frame and again on demand: hit tests and the input script's
// clicks lay out first whenever UI parts were added, removed, enabled or disabled since the
// last layout. Code that moves rectangles and needs their rects in the same frame (the
// renderer before drawing) calls layoutNow().
//
// Each layout works out every rectangle again, but which objects and parts make up a canvas is
// kept between layouts: a canvas is gathered again only when a UI part under it came, went or
// was switched on or off, when objects with UI parts changed parent, or siblings their order.
// Canvases are laid out in draw order, or on the worker threads in fixed chunks when each of them
// writes only its own rectangles (no slider placing another canvas's rectangle, no dropdown, no
// grid): then the order changes nothing, and the result is the same on any number of threads.
//
// Hit tests go front to back: an open dropdown list, then the screen canvases (highest
// sortingOrder first, within a canvas the last drawn first), then the world canvases, nearest
// first. An element takes hits when it has an enabled graphic with raycastTarget, is on an
// active object, and no enclosing CanvasGroup clears blocksPointer; canvases with
// receivesPointer false are skipped.

#include <map>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "engine/core/Module.h"
#include "engine/core/Ref.h"
#include "engine/ui/UiRect.h"

namespace engine {

class Camera;
class Canvas;
class CanvasGroup;
class GridLayoutGroup;
class Component;
class Dropdown;
class Graphic;
class Object;
class Outline;
class RectTransform;
class Selectable;
class Shadow;

/// One laid-out element, in draw order; valid until the next layout.
struct UiElement {
    Object*        object = nullptr;
    RectTransform* rect = nullptr;
    UiRect         area;                ///< [Unit: canvas units]
    Graphic*       graphic = nullptr;   ///< the enabled graphic on the object, if any
    Selectable*    selectable = nullptr;
    Shadow*        shadow = nullptr;
    Outline*       outline = nullptr;
    float          alpha = 1.f;         ///< [Limit: 0 … 1] product of the enclosing panels' alphas
    bool           raycast = false;     ///< takes pointer hits
    bool           interactable = true; ///< the enclosing panels allow interaction
    int            parent = -1;         ///< index of the nearest enclosing element, or -1
};

struct UiCanvasLayout {
    Canvas* canvas = nullptr;
    float   scale = 1.f;                ///< pixels per canvas unit (screen canvases)
    std::vector<UiElement> elements;    ///< draw order: hierarchy and sibling order
    std::vector<uint32_t>  selectables; ///< the elements with a Selectable, by index, in draw order
};

struct UiHit {
    Object*   object = nullptr;    ///< the element hit, or null
    Canvas*   canvas = nullptr;
    Camera*   camera = nullptr;    ///< the canvas's event camera (null for screen canvases)
    Dropdown* dropdown = nullptr;  ///< set when an entry of an open dropdown list was hit
    int       item = -1;           ///< that entry
    float     distance = 0.f;      ///< [Unit: m] along the ray, world canvases
    explicit operator bool() const { return object != nullptr; }
};

class UiSystem final : public Module {
public:
    const char* name() const override { return "ui"; }
    UiSystem();
    int  order() const override { return -100; }  ///< after Input (-200)
    void frameInput() override;
    void frameRender() override { noticeHierarchy(); }  ///< before the renderer clears the log of moves
    void sceneUnloading() override;

    /// The running engine's UI system, made on first use.
    static UiSystem& get();

    /// Whether the pointer (-1) or the touch with that finger id is over an element that takes
    /// pointer hits (an open dropdown list counts).
    static bool isPointerOverUi(int pointerId = -1);
    /// A screen point (pixels) in the rectangle's own space: canvas units from its pivot.
    /// `camera` is the event's camera for world canvases (null: the canvas's event camera) and
    /// is not used for screen canvases. False when the rectangle is not laid out on a canvas
    /// or the point's ray misses a world canvas.
    static bool screenPointToLocalPointInRectangle(const RectTransform& rect, glm::vec2 screenPoint,
                                                   const Camera* camera, glm::vec2& localPoint);

    UiHit raycast(glm::vec2 screenPoint);
    /// The screen point of the centre of a UI object's rectangle; false with `error` if none.
    bool  screenCenterOf(const Object& target, glm::vec2& screenPoint, std::string& error);

    void layoutNow();
    void ensureLayout() { if (laidOutVersion_ != version_) layoutNow(); }
    /// The canvases as laid out, in draw order: world canvases, then screen canvases.
    const std::vector<UiCanvasLayout>& canvases() const { return layouts_; }
    Dropdown* openDropdown() const;

    // ---- called by the UI components ----
    void structureChanged() { ++version_; }
    /// A UI part on `object` came, went or was switched on or off: the canvases above it gather again.
    void partChanged(const Object& object);
    void addCanvas(Canvas& canvas);
    void removeCanvas(Canvas& canvas);
    void dropdownOpened(Dropdown& dropdown);

private:
    struct PointerState {
        int            id = -1;
        bool           known = false;  ///< position seen before (so a delta exists)
        glm::vec2      position{0.f}, pressPosition{0.f};
        bool           pressed = false;
        Ref<Component> handler;        ///< the PointerHandler that got the press
        Ref<Object>    pressedObject, hovered;
        Ref<Camera>    camera;
        Ref<Dropdown>  listPressed;    ///< an open dropdown list pressed at entry `item`
        int            item = -1;
    };
    struct Group { float alpha = 1.f; bool blocks = true; bool interactable = true; };
    /// The UI parts of one object of a canvas (the first of each kind; groups and the like only
    /// when enabled, the rectangle always).
    struct Parts {
        RectTransform*   rect = nullptr;
        Graphic*         graphic = nullptr;
        CanvasGroup*     group = nullptr;
        GridLayoutGroup* grid = nullptr;
        Selectable*      selectable = nullptr;
        uint8_t          selectableSub = 0;
        Shadow*          shadow = nullptr;
        Outline*         outline = nullptr;
    };
    /// An object of a canvas that takes part in its layout, in the order the layout visits them
    /// (hierarchy and sibling order); objects without rectangle, group or grid are left out.
    struct Node {
        Object*  object = nullptr;
        Parts    parts;
        int      parent = -1;            ///< the nearest enclosing node, -1 for the canvas's own
        uint32_t cellsBegin = 0, cellsEnd = 0;  ///< a grid's cells in `cells`
    };
    struct CanvasParts {
        std::vector<Node>           nodes;
        std::vector<RectTransform*> cells;
        uint64_t epoch = 0;       ///< `epoch_` when gathered
        bool     keep = false;    ///< may be kept (false: gathered again at every layout)
        bool     nested = false;  ///< under another running canvas
        uint64_t nestedEpoch = 0;   ///< `nestingEpoch_` when `nested` was worked out
        uint64_t nestingAtGather = 0;  ///< `nestingEpoch_` when gathered
    };
    struct Placed { UiRect rect; Group group; int index = -1; };
    static Parts partsOf(const Object& o);
    void gather(CanvasParts& parts, Object& o, int parent, bool isRoot);
    void place(UiCanvasLayout& layout, const CanvasParts& parts, bool fresh, std::vector<Placed>& scratch);
    static bool writesOnlyItself(const CanvasParts& parts);
    static void claimRects(Canvas& canvas, const CanvasParts& parts);
    static constexpr size_t layoutChunk = 64;  ///< canvases a worker lays out at a time
    void noticeHierarchy();
    void processPointer(PointerState& s, glm::vec2 position, bool down, bool held, bool up, bool hover);
    void updateControls();

    std::vector<Canvas*>        canvases_;  ///< running canvases, put in draw order by each layout
    std::vector<UiCanvasLayout> layouts_;
    std::vector<CanvasParts> parts_;          ///< of the running canvases, at their layoutSlot_
    std::vector<size_t>      freeParts_;      ///< slots of parts_ free for reuse
    std::vector<Placed> placed_;              ///< scratch of place() on the main thread
    std::vector<uint8_t> freshAt_;            ///< scratch of layoutNow(): each root gathered afresh
    uint64_t epoch_ = 1;                      ///< moves on when every canvas must gather again
    uint64_t nestingEpoch_ = 1;               ///< moves on when canvases may have changed nesting
    uint64_t seenHierarchy_ = 0, seenReparentClears_ = 0, seenSiblingOrder_ = 0;
    size_t   seenReparentLog_ = 0;
    uint64_t version_ = 1, laidOutVersion_ = 0;
    PointerState                mouse_;
    std::map<int, PointerState>   touches_;  ///< touches other than the one driving the pointer
    Ref<Dropdown> openDropdown_;
};

}  // namespace engine
