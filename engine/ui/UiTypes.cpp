/*
 * Pairs each UI component class with a string that matches its C++ name. The class is a template
 * argument, which is why every component's header is included above. The strings are separate
 * literals, so renaming a class does not change the name it is registered under.
 */
#include "engine/ui/UiTypes.h"

#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/CanvasGroup.h"
#include "engine/ui/Dropdown.h"
#include "engine/ui/GridLayoutGroup.h"
#include "engine/ui/Image.h"
#include "engine/ui/Outline.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Shadow.h"
#include "engine/ui/Slider.h"
#include "engine/ui/Text.h"
#include "engine/ui/Toggle.h"

namespace engine {

void registerUiTypes() {
    registerType<RectTransform>("RectTransform");
    registerType<Canvas>("Canvas");
    registerType<CanvasGroup>("CanvasGroup");
    registerType<Image>("Image");
    registerType<Text>("Text");
    registerType<Button>("Button");
    registerType<Toggle>("Toggle");
    registerType<Dropdown>("Dropdown");
    registerType<Slider>("Slider");
    registerType<GridLayoutGroup>("GridLayoutGroup");
    registerType<Outline>("Outline");
    registerType<Shadow>("Shadow");
}

}  // namespace engine
