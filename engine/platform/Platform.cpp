/*
 * Checks identifiers, host names and web addresses, and passes accepted addresses to the installed
 * opener. Both name checks walk the dot-separated parts in the same way and stop at the first bad
 * one. openUrl validates before it looks for an opener, so a bad address is refused even in a run
 * without one.
 */
#include "engine/platform/Platform.h"

#include "engine/core/Engine.h"
#include "engine/core/Log.h"

namespace engine {
namespace {
// Compares ASCII ranges directly, so the result does not depend on the locale and bytes outside
// ASCII never match.
bool letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool digit(char c) { return c >= '0' && c <= '9'; }
}  // namespace

Platform& Platform::get() { return Engine::get().module<Platform>(); }

bool Platform::isReverseDomainName(std::string_view id) {
    if (id.empty() || id.size() > 255) return false;
    int parts = 0;
    size_t start = 0;
    // The <= makes a trailing dot yield one more, empty part, which is refused: "org.example."
    // fails, while "org.example" gives two parts and passes.
    while (start <= id.size()) {
        const size_t dot = std::min(id.find('.', start), id.size());
        const std::string_view part = id.substr(start, dot - start);
        if (part.empty() || !letter(part.front())) return false;
        for (char c : part)
            if (!letter(c) && !digit(c) && c != '_') return false;
        ++parts;
        start = dot + 1;
    }
    return parts >= 2;
}

bool Platform::isHostName(std::string_view host) {
    if (host.empty() || host.size() > 253) return false;
    size_t start = 0;
    while (start <= host.size()) {
        const size_t dot = std::min(host.find('.', start), host.size());
        const std::string_view label = host.substr(start, dot - start);
        // Unlike a reverse-domain part, a label may start with a digit, and a single label such as
        // "localhost" is enough.
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-') return false;
        for (char c : label)
            if (!letter(c) && !digit(c) && c != '-') return false;
        start = dot + 1;
    }
    return true;
}

bool Platform::openUrl(const std::string& url) {
    const bool web = url.starts_with("https://") || url.starts_with("http://");
    bool plain = true;
    // unsigned char matters: as signed values, bytes from 0x80 up would be negative and fail the c
    // > 0x20 test.
    for (unsigned char c : url) plain = plain && c > 0x20 && c != 0x7f;
    if (!web || !plain) {
        logError("open web address: refused an address that is not a plain http or https address");
        return false;
    }
    if (!opener_) {
        logError("open web address: no browser is available in this run");
        return false;
    }
    std::string error;
    if (!opener_->open(url, error)) {
        logError("open web address: " + error);
        return false;
    }
    return true;
}

}  // namespace engine
