/*
 * Tests a preference store kept in an SQLite file: what reads back after a reopen, a killed
 * process, a damaged file, a folder without write permission or a full disk. Tests get a fresh
 * temporary folder and a cleared log from the fixture, write through one store, let its scope
 * close it, then open a second store on the same path to see what reached the disk. Crashes are
 * played in forked children that kill themselves, since a destructor would close the database in
 * good order. The log is shared by the whole process, so the error counts checked here add up from
 * the last clear.
 */
#include "engine/prefs/PrefStore.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <csignal>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <random>
#include <set>
#include <sstream>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/core/Log.h"

namespace engine {
namespace {
namespace fs = std::filesystem;
using Kind   = PrefEntry::Kind;

// A file that cannot be opened reads as an empty string, with no failure of its own.
std::string readBytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// The stream is a temporary, so the bytes are flushed and the file closed before the function
// returns.
void writeBytes(const fs::path& p, const std::string& bytes) {
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

// The fixed seed gives the same bytes on each run, so a failing damage case can be repeated.
std::string randomBytes(size_t count) {
    std::mt19937 random(7);
    std::string  bytes(count, '\0');
    for (char& c : bytes) c = char(random());
    return bytes;
}

// Looks at one level only. The sorted set makes comparisons independent of the order in which the
// folder is listed.
std::set<std::string> filesIn(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.insert(e.path().filename().string());
    return names;
}

// Runs SQL on a database file directly, as another program (or a damaged copy) would leave it.
void runSql(const fs::path& p, const char* sql) {
    sqlite3* db = nullptr;
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(sqlite3_open(p.c_str(), &db), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
}

// A real store spanning several pages, closed cleanly.
void writeRealStore(const fs::path& p) {
    // Forty values of 500 bytes make about 20000 bytes of text, too much for one page of SQLite's
    // default 4096. The letter follows from the number in the key (unit.27 holds 'b', as 27 % 26
    // is 1), so a test can work out the right value from the key alone.
    PrefStore store(p.string());
    for (int i = 0; i < 40; ++i)
        store.setString("unit." + std::to_string(i), std::string(500, char('a' + i % 26)));
}

// These builders leave the fields of the other kinds at zero or empty; expectSameEntries compares
// only the field that the kind selects.
PrefEntry intEntry(std::string key, int v) { return {std::move(key), Kind::Int, v, 0.f, {}}; }
PrefEntry floatEntry(std::string key, float v) { return {std::move(key), Kind::Float, 0, v, {}}; }
PrefEntry stringEntry(std::string key, std::string v) {
    return {std::move(key), Kind::String, 0, 0.f, std::move(v)};
}

// Leaves the store as a run killed right after its last write leaves it: with its journal files.
void writeAndGetKilled(const fs::path& p) {
    // The child opens its own store after the fork, because an SQLite connection must not be
    // carried across one.
    const pid_t child = fork();
    if (child == 0) {
        PrefStore store(p.string());
        store.setInt("coins", 1234);
        kill(getpid(), SIGKILL);
        // Reached only if the signal could not be sent; the parent then sees a normal exit and its
        // assertion fails.
        _exit(1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

// Compares bits, so 0.f and -0.f differ, while two NaNs count as equal whatever their payload.
bool sameFloat(float a, float b) {
    return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

// Order counts: entry n is compared with entry n, so the expected list must be sorted by key. The
// size is asserted first because the loop indexes both vectors with one counter.
void expectSameEntries(const std::vector<PrefEntry>& actual, const std::vector<PrefEntry>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t n = 0; n < actual.size(); ++n) {
        SCOPED_TRACE("entry '" + expected[n].key + "'");
        EXPECT_EQ(actual[n].key, expected[n].key);
        ASSERT_EQ(actual[n].kind, expected[n].kind);
        switch (expected[n].kind) {
            case Kind::Int: EXPECT_EQ(actual[n].i, expected[n].i); break;
            case Kind::Float: EXPECT_TRUE(sameFloat(actual[n].f, expected[n].f)) << actual[n].f; break;
            case Kind::String: EXPECT_EQ(actual[n].s, expected[n].s); break;
        }
    }
}

class PrefStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this must be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/skirmish-prefs-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
        file = (dir / "prefs.db").string();
        // Clearing here lets each test count its errors from zero, whatever the test before it
        // logged.
        Log::setEcho(false);
        Log::clear();
    }
    void TearDown() override {
        // With an error code, a failed removal does not throw out of the teardown.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    fs::path    dir;
    std::string file;
};

TEST_F(PrefStoreTest, ValuesOfEveryKindReadBackAndSurviveReopening) {
    using L = std::numeric_limits<float>;
    // Covers the ends of each range, text that looks like SQL, and keys and values with a zero
    // byte inside. Those need an explicit length: without it "nul\0key" would stop after three
    // characters.
    std::vector<PrefEntry> values = {
        intEntry("", 1),
        intEntry("coins", std::numeric_limits<int>::max()),
        intEntry("debt", std::numeric_limits<int>::min()),
        intEntry("zero", 0),
        floatEntry("volume", 0.1f),
        floatEntry("negZero", -0.f),
        floatEntry("huge", L::max()),
        floatEntry("tiny", L::denorm_min()),
        floatEntry("inf", L::infinity()),
        floatEntry("minusInf", -L::infinity()),
        floatEntry("nan", L::quiet_NaN()),
        stringEntry("empty", ""),
        stringEntry("name", "Chevalier Ærøskøbing 騎士"),
        stringEntry(std::string("nul\0key", 7), std::string("a\0b", 3)),
        stringEntry("it's'; DROP TABLE prefs; --", "'); DELETE FROM prefs; --"),
        stringEntry("long", std::string(200000, 'q')),
    };
    {
        // The inner scope closes this store, so the values checked further down come from the file
        // and not from its memory.
        PrefStore store(file);
        for (const auto& v : values) {
            if (v.kind == Kind::Int) store.setInt(v.key, v.i);
            if (v.kind == Kind::Float) store.setFloat(v.key, v.f);
            if (v.kind == Kind::String) store.setString(v.key, v.s);
        }
        EXPECT_EQ(store.getInt("coins"), std::numeric_limits<int>::max());
        EXPECT_TRUE(sameFloat(store.getFloat("negZero", 5.f), -0.f));
        EXPECT_EQ(store.getString(std::string("nul\0key", 7)), std::string("a\0b", 3));
    }
    // entries() lists by key in byte order, not in the order of writing, so the expected values
    // are sorted the same way; the empty key comes first.
    std::sort(values.begin(), values.end(), [](auto& a, auto& b) { return a.key < b.key; });
    PrefStore reopened(file);
    expectSameEntries(reopened.entries(), values);
    EXPECT_TRUE(std::isnan(reopened.getFloat("nan")));
    EXPECT_EQ(reopened.getString("long").size(), 200000u);
    EXPECT_EQ(Log::errorCount(), 0);
}

TEST_F(PrefStoreTest, AbsentKeysAndOtherKindsReadAsTheDefault) {
    PrefStore store(file);
    store.setInt("i", 7);
    store.setFloat("f", 2.5f);
    store.setString("s", "text");

    // One row per key, giving what each getter returns for it. The defaults differ from the stored
    // values, so a conversion would show: "f" holds 2.5, and getInt must give -5, not 2.
    struct Case {
        const char* key;
        int         asInt;     // getInt(key, -5)
        float       asFloat;   // getFloat(key, 9.5f)
        const char* asString;  // getString(key, "def")
    };
    const Case cases[] = {
        {"i", 7, 9.5f, "def"},
        {"f", -5, 2.5f, "def"},
        {"s", -5, 9.5f, "text"},
        {"absent", -5, 9.5f, "def"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(store.getInt(c.key, -5), c.asInt);
        EXPECT_EQ(store.getFloat(c.key, 9.5f), c.asFloat);
        EXPECT_EQ(store.getString(c.key, "def"), c.asString);
    }
    EXPECT_EQ(store.getInt("absent"), 0);
    EXPECT_EQ(store.getFloat("absent"), 0.f);
    EXPECT_EQ(store.getString("absent"), "");

    // A new kind replaces the old value, on disk too.
    store.setString("i", "now text");
    // "i" goes from int to text and "s" from text to int. The entry count of 3 below shows that
    // the new kind takes over the row instead of adding a second one under the same key.
    store.setInt("s", 3);
    PrefStore reopened(file);
    for (const PrefStore* s : {&store, &reopened}) {
        EXPECT_EQ(s->getInt("i", -5), -5);
        EXPECT_EQ(s->getString("i"), "now text");
        EXPECT_EQ(s->getInt("s"), 3);
        EXPECT_EQ(s->getString("s", "def"), "def");
        EXPECT_EQ(s->entries().size(), 3u);
    }
}

TEST_F(PrefStoreTest, DeletionsPersist) {
    {
        PrefStore store(file);
        store.setInt("a", 1);
        store.setFloat("b", 2.f);
        store.setString("c", "3");
        store.deleteKey("b");
        // Deleting a key that is not there is no error: the count at the end must still be 0.
        store.deleteKey("missing");
        EXPECT_TRUE(store.hasKey("a"));
        EXPECT_FALSE(store.hasKey("b"));
        EXPECT_TRUE(store.hasKey("c"));
    }
    {
        PrefStore store(file);
        EXPECT_TRUE(store.hasKey("a"));
        EXPECT_FALSE(store.hasKey("b"));
        EXPECT_TRUE(store.hasKey("c"));
        store.deleteAll();
        EXPECT_TRUE(store.entries().empty());
    }
    {
        PrefStore store(file);
        EXPECT_TRUE(store.entries().empty());
        store.setInt("a", 4);  // the store is still writable after deleteAll
    }
    // The temporary store lives until the end of the statement, long enough for the read.
    EXPECT_EQ(PrefStore(file).getInt("a"), 4);
    EXPECT_EQ(Log::errorCount(), 0);
}

TEST_F(PrefStoreTest, WritesSurviveTheProcessBeingKilledRightAfterTheCall) {
    {
        PrefStore store(file);
        store.setInt("old", 1);
        store.setString("keep", "x");
    }
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        PrefStore store(file);
        store.setInt("coins", 1234);
        store.setFloat("volume", 0.25f);
        store.setString("name", "Knight");
        store.deleteKey("old");
        kill(getpid(), SIGKILL);
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    // SQLite removes the -wal file when the last connection closes normally, so finding it proves
    // that the child never got that far and that the reopened store has to recover from it.
    ASSERT_TRUE(fs::exists(file + "-wal"));  // the last writes are only in the journal

    PrefStore reopened(file);
    // "old" is missing because its deletion, made just before the kill, has to survive like the
    // writes.
    expectSameEntries(reopened.entries(), {intEntry("coins", 1234),
                                           stringEntry("keep", "x"),
                                           stringEntry("name", "Knight"),
                                           floatEntry("volume", 0.25f)});
    EXPECT_EQ(Log::errorCount(), 0);
}

// Runs `writes` in a child process on the store at `file`; `writes` ends in killSelf().
template <class Writes>
void runAndGetKilled(const std::string& file, Writes writes) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        PrefStore store(file);
        // `writes` must not return: the _exit that follows would give a normal exit status, and
        // the parent asserts death by SIGKILL.
        writes(store);
        _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
}

// SIGKILL cannot be caught, so no destructor runs: an open batch is not committed and the store is
// not closed.
void killSelf() { kill(getpid(), SIGKILL); }

TEST_F(PrefStoreTest, ABatchOfWritesReachesTheFileWholeOrNotAtAll) {
    {
        PrefStore store(file);
        store.setInt("diamond", 10);
        store.setInt("level", 0);
        store.setString("old", "x");
    }
    // This temporary store is closed again before the first child is forked.
    const std::vector<PrefEntry> before = PrefStore(file).entries();
    // What `victory` makes of the first state: diamond 10 + 2 = 12, level 0 becomes 1, level1 is
    // new and old is gone. "level" sorts before "level1", being its prefix.
    const std::vector<PrefEntry> after  = {intEntry("diamond", 12), intEntry("level", 1),
                                           intEntry("level1", 1)};
    auto victory = [](PrefStore& store) {
        store.setInt("diamond", store.getInt("diamond") + 2);
        {
            PrefBatch inner(store);  // a nested batch waits for the outermost one
            store.setInt("level1", 1);
        }
        store.setInt("level", 1);
        store.deleteKey("old");
        EXPECT_EQ(store.getInt("diamond"), 12);  // read back before the commit
        EXPECT_FALSE(store.hasKey("old"));
    };

    runAndGetKilled(file, [&](PrefStore& store) {
        PrefBatch batch(store);
        victory(store);
        killSelf();
    });  // killed inside the batch: nothing of it was written
    expectSameEntries(PrefStore(file).entries(), before);

    runAndGetKilled(file, [&](PrefStore& store) {
        PrefBatch batch(store);
        victory(store);
        // Commits by hand, since the kill on the next line keeps the batch's destructor from
        // running.
        batch.commit();
        killSelf();
    });  // killed right after the commit: all of it was written
    expectSameEntries(PrefStore(file).entries(), after);

    {
        PrefStore store(file);
        // No commit call here: the end of the scope commits. The batch is declared after the
        // store, so it is destroyed first, while the store is still open. The order inside it
        // holds too: deleteAll clears the earlier entries but not the level set after it.
        PrefBatch batch(store);
        store.deleteAll();
        store.setInt("level", 7);
    }
    expectSameEntries(PrefStore(file).entries(), {intEntry("level", 7)});
    EXPECT_EQ(Log::errorCount(), 0);
}

TEST_F(PrefStoreTest, DamagedFileIsMovedAsideAndAFreshStoreStarts) {
    // One way of damaging the file and what must come of it. `make` is a plain function pointer,
    // so its lambdas may not capture anything. `aside` has a default that only the case with
    // journal files replaces.
    struct Case {
        const char* name;
        void (*make)(const fs::path&);
        const char* reason;  // part of the logged error
        int saved;           // entries copied into the fresh store; -1: some, as the damage allows
        std::set<std::string> aside = {"prefs.db.corrupt"};
    };
    const Case cases[] = {
        {"random bytes",
         [](const fs::path& p) { writeBytes(p, randomBytes(8192)); },
         "not a database", 0},
        {"short text file", [](const fs::path& p) { writeBytes(p, "coins=12\n"); }, "not a database", 0},
        {"truncated store",
         [](const fs::path& p) {
             writeRealStore(p);
             // Half the pages are gone while the header at the start is intact, so the file still
             // passes for a database and fails only when its content is read.
             fs::resize_file(p, fs::file_size(p) / 2);
         },
         "malformed", -1},
        {"damaged page",
         [](const fs::path& p) {
             writeRealStore(p);
             std::string bytes = readBytes(p);
             // An SQLite file keeps its page size in bytes 16 and 17, high byte first: 0x10 0x00
             // gives 4096. The casts to uint8_t matter where char is signed, as a byte over 127
             // would otherwise turn negative.
             const size_t pageSize = (size_t(uint8_t(bytes[16])) << 8) | uint8_t(bytes[17]);
             // Spoils the first 64 bytes of the second page. The first page, with the file header
             // and the schema, stays whole, so it takes the integrity check to find the damage.
             for (size_t n = pageSize; n < pageSize + 64; ++n) bytes[n] = char(0xa5);
             writeBytes(p, bytes);
         },
         "integrity check failed", -1},
        {"another program's database",
         [](const fs::path& p) {
             runSql(p, "CREATE TABLE scores(name TEXT, points INTEGER); INSERT INTO scores VALUES('a', 1);");
         },
         "not a preference store", 0},
        {"unknown schema version",
         [](const fs::path& p) {
             // Only the version number is wrong; the rows are intact, so all 40 must be carried
             // over.
             writeRealStore(p);
             runSql(p, "PRAGMA user_version = 7;");
         },
         "unknown schema version 7", 40},
        {"store without its table",
         [](const fs::path& p) {
             writeRealStore(p);
             runSql(p, "DROP TABLE prefs;");
         },
         "unexpected schema", 0},
        {"malformed entry",
         [](const fs::path& p) {
             writeRealStore(p);
             runSql(p, "UPDATE prefs SET kind = 0 WHERE key = 'unit.3';");  // an int holding text
         },
         "malformed entry 'unit.3'", 39},
        {"int entry beyond 32 bits",
         [](const fs::path& p) {
             writeRealStore(p);
             // 4294967296 is 2^32, a valid SQLite integer but too big for an int. The entry must
             // be dropped, not cut to its low 32 bits, which would read as 0.
             runSql(p, "UPDATE prefs SET kind = 0, value = 4294967296 WHERE key = 'unit.4';");
         },
         "malformed entry 'unit.4'", 39},
        {"damaged file with the journal of a killed run",  // the journal goes with it, kept whole
         [](const fs::path& p) {
             writeRealStore(p);
             // Leaves the -wal and -shm files beside the store; the main file is then overwritten
             // at its own size, so only the journal files are still as SQLite wrote them.
             writeAndGetKilled(p);
             writeBytes(p, randomBytes(fs::file_size(p)));
         },
         "not a database", 0,
         {"prefs.db.corrupt", "prefs.db.corrupt-wal", "prefs.db.corrupt-shm"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from an empty folder; files set aside by the case before would change
        // the names expected here.
        fs::remove_all(dir);
        fs::create_directory(dir);
        writeBytes(dir / "notes.txt", "not ours");
        c.make(file);
        // Taken before the store opens the file, to compare with the copy set aside.
        const std::string damaged = readBytes(file);
        Log::clear();
        size_t saved = 0;
        {
            PrefStore store(file);
            EXPECT_EQ(store.path(), file);
            // Every row that still reads back is kept, with its value.
            const auto entries = store.entries();
            saved = entries.size();
            // How many rows outlive the page damage is left open, but some must be lost: fewer
            // than the 40 written.
            if (c.saved >= 0) EXPECT_EQ(saved, size_t(c.saved));
            else EXPECT_LT(saved, 40u);
            for (const auto& e : entries) {
                // Skips the five characters of "unit." and reads the number, from which
                // writeRealStore's value is built again: "unit.28" gives 28, then 'c'.
                const int n = std::atoi(e.key.c_str() + 5);
                EXPECT_EQ(e.s, std::string(500, char('a' + n % 26))) << e.key;
            }
            if (saved > 0) EXPECT_TRUE(Log::contains("prefs: saved " + std::to_string(saved) + " entries"));
            store.setInt("coins", 5);
        }
        ASSERT_EQ(Log::errorCount(), 1);
        EXPECT_TRUE(Log::contains(file + ".corrupt", LogLevel::Error));
        EXPECT_TRUE(Log::contains(c.reason, LogLevel::Error)) << Log::lines().back().text;

        // Compared inside EXPECT_TRUE so that a failure does not print thousands of raw bytes.
        EXPECT_TRUE(readBytes(file + ".corrupt") == damaged);  // moved as found
        EXPECT_EQ(readBytes(dir / "notes.txt"), "not ours");
        std::set<std::string> files = c.aside;
        files.insert({"notes.txt", "prefs.db"});
        // The whole folder is compared, so a stray temporary file or a journal left by the closed
        // store fails the case too.
        EXPECT_EQ(filesIn(dir), files);
        EXPECT_EQ(PrefStore(file).getInt("coins"), 5);
        // The saved entries plus "coins": 39 saved make 40 here. The error count below must not
        // grow, as the fresh store opens without complaint.
        EXPECT_EQ(PrefStore(file).entries().size(), saved + 1);
        EXPECT_EQ(Log::errorCount(), 1);
    }
}

TEST_F(PrefStoreTest, AStoreInAReadOnlyFolderShowsItsProgressAndLogsEachLostWrite) {
    writeRealStore(file);
    PrefStore(file).setInt("level", 3);
    // The folder loses its write permission as well as the file, so no journal file can be created
    // beside the store.
    fs::permissions(file, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
    fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec | fs::perms::group_read |
                             fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec);
    // In a child process that, when run by root, gives up root: root may write anywhere.
    int out[2];
    // The child's memory is its own, so its findings come back as one line of text through this
    // pipe.
    ASSERT_EQ(pipe(out), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The group goes first: once the user id is no longer root's, the process may not change
        // its group. If either call fails, exit code 3 fails the parent's assertion on the status.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
        Log::setEcho(false);
        Log::clear();
        std::string report;
        {
            PrefStore store(file);
            // The store holds 41 entries, the 40 units and "level", which is taken off here.
            report += "level " + std::to_string(store.getInt("level")) + ", units " +
                      std::to_string(store.entries().size() - 1) + ", on disk " + (store.path() == file ? "yes" : "no") +
                      ", errors " + std::to_string(Log::errorCount());
            // Each of these writes fails and logs one error, taking the count from 1 to 3, yet the
            // new level reads back from memory.
            store.setInt("level", 4);
            store.setInt("diamond", 12);
            report += "; after two writes: level " + std::to_string(store.getInt("level")) + ", errors " +
                      std::to_string(Log::errorCount());
        }
        report += "; " + Log::lines().front().text;
        (void)!write(out[1], report.data(), report.size());
        _exit(0);
    }
    // With the parent's copy of the write end open, read would wait forever if the child died
    // without writing.
    close(out[1]);
    int status = 0;
    // Waiting before reading works because the report is short enough to fit in the pipe's buffer;
    // a child with a longer one would block in write.
    waitpid(child, &status, 0);
    char buffer[4096];
    const ssize_t n = read(out[0], buffer, sizeof buffer);
    close(out[0]);
    // Permissions come back before the first assertion, so that a failing test can still have its
    // folder removed.
    fs::permissions(dir, fs::perms::owner_all);
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    // A failed read returns -1, which as a size would be enormous; it becomes an empty report
    // instead.
    const std::string report(buffer, size_t(std::max<ssize_t>(n, 0)));
    // Compares up to the first logged line, which begins with "prefs" and is searched separately
    // below.
    EXPECT_EQ(report.substr(0, report.find("; prefs")),
              "level 3, units 40, on disk yes, errors 1; after two writes: level 4, errors 3")
        << report;
    EXPECT_NE(report.find("cannot be written"), std::string::npos) << report;
    EXPECT_EQ(PrefStore(file).getInt("level"), 3) << "the file is as it was";
}

TEST_F(PrefStoreTest, EachDamagedFileGetsItsOwnName) {
    // Each round overwrites the fresh store left by the round before. The name without a number is
    // taken first, then .1 and .2, so earlier copies are not replaced.
    for (const char* aside : {"prefs.db.corrupt", "prefs.db.corrupt.1", "prefs.db.corrupt.2"}) {
        writeBytes(file, std::string("garbage: ") + aside);
        PrefStore store(file);
        EXPECT_EQ(readBytes(dir / aside), std::string("garbage: ") + aside);
    }
    EXPECT_EQ(Log::errorCount(), 3);
}

TEST_F(PrefStoreTest, UnusableLocationFallsBackToMemory) {
    writeBytes(dir / "file", "a file, not a folder");
    fs::create_directory(dir / "folder");
    // Three ways to be unusable: the parent is a file, the path itself is a folder, and the parent
    // does not exist. The last must not be created, as the folder listing at the end shows.
    const fs::path paths[] = {dir / "file" / "prefs.db", dir / "folder", dir / "missing" / "prefs.db"};
    for (const auto& p : paths) {
        SCOPED_TRACE(p.string());
        Log::clear();
        PrefStore store(p.string());
        EXPECT_EQ(Log::errorCount(), 1);
        EXPECT_TRUE(Log::contains(p.string(), LogLevel::Error));
        EXPECT_EQ(store.path(), ":memory:");
        store.setInt("coins", 9);
        store.setString("name", "Knight");
        EXPECT_EQ(store.getInt("coins"), 9);
        EXPECT_EQ(store.getString("name"), "Knight");
        store.deleteAll();
        // Still the one error from opening: writes to the memory store succeed and log nothing.
        EXPECT_EQ(Log::errorCount(), 1);
    }
    EXPECT_EQ(filesIn(dir), (std::set<std::string>{"file", "folder"}));
    EXPECT_TRUE(fs::is_empty(dir / "folder"));
}

// Lowers the file size limit of this process: writes past it fail as on a full disk.
struct FileSizeLimit {
    rlimit saved{};
    void (*savedHandler)(int);
    explicit FileSizeLimit(rlim_t bytes) {
        // By default SIGXFSZ ends the process; when it is ignored, the write fails with an error
        // that the store can handle.
        savedHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit lowered = saved;
        // Only the soft limit goes down. The hard limit stays, so the destructor can raise the
        // soft one again without privileges.
        lowered.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &lowered);
    }
    ~FileSizeLimit() {
        // The limit is lifted before the handler returns; the other way round, a write in between
        // could end the process.
        setrlimit(RLIMIT_FSIZE, &saved);
        std::signal(SIGXFSZ, savedHandler);
    }
};

TEST_F(PrefStoreTest, FailedWriteIsLoggedKeptAndSavedByTheNextGoodWrite) {
    const std::string replay(1 << 20, 'r');
    {
        PrefStore store(file);
        store.setInt("coins", 1);
        {
            // 65536 bytes, against a replay of 1048576, so that write cannot fit.
            FileSizeLimit full(64 * 1024);
            store.setString("replay", replay);
            EXPECT_EQ(Log::errorCount(), 1);
            EXPECT_TRUE(Log::contains("'replay'", LogLevel::Error));
            EXPECT_TRUE(Log::contains(file, LogLevel::Error));
            EXPECT_EQ(store.getString("replay"), replay);
            store.setInt("coins", 2);  // still full
            EXPECT_EQ(Log::errorCount(), 2);
            EXPECT_EQ(store.getInt("coins"), 2);
        }
        // The limit ended with the inner scope. This write succeeds and takes the two failed ones
        // with it: the reopened store finds the replay and coins at 2.
        store.setInt("level", 3);
        EXPECT_EQ(Log::errorCount(), 2);
    }
    PrefStore reopened(file);
    EXPECT_EQ(reopened.getString("replay"), replay);
    EXPECT_EQ(reopened.getInt("coins"), 2);
    EXPECT_EQ(reopened.getInt("level"), 3);
    EXPECT_EQ(Log::errorCount(), 2);
}

TEST_F(PrefStoreTest, AFailedBatchIsLoggedOnceKeptAndSavedByTheNextGoodWrite) {
    const std::string replay(1 << 20, 'r');
    {
        PrefStore store(file);
        store.setInt("coins", 1);
        {
            FileSizeLimit full(64 * 1024);
            // Declared after the limit and so destroyed before it, with the disk still full. The
            // final count of 1 shows that the batch, already committed by hand, does not log its
            // failure again on the way out.
            PrefBatch     batch(store);
            store.setInt("coins", 2);
            store.setString("replay", replay);
            batch.commit();
            EXPECT_EQ(Log::errorCount(), 1);
            EXPECT_EQ(store.getInt("coins"), 2);
        }
        store.setInt("level", 3);
    }
    PrefStore reopened(file);
    EXPECT_EQ(reopened.getString("replay"), replay);
    EXPECT_EQ(reopened.getInt("coins"), 2);
    EXPECT_EQ(reopened.getInt("level"), 3);
    EXPECT_EQ(Log::errorCount(), 1);
}

// Sets an environment variable (or unsets it, for nullopt) and restores it afterwards.
struct EnvVar {
    std::string                name;
    std::optional<std::string> saved;
    EnvVar(std::string n, const std::optional<std::string>& value) : name(std::move(n)) {
        // Copied at once, since setting the variable may invalidate the pointer that getenv
        // returned.
        if (const char* v = std::getenv(name.c_str())) saved = v;
        set(value);
    }
    ~EnvVar() { set(saved); }
    // An empty string sets the variable to empty, which is not the same as unsetting it; the path
    // test below uses both.
    void set(const std::optional<std::string>& value) {
        if (value) setenv(name.c_str(), value->c_str(), 1);
        else unsetenv(name.c_str());
    }
};

TEST_F(PrefStoreTest, DefaultPathFollowsXdgDataHome) {
    const std::string home = (dir / "home").string();
    const std::string data = (dir / "data").string();
    const std::string homeStore = home + "/.local/share/skirmish/prefs.db";
    struct Case {
        std::optional<std::string> xdgDataHome;
        std::string                expected;
    };
    const Case cases[] = {
        {data, data + "/skirmish/prefs.db"},
        {std::nullopt, homeStore},
        {"", homeStore},
        {"relative/data", homeStore},  // not absolute: ignored
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.xdgDataHome.value_or("(unset)"));
        // Both variables last for one round and are then restored, so no case sees the values of
        // another.
        EnvVar homeVar("HOME", home);
        EnvVar xdgVar("XDG_DATA_HOME", c.xdgDataHome);
        EXPECT_EQ(PrefStore::defaultPath(), c.expected);
        // Asking for the path also creates the folder that is to hold the file.
        EXPECT_TRUE(fs::is_directory(fs::path(c.expected).parent_path()));
    }
    // The ignored relative path must not have been created under the working directory either.
    EXPECT_FALSE(fs::exists("relative"));
}

TEST_F(PrefStoreTest, CurrentIsTheInstalledStoreElseAMemoryStore) {
    PrefStore::install(nullptr);
    // With nothing installed, repeated calls must reach the same memory store: the value set here
    // is read back through current() below.
    prefs().setInt("coins", 1);
    EXPECT_EQ(prefs().path(), ":memory:");
    EXPECT_EQ(PrefStore::current().getInt("coins"), 1);

    PrefStore::install(std::make_unique<PrefStore>(file));
    EXPECT_FALSE(prefs().hasKey("coins"));
    prefs().setInt("level", 4);
    // Lets go of the file store. Afterwards "level" is found in the file but not in the memory
    // store, so the two never mix.
    PrefStore::install(nullptr);

    EXPECT_FALSE(prefs().hasKey("level"));
    EXPECT_EQ(PrefStore(file).getInt("level"), 4);
}

}  // namespace
}  // namespace engine
