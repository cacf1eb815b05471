#pragma once
// Opens a web address in the platform's browser or store. The app installs the system opener
// in windowed runs; tests and headless runs install a recording one, so no browser starts.

#include <string>
#include <vector>

namespace engine {

class UrlOpener {
public:
    virtual ~UrlOpener() = default;
    /// Hands the address on; false with `error` when it cannot.
    virtual bool open(const std::string& url, std::string& error) = 0;
};

/// The desktop's opener: `xdg-open` started with an argument vector (no shell), not waited
/// for; on platforms without it, SDL's URL opener.
class SystemUrlOpener final : public UrlOpener {
public:
    ~SystemUrlOpener() override;
    bool open(const std::string& url, std::string& error) override;

private:
    void reap();
    std::vector<int> children_;  ///< started openers not yet reaped
};

/// Keeps the addresses instead of opening them (and writes an information line unless quiet).
class RecordingUrlOpener final : public UrlOpener {
public:
    explicit RecordingUrlOpener(bool logLines = false) : logLines_(logLines) {}
    bool open(const std::string& url, std::string& error) override;
    const std::vector<std::string>& opened() const { return opened_; }

private:
    bool                     logLines_;
    std::vector<std::string> opened_;
};

}  // namespace engine
