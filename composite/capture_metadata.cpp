/*
 * Reads the description stored beside a capture, from an SQLite database or a JSON file, into
 * CaptureMetadata, and the single row of a CVBS database into CvbsMetadata. JSON is streamed:
 * PieceReader supplies characters, PieceIterator passes them to the parser, and
 * JsonMetadataHandler collects parameters and parities and notes where non-empty dropOuts objects
 * start. JsonDropouts later opens the file again and parses one of those objects per request,
 * moving forward, so fields must be requested in increasing order. On the SQLite side
 * DatabaseReader checks results and column types, and DatabaseDropouts queries one field at a
 * time. Both sides report malformed input through fail.
 */
#include "composite/capture_metadata.h"

#include "composite/cvbs_metadata.h"

#include "foundation/exception.h"
#include "foundation/platform/file_status.h"
#include "foundation/stream.h"

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

namespace {

// Callers pass a clause without a final period, since the path goes in front and the period is
// added here. Being noreturn, it lets functions such as number() end a failing branch without
// returning a value.
[[noreturn]] void fail(const FileSystemObject& file, const std::string& what)
{
    throw Exception(file.path() + String(": ") + String(std::string_view(what)) + String("."));
}

// The JSON file's characters as an input sequence read in pieces, so that
// the text of a long capture is never held whole.
class PieceReader
{
public:
    // The first piece is loaded at once, so current() is valid straight after construction unless
    // the file is empty, in which case done() is already true.
    explicit PieceReader(const FileSystemObject& path) : _stream(Stream::openRegularFile(path)), _left(_stream.length())
    {
        fill();
    }
    bool done() const { return _at == _end; }
    // Valid only while done() is false: at the end _at equals _end and there is no character to
    // give.
    char current() const { return _piece[_at]; }
    // Where the current character lies in the file.
    std::uint64_t position() const { return _before + _at; }
    // Must not be called once done() is true: _at would step past _end, and the equality test that
    // loads the next piece would no longer hold.
    void advance()
    {
        if (++_at == _end)
            fill();
    }

private:
    void fill()
    {
        // A file of 100000 characters comes as 65536, then 34464, then 0. The empty last piece
        // leaves _at and _end both 0, which is what done() recognises as the end.
        const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(_left, _piece.size()));
        _stream.read(_piece.data(), n);
        _left -= n;
        // Adds the length of the piece just used up, so it has to come before _end takes the new
        // length. This keeps position() continuous across pieces: after the first full piece
        // _before is 65536 and _at is 0.
        _before += _end;
        _at = 0;
        _end = n;
    }

    // Declared before _left, whose initial value is this stream's length; members are initialised
    // in the order of declaration.
    Stream _stream;
    std::uint64_t _left;
    std::uint64_t _before = 0; // characters of the pieces before this one
    // Its size is also the most that fill() reads at once, so it is sized here and not resized
    // later.
    std::vector<char> _piece = std::vector<char>(std::size_t{1} << 16);
    std::size_t _at = 0;
    std::size_t _end = 0;
};

// The input iterator the JSON library reads from; the default one is the end.
class PieceIterator
{
public:
    using iterator_category = std::input_iterator_tag;
    using value_type = char;
    using difference_type = std::ptrdiff_t;
    using pointer = const char*;
    using reference = char;

    PieceIterator() = default;
    // Copies of an iterator share the one reader, so advancing one advances them all, and the
    // place reached stays in the reader after the parser has dropped its copies. JsonDropouts
    // relies on that to continue from one object to the next. The reader must outlive the
    // iterators.
    explicit PieceIterator(PieceReader& reader) : _reader(&reader) {}
    char operator*() const { return _reader->current(); }
    PieceIterator& operator++()
    {
        _reader->advance();
        return *this;
    }
    // Sufficient for testing against the end, which is what the parser needs: two iterators that
    // both have characters left compare equal wherever they stand.
    bool operator==(const PieceIterator& other) const { return atEnd() == other.atEnd(); }

private:
    bool atEnd() const { return !_reader || _reader->done(); }
    PieceReader* _reader = nullptr;
};

