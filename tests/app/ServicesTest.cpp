// The platform services of a run: names that may form a web address, opening one (never through
// a shell), the configuration file and the secrets it may hold, the rate button, and the
// advertising provider that --ads chooses.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/Registration.h"
#include "app/Services.h"
#include "engine/ads/Advertising.h"
#include "engine/ads/ScriptedAdProvider.h"
#include "engine/ads/TestAdProvider.h"
#include "engine/core/Engine.h"
#include "engine/core/Log.h"
#include "engine/platform/Configuration.h"
#include "engine/platform/Platform.h"
#include "meta/Constants.h"
#include "meta/Rate_Control.h"

namespace fs = std::filesystem;
using engine::Configuration;
using engine::Platform;

namespace {
// 64 lowercase hex digits, a form the constants accept. Its first 12 characters serve as the
// needle when a test checks that no part of a key reached the log.
const std::string kKey = "0123456789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
const std::string kSecret = "fedcba9876543210fedcba9876543210fedcba9876543210fedcba9876543210";

// Searches the kept lines of every level for a fragment. The tests use it mainly for absence: a
// secret must not show up at any level, so naming one level, as in the calls of Log::contains,
// would be too narrow.
bool logMentions(const std::string& s) {
    for (const auto& l : engine::Log::lines())
        if (l.text.find(s) != std::string::npos) return true;
    return false;
}

// Each test gets a fresh engine, an emptied log and a scratch directory. The log is cleared before
// the engine is built, so tests that expect zero lines or zero errors also count what engine
// construction writes.
struct Services : ::testing::Test {
    std::unique_ptr<engine::Engine> eng;
    fs::path dir;
    Services() {
        engine::Log::setEcho(false);
        engine::Log::clear();
        eng = std::make_unique<engine::Engine>();
        // The process id keeps test processes that run side by side out of each other's files.
        // Tests within one process share the path, which is why the destructor removes it.
        dir = fs::path(::testing::TempDir()) / ("services-" + std::to_string(::getpid()));
        fs::create_directories(dir);
    }
    ~Services() override {
        // The installed configuration outlives the fixture, and game::Constants reads it when
        // constructed, so an empty one is put back before the next test.
        Configuration::install(Configuration());
        // With an error code the removal reports failure instead of throwing, which would end the
        // process if it happened inside a destructor.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Installs a recording opener and returns a reference to it. The reference is taken before the
    // move; moving the unique_ptr leaves the object where it is, so the reference holds for as
    // long as the platform keeps this opener.
    engine::RecordingUrlOpener& recorder() {
        auto r = std::make_unique<engine::RecordingUrlOpener>();
        auto& ref = *r;
        Platform::get().setUrlOpener(std::move(r));
        return ref;
    }
    // The temporary stream closes at the end of the statement, so the text is on disk before the
    // next load. An existing file is replaced, which lets one test rewrite config.json several
    // times.
    void write(const fs::path& file, const std::string& text) { std::ofstream(file) << text; }
};
}  // namespace

TEST(PlatformNames, ReverseDomainNamesAndHostNames) {
    // One text is judged by both rules because they overlap without either containing the other:
    // "single" is a host but no package id, "com.example.app_2" is the reverse, and "org.2game"
    // fails as a package only because a part starts with a digit.
    struct Case { const char* text; bool packageId; bool host; };
    const Case cases[] = {
        {"org.skirmish.game", true, true},
        {"com.example.app_2", true, false},  // "_" is fine in a package, not in a host
        {"play.store-host.example", false, true},
        {"single", false, true},
        {"org..game", false, false},
        {".org.game", false, false},
        {"org.game.", false, false},
        {"org.2game", false, true},
        {"org.game&x=1", false, false},
        {"org.game/../x", false, false},
        {"org.game?id=evil", false, false},
        {"org.game#top", false, false},
        {"org.ga me", false, false},
        {"org.game\n", false, false},
        {"-host.example", false, false},
        {"host-.example", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Platform::isReverseDomainName(c.text), c.packageId) << c.text;
        EXPECT_EQ(Platform::isHostName(c.text), c.host) << c.text;
    }
    // 257 characters with a legal shape and legal letters, so only the length can be the reason
    // for refusal.
    EXPECT_FALSE(Platform::isReverseDomainName("a." + std::string(255, 'b')));
}

TEST_F(Services, OnlyPlainWebAddressesReachTheOpener) {
    // Must come before recorder(): it checks the state with no opener installed, where even a good
    // address is refused and an error is logged.
    EXPECT_FALSE(Platform::get().openUrl("https://example.org/"));
    EXPECT_TRUE(engine::Log::contains("no browser is available", engine::LogLevel::Error));
    auto& opened = recorder();
    // Other schemes, a space, a line break, nothing at all, and a leading dash that a command
    // could take for an option.
    for (const char* bad : {"file:///etc/passwd", "javascript:alert(1)", "https://a b", "https://a\nb", "", "-https://x"})
        EXPECT_FALSE(Platform::get().openUrl(bad)) << bad;
    // The refusal happens in the platform before the opener is called, so the recorder has seen
    // none of them.
    EXPECT_TRUE(opened.opened().empty());
    EXPECT_TRUE(Platform::get().openUrl("https://example.org/x?id=1"));
    // Comparing the whole list proves there was exactly one call and that the query string arrived
    // unchanged.
    EXPECT_EQ(opened.opened(), std::vector<std::string>{"https://example.org/x?id=1"});
}

TEST_F(Services, TheSystemOpenerPassesTheAddressAsOneArgumentWithNoShell) {
    // A stand-in xdg-open that writes its argument count and arguments to a file.
    const fs::path bin = dir / "bin", out = dir / "args.txt", marker = dir / "pwned";
    fs::create_directories(bin);
    write(bin / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$#\" \"$@\" > \"$SKIRMISH_TEST_OUT\"\n");
    fs::permissions(bin / "xdg-open", fs::perms::owner_all);
    const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
    setenv("PATH", (bin.string() + ":" + oldPath).c_str(), 1);
    setenv("SKIRMISH_TEST_OUT", out.c_str(), 1);
    // A shell would run touch at either the semicolon or the $(...) part. The address goes
    // straight to the opener, because Platform::openUrl refuses text with a space in it.
    const std::string url = "https://example.org/?a=1;touch${IFS}" + marker.string() + "&b=$(touch " + marker.string() + ")";
    std::string error;
    {
        engine::SystemUrlOpener opener;
        ASSERT_TRUE(opener.open(url, error)) << error;
        int status = 0;
        // Waiting for the child guarantees that the script has finished writing before args.txt is
        // read.
        ASSERT_GT(waitpid(-1, &status, 0), 0);  // the opener's child
    }
    setenv("PATH", oldPath.c_str(), 1);
    std::ifstream in(out);
    std::string count, arg;
    std::getline(in, count);
    std::getline(in, arg);
    EXPECT_EQ(count, "1");
    EXPECT_EQ(arg, url);
    EXPECT_FALSE(fs::exists(marker)) << "no shell read the address";
}

TEST_F(Services, TheConfigurationIsOptionalAndNeverQuotesItsValues) {
    // An in-memory store has no directory, so there is no place for a configuration file beside
    // it.
    EXPECT_TRUE(Configuration::besidePreferences(":memory:").empty());
    EXPECT_EQ(Configuration::besidePreferences("/data/skirmish/prefs.db"), fs::path("/data/skirmish/config.json"));
    Configuration absent = Configuration::load(dir / "config.json");
    EXPECT_EQ(absent.getString("packageId", "x.y"), "x.y");
    EXPECT_EQ(engine::Log::lines().size(), 0u) << "an absent file is no error";

    // Broken JSON around a secret: the message names the file, not the text.
    write(dir / "config.json", "{\"constants\": {\"apiKey\": \"" + kKey + "\" \"secretKey\": 1}");
    Configuration broken = Configuration::load(dir / "config.json");
    EXPECT_TRUE(engine::Log::contains("config.json: not valid JSON", engine::LogLevel::Error));
    // Looking for the first 12 characters also catches a message that quotes only a shortened
    // piece of the key.
    EXPECT_FALSE(logMentions(kKey.substr(0, 12)));
    EXPECT_EQ(broken.getString("constants.apiKey"), "");

    // Valid JSON with wrong types: a number and an array that holds the key. Both lookups give
    // their fallback and report the dotted name of the entry without its value.
    write(dir / "config.json", "{\"packageId\": 42, \"constants\": {\"apiKey\": [\"" + kKey + "\"]}}");
    Configuration typed = Configuration::load(dir / "config.json");
    EXPECT_EQ(typed.getString("packageId", "d.e"), "d.e");
    EXPECT_EQ(typed.getString("constants.apiKey"), "");
    EXPECT_TRUE(engine::Log::contains("\"packageId\" should be a string", engine::LogLevel::Error));
    EXPECT_TRUE(engine::Log::contains("\"constants.apiKey\" should be a string", engine::LogLevel::Error));
    EXPECT_FALSE(logMentions(kKey.substr(0, 12)));
    write(dir / "config.json", "[1, 2]");
    Configuration::load(dir / "config.json");
    EXPECT_TRUE(engine::Log::contains("expected a JSON object", engine::LogLevel::Error));
}

TEST_F(Services, ConstantsComeFromTheConfigurationAndBadFormsAreRefusedUnquoted) {
    // Built before anything is installed. Constants takes its values at construction, so each
    // later install needs a new object to show its effect.
    game::Constants empty;
    EXPECT_EQ(empty.apiKey, "");
    EXPECT_EQ(empty.secretKey, "");
    EXPECT_EQ(empty.Android_BannerID, "");
    EXPECT_FALSE(empty.BannerInTop);

    Configuration::install(Configuration::fromText(R"({"constants": {
        "apiKey": ")" + kKey + R"(", "secretKey": ")" + kSecret + R"(",
        "Android_BannerID": "ca-app-pub-1234567890123456/1234567890", "BannerInTop": true,
        "IOS_urlRate": "https://apps.example.org/app/id123", "gameName": "Castle", "gameName7": "Skirmish2"}})"));
    game::Constants c;
    EXPECT_EQ(c.apiKey, kKey);
    EXPECT_EQ(c.secretKey, kSecret);
    EXPECT_EQ(c.Android_BannerID, "ca-app-pub-1234567890123456/1234567890");
    EXPECT_TRUE(c.BannerInTop);
    EXPECT_EQ(c.gameName7, "Skirmish2");
    // Silence also covers the entries not compared above, such as IOS_urlRate and gameName: their
    // forms were accepted too.
    EXPECT_EQ(engine::Log::lines().size(), 0u);

    // Also 64 hex digits, but six of them are capitals, so the case of the letters is what gets it
    // refused.
    const std::string upper = "ABCDEF6789abcdef0123456789abcdef0123456789abcdef0123456789abcdef";
    Configuration::install(Configuration::fromText(R"({"constants": {"apiKey": ")" + upper + R"(",
        "secretKey": "tooshortsecret", "IOS_PopupID": "ca-app-pub-123/1", "gameName2": "two words"}})"));
    game::Constants bad;
    EXPECT_EQ(bad.apiKey, "");
    EXPECT_EQ(bad.secretKey, "");
    EXPECT_EQ(bad.IOS_PopupID, "");
    EXPECT_EQ(bad.gameName2, "");
    for (const char* field : {"constants.apiKey", "constants.secretKey", "constants.IOS_PopupID", "constants.gameName2"})
        EXPECT_TRUE(engine::Log::contains(std::string("\"") + field + "\" is not", engine::LogLevel::Error)) << field;
    // This run of characters occurs only in the refused key, so a match could come from nowhere
    // else.
    EXPECT_FALSE(logMentions("ABCDEF6789")) << "a refused key is not quoted";
    EXPECT_FALSE(logMentions("tooshortsecret"));
}

