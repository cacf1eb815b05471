/*
 * Builds object trees for scenes, single objects and templates from JSON. Each entry point creates
 * a Builder, whose make and apply build the tree recursively and queue every component's values;
 * the entry point then sets ctx.resolvePath, and resolveFields reads the queued values. That order
 * is required, since a field may name an object that comes later in the file. Errors gather in the
 * shared ReadContext, whose path is updated along the way so that a message points at the
 * offending JSON.
 */
#include "engine/core/ContentLoader.h"

#include <set>

#include "engine/core/Assets.h"
#include "engine/core/Engine.h"
#include "engine/core/Object.h"
#include "engine/core/Screen.h"

namespace engine {
namespace {
constexpr float kMaxPosition = 1e6f;  // [Unit: m] farthest authored position on any axis

// Holds plain pointers into the document and the object tree, so both must outlive
// resolveFields().
struct PendingFields {
    Component*  component;
    const Json* values;
    std::string path;
};

// Two passes: build every object and component of a file, then set the fields, so that a
// reference may name any object of the file.
class Builder {
public:
    explicit Builder(std::string file) { ctx_.file = std::move(file); }

    ReadContext& ctx() { return ctx_; }
    const std::string& error() const { return ctx_.error; }

    /// A new object from `j`; null on error.
    std::unique_ptr<Object> make(const Json& j, const std::string& path, const std::string& defaultName) {
        ctx_.path = path;
        if (!j.is_object()) { ctx_.fail("expected an object"); return nullptr; }
        std::unique_ptr<Object> made;
        if (j.contains("template")) {
            ctx_.path = path + "/template";
            if (!j["template"].is_string()) { ctx_.fail("expected a template name"); return nullptr; }
            const std::string name = j["template"].get<std::string>();
            std::string why;
            Object* t = Engine::get().templateByName(name, why);
            if (!t) { ctx_.fail(why); return nullptr; }
            CopyMap map;
            // The copy starts with the template's own content; the keys of `j` are then applied on
            // top of it, so an instance lists only what differs.
            made = Engine::get().copyTree(*t, map);
        } else {
            made = std::make_unique<Object>(defaultName);
        }
        // Only an object with a template name lets its children override by name; on a fresh
        // object each listed child is added.
        if (!apply(j, path, *made, made->templateName().empty() ? false : true)) return nullptr;
        return made;
    }

    /// Applies the values of `j` to `o`; children named like an existing child of a template
    /// copy override that child instead of adding one.
    bool apply(const Json& j, const std::string& path, Object& o, bool overriding) {
        ctx_.path = path;
        if (!j.is_object()) return ctx_.fail("expected an object");
        bool offHere = false;  // "onlyOn" another kind of screen: applied after "active"
        for (auto it = j.begin(); it != j.end(); ++it) {
            const std::string& key = it.key();
            const Json& v = it.value();
            ctx_.path = path + "/" + key;
            if (key == "template") {
                continue;  // handled by make()
            } else if (key == "name") {
                if (!v.is_string() || v.get<std::string>().empty()) return ctx_.fail("expected a non-empty name");
                o.setName(v.get<std::string>());
            } else if (key == "tag") {
                if (!v.is_string() || v.get<std::string>().empty()) return ctx_.fail("expected a tag name");
                o.setTag(v.get<std::string>());
            } else if (key == "layer") {
                // Read as 64-bit before the range test: 4294967296 cut to 32 bits would become 0
                // and pass as a valid layer. A number written as 3.0 is refused, since it is not
                // an integer in JSON terms.
                if (!v.is_number_integer() || v.get<int64_t>() < 0 || v.get<int64_t>() > 31)
                    return ctx_.fail("expected a layer 0 … 31");
                o.setLayer(v.get<int>());
            } else if (key == "active") {
                if (!v.is_boolean()) return ctx_.fail("expected true or false");
                o.setActive(v.get<bool>());
            } else if (key == "onlyOn") {
                if (!v.is_string() || (v != "touch" && v != "desktop"))
                    return ctx_.fail("expected \"touch\" or \"desktop\"");
                // True when the wanted screen is not the present one: "touch" on a desktop gives
                // true != false, so the object goes off; "desktop" on a desktop gives false !=
                // false, so it stays as "active" left it.
                offHere = (v == "touch") != Screen::touchScreen();
            } else if (key == "position" || key == "scale") {
                glm::vec3 p;
                // Read through a local value, so a vector that fails to read or breaks a limit
                // never reaches the transform.
                if (!Codec<glm::vec3>::read(p, v, ctx_)) return false;
                // Past a million metres float positions lose whole metres; a scale of 0 or less
                // folds the object and its colliders flat or inside out.
                if (key == "position" && glm::any(glm::greaterThan(glm::abs(p), glm::vec3(kMaxPosition))))
                    return ctx_.fail("a position lies within 1000000 m of the origin");
                if (key == "scale" && !glm::all(glm::greaterThan(p, glm::vec3(0.f))))
                    return ctx_.fail("a scale is positive on every axis");
                if (key == "position") o.transform().setLocalPosition(p);
                else o.transform().setLocalScale(p);
            } else if (key == "rotation") {
                glm::quat q;
                if (!Codec<glm::quat>::read(q, v, ctx_)) return false;
                o.transform().setLocalRotation(q);
            } else if (key == "components") {
                if (!v.is_array()) return ctx_.fail("expected a list of components");
                for (size_t i = 0; i < v.size(); ++i)
                    if (!component(o, v[i], path + "/components/" + std::to_string(i))) return false;
            } else if (key == "children") {
                if (!v.is_array()) return ctx_.fail("expected a list of objects");
                for (size_t i = 0; i < v.size(); ++i) {
                    const std::string childPath = path + "/children/" + std::to_string(i);
                    const Json& c = v[i];
                    Object* existing = nullptr;
                    // An override needs a name and no "template" of its own. In an instance of a
                    // template with a child "Sword", {"name": "Sword", "active": false} switches
                    // that child off; an entry without a name, or with one the copy lacks, adds a
                    // new child.
                    if (overriding && c.is_object() && !c.contains("template") && c.contains("name") && c["name"].is_string())
                        existing = o.findChild(c["name"].get<std::string>());
                    if (existing) {
                        // Passing true on lets the override reach grandchildren by name as well.
                        if (!apply(c, childPath, *existing, true)) return false;
                        continue;
                    }
                    // "Object" is only the fallback; a "name" key in the child, or the name of a
                    // copied template, takes its place.
                    auto child = make(c, childPath, "Object");
                    if (!child) return false;
                    ContentLoader::attach(o, std::move(child));
                }
            } else {
                return ctx_.fail("unknown key " + engine::quoted(key));
            }
        }
        // Done after the loop, so "active": true cannot switch the object back on, whatever order
        // the keys come in.
        if (offHere) o.setActive(false);
        return true;
    }