// Where a field record's dropOuts object starts in the JSON file.
struct DropoutStart
{
    std::int32_t field;
    std::uint64_t offset;
};

// Rounds down and limits to a range that fits 32 bits before the cast, since converting a double
// outside the range of the integer type is undefined. So 12.7 gives 12, -0.5 gives -1 and 3e9
// gives 1000000000.
std::int32_t clampedPosition(double v) { return static_cast<std::int32_t>(std::clamp(std::floor(v), -1e9, 1e9)); }

// One dropOuts object, read again where it starts: its fieldLine, startx
// and endx lists, which were checked when the file was first read.
class DropoutListHandler : public nlohmann::json_sax<nlohmann::json>
{
public:
    bool null() override { return true; }
    bool boolean(bool) override { return true; }
    bool number_integer(number_integer_t n) override { return number(static_cast<double>(n)); }
    bool number_unsigned(number_unsigned_t n) override { return number(static_cast<double>(n)); }
    bool number_float(number_float_t n, const string_t&) override { return number(n); }
    bool string(string_t&) override { return true; }
    bool binary(binary_t&) override { return true; }
    bool start_object(std::size_t) override { return ++_depth, true; }
    bool end_object() override { return --_depth, true; }
    bool start_array(std::size_t) override
    {
        // A list's name is taken only when the array opens directly in the dropOuts object, at
        // depth 1. An array further in clears the name, so its numbers match none of the three
        // lists.
        _list = _depth == 1 ? _key : std::string();
        return ++_depth, true;
    }
    bool end_array() override { return --_depth, true; }
    bool key(string_t& name) override { return _key = name, true; }
    // Returning false makes sax_parse return false, which JsonDropouts::field reports as a file
    // that changed since the first reading.
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

    std::vector<CaptureDropout> records(std::int32_t field) const
    {
        std::vector<CaptureDropout> out;
        // The lengths were found equal at the first reading; taking the shortest keeps the
        // indexing within bounds should the file have changed since.
        const std::size_t n = std::min({_lists[0].size(), _lists[1].size(), _lists[2].size()});
        for (std::size_t i = 0; i < n; ++i)
            out.push_back(
                {field, clampedPosition(_lists[0][i]), clampedPosition(_lists[1][i]), clampedPosition(_lists[2][i])});
        return out;
    }

private:
    bool number(double v)
    {
        static constexpr const char* names[] = {"fieldLine", "startx", "endx"};
        // Depth 2 is inside a list of the object, the object itself being depth 1. Numbers
        // standing directly under a key of the object are ignored.
        if (_depth == 2)
            for (std::size_t i = 0; i < 3; ++i)
                if (_list == names[i])
                    _lists[i].push_back(v);
        return true;
    }

    int _depth = 0;
    std::string _key, _list;
    std::array<std::vector<double>, 3> _lists;
};

// Serves dropouts from the offsets that JsonMetadataHandler noted. Both the index into the offsets
// and the reader move only forward, so a field asked for out of order, or a second time, comes
// back empty.
class JsonDropouts : public CaptureDropouts
{
public:
    JsonDropouts(const FileSystemObject& file, std::vector<DropoutStart> starts)
        : _file(file), _starts(std::move(starts))
    {}

