#include "engine/prefs/PrefStore.h"

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <system_error>
#include <utility>

#include <pwd.h>
#include <unistd.h>

#include "engine/core/Log.h"

namespace engine {
namespace {
namespace fs = std::filesystem;
using Cache  = std::map<std::string, PrefEntry, std::less<>>;

constexpr std::string_view kMemory        = ":memory:";
constexpr int              kApplicationId = 0x534b524d;  // "SKRM"
constexpr int              kSchemaVersion = 1;
constexpr int              kBusyTimeoutMs = 1000;        // another instance of the game mid-write

// A database's journal files. They may hold its last writes, so they move aside with it; left
// behind, SQLite would discard them or apply them to the fresh store.
constexpr const char* kJournalSuffixes[] = {"-wal", "-shm", "-journal"};

// The whole schema. The application id and version in the header tell our files from others.
std::string createSchemaSql() {
    return "BEGIN;"
           "CREATE TABLE prefs("
           "    key   TEXT PRIMARY KEY NOT NULL,"
           "    kind  INTEGER NOT NULL CHECK(kind IN (0, 1, 2)),"  // PrefEntry::Kind
           "    value"                                             // untyped: kept exactly as bound
           ") WITHOUT ROWID;"
           "PRAGMA application_id = " + std::to_string(kApplicationId) + ";"
           "PRAGMA user_version = " + std::to_string(kSchemaVersion) + ";"
           "COMMIT;";
}

// Why a file could not be used. A damaged file is moved aside; any other failure (locked, no
// permission, I/O) leaves the file alone, since it may be healthy.
struct OpenFailure {
    bool        damaged;
    std::string reason;
    int         code = SQLITE_ERROR;  // the SQLite result behind it
};

bool isDamage(int rc) {
    const int primary = rc & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_FORMAT;
}

OpenFailure failure(sqlite3* db, int rc) { return {isDamage(rc), sqlite3_errmsg(db), rc}; }

struct Connection {
    sqlite3* handle = nullptr;
    Connection()                             = default;
    Connection(const Connection&)            = delete;
    Connection& operator=(const Connection&) = delete;
    ~Connection() { close(); }
    void close() {
        sqlite3_close_v2(handle);
        handle = nullptr;
    }

    int open(const std::string& path, int flags) {
        const int rc = sqlite3_open_v2(path.c_str(), &handle, flags, nullptr);
        if (handle) {
            sqlite3_extended_result_codes(handle, 1);
            sqlite3_busy_timeout(handle, kBusyTimeoutMs);
        }
        return rc;
    }
};

struct Statement {
    sqlite3_stmt* handle = nullptr;
    Statement()                            = default;
    Statement(const Statement&)            = delete;
    Statement& operator=(const Statement&) = delete;
    ~Statement() { sqlite3_finalize(handle); }
};

int prepare(sqlite3* db, const char* sql, Statement& st) {
    return sqlite3_prepare_v3(db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st.handle, nullptr);
}

// Runs a one-value query such as "PRAGMA user_version".
std::optional<OpenFailure> queryInt(sqlite3* db, const char* sql, int& out) {
    Statement st;
    int       rc = prepare(db, sql, st);
    if (rc == SQLITE_OK) rc = sqlite3_step(st.handle);
    if (rc != SQLITE_ROW) return failure(db, rc);
    out = sqlite3_column_int(st.handle, 0);
    return std::nullopt;
}

std::optional<OpenFailure> checkIntegrity(sqlite3* db) {
    Statement st;
    int       rc = prepare(db, "PRAGMA integrity_check(1)", st);
    if (rc == SQLITE_OK) rc = sqlite3_step(st.handle);
    if (rc != SQLITE_ROW) return failure(db, rc);
    const auto* text   = reinterpret_cast<const char*>(sqlite3_column_text(st.handle, 0));
    std::string result = text ? text : "";
    if (result == "ok") return std::nullopt;
    // One log line: "*** in database main ***\nTree 2 page 2: ..." becomes "Tree 2 page 2: ...".
    if (const auto header = result.find("***\n"); header != std::string::npos) result.erase(0, header + 4);
    for (char& c : result)
        if (c == '\n') c = ' ';
    return OpenFailure{true, "integrity check failed: " + result};
}

std::string columnText(sqlite3_stmt* st, int column) {
    const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, column));
    return text ? std::string(text, size_t(sqlite3_column_bytes(st, column))) : std::string();
}

