// The command line of the game executable.

#include <gtest/gtest.h>

#include "app/Options.h"

using app::parseOptions;

TEST(Options, GoodCommandLines) {
    auto r = parseOptions({"--headless", "--scene", "End screen", "--frames", "120", "--seed", "7", "--prefs", "p.db"});
    // An assertion that ends the test, because the lines below dereference values that a failed
    // parse may not have set. The arguments start with the first option, without a program name.
    ASSERT_EQ(r.error, "");
    EXPECT_EQ(r.options.mode, app::RunMode::Headless);
    EXPECT_EQ(*r.options.scene, "End screen");
    EXPECT_EQ(*r.options.frames, 120);
    EXPECT_EQ(*r.options.seed, 7u);
    EXPECT_EQ(*r.options.prefs, "p.db");
    EXPECT_FLOAT_EQ(*parseOptions({"--seconds", "2.5"}).options.seconds, 2.5f);
    EXPECT_TRUE(parseOptions({"--help"}).options.help);
    const auto sized = parseOptions({"--size", "1024x768"}).options;
    EXPECT_EQ(sized.width, 1024);
    EXPECT_EQ(sized.height, 768);
    EXPECT_TRUE(parseOptions({"--touch"}).options.touch);
    // The counterpart of the line above: without the option, touch must stay off.
    EXPECT_FALSE(parseOptions({}).options.touch);
}

TEST(Options, BadCommandLinesNameTheProblem) {
    struct Case { std::vector<std::string> args; std::string error; };
    // Each case pairs a command line with its full message. A following word that begins with two
    // dashes counts as a missing value, while "-1" is taken as the value and refused for its
    // content. Options that are fine alone but clash, such as --replay with --seed, must name the
    // one to drop. The last case has 100 sevens and an "x": the message quotes the first 80 bytes
    // and gives the full length, 101.
    const Case cases[] = {
        {{"--bogus"}, "unknown option \"--bogus\""},
        {{"--frames"}, "option --frames needs a value"},
        {{"--frames", "ten"}, "--frames: \"ten\" is not a frame count"},
        {{"--frames", "-1"}, "--frames: \"-1\" is not a frame count"},
        {{"--seconds", "nan"}, "--seconds: \"nan\" is not a number of seconds"},
        {{"--seconds", "-2"}, "--seconds: \"-2\" is not a number of seconds"},
        {{"--seed", "1x"}, "--seed: \"1x\" is not a seed"},
        {{"--scene", ""}, "--scene needs a scene name"},
        {{"--headless", "--screenshot", "a.png"}, "--screenshot needs a picture: drop --headless"},
        {{"--scene", "--frames"}, "option --scene needs a value"},
        {{"--size", "1024"}, "--size: \"1024\" is not a size like 1280x720"},
        {{"--threads", "-2"}, "--threads: \"-2\" is not a number of threads"},
        {{"--replay", "r.json", "--demo"}, "--replay plays a recording as it was made: drop --demo"},
        {{"--replay", "r.json", "--seed", "3"}, "--replay plays a recording as it was made: drop --seed"},
        {{"--record", "a.json", "--replay", "r.json"}, "--replay plays a recording as it was made: drop --record"},
        {{"--demo-random", "-4"}, "--demo-random: \"-4\" is not a seed"},
        {{"--sandbox", ""}, "--sandbox needs a set-up file"},
        {{"--seconds", "1e9"}, "--seconds: \"1e9\" is more than 1000000 seconds"},
        {{"--scene", "--" + std::string(200, 'x')}, "option --scene needs a value"},
        {{"--seed", std::string(100, '7') + "x"},
         "--seed: \"" + std::string(80, '7') + "…\" (101 bytes) is not a seed"},
    };
    // The whole text is compared, so rewording a message means changing its case here. The first
    // argument labels a failure, so no case may have an empty argument list.
    for (const auto& c : cases) EXPECT_EQ(parseOptions(c.args).error, c.error) << c.args[0];
}
