#include "engine/ui/UiComponent.h"

#include "engine/core/Engine.h"
#include "engine/ui/UiSystem.h"

namespace engine {

void UiComponent::onLiveChanged(bool live) {
    if (!Engine::exists()) return;
    // Going live makes the UI system (it lays out and delivers events); leaving needs it only if it exists.
    UiSystem* ui = live ? &Engine::get().module<UiSystem>() : Engine::get().findModule<UiSystem>();
    if (ui) {
        ui->structureChanged();
        ui->partChanged(object());
    }
}

}  // namespace engine