    std::vector<CaptureDropout> field(std::int32_t field) override
    {
        // Passes over records of fields that were not asked for. With starts for fields 3 and 8, a
        // request for field 5 stops at the entry for 8 and returns nothing, leaving that entry for
        // a later call.
        while (_next < _starts.size() && _starts[_next].field < field)
            ++_next;
        if (_next == _starts.size() || _starts[_next].field != field)
            return {};
        // The file is opened at the first field that has dropouts and then stays open, so later
        // calls go on from where the last parse stopped instead of reading from the start again.
        if (!_reader)
            _reader = std::make_unique<PieceReader>(_file);
        const std::uint64_t offset = _starts[_next++].offset;
        while (!_reader->done() && _reader->position() < offset)
            _reader->advance();
        // A new handler for each object, so that depth and lists start out empty.
        DropoutListHandler handler;
        // One object, then the parse stops: the rest of the file is for later fields.
        if (_reader->done() || _reader->position() != offset || _reader->current() != '{'
            || !nlohmann::json::sax_parse(PieceIterator(*_reader), PieceIterator(), &handler,
                                          nlohmann::json::input_format_t::json, false))
            fail(_file,
                 "changed while it was read: the dropOuts of field record " + std::to_string(field)
                     + " are not where they were");
        return handler.records(field);
    }

private:
    FileSystemObject _file;
    std::vector<DropoutStart> _starts;
    std::size_t _next = 0;
    std::unique_ptr<PieceReader> _reader;
};

// The JSON metadata file is read as a stream of parse events: a long capture
// lists hundreds of thousands of fields with dozens of measurements each, of
// which only the parity is needed, so no document tree is built.
class JsonMetadataHandler : public nlohmann::json_sax<nlohmann::json>
{
public:
    explicit JsonMetadataHandler(const PieceReader& reader) : _reader(&reader) {}

    bool null() override { return value(Value{}); }
    bool boolean(bool flag) override { return value(Value{Kind::flag, double(flag), {}}); }
    bool number_integer(number_integer_t n) override { return value(Value{Kind::number, double(n), {}}); }
    bool number_unsigned(number_unsigned_t n) override { return value(Value{Kind::number, double(n), {}}); }
    bool number_float(number_float_t n, const string_t&) override { return value(Value{Kind::number, n, {}}); }
    bool string(string_t& text) override { return value(Value{Kind::text, 0, text}); }
    bool binary(binary_t&) override { return value(Value{}); }

    bool start_object(std::size_t) override
    {
        // The level is entered first because the tests below look at the path with this object
        // already on it.
        enter(false);
        if (inDropouts()) {
            _dropoutLists = {};
            // The parser has already taken the opening brace when it reports the object, so the
            // reader stands one character beyond it. The offset kept is that of the brace, which
            // JsonDropouts::field expects to find there.
            _dropoutStart = _reader->position() - 1;
        }
        // Every record gets its entry when it opens, so the entry's index is the field's number in
        // file order and _parities.back() is the record at hand until the next one opens.
        if (inFieldRecord())
            _parities.push_back(Parity::unknown);
        if (_levels.size() == 2 && _levels[1].key == "videoParameters")
            _videoParametersFound = true;
        return true;
    }
    bool end_object() override
    {
        // The checks on what is being closed need its level still on the path, so the level is
        // removed after them.
        if (inDropouts())
            takeDropouts();
        if (inFieldRecord() && _parities.back() == Parity::unknown)
            _error = "field record " + std::to_string(_parities.size() - 1) + " has no isFirstField true or false";
        _levels.pop_back();
        return _error.empty();
    }
    bool start_array(std::size_t) override
    {
        enter(true);
        if (_levels.size() == 2 && _levels[1].key == "fields")
            _fieldsFound = true;
        return true;
    }
    bool end_array() override
    {
        _levels.pop_back();
        return true;
    }
    bool key(string_t& name) override
    {
        _key = name;
        return true;
    }
    bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) override
    {
        // The library's text begins with its own error code in brackets.
        const std::string text = e.what();
        const std::size_t end = text.find("] ");
        _error = "not valid JSON: " + (end == std::string::npos ? text : text.substr(end + 2));
        return false;
    }

    const std::string& error() const { return _error; }

    // To be called after a successful parse. The required parameters are checked here and not
    // during the parse, because the file may list videoParameters before or after the fields.
    CaptureMetadata metadata(const FileSystemObject& file) const
    {
        CaptureMetadata m;
        m.file = file;
        if (!_videoParametersFound)
            fail(file, "no videoParameters object");
        if (!_fieldsFound)
            fail(file, "no fields list");
        m.system = system(file);
        m.fieldWidth = number(file, "fieldWidth");
        m.fieldHeight = number(file, "fieldHeight");
        // May be absent, but when it is present it has to be a number: a null or a string fails
        // like any other parameter.
        if (_parameters.contains("sampleRate"))
            m.sampleRate = number(file, "sampleRate");
        m.black16 = number(file, "black16bIre");
        m.white16 = number(file, "white16bIre");
        m.declaredFields = number(file, "numberOfSequentialFields");
        if (!_dropoutStarts.empty())
            m.dropouts = std::make_shared<JsonDropouts>(file, _dropoutStarts);
        m.isFirstField.reserve(_parities.size());
        // Parity::unknown cannot occur here: end_object stops the parse at a record that closes
        // without a true or false.
        for (const Parity p : _parities)
            m.isFirstField.push_back(p == Parity::first);
        return m;
    }

