/*
 * Builds the store page address from a configured host and the platform's package id and asks the
 * platform to open it, provided both parts pass their form checks.
 */
#include "meta/Rate_Control.h"

#include "engine/core/Log.h"
#include "engine/platform/Configuration.h"
#include "engine/platform/Platform.h"

namespace game {

void Rate_Control::describe(engine::Fields<Rate_Control>& f) { f.op("btnRate", &Rate_Control::btnRate); }

// Repeats the checks of btnRate because it is public and can be called directly; an empty result
// means refused.
std::string Rate_Control::storeAddress(std::string_view host, std::string_view packageId) {
    if (!engine::Platform::isHostName(host) || !engine::Platform::isReverseDomainName(packageId)) return {};
    return "https://" + std::string(host) + "/store/apps/details?id=" + std::string(packageId);
}

void Rate_Control::btnRate() {
    const std::string host = engine::Configuration::current().getString("storeHost", defaultStoreHost);
    const std::string& id = engine::Platform::get().appIdentifier();
    // Each part is tested separately so that the error line says which one was refused, and
    // openUrl never receives the empty address.
    if (!engine::Platform::isHostName(host)) {
        engine::logError("rate: the store host is not a plain host name; nothing is opened");
        return;
    }
    if (!engine::Platform::isReverseDomainName(id)) {
        engine::logError("rate: the package id is not a plain reverse-domain name; nothing is opened");
        return;
    }
    engine::Platform::get().openUrl(storeAddress(host, id));
}

}  // namespace game
