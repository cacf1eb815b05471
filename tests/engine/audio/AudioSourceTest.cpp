// Audio sources on the null device: play, loop, stop, one-shots, the enabled flag and the
// listener volume, with playback advancing in game time.

#include <cstdlib>

#include "AudioTestScene.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioListener.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Assets.h"

using namespace engine;

namespace {
std::shared_ptr<AudioClip> sound(const char* name) {
    std::string error;
    auto clip = Assets::get<AudioClip>(name, error);
    EXPECT_TRUE(clip) << error;
    return clip;
}
}  // namespace

TEST_F(AudioTest, PlayLastsTheClipsLengthInGameTime) {
    AudioSource& src = e().createObject("Speaker").add<AudioSource>();
    src.clip = sound("beep");  // 0.1 s
    src.play();
    EXPECT_TRUE(src.isPlaying());
    e().runFrames(5);  // 0.083 s
    EXPECT_TRUE(src.isPlaying());
    EXPECT_NEAR(src.time(), 5.f / 60.f, 1e-4f);
    e().runFrames(2);  // 0.117 s
    EXPECT_FALSE(src.isPlaying());

    // At time scale 0 game time stands still, and so does the sound.
    src.play();
    e().time().setTimeScale(0.f);
    e().runFrames(20);
    EXPECT_TRUE(src.isPlaying());
    EXPECT_FLOAT_EQ(src.time(), 0.f);
}

TEST_F(AudioTest, LoopingPlaysOnUntilStoppedAndPlayRestarts) {
    AudioSource& src = e().createObject("Music").add<AudioSource>();
    src.clip = sound("beep");
    src.loop = true;
    src.play();
    e().runFrames(30);  // five times the clip
    EXPECT_TRUE(src.isPlaying());
    src.play();
    EXPECT_FLOAT_EQ(src.time(), 0.f);
    EXPECT_EQ(device().count("beep"), 2);
    src.stop();
    EXPECT_FALSE(src.isPlaying());
    EXPECT_EQ(device().voiceCount(), 0u);
}

TEST_F(AudioTest, ManySourcesRestartingAmongEachOtherKeepTheirOwnVoices) {
    // A battle's sources restart their sounds all the time: each restart stops the old voice
    // in the middle of the list, and the others' volumes and loops must still reach the device.
    std::vector<AudioSource*> sources;
    for (int i = 0; i < 30; ++i) {
        AudioSource& s = e().createObject("Unit " + std::to_string(i)).add<AudioSource>();
        s.clip = sound("beep");
        s.loop = true;
        s.play();
        sources.push_back(&s);
    }
    e().runFrames(1);
    for (int i = 0; i < 30; i += 3) sources[size_t(i)]->play();  // restarted
    for (int i = 1; i < 30; i += 3) sources[size_t(i)]->volume = 0.25f;
    sources[2]->loop = false;
    sources[29]->stop();
    EXPECT_EQ(device().voiceCount(), 29u);
    e().runFrames(1);
    for (int i = 0; i < 30; ++i) {
        const AudioSource& s = *sources[size_t(i)];
        EXPECT_EQ(s.isPlaying(), i != 29) << i;
        if (i % 3 == 0) {
            EXPECT_NEAR(s.time(), 1.f / 60.f, 1e-4f) << i;
        } else if (i != 29) {
            EXPECT_NEAR(s.time(), 2.f / 60.f, 1e-4f) << i;
        }
    }
    e().runFrames(6);  // 0.1 s: the clip's end
    EXPECT_FALSE(sources[2]->isPlaying()) << "its loop was switched off";
    EXPECT_TRUE(sources[5]->isPlaying());
    EXPECT_EQ(device().voiceCount(), 28u);
}

TEST_F(AudioTest, TwoOneShotsInOneFrameAreBothRecordedAndOverlap) {
    AudioSource& src = e().createObject("Sound Manager").add<AudioSource>();
    e().runFrames(3);
    src.playOneShot(sound("beep"));
    src.playOneShot(sound("stereo"), 0.5f);
    const auto& started = device().started();
    ASSERT_EQ(started.size(), 2u);
    EXPECT_EQ(started[0].clip, "beep");
    EXPECT_EQ(started[1].clip, "stereo");
    for (const auto& s : started) {
        EXPECT_EQ(s.source, "Sound Manager");
        EXPECT_TRUE(s.oneShot);
        EXPECT_DOUBLE_EQ(s.gameTime, e().time().gameTimePrecise());
    }
    EXPECT_FLOAT_EQ(started[1].gain, 0.5f);
    EXPECT_EQ(device().voiceCount(), 2u);
    EXPECT_FALSE(src.isPlaying());  // one-shots are not the source's own clip
    e().runFrames(2);               // the 0.02 s clip ends, the 0.1 s one goes on
    EXPECT_EQ(device().voiceCount(), 1u);
}

