#pragma once
// Registration of the UI's component types under their content names.

namespace engine {

/// RectTransform, Canvas, CanvasGroup, Image, Text, Button, Toggle, Dropdown, Slider,
/// GridLayoutGroup, Outline, Shadow. Registering again is harmless.
void registerUiTypes();

}  // namespace engine
