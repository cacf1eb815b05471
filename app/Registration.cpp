#include "app/Registration.h"

namespace engine {
void registerCameraType();
}

namespace app {

void registerAllTypes() {
    engine::registerCameraType();
}

}  // namespace app