TEST_F(Services, TheRateButtonOpensTheStorePageOfAPlainPackageIdOnly) {
    auto& opened = recorder();
    game::Rate_Control rate;
    // A null host means that no store host is configured and the default one applies. A null url
    // means that the press must open nothing.
    struct Case { const char* id; const char* host; const char* url; };
    const Case cases[] = {
        {"org.skirmish.game", nullptr, "https://play.google.com/store/apps/details?id=org.skirmish.game"},
        {"com.example.app", "store.example.org", "https://store.example.org/store/apps/details?id=com.example.app"},
        {"org.game&id=other", nullptr, nullptr},
        {"game", nullptr, nullptr},
        {"org.game", "evil.example/x?", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        // Cleared for each case so that the error count checked below belongs to this press alone.
        engine::Log::clear();
        Configuration::install(c.host ? Configuration::fromText(std::string(R"({"storeHost": ")") + c.host + "\"}")
                                      : Configuration());
        Platform::get().setAppIdentifier(c.id);
        // The recorder collects over all cases, so a press is judged by growth: one more entry, or
        // none.
        const size_t before = opened.opened().size();
        rate.btnRate();
        if (c.url) {
            ASSERT_EQ(opened.opened().size(), before + 1);
            EXPECT_EQ(opened.opened().back(), c.url);
        } else {
            EXPECT_EQ(opened.opened().size(), before) << "nothing opened";
            EXPECT_EQ(engine::Log::errorCount(), 1);
        }
    }
}

TEST_F(Services, AdvertisingModesAndTheConfigurationBesideThePreferences) {
    app::Options o;
    std::string error;
    ASSERT_TRUE(app::installServices(o, ":memory:", false, false, error)) << error;
    EXPECT_TRUE(engine::Advertising::get().providerAs<engine::ScriptedAdProvider>()) << "headless: scripted, ready";
    EXPECT_TRUE(engine::Advertising::get().isReady(engine::Advertising::rewardedVideo));
    EXPECT_EQ(Platform::get().appIdentifier(), app::defaultPackageId);
    EXPECT_TRUE(Platform::get().urlOpenerAs<engine::RecordingUrlOpener>()) << "no browser without a window";

    // The fourth argument says whether a picture is drawn. With no mode chosen, it alone switches
    // the default from the scripted provider to the test one.
    ASSERT_TRUE(app::installServices(o, ":memory:", false, true, error)) << error;
    EXPECT_TRUE(engine::Advertising::get().providerAs<engine::TestAdProvider>()) << "with a picture: the test ads";

    // The file is found through the directory of the preferences path given below; prefs.db itself
    // is not created by this test.
    write(dir / "config.json", R"({"packageId": "com.example.configured", "adsReadiness": "never"})");
    ASSERT_TRUE(app::installServices(o, (dir / "prefs.db").string(), false, true, error)) << error;
    EXPECT_EQ(Platform::get().appIdentifier(), "com.example.configured");
    EXPECT_FALSE(engine::Advertising::get().isReady(engine::Advertising::rewardedVideo));
    EXPECT_EQ(engine::Log::errorCount(), 0);
    // Both names differ from the real keys only in the case of a letter. They are reported as
    // unknown, yet the installation still succeeds.
    write(dir / "config.json", R"({"packageID": "x.y", "constants": {"apikey": "z"}})");
    ASSERT_TRUE(app::installServices(o, (dir / "prefs.db").string(), false, true, error)) << error;
    EXPECT_TRUE(engine::Log::contains("unknown key \"packageID\"", engine::LogLevel::Error));
    EXPECT_TRUE(engine::Log::contains("unknown key \"constants.apikey\"", engine::LogLevel::Error));
    o.ads = "test:100";
    ASSERT_TRUE(app::installServices(o, (dir / "prefs.db").string(), false, true, error)) << error;
    EXPECT_TRUE(engine::Advertising::get().isReady(engine::Advertising::rewardedVideo)) << "the command line wins";

    struct Bad { const char* mode; bool drawn; const char* error; };
    // A refused mode makes the call return false, and the text names the offending part: for
    // "finished,later" only "later", since "finished" is a known word.
    const Bad bad[] = {{"test", false, "--ads test: the test advertisements need a picture"},
                       {"test:often", true, "--ads: advertising readiness \"often\""},
                       {"finished,later", false, "--ads: advertising script: \"later\""}};
    for (const Bad& b : bad) {
        o.ads = b.mode;
        EXPECT_FALSE(app::installServices(o, ":memory:", false, b.drawn, error)) << b.mode;
        EXPECT_NE(error.find(b.error), std::string::npos) << error;
    }
}
