#pragma once
// The rate button: opens the app's page in the app store, on every platform the Android
// store's web page, https://<store host>/store/apps/details?id=<package id>. The host comes
// from the configuration ("storeHost"), the package id from the platform.

#include <string>
#include <string_view>

#include "engine/core/Behaviour.h"
#include "engine/core/Fields.h"
#include "meta/Constants.h"

namespace game {

class Rate_Control : public engine::Behaviour {
public:
    static constexpr const char* defaultStoreHost = "play.google.com";

    /// Opens the store page; a host or package id that is not plain is refused with an error
    /// line, and nothing is opened.
    void btnRate();
    /// The store page address, or empty when the host or the package id is not plain.
    static std::string storeAddress(std::string_view host, std::string_view packageId);

    static void describe(engine::Fields<Rate_Control>& f);

private:
    Constants cons;  ///< made with the behaviour; not read
};

}  // namespace game
