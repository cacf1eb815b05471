#pragma once
// The preference store: small named values (ints, floats, strings) the game keeps between runs,
// in one SQLite file. Reads come from memory; every write is on disk when the call returns.

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

/// One stored value, as listed by PrefStore::entries().
struct PrefEntry {
    std::string key;
    enum class Kind { Int, Float, String } kind = Kind::Int;
    int         i = 0;    ///< the value when kind is Int
    float       f = 0.f;  ///< the value when kind is Float (any float, NaN and infinities too)
    std::string s;        ///< the value when kind is String (any bytes)
};

class PrefBatch;

class PrefStore {
public:
    /// Opens or creates the store at `path`; ":memory:" keeps values for this run only.
    explicit PrefStore(std::string path);
    ~PrefStore();
    PrefStore(const PrefStore&)            = delete;
    PrefStore& operator=(const PrefStore&) = delete;

    // Reads give `def` when the key is absent or holds another kind; writes replace any kind.
    int         getInt(std::string_view key, int def = 0) const;
    float       getFloat(std::string_view key, float def = 0.f) const;
    std::string getString(std::string_view key, std::string_view def = {}) const;
    void        setInt(std::string_view key, int value);
    void        setFloat(std::string_view key, float value);
    void        setString(std::string_view key, std::string_view value);  ///< any bytes

    bool                   hasKey(std::string_view key) const;  ///< a value of any kind
    void                   deleteKey(std::string_view key);     ///< no-op when absent
    void                   deleteAll();
    std::vector<PrefEntry> entries() const;  ///< every value, sorted by key (bytewise)
    const std::string&     path() const;     ///< the file; ":memory:" for a run-only store or a fallback

    /// $XDG_DATA_HOME/skirmish/prefs.db, else ~/.local/share/skirmish/prefs.db; creates the folder.
    static std::string defaultPath();
    /// The game's store: the installed one, else an in-memory store made on first use.
    static PrefStore&  current();
    /// Makes `store` the current one (null: a fresh in-memory store on next use).
    static void        install(std::unique_ptr<PrefStore> store);

private:
    friend class PrefBatch;
    struct Db;
    void put(PrefEntry entry);
    void save(std::string_view what, int rc);
    void commitBatch();

    std::string                                   path_;
    std::map<std::string, PrefEntry, std::less<>> cache_;
    std::unique_ptr<Db>                           db_;  // null when values live in memory only
    int                                           batchDepth_ = 0;     // open PrefBatch scopes
    std::set<std::string, std::less<>>            batchKeys_;          // keys set or deleted in the batch
    bool                                          batchCleared_ = false;  // deleteAll() in the batch
};

/// Makes every write to `store` while it lives one transaction: the sets and deletes are read
/// back at once, and reach the file together when the batch commits (at commit() or when the
/// outermost batch ends), so a crash leaves either all of them or none.
///
///     { engine::PrefBatch batch;  prefs().setInt("diamond", d);  prefs().setInt("level", n); }
class PrefBatch {
public:
    explicit PrefBatch(PrefStore& store = PrefStore::current());
    ~PrefBatch();  ///< commits, unless commit() did already
    PrefBatch(const PrefBatch&)            = delete;
    PrefBatch& operator=(const PrefBatch&) = delete;

    /// Ends this batch now; inside another batch its writes wait for the outermost one.
    void commit();

private:
    PrefStore* store_;  // null once committed
};

/// Shorthand for the game's store.
inline PrefStore& prefs() { return PrefStore::current(); }

// Notes
// - Durability: each write outside a PrefBatch is its own SQLite transaction (WAL, synchronous=FULL), committed before
//   the call returns, so a process killed right after a set keeps the value.
// - Setting the value a key already holds writes nothing (games set the same value every frame).
// - Nothing here throws. A damaged file (not a database, another schema, truncated, failing the
//   integrity check) is renamed to "<path>.corrupt" or "<path>.corrupt.N", together with its
//   journal files, and a fresh store starts at `path`; one error line names the file and reason.
//   If no file can be used at all, an error is logged and values live in memory for the run.
// - A failed write logs an error and keeps the new value in memory; the next write that succeeds
//   rewrites the whole file from memory, so nothing from the run is lost once the disk recovers.
// - A batch that fails to commit is handled as one failed write: logged once, kept in memory,
//   and saved whole by the next write that succeeds.
// - One store per file: two stores open on the same file do not see each other's writes.
// - A reference from current() stays valid until the next install().
// - Not thread-safe: use it from the game thread.

}  // namespace engine