    // Sets the values of every queued component in the order they were queued, and stops at the
    // first failure. Call it once the whole tree stands and ctx().resolvePath is set.
    bool resolveFields() {
        for (auto& p : pending_) {
            ctx_.path = p.path;
            if (!readComponentFields(*p.component, *p.values, ctx_)) return false;
            const auto problem = ComponentAccess::fieldProblem(*p.component);  // field, reason
            if (!problem.second.empty()) return ctx_.at(problem.first, [&] { return ctx_.fail(problem.second); });
        }
        // A separate loop, so that when a component's onFieldsLoaded runs, the fields of all the
        // others in this build are already set.
        for (auto& p : pending_) ComponentAccess::fieldsLoaded(*p.component);
        return true;
    }

private:
    // Finds or creates the component but leaves its values for resolveFields(). Creation has to
    // come first, so that a reference to a component further down the file has something to point
    // at.
    bool component(Object& o, const Json& j, const std::string& path) {
        ctx_.path = path;
        if (!j.is_object()) return ctx_.fail("expected a component {\"type\": …}");
        ctx_.path = path + "/type";
        if (!j.contains("type") || !j["type"].is_string()) return ctx_.fail("expected the component's type name");
        const std::string typeName = j["type"].get<std::string>();
        const TypeInfo* type = TypeRegistry::global().find(typeName);
        if (!type) return ctx_.fail("unknown component type " + engine::quoted(typeName));
        Component* c = nullptr;
        // Only the first component of the type is matched, and this also holds for an object not
        // made from a template: a second entry of the same type sets the same component again, its
        // values being read after the first entry's.
        for (const auto& existing : o.components())  // an instance's override sets the copy's own
            if (existing->typeInfo() == type) { c = existing.get(); break; }
        if (!c) {
            // A registered type may have no create function; it is then known by name but refused
            // here.
            auto made = type->create ? type->create() : nullptr;
            if (!made) return ctx_.fail("component type " + engine::quoted(typeName) + " cannot be made from content");
            c = &o.addComponent(std::move(made));
        }
        pending_.push_back({c, &j, path});
        return true;
    }

