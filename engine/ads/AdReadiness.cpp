/*
 * Turns a readiness setting into one yes or no per request, and back into text. The percentage
 * alone decides at 0 and 100; the values between them use the generator, so equal seeds repeat the
 * same answers.
 */
#include "engine/ads/AdReadiness.h"

#include <algorithm>
#include <charconv>

namespace engine {

AdReadiness::AdReadiness(int percent, uint64_t seed) : percent_(std::clamp(percent, 0, 100)), gen_(seed) {}

std::optional<AdReadiness> AdReadiness::parse(std::string_view text, std::string& error, uint64_t seed) {
    if (text == "always") return always();
    if (text == "never") return never();
    std::string_view digits = text;
    if (!digits.empty() && digits.back() == '%') digits.remove_suffix(1);
    int percent = -1;
    // from_chars stops at the first character that is no digit, so the check of `end` is what
    // refuses "70x" or "70%%".
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), percent);
    if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size() || percent < 0 || percent > 100) {
        error = "advertising readiness \"" + std::string(text) + "\" is not always, never or a fill rate of 0 to 100 %";
        return std::nullopt;
    }
    return fillRate(percent, seed);
}

bool AdReadiness::draw() {
    if (percent_ >= 100) return true;
    if (percent_ <= 0) return false;
    // The draw has 100 equal outcomes: at 70, the values 0 to 69 succeed and 70 to 99 do not.
    return std::uniform_int_distribution<int>(0, 99)(gen_) < percent_;
}

std::string AdReadiness::describe() const {
    if (percent_ >= 100) return "always";
    if (percent_ <= 0) return "never";
    return std::to_string(percent_) + "%";
}

}  // namespace engine