// Decodes one row; false for a row the store never writes (the file was damaged or edited).
bool decodeRow(sqlite3_stmt* st, PrefEntry& entry) {
    if (sqlite3_column_type(st, 0) != SQLITE_TEXT || sqlite3_column_type(st, 1) != SQLITE_INTEGER)
        return false;
    entry.key       = columnText(st, 0);
    const auto kind = sqlite3_column_int64(st, 1);
    const int  type = sqlite3_column_type(st, 2);
    if (kind == int(PrefEntry::Kind::Int) && type == SQLITE_INTEGER) {
        const sqlite3_int64 v = sqlite3_column_int64(st, 2);
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) return false;
        entry.kind = PrefEntry::Kind::Int;
        entry.i    = int(v);
        return true;
    }
    if (kind == int(PrefEntry::Kind::Float) &&
        (type == SQLITE_FLOAT || type == SQLITE_INTEGER || type == SQLITE_NULL)) {
        // SQLite stores NaN as NULL.
        entry.kind = PrefEntry::Kind::Float;
        entry.f    = type == SQLITE_NULL ? std::numeric_limits<float>::quiet_NaN()
                                         : float(sqlite3_column_double(st, 2));
        return true;
    }
    if (kind == int(PrefEntry::Kind::String) && type == SQLITE_TEXT) {
        entry.kind = PrefEntry::Kind::String;
        entry.s    = columnText(st, 2);
        return true;
    }
    return false;
}

std::optional<OpenFailure> loadRows(sqlite3* db, Cache& out) {
    Statement st;
    int       rc = prepare(db, "SELECT key, kind, value FROM prefs", st);
    // The header says the file is ours, so a missing table or column means a damaged schema.
    if ((rc & 0xff) == SQLITE_ERROR)
        return OpenFailure{true, "unexpected schema: " + std::string(sqlite3_errmsg(db))};
    if (rc != SQLITE_OK) return failure(db, rc);
    while ((rc = sqlite3_step(st.handle)) == SQLITE_ROW) {
        PrefEntry entry;
        if (!decodeRow(st.handle, entry))
            return OpenFailure{true, "malformed entry '" + columnText(st.handle, 0) + "'"};
        std::string key = entry.key;
        out.insert_or_assign(std::move(key), std::move(entry));
    }
    if (rc != SQLITE_DONE) return failure(db, rc);
    return std::nullopt;
}

// Checks that the database is a healthy store of ours and loads its entries; `fresh` tells an
// empty new file, which still needs its schema.
std::optional<OpenFailure> validate(sqlite3* db, Cache& loaded, bool& fresh) {
    int appId = 0, version = 0, objects = 0;
    if (auto f = queryInt(db, "PRAGMA application_id", appId)) return f;
    if (auto f = queryInt(db, "PRAGMA user_version", version)) return f;
    if (auto f = queryInt(db, "SELECT count(*) FROM sqlite_master", objects)) return f;
    fresh = appId == 0 && version == 0 && objects == 0;
    if (fresh) return std::nullopt;
    if (appId != kApplicationId) return OpenFailure{true, "not a preference store of this game"};
    if (version != kSchemaVersion)
        return OpenFailure{true, "unknown schema version " + std::to_string(version)};
    if (auto f = checkIntegrity(db)) return f;
    return loadRows(db, loaded);
}

// What could be read back from a damaged store of ours before it is moved aside.
struct Salvage {
    Cache rows;
    int   lost = 0;          // rows that did not decode, or that the damage hid
    bool  ours = false;      // the file is a store of this game, whatever its state
};

Salvage readWhatDecodes(const std::string& path);
bool    exists(const fs::path& p);

// Reads every row that decodes, through a read-only connection, stopping at the first damage.
Salvage salvage(const std::string& path) {
    // Journal files the reading itself creates go again, so the file moves aside as found.
    std::vector<std::string> created;
    for (const char* suffix : kJournalSuffixes)
        if (!exists(path + suffix)) created.push_back(path + suffix);
    Salvage s = readWhatDecodes(path);
    std::error_code ec;
    for (const auto& p : created) fs::remove(p, ec);
    return s;
}

