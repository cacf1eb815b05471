#pragma once
// When the test provider has an advertisement to show: always, never, or at a fill rate (the
// share of requests that find one). The fill is drawn from a generator of its own, so showing
// ads never moves the game's random numbers.

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>

namespace engine {

class AdReadiness {
public:
    static AdReadiness always() { return AdReadiness(100); }
    static AdReadiness never() { return AdReadiness(0); }
    /// [Limit: 0 … 100] [Unit: %]
    static AdReadiness fillRate(int percent, uint64_t seed = 1) { return AdReadiness(percent, seed); }
    /// "always", "never" or a whole percentage "0" … "100" (a trailing "%" is allowed);
    /// nothing with `error` set otherwise.
    static std::optional<AdReadiness> parse(std::string_view text, std::string& error, uint64_t seed = 1);

    int  percent() const { return percent_; }
    /// One request: true with the fill rate's chance (always and never draw nothing).
    bool draw();
    std::string describe() const;  ///< "always", "never" or "70%"

private:
    explicit AdReadiness(int percent, uint64_t seed = 1);
    int             percent_;
    std::mt19937_64 gen_;
};

}  // namespace engine
