#pragma once
// Advertising and store settings. The instance fields come from the app's configuration (the
// "constants" object of its optional configuration file) when a record is made; they are empty
// by default, read by no code of the game, and never logged or shown. A value of the wrong
// form is refused with an error line that names the field, never the value.
//
// The static fields are the interstitial throttle, which lives as long as the app runs.

#include <string>

namespace game {

struct Constants {
    std::string IOS_urlRate;       ///< https address of the app's page in the iOS store
    bool        BannerInTop = false;
    std::string Android_BannerID;  ///< ad-unit ids: prefix, 16-digit publisher, "/", 10-digit unit
    std::string Android_PopupID;
    std::string IOS_BannerID;
    std::string IOS_PopupID;
    std::string apiKey;            ///< 64 lower-case hexadecimal digits
    std::string secretKey;         ///< 64 lower-case hexadecimal digits
    std::string gameName, gameName2, gameName3, gameName4, gameName5, gameName6, gameName7;

    static inline bool  isShareGame = false;
    static inline float TimeToShowAds = 50.f;  ///< [Unit: s] least game time between interstitial attempts
    static inline float TimeLast_Ads = 0.f;    ///< [Unit: s] game time of the last attempt that passed

    Constants();
};

}  // namespace game