Salvage readWhatDecodes(const std::string& path) {
    Salvage s;
    Connection reader;
    if (reader.open(path, SQLITE_OPEN_READONLY) != SQLITE_OK) return s;
    int appId = 0, total = -1;
    if (queryInt(reader.handle, "PRAGMA application_id", appId) || appId != kApplicationId) return s;
    s.ours = true;
    if (queryInt(reader.handle, "SELECT count(*) FROM prefs", total)) total = -1;
    Statement st;
    if (prepare(reader.handle, "SELECT key, kind, value FROM prefs", st) != SQLITE_OK) {
        s.lost = std::max(total, 0);
        return s;
    }
    int rc, seen = 0;
    while ((rc = sqlite3_step(st.handle)) == SQLITE_ROW) {
        ++seen;
        PrefEntry entry;
        if (!decodeRow(st.handle, entry)) {
            ++s.lost;
            continue;
        }
        std::string key = entry.key;
        s.rows.insert_or_assign(std::move(key), std::move(entry));
    }
    if (total > seen) s.lost += total - seen;
    return s;
}

bool sameValue(const PrefEntry& a, const PrefEntry& b) {
    if (a.kind != b.kind) return false;
    switch (a.kind) {
        case PrefEntry::Kind::Int: return a.i == b.i;
        case PrefEntry::Kind::Float: return std::memcmp(&a.f, &b.f, sizeof a.f) == 0;  // -0 and NaN too
        case PrefEntry::Kind::String: return a.s == b.s;
    }
    return false;
}

bool exists(const fs::path& p) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

struct MovedAside {
    std::string to;     // the new name, empty on failure
    std::string error;  // why it could not be moved
};

// Renames a damaged file to the first free "<path>.corrupt" or "<path>.corrupt.N".
MovedAside moveAside(const std::string& path) {
    for (int n = 0; n < 10000; ++n) {
        std::string to = path + ".corrupt" + (n ? "." + std::to_string(n) : "");
        bool taken = exists(to);
        for (const char* suffix : kJournalSuffixes) taken = taken || exists(to + suffix);
        if (taken) continue;
        std::error_code ec;
        fs::rename(path, to, ec);
        if (ec) return {"", ec.message()};
        for (const char* suffix : kJournalSuffixes)
            if (exists(path + suffix)) fs::rename(path + suffix, to + suffix, ec);
        return {to, ""};
    }
    return {"", "no free name"};
}

std::string homeFolder() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir) return pw->pw_dir;
    return {};
}

std::unique_ptr<PrefStore>& installed() {
    static std::unique_ptr<PrefStore> store;
    return store;
}
}  // namespace

// The open connection and its prepared writes.
struct PrefStore::Db {
    Connection connection;  // declared first, so it closes after the statements are finalised
    Statement  put, erase, eraseAll;
    bool       behind = false;  // a write failed: the file lags the cache until a full rewrite

    sqlite3* handle() const { return connection.handle; }

