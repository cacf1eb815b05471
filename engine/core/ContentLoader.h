#pragma once
// Builds objects from content files: scenes (content/scenes/<name>.json) and templates
// (content/templates/<name>.json).
//
// An object:   {"name": "Panel", "tag": "Untagged", "layer": 5, "active": true,
//               "position": [x, y, z], "rotation": [pitch, yaw, roll], "scale": [x, y, z],
//               "components": [{"type": "Image", "color": [1, 0, 0]}], "children": [ … ]}
// An instance: {"template": "Knight Sword", "position": [ … ], …}: a copy of the template (named
//               like it, without a suffix) whose listed values, components and children by
//               name override or extend the copy's.
// Per device: "onlyOn": "touch" or "desktop" switches the object off when the game does not
//               play on that kind of screen (Screen::touchScreen() at the time the file is read);
//               otherwise its "active" holds. One scene thus serves phones and desktops.
// A scene:     {"objects": [ … ]}.   A template: one object; its name is the template's name.
//
// References in fields name objects of the same file by path: in a scene from a root object
// ("Canvas/Panel"), in a template from its root ("Body/Arm", "." for the root itself).
// Errors name the file and the JSON path of the offending value.

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Fields.h"

namespace engine {

class Object;

class ContentLoader {
public:
    /// Builds every root object of a scene file; nothing runs yet.
    static bool loadScene(std::string_view name, std::vector<std::unique_ptr<Object>>& roots, std::string& error);
    /// Loads a template into the engine's template store; null with `error` when it fails.
    static Object* loadTemplate(std::string_view name, std::string& error);
    /// Builds objects from a parsed scene document (`file` names it in messages).
    static bool buildScene(const Json& doc, const std::string& file, std::vector<std::unique_ptr<Object>>& roots,
                           std::string& error);
    /// Builds one object tree from a parsed object document (templates, tests).
    static std::unique_ptr<Object> buildObject(const Json& doc, const std::string& file, std::string& error);

    /// Puts a detached child under a detached parent (the builder's own step).
    static void attach(Object& parent, std::unique_ptr<Object> child);
};

}  // namespace engine