TEST_F(AudioTest, SwitchingOffStopsAndSwitchingOnPlaysAgainWithPlayOnEnable) {
    Object& o = e().createObject("Sound Themes");
    o.setActive(false);
    AudioSource& src = o.add<AudioSource>();
    src.clip = sound("beep");
    src.loop = true;
    src.playOnEnable = true;
    EXPECT_EQ(device().count("beep"), 0);
    o.setActive(true);  // first time live
    EXPECT_TRUE(src.isPlaying());
    src.playOneShot(sound("stereo"));

    src.setEnabled(false);
    EXPECT_FALSE(src.isPlaying());
    EXPECT_EQ(device().voiceCount(), 0u);  // its one-shots stop with it
    src.setEnabled(true);
    EXPECT_TRUE(src.isPlaying());
    EXPECT_EQ(device().count("beep"), 2);

    src.playOnEnable = false;
    src.setEnabled(false);
    src.setEnabled(true);
    EXPECT_FALSE(src.isPlaying());
    EXPECT_EQ(device().count("beep"), 2);

    src.setEnabled(false);
    src.play();  // a switched-off source plays nothing
    src.playOneShot(sound("beep"));
    EXPECT_EQ(device().count("beep"), 2);
}

TEST_F(AudioTest, ListenerVolumeAndSourceVolumeScaleWhatStarts) {
    AudioSource& src = e().createObject("Speaker").add<AudioSource>();
    src.volume = 0.5f;
    AudioListener::setVolume(0.f);
    src.playOneShot(sound("beep"), 0.5f);
    AudioListener::setVolume(2.f);  // clamped
    EXPECT_FLOAT_EQ(AudioListener::volume(), 1.f);
    src.playOneShot(sound("beep"), 0.5f);
    ASSERT_EQ(device().started().size(), 2u);
    EXPECT_FLOAT_EQ(device().started()[0].gain, 0.f);
    EXPECT_FLOAT_EQ(device().started()[1].gain, 0.25f);
}

TEST_F(AudioTest, RemovedSourcesFallSilentAndBadCallsAreReported) {
    Object& o = e().createObject("Unit");
    AudioSource& src = o.add<AudioSource>();
    src.clip = sound("beep");
    src.loop = true;
    src.play();
    src.playOneShot(nullptr);
    EXPECT_TRUE(Log::contains("\"Unit\": playOneShot was given no clip", LogLevel::Error));
    e().destroy(o);
    e().runFrame();
    EXPECT_EQ(device().voiceCount(), 0u);
}

TEST_F(AudioTest, NoSdlDeviceKeepsTheNullDevice) {
    // A driver that does not exist: opening fails the way a machine without sound does.
    setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
    EXPECT_FALSE(AudioSystem::useSdlDevice());
    unsetenv("SDL_AUDIODRIVER");
    EXPECT_TRUE(Log::contains("audio:", LogLevel::Error));
    ASSERT_NE(AudioSystem::get().nullDevice(), nullptr);
    AudioSource& src = e().createObject("Speaker").add<AudioSource>();
    src.playOneShot(sound("beep"));
    EXPECT_EQ(device().count("beep"), 1);
}

TEST_F(AudioTest, TheSdlDeviceMixesOnItsOwnThreadAndCanBeLeft) {
    // SDL's dummy driver consumes sound without hardware.
    setenv("SDL_AUDIODRIVER", "dummy", 1);
    const bool opened = AudioSystem::useSdlDevice();
    unsetenv("SDL_AUDIODRIVER");
    if (!opened) GTEST_SKIP() << "this SDL has no dummy audio driver";
    EXPECT_EQ(AudioSystem::get().nullDevice(), nullptr);
    AudioSource& src = e().createObject("Music").add<AudioSource>();
    src.clip = sound("beep");
    src.loop = true;
    src.play();
    e().runFrames(3);
    EXPECT_TRUE(src.isPlaying());
    AudioSystem::useNullDevice();
    EXPECT_FALSE(src.isPlaying());  // sounds stop with the device they played on
}

// A long headless run (hours of battles) starts sounds without end; the record of starts must not
// grow with it, while the latest starts stay readable.
TEST(NullAudioDeviceRecord, KeepsTheLatestStartsWithinItsLimit) {
    NullAudioDevice device;
    AudioStart s;
    s.clip = AudioClip::fromSamples(std::vector<int16_t>(10, 0), 1, 44100);
    for (int i = 0; i < 20000; ++i) {
        s.sourceName = "unit " + std::to_string(i);
        device.stop(device.start(s));
    }
    EXPECT_LE(device.started().size(), NullAudioDevice::kMaxRecord);
    EXPECT_GE(device.started().size(), NullAudioDevice::kMaxRecord / 2);
    EXPECT_EQ(device.started().back().source, "unit 19999");
}