    // Opens `path` and loads its entries into `loaded`; creates the schema in a new file.
    std::optional<OpenFailure> open(const std::string& path, Cache& loaded) {
        bool fresh = false, checked = false;
        if (exists(path)) {
            // Checked through a read-only connection first, so a damaged file is moved aside as
            // found: a writer would fold the journal into it when closing.
            std::vector<std::string> created;  // journal files the check itself creates
            for (const char* suffix : kJournalSuffixes)
                if (!exists(path + suffix)) created.push_back(path + suffix);
            std::optional<OpenFailure> failed;
            {
                Connection reader;
                const int  rc = reader.open(path, SQLITE_OPEN_READONLY);
                if (!reader.handle) return OpenFailure{false, "out of memory"};
                failed = rc == SQLITE_OK ? validate(reader.handle, loaded, fresh)
                                         : failure(reader.handle, rc);
            }
            // SQLITE_READONLY_ROLLBACK and the like: only a writer can finish the last run's commit.
            if (failed && (failed->code & 0xff) != SQLITE_READONLY) {
                std::error_code ec;
                for (const auto& p : created) fs::remove(p, ec);
                return failed;
            }
            checked = !failed;
        }
        int rc = connection.open(path, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        if (!handle()) return OpenFailure{false, "out of memory"};
        if (rc != SQLITE_OK) return failure(handle(), rc);
        if (!checked) {
            loaded.clear();
            if (auto f = validate(handle(), loaded, fresh)) return f;
        }

        // WAL: one sync per commit; FULL: that sync happens before the commit returns.
        rc = exec("PRAGMA journal_mode=WAL");
        if (rc == SQLITE_OK) rc = exec("PRAGMA synchronous=FULL");
        if (rc == SQLITE_OK && fresh) rc = exec(createSchemaSql().c_str());
        if (rc == SQLITE_OK)
            rc = prepare(handle(), "INSERT OR REPLACE INTO prefs(key, kind, value) VALUES(?1, ?2, ?3)", put);
        if (rc == SQLITE_OK) rc = prepare(handle(), "DELETE FROM prefs WHERE key = ?1", erase);
        if (rc == SQLITE_OK) rc = prepare(handle(), "DELETE FROM prefs", eraseAll);
        if (rc != SQLITE_OK) return failure(handle(), rc);
        return std::nullopt;
    }

    // Opens `path` for reading only, without touching its folder: writes then fail one by one.
    std::optional<OpenFailure> openReadOnly(const std::string& path, Cache& loaded) {
        // As a URI, so that "immutable" can skip the shared-memory file a WAL store wants.
        std::string uri = "file:";
        for (const char c : path) {
            if (c == '?' || c == '#' || c == '%') {
                char hex[4];
                std::snprintf(hex, sizeof hex, "%%%02X", unsigned(static_cast<unsigned char>(c)));
                uri += hex;
            } else {
                uri += c;
            }
        }
        std::optional<OpenFailure> failed;
        for (const char* query : {"?mode=ro", "?mode=ro&immutable=1"}) {
            loaded.clear();
            connection.close();
            const int rc = connection.open(uri + query, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI);
            if (!handle()) return OpenFailure{false, "out of memory"};
            bool fresh = false;
            failed = rc == SQLITE_OK ? validate(handle(), loaded, fresh) : failure(handle(), rc);
            if (!failed) break;
        }
        if (failed) return failed;
        int rc = prepare(handle(), "INSERT OR REPLACE INTO prefs(key, kind, value) VALUES(?1, ?2, ?3)", put);
        if (rc == SQLITE_OK) rc = prepare(handle(), "DELETE FROM prefs WHERE key = ?1", erase);
        if (rc == SQLITE_OK) rc = prepare(handle(), "DELETE FROM prefs", eraseAll);
        if (rc != SQLITE_OK) return failure(handle(), rc);
        return std::nullopt;
    }

    int exec(const char* sql) { return sqlite3_exec(handle(), sql, nullptr, nullptr, nullptr); }

    static int run(sqlite3_stmt* st) {
        const int rc = sqlite3_step(st);
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        return rc == SQLITE_DONE ? SQLITE_OK : rc;
    }

    int write(const PrefEntry& e) {
        sqlite3_bind_text64(put.handle, 1, e.key.data(), e.key.size(), SQLITE_STATIC, SQLITE_UTF8);
        sqlite3_bind_int(put.handle, 2, int(e.kind));
        switch (e.kind) {
            case PrefEntry::Kind::Int: sqlite3_bind_int(put.handle, 3, e.i); break;
            case PrefEntry::Kind::Float: sqlite3_bind_double(put.handle, 3, e.f); break;
            case PrefEntry::Kind::String:
                sqlite3_bind_text64(put.handle, 3, e.s.data(), e.s.size(), SQLITE_STATIC, SQLITE_UTF8);
                break;
        }
        return run(put.handle);
    }

    int remove(std::string_view key) {
        sqlite3_bind_text64(erase.handle, 1, key.data(), key.size(), SQLITE_STATIC, SQLITE_UTF8);
        return run(erase.handle);
    }

    int removeAll() { return run(eraseAll.handle); }

    // Writes the entries of `keys` as `cache` holds them (deleting those it lacks), in one transaction.
    int writeKeys(const std::set<std::string, std::less<>>& keys, const Cache& cache) {
        int rc = exec("BEGIN IMMEDIATE");
        for (auto key = keys.begin(); rc == SQLITE_OK && key != keys.end(); ++key) {
            const auto it = cache.find(*key);
            rc = it != cache.end() ? write(it->second) : remove(*key);
        }
        if (rc == SQLITE_OK) rc = exec("COMMIT");
        if (rc != SQLITE_OK && !sqlite3_get_autocommit(handle())) exec("ROLLBACK");
        return rc;
    }

    // Replaces the whole table with `cache` in one transaction.
    int rewrite(const Cache& cache) {
        int rc = exec("BEGIN IMMEDIATE");
        if (rc == SQLITE_OK) rc = removeAll();
        for (auto it = cache.begin(); rc == SQLITE_OK && it != cache.end(); ++it) rc = write(it->second);
        if (rc == SQLITE_OK) rc = exec("COMMIT");
        if (rc != SQLITE_OK && !sqlite3_get_autocommit(handle())) exec("ROLLBACK");
        if (rc == SQLITE_OK) behind = false;
        return rc;
    }
};

PrefStore::PrefStore(std::string path) : path_(std::move(path)) {
    if (path_ == kMemory) return;
    auto open = [this]() -> std::optional<OpenFailure> {
        auto  db     = std::make_unique<Db>();
        Cache loaded;
        auto  failed = db->open(path_, loaded);
        if (failed) return failed;  // the connection closes here, before any renaming
        db_    = std::move(db);
        cache_ = std::move(loaded);
        return std::nullopt;
    };

    auto failed = open();
    if (!failed) {
        logInfo("prefs: " + path_ + " (" + std::to_string(cache_.size()) + " entries)");
        return;
    }
    std::error_code ec;
    if (failed->damaged && fs::is_regular_file(path_, ec)) {
        const std::string reason = failed->reason;
        Salvage           saved  = salvage(path_);
        const MovedAside  moved  = moveAside(path_);
        if (moved.error.empty()) {
            logError("prefs: " + path_ + " is damaged (" + reason + "); moved it to " + moved.to +
                     " and started a fresh store");
            if (!(failed = open())) {
                if (saved.ours) {
                    // Progress that still reads back is kept: the fresh store starts with it.
                    for (auto& [key, entry] : saved.rows) cache_.insert_or_assign(key, std::move(entry));
                    if (!saved.rows.empty()) save("the entries saved from " + moved.to, db_->rewrite(cache_));
                    logInfo("prefs: saved " + std::to_string(saved.rows.size()) + " entries of the damaged store, lost " +
                            std::to_string(saved.lost));
                }
                return;
            }
        } else {
            logError("prefs: " + path_ + " is damaged (" + reason + ") and cannot be moved aside (" +
                     moved.error + ")");
        }
    }
    // A store that cannot be written (a read-only folder or file) still shows its progress.
    if (!failed->damaged && exists(path_)) {
        auto  db = std::make_unique<Db>();
        Cache loaded;
        if (!db->openReadOnly(path_, loaded)) {
            db_    = std::move(db);
            cache_ = std::move(loaded);
            logError("prefs: " + path_ + " cannot be written (" + failed->reason + "); its " +
                     std::to_string(cache_.size()) + " entries are read, and changes last for this run only");
            return;
        }
    }
    logError("prefs: cannot use " + path_ + " (" + failed->reason + "); preferences last for this run only");
    path_ = kMemory;
}

PrefStore::~PrefStore() = default;

int PrefStore::getInt(std::string_view key, int def) const {
    const auto it = cache_.find(key);
    return it != cache_.end() && it->second.kind == PrefEntry::Kind::Int ? it->second.i : def;
}

float PrefStore::getFloat(std::string_view key, float def) const {
    const auto it = cache_.find(key);
    return it != cache_.end() && it->second.kind == PrefEntry::Kind::Float ? it->second.f : def;
}

std::string PrefStore::getString(std::string_view key, std::string_view def) const {
    const auto it = cache_.find(key);
    return it != cache_.end() && it->second.kind == PrefEntry::Kind::String ? it->second.s : std::string(def);
}

void PrefStore::setInt(std::string_view key, int value) {
    PrefEntry entry;
    entry.key  = key;
    entry.kind = PrefEntry::Kind::Int;
    entry.i    = value;
    put(std::move(entry));
}

void PrefStore::setFloat(std::string_view key, float value) {
    PrefEntry entry;
    entry.key  = key;
    entry.kind = PrefEntry::Kind::Float;
    entry.f    = value;
    put(std::move(entry));
}

void PrefStore::setString(std::string_view key, std::string_view value) {
    PrefEntry entry;
    entry.key  = key;
    entry.kind = PrefEntry::Kind::String;
    entry.s    = value;
    put(std::move(entry));
}

bool PrefStore::hasKey(std::string_view key) const { return cache_.find(key) != cache_.end(); }

void PrefStore::deleteKey(std::string_view key) {
    const auto it = cache_.find(key);
    if (it == cache_.end()) return;
    const std::string what = "the deletion of '" + it->first + "'";
    cache_.erase(it);
    if (batchDepth_ > 0) {
        batchKeys_.insert(std::string(key));
        return;
    }
    if (db_) save(what, db_->behind ? db_->rewrite(cache_) : db_->remove(key));
}

void PrefStore::deleteAll() {
    cache_.clear();
    if (batchDepth_ > 0) {
        batchKeys_.clear();
        batchCleared_ = true;
        return;
    }
    if (db_) save("the deletion of all entries", db_->behind ? db_->rewrite(cache_) : db_->removeAll());
}

std::vector<PrefEntry> PrefStore::entries() const {
    std::vector<PrefEntry> list;
    list.reserve(cache_.size());
    for (const auto& [key, entry] : cache_) list.push_back(entry);
    return list;
}

const std::string& PrefStore::path() const { return path_; }

void PrefStore::put(PrefEntry entry) {
    auto it = cache_.find(entry.key);
    if (it != cache_.end() && sameValue(it->second, entry) && !(db_ && db_->behind)) return;
    if (it == cache_.end()) it = cache_.emplace(entry.key, PrefEntry{}).first;
    it->second = std::move(entry);
    if (batchDepth_ > 0) {
        batchKeys_.insert(it->first);
        return;
    }
    if (db_) save("'" + it->first + "'", db_->behind ? db_->rewrite(cache_) : db_->write(it->second));
}

void PrefStore::save(std::string_view what, int rc) {
    if (rc == SQLITE_OK) return;
    db_->behind = true;
    logError("prefs: cannot save " + std::string(what) + " to " + path_ + " (" + sqlite3_errstr(rc) +
             "); the value holds for this run and is saved with the next write that succeeds");
}

void PrefStore::commitBatch() {
    const bool cleared = std::exchange(batchCleared_, false);
    const auto keys    = std::exchange(batchKeys_, {});
    if (!db_ || (keys.empty() && !cleared)) return;
    const std::string what = "a batch of " + std::to_string(keys.size()) + " writes";
    save(what, db_->behind || cleared ? db_->rewrite(cache_) : db_->writeKeys(keys, cache_));
}

PrefBatch::PrefBatch(PrefStore& store) : store_(&store) { ++store.batchDepth_; }

PrefBatch::~PrefBatch() { commit(); }

void PrefBatch::commit() {
    if (!store_) return;
    PrefStore& store = *std::exchange(store_, nullptr);
    if (--store.batchDepth_ == 0) store.commitBatch();
}

std::string PrefStore::defaultPath() {
    fs::path base;
    // A relative XDG_DATA_HOME is invalid and ignored, as the XDG base directory rules say.
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg && fs::path(xdg).is_absolute())
        base = xdg;
    else if (const std::string home = homeFolder(); !home.empty())
        base = fs::path(home) / ".local" / "share";
    else {
        logError("prefs: no home folder; preferences last for this run only");
        return std::string(kMemory);
    }
    const fs::path  folder = base / "skirmish";
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) logError("prefs: cannot create " + folder.string() + " (" + ec.message() + ")");
    return (folder / "prefs.db").string();
}

PrefStore& PrefStore::current() {
    auto& store = installed();
    if (!store) store = std::make_unique<PrefStore>(std::string(kMemory));
    return *store;
}

void PrefStore::install(std::unique_ptr<PrefStore> store) { installed() = std::move(store); }

}  // namespace engine
