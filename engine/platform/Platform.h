#pragma once
// What the game asks of the platform beyond the engine: open a web address, the running
// app's package identifier. A module of the engine, so each engine (each test) has its own.

#include <memory>
#include <string>
#include <string_view>

#include "engine/core/Module.h"
#include "engine/platform/UrlOpener.h"

namespace engine {

class Platform final : public Module {
public:
    const char* name() const override { return "platform"; }
    /// The running engine's platform module, made on first use (with no opener: opening fails
    /// with an error line until the app installs one).
    static Platform& get();

    void       setUrlOpener(std::unique_ptr<UrlOpener> opener) { opener_ = std::move(opener); }
    UrlOpener* urlOpener() const { return opener_.get(); }
    template <class T> T* urlOpenerAs() const { return dynamic_cast<T*>(opener_.get()); }

    /// Opens an http or https address without spaces or control characters; anything else
    /// is refused. False with an error line when refused or when the opener fails.
    bool openUrl(const std::string& url);

    /// The running app's package identifier (a reverse-domain name such as "org.example.app").
    const std::string& appIdentifier() const { return appIdentifier_; }
    void setAppIdentifier(std::string id) { appIdentifier_ = std::move(id); }

    /// Two or more dot-separated parts, each a letter followed by letters, digits or "_";
    /// at most 255 characters. Nothing that could change a web address's path or query.
    static bool isReverseDomainName(std::string_view id);
    /// A plain host name: dot-separated labels of letters, digits and inner "-", at most 253.
    static bool isHostName(std::string_view host);

private:
    std::unique_ptr<UrlOpener> opener_;
    std::string                appIdentifier_;
};

}  // namespace engine
