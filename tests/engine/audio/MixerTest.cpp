// The mixer that feeds the SDL device: overlapping voices add up, gains and the master gain
// scale, mono goes to both sides, and clips are resampled to the output rate.

#include <gtest/gtest.h>

#include "engine/audio/Mixer.h"

using namespace engine;

namespace {
std::shared_ptr<AudioClip> constant(int16_t value, size_t frames, int channels, int rate) {
    return AudioClip::fromSamples(std::vector<int16_t>(frames * size_t(channels), value), channels, rate);
}
}  // namespace

TEST(Mixer, OverlappingVoicesAddUpScaledByTheirGains) {
    Mixer m;
    m.start(constant(8192, 100, 1, 100), 1.f, false);  // 0.25 on both sides
    m.start(constant(8192, 100, 1, 100), 0.5f, false); // 0.125
    std::vector<float> out(2 * 10);
    m.mix(out.data(), 10, 100);
    for (float s : out) EXPECT_FLOAT_EQ(s, 0.375f);
    m.setMasterGain(0.f);
    m.mix(out.data(), 10, 100);
    for (float s : out) EXPECT_FLOAT_EQ(s, 0.f);
}

TEST(Mixer, StereoKeepsItsSidesAndLoudMixesClamp) {
    Mixer m;
    auto clip = AudioClip::fromSamples({16384, -16384, 16384, -16384}, 2, 100);
    m.start(clip, 1.f, true);
    m.start(clip, 2.f, true);
    std::vector<float> out(2 * 4);
    m.mix(out.data(), 4, 100);
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_FLOAT_EQ(out[2 * i], 1.f);       // 0.5 + 1.0, clamped
        EXPECT_FLOAT_EQ(out[2 * i + 1], -1.f);
    }
}

TEST(Mixer, ResamplesToTheOutputRateAndEndsWithTheClip) {
    Mixer m;
    const VoiceId id = m.start(constant(1000, 80, 1, 8000), 1.f, false);  // 10 ms
    std::vector<float> out(2 * 470);
    m.mix(out.data(), 470, 48000);  // 9.8 ms at 48 kHz
    EXPECT_TRUE(m.playing(id));
    m.mix(out.data(), 20, 48000);
    EXPECT_FALSE(m.playing(id));
    EXPECT_GT(out[2 * 5], 0.f);     // the last frames of the clip
    EXPECT_FLOAT_EQ(out[2 * 19], 0.f);
}

TEST(Mixer, AdvanceWrapsLoopsAndDropsFinishedVoices) {
    Mixer m;
    const VoiceId once = m.start(constant(1, 100, 1, 100), 1.f, false);  // 1 s
    const VoiceId looped = m.start(constant(1, 100, 1, 100), 1.f, true);
    m.advance(2.5);
    EXPECT_FALSE(m.playing(once));
    EXPECT_TRUE(m.playing(looped));
    EXPECT_NEAR(m.position(looped), 0.5f, 1e-5f);
    EXPECT_EQ(m.start(AudioClip::fromSamples({}, 1, 100), 1.f, false), 0u);  // nothing to play
}

TEST(Mixer, ManyVoicesAreFoundAndStoppedByTheirIds) {
    Mixer m, other;
    std::vector<VoiceId> ids;
    for (int i = 0; i < 40; ++i) {
        ids.push_back(m.start(constant(1, 100, 1, 100), 1.f, true));
        other.start(constant(1, 100, 1, 100), 1.f, true);  // ids of another mixer in between
    }
    for (size_t i : {size_t(0), size_t(17), size_t(18), size_t(39)}) m.stop(ids[i]);
    m.stop(ids[17]);   // twice: nothing more goes
    m.stop(ids[0] + 1);  // another mixer's voice
    EXPECT_EQ(m.voiceCount(), 36u);
    for (size_t i = 0; i < ids.size(); ++i) EXPECT_EQ(m.playing(ids[i]), i != 0 && i != 17 && i != 18 && i != 39) << i;
    m.setGain(ids[20], 0.5f);
    m.advance(0.25);
    EXPECT_NEAR(m.position(ids[20]), 0.25f, 1e-5f);
    EXPECT_EQ(m.position(ids[18]), 0.f);
    EXPECT_EQ(other.voiceCount(), 40u);
    EXPECT_EQ(m.voiceCount(), 36u) << "stopped voices stay gone after the advance drops them";

    // Asked all at once (ascending, with ids never started and stopped ones among them), the
    // answers are those of one question a voice.
    m.stop(ids[5]);
    std::vector<VoiceId> asked;
    for (VoiceId id = 1; id <= ids.back() + 2; ++id) asked.push_back(id);
    std::vector<uint8_t> answers;
    m.playing(asked, answers);
    ASSERT_EQ(answers.size(), asked.size());
    for (size_t i = 0; i < asked.size(); ++i) EXPECT_EQ(bool(answers[i]), m.playing(asked[i])) << asked[i];
}

TEST(Mixer, AStoppedVoiceIsNeitherHeardNorCountedBeforeItIsDropped) {
    Mixer m;
    const VoiceId loud = m.start(constant(8192, 100, 1, 100), 1.f, true);
    const VoiceId quiet = m.start(constant(8192, 100, 1, 100), 0.5f, true);
    m.stop(loud);
    EXPECT_EQ(m.voiceCount(), 1u);
    EXPECT_FALSE(m.playing(loud));
    m.setGain(loud, 1.f);  // a stopped voice takes no changes
    m.setLoop(loud, true);
    std::vector<float> out(2 * 10);
    m.mix(out.data(), 10, 100);
    for (float s : out) EXPECT_FLOAT_EQ(s, 0.125f);
    EXPECT_TRUE(m.playing(quiet));
    EXPECT_EQ(m.voiceCount(), 1u);
}