    ReadContext ctx_;
    std::vector<PendingFields> pending_;
};

// Names of the templates whose trees are being built at this moment. The transparent std::less<>
// allows a lookup by string_view without making a string.
std::set<std::string, std::less<>>& templatesLoading() {
    static std::set<std::string, std::less<>> names;
    return names;
}

}  // namespace

// Links the two by hand: the child takes its parent's domain, and the parent takes ownership. The
// move comes last because it leaves `child` empty.
void ContentLoader::attach(Object& parent, std::unique_ptr<Object> child) {
    child->parent_ = &parent;
    child->domain_ = parent.domain_;
    parent.children_.push_back(std::move(child));
}

// Fills `roots` with the scene's top-level objects. A failure while building or reading fields
// leaves the list empty; one in the checks of the document itself returns before the list is
// touched.
bool ContentLoader::buildScene(const Json& doc, const std::string& file, std::vector<std::unique_ptr<Object>>& roots,
                               std::string& error) {
    Builder b(file);
    ReadContext& ctx = b.ctx();
    if (!doc.is_object()) { ctx.fail("expected a scene {\"objects\": […]}"); error = b.error(); return false; }
    // Any other top-level key is an error, so a misspelt "objects" is named in the message. "name"
    // is accepted but not used here.
    for (auto it = doc.begin(); it != doc.end(); ++it)
        if (it.key() != "objects" && it.key() != "name") {
            ctx.path = "/" + it.key();
            ctx.fail("unknown key " + engine::quoted(it.key()));
            error = b.error();
            return false;
        }
    ctx.path = "/objects";
    if (!doc.contains("objects") || !doc["objects"].is_array()) {
        ctx.fail("expected a list of objects");
        error = b.error();
        return false;
    }
    roots.clear();
    const Json& objects = doc["objects"];
    for (size_t i = 0; i < objects.size(); ++i) {
        auto o = b.make(objects[i], "/objects/" + std::to_string(i), "Object");
        if (!o) { error = b.error(); roots.clear(); return false; }
        roots.push_back(std::move(o));
    }
    // Resolves "Gate/Door/Lock" by finding a root called "Gate" and asking it for "Door/Lock".
    // Roots may share a name: if the first has no such path below it, the search goes on to the
    // next.
    ctx.resolvePath = [&roots](std::string_view path) -> Object* {
        const size_t slash = path.find('/');
        const std::string_view first = path.substr(0, slash);
        for (auto& r : roots)
            if (r->name() == first) {
                if (slash == std::string_view::npos) return r.get();
                if (Object* o = r->findPath(path.substr(slash + 1))) return o;
            }
        return nullptr;
    };
    if (!b.resolveFields()) { error = b.error(); roots.clear(); return false; }
    return true;
}

// Paths in the fields are relative to the new object itself: "" is the root, "Arm/Hand" a
// grandchild. The raw pointer stays valid when the unique_ptr is returned, as only ownership
// moves.
std::unique_ptr<Object> ContentLoader::buildObject(const Json& doc, const std::string& file, std::string& error) {
    Builder b(file);
    auto root = b.make(doc, "", "Object");
    if (!root) { error = b.error(); return nullptr; }
    Object* r = root.get();
    b.ctx().resolvePath = [r](std::string_view path) -> Object* { return path.empty() ? r : r->findPath(path); };
    if (!b.resolveFields()) { error = b.error(); return nullptr; }
    return root;
}

bool ContentLoader::loadScene(std::string_view name, std::vector<std::unique_ptr<Object>>& roots, std::string& error) {
    std::filesystem::path file;
    if (!contentFile("scenes", name, ".json", file, error)) return false;
    std::error_code ec;
    // Tested apart from reading, so a name without a file gets a clearer message than a file that
    // cannot be opened.
    if (!std::filesystem::exists(file, ec)) {
        error = "no scene " + engine::quoted(std::string(name)) + " (" + contentRelative(file) + " is missing)";
        return false;
    }
    Json doc;
    if (!readJsonFile(file, doc, error)) return false;
    return buildScene(doc, contentRelative(file), roots, error);
}

Object* ContentLoader::loadTemplate(std::string_view name, std::string& error) {
    std::filesystem::path file;
    if (!contentFile("templates", name, ".json", file, error)) return nullptr;
    const std::string rel = contentRelative(file);
    std::error_code ec;
    if (!std::filesystem::exists(file, ec)) {
        error = "no template " + engine::quoted(std::string(name)) + " (" + rel + " is missing)";
        return nullptr;
    }
    // If building template A leads back to a load of A, through its own children or another
    // template, its name is still in the set and the load fails; otherwise the recursion would not
    // end.
    if (templatesLoading().count(name)) {
        error = rel + ": the template contains an instance of itself";
        return nullptr;
    }
    Json doc;
    if (!readJsonFile(file, doc, error)) return nullptr;
    if (doc.is_object() && doc.contains("name") && doc["name"].is_string() && doc["name"].get<std::string>() != name) {
        error = rel + ": /name: a template's name must be its file name (" + engine::quoted(std::string(name)) + ")";
        return nullptr;
    }
    templatesLoading().insert(std::string(name));
    Builder b(rel);
    auto root = b.make(doc, "", std::string(name));
    // Removed before the result is checked, so a failed build does not block a later try. Field
    // reading happens outside this guard, which leaves a field free to name the template itself.
    templatesLoading().erase(std::string(name));
    if (!root) { error = b.error(); return nullptr; }
    // Stored before its fields are read, so it may refer to itself.
    Object& stored = Engine::get().storeTemplate(std::string(name), std::move(root));
    Object* r = &stored;
    b.ctx().resolvePath = [r](std::string_view path) -> Object* { return path.empty() ? r : r->findPath(path); };
    if (!b.resolveFields()) {
        error = b.error();
        // The template was stored before its fields were read, so a failure has to take it out
        // again; otherwise later lookups could find it half set.
        Engine::get().dropTemplate(name);
        return nullptr;
    }
    return r;
}

}  // namespace engine
