/*
 * Loads the app settings at construction and lets only well-formed strings into the fields. The
 * constructor hands each string field to one local reader, together with a check and a description
 * of the expected form. The checks look at form alone. A value that fails its check is reported
 * and leaves its field empty, and reading goes on with the next field.
 */
#include "meta/Constants.h"

#include <functional>

#include "engine/platform/Configuration.h"

namespace game {
namespace {

bool hex64(const std::string& s) {
    if (s.size() != 64) return false;
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

// A range that runs past the end of the string fails here, so the loop never indexes outside it.
bool digits(const std::string& s, size_t from, size_t count) {
    if (from + count > s.size()) return false;
    for (size_t i = from; i < from + count; ++i)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

/// A fixed prefix ending in "-", then 16 digits, "/", 10 digits.
bool adUnit(const std::string& s) {
    const size_t slash = s.find('/');
    // A slash at 17 or later leaves room for the dash and 16 digits, so the subtractions below
    // cannot wrap around. The shortest accepted text has the slash at 17 and 28 characters in all,
    // which makes publisher 1.
    if (slash == std::string::npos || slash < 17 || s.size() != slash + 11) return false;
    const size_t publisher = slash - 16;
    if (s[publisher - 1] != '-') return false;
    // Covers what stands before the dash at publisher - 1; with publisher at 1 it does not run.
    for (size_t i = 0; i + 1 < publisher; ++i)
        if (!((s[i] >= 'a' && s[i] <= 'z') || s[i] == '-')) return false;
    return digits(s, publisher, 16) && digits(s, slash + 1, 10);
}

bool shortName(const std::string& s) {
    if (s.size() > 64) return false;
    // Unsigned bytes keep UTF-8 characters above 0x7f from comparing as negative and being taken
    // for control characters.
    for (unsigned char c : s)
        if (c <= 0x20 || c == 0x7f) return false;
    return true;
}

bool httpsAddress(const std::string& s) {
    if (!s.starts_with("https://")) return false;
    for (unsigned char c : s)
        if (c <= 0x20 || c == 0x7f) return false;
    return true;
}

}  // namespace

Constants::Constants() {
    const engine::Configuration& config = engine::Configuration::current();
    auto read = [&](const char* field, std::string& out, const std::function<bool(const std::string&)>& valid,
                    const char* form) {
        const std::string key = std::string("constants.") + field;
        std::string value = config.getString(key);
        // An empty value skips the check, so a setting left out is not reported as malformed.
        if (!value.empty() && !valid(value)) {
            config.refuse(key, std::string("is not ") + form);
            value.clear();
        }
        out = std::move(value);
    };
    read("IOS_urlRate", IOS_urlRate, httpsAddress, "an https address");
    BannerInTop = config.getBool("constants.BannerInTop", false);
    // The pairs hold pointers to the members, so read() fills the fields themselves and not
    // copies.
    for (auto [field, out] : {std::pair{"Android_BannerID", &Android_BannerID}, std::pair{"Android_PopupID", &Android_PopupID},
                              std::pair{"IOS_BannerID", &IOS_BannerID}, std::pair{"IOS_PopupID", &IOS_PopupID}})
        read(field, *out, adUnit, "an ad-unit id (prefix, 16-digit publisher number, \"/\", 10-digit unit number)");
    read("apiKey", apiKey, hex64, "64 lower-case hexadecimal digits");
    read("secretKey", secretKey, hex64, "64 lower-case hexadecimal digits");
    for (auto [field, out] : {std::pair{"gameName", &gameName}, std::pair{"gameName2", &gameName2}, std::pair{"gameName3", &gameName3},
                              std::pair{"gameName4", &gameName4}, std::pair{"gameName5", &gameName5},
                              std::pair{"gameName6", &gameName6}, std::pair{"gameName7", &gameName7}})
        read(field, *out, shortName, "a short name without spaces");
}

}  // namespace game
