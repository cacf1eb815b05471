/*
 * Sets up what a run needs from its surroundings: the configuration beside the preference store,
 * the app identifier, the opener for web addresses and the advertising provider. The configuration
 * is installed first because the identifier and the readiness of test advertisements are read from
 * it. A bad configuration value is reported and replaced by a default, while a bad advertising
 * mode makes the whole installation fail.
 */
#include "app/Services.h"

#include "engine/ads/Advertising.h"
#include "engine/ads/ScriptedAdProvider.h"
#include "engine/ads/TestAdProvider.h"
#include "engine/core/Log.h"
#include "engine/platform/Configuration.h"
#include "engine/platform/Platform.h"

namespace app {
namespace {

/// "adsReadiness" of the configuration: "always", "never" or a fill rate 0 … 100.
engine::AdReadiness configuredReadiness(uint64_t seed) {
    const engine::Configuration& config = engine::Configuration::current();
    const engine::Json* v = config.find("adsReadiness");
    if (!v || v->is_null()) return engine::AdReadiness::always();
    std::string text;
    if (v->is_string()) text = v->get<std::string>();
    else if (v->is_number_integer()) text = std::to_string(v->get<long long>());
    std::string error;
    if (auto r = engine::AdReadiness::parse(text, error, seed)) return *r;
    // An unusable value is refused by name but does not stop the run, which goes on as if the key
    // were absent.
    config.refuse("adsReadiness", "is not always, never or a fill rate of 0 to 100");
    return engine::AdReadiness::always();
}

}  // namespace

bool installServices(const Options& options, const std::string& prefsPath, bool windowed, bool drawn,
                     std::string& error) {
    engine::Configuration::install(engine::Configuration::load(engine::Configuration::besidePreferences(prefsPath)));
    const engine::Configuration& config = engine::Configuration::current();
    config.checkKeys("", {"packageId", "storeHost", "adsReadiness", "constants"});
    if (const engine::Json* c = config.find("constants"); c && !c->is_object()) config.refuse("constants", "should be an object");
    config.checkKeys("constants", {"IOS_urlRate", "BannerInTop", "Android_BannerID", "Android_PopupID", "IOS_BannerID",
                                   "IOS_PopupID", "apiKey", "secretKey", "gameName", "gameName2", "gameName3",
                                   "gameName4", "gameName5", "gameName6", "gameName7"});

    engine::Platform& platform = engine::Platform::get();
    platform.setAppIdentifier(config.getString("packageId", defaultPackageId));
    // Without a real window, offscreen runs included, addresses go to the recording opener instead
    // of the system's.
    if (windowed) platform.setUrlOpener(std::make_unique<engine::SystemUrlOpener>());
    else platform.setUrlOpener(std::make_unique<engine::RecordingUrlOpener>(true));

    // The advertisements' own generator: seeded from the run's seed, apart from the game's.
    const uint64_t seed = options.seed.value_or(1) ^ 0x5eed'ad5ULL;
    // The default follows whether frames are drawn, so a headless run that gives no mode never
    // meets the refusal below.
    const std::string mode = options.ads.value_or(drawn ? "test" : "ready");
    engine::Advertising& ads = engine::Advertising::get();
    if (mode == "test" || mode.starts_with("test:")) {
        if (!drawn) {
            error = "--ads test: the test advertisements need a picture: drop --headless";
            return false;
        }
        engine::AdReadiness readiness = configuredReadiness(seed);
        // The first five characters are "test:", so "test:40" parses "40" and overrides the
        // configuration, while "test" or a bare "test:" keeps the configured readiness.
        if (mode.size() > 5) {
            auto parsed = engine::AdReadiness::parse(mode.substr(5), error, seed);
            if (!parsed) {
                error = "--ads: " + error;
                return false;
            }
            readiness = *parsed;
        }
        ads.setProvider(std::make_unique<engine::TestAdProvider>(readiness));
        return true;
    }
    // Every mode other than the test ones is left to the scripted provider's parser, whose message
    // gets the option's name in front.
    auto scripted = engine::ScriptedAdProvider::parse(mode, error);
    if (!scripted) {
        error = "--ads: " + error;
        return false;
    }
    ads.setProvider(std::move(scripted));
    return true;
}

}  // namespace app
