#include "engine/audio/Mixer.h"

#include <algorithm>
#include <cmath>

namespace engine {

// Ids are unique across mixers, so a source never mistakes a voice of a replaced device for its own.
static VoiceId nextVoiceId = 1;

VoiceId Mixer::start(std::shared_ptr<const AudioClip> clip, float gain, bool loop) {
    if (!clip || clip->frames() == 0) return 0;
    Voice v;
    v.id = nextVoiceId++;
    v.clip = std::move(clip);
    v.gain = std::max(gain, 0.f);
    v.loop = loop;
    voices_.push_back(std::move(v));
    return voices_.back().id;
}

// Ids only grow and removals keep the order, so the voices stay sorted by id: a battle's
// thousands of looping voices are asked about every frame.
const Mixer::Voice* Mixer::find(VoiceId id) const {
    auto it = std::lower_bound(voices_.begin(), voices_.end(), id, [](const Voice& v, VoiceId x) { return v.id < x; });
    return it != voices_.end() && it->id == id && !it->stopped ? &*it : nullptr;
}

void Mixer::playing(std::span<const VoiceId> ids, std::vector<uint8_t>& out) const {
    out.assign(ids.size(), 0);
    size_t at = 0;
    for (size_t i = 0; i < ids.size(); ++i) {
        while (at < voices_.size() && voices_[at].id < ids[i]) ++at;
        out[i] = at < voices_.size() && voices_[at].id == ids[i] && !voices_[at].stopped;
    }
}

// A stop only marks the voice: taking it out of the middle of thousands would move all after it.
// The next advance or mix drops it.
void Mixer::stop(VoiceId id) {
    if (Voice* v = find(id)) {
        v->stopped = true;
        v->clip.reset();
        ++stopped_;
    }
}

void Mixer::setGain(VoiceId id, float gain) {
    if (Voice* v = find(id)) v->gain = std::max(gain, 0.f);
}

void Mixer::setLoop(VoiceId id, bool loop) {
    if (Voice* v = find(id)) v->loop = loop;
}

float Mixer::position(VoiceId id) const {
    const Voice* v = find(id);
    return v ? float(v->position / v->clip->sampleRate()) : 0.f;
}

void Mixer::advance(double seconds) {
    if (seconds <= 0) return;
    for (auto& v : voices_) {
        if (v.stopped) continue;
        const double frames = double(v.clip->frames());
        v.position += seconds * v.clip->sampleRate();
        if (v.position >= frames) v.position = v.loop ? std::fmod(v.position, frames) : frames;
    }
    std::erase_if(voices_, [](const Voice& v) { return v.stopped || (!v.loop && v.position >= double(v.clip->frames())); });
    stopped_ = 0;
}

void Mixer::mix(float* out, size_t frames, int outputRate) {
    std::fill(out, out + 2 * frames, 0.f);
    if (outputRate <= 0) return;
    constexpr float scale = 1.f / 32768.f;
    for (auto& v : voices_) {
        if (v.stopped) continue;
        const AudioClip& clip = *v.clip;
        const auto& s = clip.samples();
        const size_t n = clip.frames();
        const int ch = clip.channels();
        const double step = double(clip.sampleRate()) / outputRate;
        const float gain = v.gain * master_ * scale;
        for (size_t i = 0; i < frames; ++i) {
            if (v.position >= double(n)) {
                if (!v.loop) break;
                v.position = std::fmod(v.position, double(n));
            }
            const size_t a = size_t(v.position);
            const size_t b = a + 1 < n ? a + 1 : (v.loop ? 0 : a);
            const float u = float(v.position - double(a));
            const float l = (s[a * ch] + (s[b * ch] - s[a * ch]) * u) * gain;
            const float r = ch == 2 ? (s[a * 2 + 1] + (s[b * 2 + 1] - s[a * 2 + 1]) * u) * gain : l;
            out[2 * i] += l;
            out[2 * i + 1] += r;
            v.position += step;
        }
    }
    for (size_t i = 0; i < 2 * frames; ++i) out[i] = std::clamp(out[i], -1.f, 1.f);
    std::erase_if(voices_, [](const Voice& v) { return v.stopped || (!v.loop && v.position >= double(v.clip->frames())); });
    stopped_ = 0;
}

}  // namespace engine
