// Loading WAV clips: the formats we take, and clear errors for files that are not them.

#include <filesystem>

#include "AudioTestScene.h"
#include "engine/audio/AudioClip.h"
#include "engine/audio/AudioSource.h"
#include "engine/core/Assets.h"
#include "engine/core/ContentLoader.h"

using namespace engine;

// Both files are loaded through Assets by bare name. A frame holds one sample per channel, so the
// two clips differ in how frames and samples relate: beep lasts 800 / 8000 = 0.1 s, while stereo
// has 441 frames × 2 channels = 882 interleaved samples.
TEST_F(AudioTest, LoadsMonoAndStereoPcm) {
    std::string error;
    auto beep = Assets::get<AudioClip>("beep", error);
    ASSERT_TRUE(beep) << error;
    EXPECT_EQ(beep->channels(), 1);
    EXPECT_EQ(beep->sampleRate(), 8000);
    EXPECT_EQ(beep->frames(), 800u);
    EXPECT_FLOAT_EQ(beep->length(), 0.1f);

    auto stereo = Assets::get<AudioClip>("stereo", error);
    ASSERT_TRUE(stereo) << error;
    EXPECT_EQ(stereo->channels(), 2);
    EXPECT_EQ(stereo->sampleRate(), 22050);
    EXPECT_EQ(stereo->frames(), 441u);
    EXPECT_EQ(stereo->samples().size(), 882u);
}

TEST_F(AudioTest, FilesThatAreNotOurWavsAreNamedInTheError) {
    const struct { const char* name; const char* fragment; } cases[] = {
        {"text", "not a WAV file"},
        {"eight_bit", "only 16-bit samples"},
        {"float", "only PCM"},
        {"no_data", "no data chunk"},
        {"missing", "cannot open the file"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(Assets::get<AudioClip>(c.name, error)) << c.name;
        // The message has to carry the path as well as the reason, since the caller passed just a
        // bare name such as "float".
        EXPECT_NE(error.find(std::string("sounds/") + c.name + ".wav"), std::string::npos) << error;
        EXPECT_NE(error.find(c.fragment), std::string::npos) << error;
    }
}

TEST_F(AudioTest, TruncatedAndEmptyBytesFailWithoutCrashing) {
    std::string error;
    EXPECT_FALSE(AudioClip::fromWav({}, "sounds/empty.wav", error));
    EXPECT_NE(error.find("sounds/empty.wav"), std::string::npos);
    // A header that promises a format chunk far longer than the file.
    std::vector<uint8_t> bytes = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 0xff, 0xff, 0, 0};
    // The size field is little-endian, so ff ff 00 00 claims 65535 bytes, while the 20 bytes given
    // end right after it. The size has to be checked against what is left before the chunk is
    // read.
    EXPECT_FALSE(AudioClip::fromWav(bytes, "sounds/cut.wav", error));
    EXPECT_NE(error.find("past the end"), std::string::npos) << error;
}

TEST_F(AudioTest, ASourceInContentNamingAMissingSoundFailsTheLoad) {
    const Json doc = Json::parse(R"({"name": "Speaker", "components": [{"type": "AudioSource", "clip": "nope"}]})");
    std::string error;
    // The clip is looked up while the object is built, so a wrong name shows at load time and not
    // at the first play. The error must lead from the content file through the field to the sound
    // file.
    EXPECT_FALSE(ContentLoader::buildObject(doc, "templates/Speaker.json", error));
    EXPECT_NE(error.find("templates/Speaker.json"), std::string::npos) << error;
    EXPECT_NE(error.find("/components/0/clip"), std::string::npos) << error;
    EXPECT_NE(error.find("sounds/nope.wav"), std::string::npos) << error;
}

// The game's own sounds must all be files this loader takes.
TEST_F(AudioTest, EveryShippedSoundLoads) {
    setContentDir(SKIRMISH_CONTENT_DIR);
    int loaded = 0;
    for (const auto& entry : std::filesystem::directory_iterator(contentDir() / "sounds")) {
        if (entry.path().extension() != ".wav") continue;
        std::string error;
        // Assets::get takes the name without folder or extension, hence the stem.
        auto clip = Assets::get<AudioClip>(entry.path().stem().string(), error);
        ASSERT_TRUE(clip) << error;
        EXPECT_GT(clip->length(), 0.f) << entry.path();
        ++loaded;
    }
    // With an empty folder the loop would check nothing and pass.
    EXPECT_GT(loaded, 0);
}