private:
    enum class Kind { none, flag, number, text };
    struct Value
    {
        Kind kind = Kind::none;
        double number = 0;
        std::string text;
    };
    enum class Parity : unsigned char { unknown, first, second };
    struct Level
    {
        bool array;
        std::string key; // the key the container stands under in its parent
    };

    // Elements of an array have no key of their own, and _key still holds whichever key was read
    // last. They get an empty name, so that an element is not mistaken for a container standing
    // under that key.
    void enter(bool array)
    {
        const bool element = !_levels.empty() && _levels.back().array;
        _levels.push_back(Level{array, element ? std::string() : _key});
    }
    // An object directly inside the top-level "fields" array.
    bool inFieldRecord() const
    {
        return _levels.size() == 3 && _levels[1].array && _levels[1].key == "fields" && !_levels[2].array;
    }
    // The dropOuts object of a field record, and one of its lists.
    bool inDropouts() const { return _levels.size() == 4 && inRecordAt(3) && _levels[3].key == "dropOuts"; }
    // Holds at greater nesting inside a field record as well, where inFieldRecord requires the
    // record itself to be the innermost level. `depth` is the index of a level the caller goes on
    // to read, so a true result also means that _levels[depth] exists.
    bool inRecordAt(std::size_t depth) const
    {
        return _levels.size() > depth && _levels[1].array && _levels[1].key == "fields" && !_levels[2].array;
    }
    void dropoutValue(const Value& v)
    {
        static constexpr const char* lists[] = {"fieldLine", "startx", "endx"};
        for (std::size_t i = 0; i < 3; ++i)
            if (_levels[4].key == lists[i]) {
                if (v.kind != Kind::number)
                    _error = "field record " + std::to_string(_parities.size() - 1) + " has a dropOuts." + lists[i]
                        + " entry that is not a number";
                _dropoutLists[i].push_back(v.number);
            }
    }
    // The lists are checked here, and only where they start is kept: they
    // are read again field by field as the capture is converted.
    void takeDropouts()
    {
        // Three empty lists are accepted and leave no start behind, so a field without dropouts
        // costs no second parse.
        const std::size_t n = _dropoutLists[0].size();
        if (_dropoutLists[1].size() != n || _dropoutLists[2].size() != n) {
            _error = "field record " + std::to_string(_parities.size() - 1)
                + " has dropOuts lists fieldLine, startx and endx of different lengths";
            return;
        }
        if (n > 0)
            _dropoutStarts.push_back({static_cast<std::int32_t>(_parities.size() - 1), _dropoutStart});
    }

    bool value(const Value& v)
    {
        // Tested first because list entries come by the thousand and belong to neither of the
        // cases below. Level 4 must be an array: a plain value under a key of dropOuts is ignored.
        if (_levels.size() == 5 && _levels[4].array && inRecordAt(3) && _levels[3].key == "dropOuts") {
            dropoutValue(v);
            return _error.empty();
        }
        // Takes values standing directly in videoParameters; those in objects or arrays nested
        // there are left out. A key given twice keeps its last value.
        if (_levels.size() == 2 && !_levels[1].array && _levels[1].key == "videoParameters")
            _parameters[_key] = v;
        else if (inFieldRecord() && _key == "isFirstField" && v.kind == Kind::flag)
            _parities.back() = v.number != 0 ? Parity::first : Parity::second;
        return true;
    }

    double number(const FileSystemObject& file, const std::string& name) const
    {
        const auto found = _parameters.find(name);
        if (found == _parameters.end())
            fail(file, "no videoParameters." + name);
        if (found->second.kind != Kind::number)
            fail(file, "videoParameters." + name + " is not a number");
        return found->second.number;
    }
    // Older files state only whether the source was PAL.
    String system(const FileSystemObject& file) const
    {
        const auto found = _parameters.find("system");
        if (found != _parameters.end()) {
            if (found->second.kind != Kind::text)
                fail(file, "videoParameters.system is not a string");
            return String(std::string_view(found->second.text));
        }
        // Reached only when there is no "system" at all. A flag of true gives "PAL" and false
        // gives "NTSC"; without a flag either, the message names the newer parameter.
        const auto pal = _parameters.find("isSourcePal");
        if (pal == _parameters.end() || pal->second.kind != Kind::flag)
            fail(file, "no videoParameters.system");
        return String(pal->second.number != 0 ? "PAL" : "NTSC");
    }

    const PieceReader* _reader;
    std::vector<Level> _levels;
    std::string _key;
    std::map<std::string, Value> _parameters;
    std::vector<Parity> _parities;
    std::array<std::vector<double>, 3> _dropoutLists; // fieldLine, startx, endx of the record at hand
    std::uint64_t _dropoutStart = 0;
    std::vector<DropoutStart> _dropoutStarts;
    bool _videoParametersFound = false;
    bool _fieldsFound = false;
    std::string _error;
};

