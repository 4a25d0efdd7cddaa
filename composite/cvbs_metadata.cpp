/*
 * Stores a capture's description as a small SQLite database holding one cvbs_file row and an empty
 * audio_channel_pair table. The database is opened under the replacing file's temporary name,
 * filled in a single transaction, closed, and only then committed to the final path. A failed
 * SQLite call that is checked ends in an exception carrying SQLite's own message, and unwinding
 * releases the statement and the connection.
 */
#include "composite/cvbs_metadata.h"

#include "foundation/exception.h"
#include "foundation/platform/replacing_file.h"

#include <sqlite3.h>

#include <memory>
#include <string>

namespace {

struct DatabaseCloser
{
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;

// The message is built before the throw unwinds the caller, so the connection is still open when
// its error text is read. A null db means SQLite could not even allocate a handle.
[[noreturn]] void failWriting(const FileSystemObject& file, sqlite3* db)
{
    throw Exception(file.path() + String(": cannot write the capture database: ")
                    + String(std::string_view(db ? sqlite3_errmsg(db) : "out of memory")) + String("."));
}

void execute(const FileSystemObject& file, sqlite3* db, const char* sql)
{
    if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK)
        failWriting(file, db);
}

// The schema of version 10, as readers of the format expect it.
constexpr const char* schema = "PRAGMA user_version = 10;"
                               "CREATE TABLE cvbs_file ("
                               " cvbs_file_id INTEGER PRIMARY KEY,"
                               " preset TEXT NOT NULL,"
                               " sample_encoding_preset TEXT NOT NULL,"
                               " signal_state_preset TEXT NOT NULL,"
                               " signal_type TEXT NOT NULL,"
                               " decoder TEXT NOT NULL,"
                               " git_branch TEXT,"
                               " git_commit TEXT,"
                               " number_of_sequential_frames INTEGER CHECK (number_of_sequential_frames >= 1),"
                               " black_level INTEGER,"
                               " has_nonstandard_values BOOLEAN,"
                               " capture_notes TEXT);"
                               "CREATE TABLE audio_channel_pair ("
                               " channel_pair INTEGER PRIMARY KEY CHECK (channel_pair BETWEEN 0 AND 7),"
                               " description TEXT);";

} // namespace

void CvbsMetadata::write(const FileSystemObject& path, const CvbsMetadata& m)
{
    // The database is built under a temporary name and takes its own when
    // complete, so that a failure leaves no half-written metadata.
    ReplacingFile output(path.path());
    sqlite3* opened = nullptr;
    const int result = sqlite3_open_v2(output.temporaryPath().toStdString().c_str(), &opened,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    // SQLite usually returns a handle even when opening fails, so it is owned before the result is
    // checked; the error text needs it and it must be closed either way.
    Database db(opened);
    if (result != SQLITE_OK)
        failWriting(path, db.get());
    execute(path, db.get(), "BEGIN");
    execute(path, db.get(), schema);
    {
        // This scope finalizes the insert before COMMIT and the close, since sqlite3_close refuses
        // a connection with an unfinalized statement.
        sqlite3_stmt* raw = nullptr;
        if (sqlite3_prepare_v2(
                db.get(),
                "INSERT INTO cvbs_file (preset, sample_encoding_preset, signal_state_preset, signal_type, decoder, "
                "number_of_sequential_frames, black_level, has_nonstandard_values) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, "
                "0)",
                -1, &raw, nullptr)
            != SQLITE_OK)
            failWriting(path, db.get());
        const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)> insert(raw, sqlite3_finalize);
        // The order must match ?1 to ?5 in the SQL; parameters count from 1, hence i + 1 below.
        const String* texts[] = {&m.preset, &m.sampleEncoding, &m.signalState, &m.signalType, &m.decoder};
        for (int i = 0; i < 5; ++i)
            sqlite3_bind_text(insert.get(), i + 1, reinterpret_cast<const char*>(texts[i]->data()),
                              static_cast<int>(texts[i]->length()), SQLITE_TRANSIENT);
        // An unbound parameter is stored as NULL, which passes the column's CHECK, whereas a frame
        // count of 0 makes the step fail.
        if (m.frames)
            sqlite3_bind_int64(insert.get(), 6, *m.frames);
        if (m.blackLevel)
            sqlite3_bind_int64(insert.get(), 7, *m.blackLevel);
        if (sqlite3_step(insert.get()) != SQLITE_DONE)
            failWriting(path, db.get());
    }
    execute(path, db.get(), "COMMIT");
    // release() gives up ownership first, so the deleter cannot close the connection a second
    // time.
    if (sqlite3_close(db.release()) != SQLITE_OK)
        failWriting(path, nullptr);
    output.commit();
}