// sqlite3_close refuses to close a connection that still has statements, so the statements must be
// finalised first. The code here ensures it by declaring the reader before the statements made
// from it.
struct DatabaseCloser
{
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StatementFinalizer
{
    void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;

// The database's file as an SQLite URI that opens it immutable. Every byte
// but the plainest is percent-encoded, so that no "?" or "#" of a name is
// taken for the query; a path starting with "//" would name a host, so an
// absolute path keeps its slashes behind "file:" as they are only once.
std::string immutableUri(const FileSystemObject& file)
{
    static constexpr char digits[] = "0123456789ABCDEF";
    std::string path = file.path().toStdString();
    // Leaves a single slash in front: "//tapes/a.db" becomes "/tapes/a.db".
    while (path.size() > 1 && path[0] == '/' && path[1] == '/')
        path.erase(0, 1);
    std::string uri = "file:";
    // Taken as unsigned so that bytes of 0x80 and above give an index of 0 to 15 in both halves. A
    // space, 0x20, becomes "%20", and "?", 0x3F, becomes "%3F".
    for (const unsigned char c : path) {
        const bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-'
            || c == '.' || c == '_' || c == '~' || c == '/';
        if (plain) {
            uri += static_cast<char>(c);
        } else {
            uri += '%';
            uri += digits[c >> 4];
            uri += digits[c & 15];
        }
    }
    return uri + "?immutable=1";
}
using Statement = std::unique_ptr<sqlite3_stmt, StatementFinalizer>;

class DatabaseReader
{
public:
    explicit DatabaseReader(const FileSystemObject& file) : _file(file)
    {
        // SQLite opens the file itself: a pipe or a device is refused first.
        checkRegularFile(file);
        // Immutable: SQLite then takes no locks and never makes a -shm or
        // -wal file beside the capture, whatever journal mode it was left in.
        sqlite3* db = nullptr;
        const int result =
            sqlite3_open_v2(immutableUri(file).c_str(), &db, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
        // Owned before the result is checked: SQLite usually hands out a connection even when
        // opening fails, and it both holds the error text and has to be closed. It is null only
        // when there was no memory for it.
        _db.reset(db);
        if (result != SQLITE_OK)
            failWithDatabaseError();
    }

    Statement prepare(const char* sql) const
    {
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(_db.get(), sql, -1, &statement, nullptr) != SQLITE_OK)
            failWithDatabaseError();
        return Statement(statement);
    }
    // True while the statement yields rows.
    bool step(const Statement& statement) const
    {
        // A false result therefore means that the rows have ended: an error in the middle of a
        // table throws and cannot pass for its end.
        const int result = sqlite3_step(statement.get());
        if (result != SQLITE_ROW && result != SQLITE_DONE)
            failWithDatabaseError();
        return result == SQLITE_ROW;
    }
    double number(const Statement& statement, int column, const char* name) const
    {
        // SQLite would silently convert a text or NULL column to a number, often 0, so the stored
        // type is examined before the value is fetched. NULL fails here too; columns that may be
        // NULL are tested by the caller.
        const int type = sqlite3_column_type(statement.get(), column);
        if (type != SQLITE_INTEGER && type != SQLITE_FLOAT)
            fail(_file, std::string(name) + " is not a number");
        return sqlite3_column_double(statement.get(), column);
    }
    String text(const Statement& statement, int column, const char* name) const
    {
        if (sqlite3_column_type(statement.get(), column) != SQLITE_TEXT)
            fail(_file, std::string(name) + " is not text");
        // The text is fetched before its length, so that the length counts the bytes of this UTF-8
        // form. Using the count also keeps a text with a zero byte in it from being cut short.
        const auto* chars = reinterpret_cast<const char*>(sqlite3_column_text(statement.get(), column));
        return String(std::string_view(chars, static_cast<std::size_t>(sqlite3_column_bytes(statement.get(), column))));
    }

private:
    [[noreturn]] void failWithDatabaseError() const
    {
        fail(_file,
             std::string("not a readable capture database: ") + (_db ? sqlite3_errmsg(_db.get()) : "out of memory"));
    }

    FileSystemObject _file;
    Database _db;
};

// The drop_outs table, asked for one field's rows at a time.
class DatabaseDropouts : public CaptureDropouts
{
public:
    // Opens a connection of its own, since the one that readDatabase uses is closed when that
    // function returns. The query is prepared once and run again for each field.
    DatabaseDropouts(const FileSystemObject& file, sqlite3_int64 captureId, sqlite3_int64 firstFieldId)
        : _db(file), _query(_db.prepare("SELECT field_line, startx, endx FROM drop_outs WHERE capture_id = ?1 AND "
                                        "field_id = ?2 ORDER BY field_line, startx")),
          _captureId(captureId), _firstFieldId(firstFieldId)
    {}

    std::vector<CaptureDropout> field(std::int32_t field) override
    {
        // A statement that has been stepped takes no new bindings until it is reset, so this comes
        // before them.
        sqlite3_reset(_query.get());
        sqlite3_bind_int64(_query.get(), 1, _captureId);
        // Turns the position in the file into the database's id, which works because readDatabase
        // accepted only consecutive ids. With a first id of 7, file field 3 is field_id 10.
        sqlite3_bind_int64(_query.get(), 2, _firstFieldId + field);
        std::vector<CaptureDropout> records;
        while (_db.step(_query))
            records.push_back({field, clampedPosition(_db.number(_query, 0, "drop_outs.field_line")),
                               clampedPosition(_db.number(_query, 1, "drop_outs.startx")),
                               clampedPosition(_db.number(_query, 2, "drop_outs.endx"))});
        return records;
    }

private:
    // Declared before _query: the query is prepared from it, and members are destroyed in reverse
    // order, so the statement is finalised before the connection closes.
    DatabaseReader _db;
    Statement _query;
    sqlite3_int64 _captureId;
    sqlite3_int64 _firstFieldId;
};

} // namespace

// The suffix is added to the whole name, so "side1.tbc" leads to "side1.tbc.db". A database that
// exists but cannot be read fails with its own message; the JSON file is not tried in its place.
CaptureMetadata CaptureMetadata::beside(const FileSystemObject& capture)
{
    const FileSystemObject database(capture.parent().child(capture.name() + String(".db")));
    if (pathExists(database))
        return readDatabase(database);
    const FileSystemObject json(capture.parent().child(capture.name() + String(".json")));
    if (pathExists(json))
        return readJson(json);
    throw Exception(String("No metadata for the capture ") + capture.path() + String(": neither ") + database.path()
                    + String(" nor ") + json.path() + String(" exists."));
}

CaptureMetadata CaptureMetadata::readJson(const FileSystemObject& path)
{
    PieceReader text(path);
    JsonMetadataHandler handler(text);
    // The whole text must be one JSON document here, unlike in JsonDropouts::field, which stops
    // after one object. When this returns false, a callback has set the handler's error, whether
    // the syntax or the content was at fault.
    if (!nlohmann::json::sax_parse(PieceIterator(text), PieceIterator(), &handler))
        fail(path, handler.error());
    return handler.metadata(path);
}

CaptureMetadata CaptureMetadata::readDatabase(const FileSystemObject& path)
{
    const DatabaseReader db(path);
    CaptureMetadata m;
    m.file = path;

    const Statement capture = db.prepare(
        "SELECT capture_id, system, field_width, field_height, video_sample_rate, black_16b_ire, white_16b_ire, "
        "number_of_sequential_fields FROM capture");
    if (!db.step(capture))
        fail(path, "no capture in the capture table");
    const sqlite3_int64 captureId = sqlite3_column_int64(capture.get(), 0);
    m.system = db.text(capture, 1, "capture.system");
    m.fieldWidth = db.number(capture, 2, "capture.field_width");
    m.fieldHeight = db.number(capture, 3, "capture.field_height");
    // NULL leaves sampleRate empty, as a missing sampleRate does in the JSON form.
    if (sqlite3_column_type(capture.get(), 4) != SQLITE_NULL)
        m.sampleRate = db.number(capture, 4, "capture.video_sample_rate");
    m.black16 = db.number(capture, 5, "capture.black_16b_ire");
    m.white16 = db.number(capture, 6, "capture.white_16b_ire");
    m.declaredFields = db.number(capture, 7, "capture.number_of_sequential_fields");
    // The file's fields belong to one capture; a second would leave open
    // which records describe them.
    if (db.step(capture))
        fail(path, "more than one capture in the capture table");

    const Statement fields =
        db.prepare("SELECT field_id, is_first_field FROM field_record WHERE capture_id = ?1 ORDER BY field_id");
    sqlite3_bind_int64(fields.get(), 1, captureId);
    std::optional<sqlite3_int64> previous;
    sqlite3_int64 firstId = 0;
    while (db.step(fields)) {
        // The records stand for the file's fields in order, so none may be missing.
        const sqlite3_int64 id = sqlite3_column_int64(fields.get(), 0);
        // Ids 7, 8, 9 pass and give a firstId of 7; ids 7, 8, 10 fail at 10. A repeated id fails
        // as well. The numbering may start anywhere, as DatabaseDropouts counts from firstId.
        if (previous && id != *previous + 1)
            fail(path, "field_record jumps from field_id " + std::to_string(*previous) + " to " + std::to_string(id));
        if (!previous)
            firstId = id;
        previous = id;
        const double first = db.number(fields, 1, "field_record.is_first_field");
        m.isFirstField.push_back(first != 0);
    }

    // Older databases have no dropout table.
    const Statement table =
        db.prepare("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'drop_outs'");
    // count(*) without grouping yields exactly one row, so the result of step needs no test;
    // errors still throw.
    db.step(table);
    if (sqlite3_column_int64(table.get(), 0) == 0)
        return m;
    const Statement listed = db.prepare("SELECT count(*) FROM drop_outs WHERE capture_id = ?1");
    sqlite3_bind_int64(listed.get(), 1, captureId);
    db.step(listed);
    // With no rows `dropouts` stays null, which is how a capture that lists none is told apart,
    // and no second connection is opened.
    if (sqlite3_column_int64(listed.get(), 0) > 0)
        m.dropouts = std::make_shared<DatabaseDropouts>(path, captureId, firstId);
    return m;
}

FileSystemObject CvbsMetadata::besidePath(const FileSystemObject& capture)
{
    // Kept in a variable because `name` is a view into it and is used until the return.
    const String whole = capture.name();
    const std::string_view name = whole.view();
    const std::size_t dot = name.rfind('.');
    // Replaces the last extension rather than adding one: "reel.a.composite" gives "reel.a.meta".
    // Without a dot, rfind returns npos, substr keeps the whole name, and "reel" gives
    // "reel.meta".
    return capture.parent().child(String(name.substr(0, dot)) + String(".meta"));
}

CvbsMetadata CvbsMetadata::read(const FileSystemObject& path)
{
    // The schema's version number: the table below is that of version 10.
    constexpr int schemaVersion = 10;
    const DatabaseReader db(path);
    CvbsMetadata m;
    m.file = path;

    const Statement version = db.prepare("PRAGMA user_version");
    db.step(version);
    const sqlite3_int64 found = sqlite3_column_int64(version.get(), 0);
    const Statement table =
        db.prepare("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'cvbs_file'");
    db.step(table);
    // Checked before the version, so that an SQLite file of another kind is reported as such and
    // not as a CVBS database of the wrong version.
    if (sqlite3_column_int64(table.get(), 0) == 0)
        fail(path, "not a CVBS database: it has no cvbs_file table");
    if (found != schemaVersion)
        fail(path,
             "a CVBS database of schema version " + std::to_string(found) + "; only version "
                 + std::to_string(schemaVersion) + " can be read");

    const Statement file =
        db.prepare("SELECT preset, sample_encoding_preset, signal_state_preset, signal_type, decoder, "
                   "number_of_sequential_frames, black_level FROM cvbs_file");
    if (!db.step(file))
        fail(path, "no row in the cvbs_file table");
    m.preset = db.text(file, 0, "cvbs_file.preset");
    m.sampleEncoding = db.text(file, 1, "cvbs_file.sample_encoding_preset");
    m.signalState = db.text(file, 2, "cvbs_file.signal_state_preset");
    m.signalType = db.text(file, 3, "cvbs_file.signal_type");
    m.decoder = db.text(file, 4, "cvbs_file.decoder");
    // Keeps a value that was left out (NULL) distinct from 0. A fractional number or a text is
    // refused rather than converted.
    const auto optionalInteger = [&](int column, const char* name) -> std::optional<std::int64_t> {
        const int type = sqlite3_column_type(file.get(), column);
        if (type == SQLITE_NULL)
            return std::nullopt;
        if (type != SQLITE_INTEGER)
            fail(path, std::string(name) + " is not an integer");
        return sqlite3_column_int64(file.get(), column);
    };
    m.frames = optionalInteger(5, "cvbs_file.number_of_sequential_frames");
    m.blackLevel = optionalInteger(6, "cvbs_file.black_level");
    // One capture file, one description: a second row would leave open which
    // describes it.
    if (db.step(file))
        fail(path, "more than one row in the cvbs_file table");
    return m;
}
