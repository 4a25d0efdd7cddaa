#pragma once
// ConfigFileT: how a program uses the configuration language.
//
// The program creates one (its scope then holds the built-in types and
// functions), declares its settings with their types and defaults, loads a
// configuration file, and reads the settings back by name as numbers, flags
// and strings. Loading executes the file's statements one by one: include
// another file (relative to the directory of the file being executed),
// create a named object, or assign a new value to an existing member. At the
// end of every load, included files too, each member must have a value. A
// file that includes itself, directly or through others, fails with the
// chain of files. The object is the structure that expressions are evaluated
// against: every member's current value is stored here under its identifier.
#include "config/identifier.h"
#include "config/scope.h"
#include "config/structure.h"
#include "config/type.h"
#include "config/value.h"
#include "foundation/character_source.h"
#include "foundation/file_system_object.h"
#include "foundation/hash_table.h"
#include "foundation/list.h"
#include "foundation/string.h"

#include <cstddef>
#include <functional>
#include <vector>

template <class T> class ConfigFileT;
using ConfigFile = ConfigFileT<void>;

template <> class ConfigFileT<void> : public Structure
{
public:
    // An empty object whose scope holds the built-in environment.
    ConfigFileT();
    ConfigFileT(const ConfigFileT&) = delete;
    ConfigFileT& operator=(const ConfigFileT&) = delete;

    // Declares a setting with its type and starting value (declaring a name
    // again replaces the earlier declaration).
    void declare(const String& name, const Value& value);
    void declare(const String& name, double value);
    void declare(const String& name, bool value);
    void declare(const String& name, int value);
    void declare(const String& name, const String& value);
    // A text literal is a String, not a Boolean.
    template <std::size_t N> void declare(const String& name, const char (&value)[N])
    {
        declare(name, String(static_cast<const char*>(value)));
    }
    // A setting that starts as the type's default (a type without a default
    // leaves it empty until a statement assigns it).
    void declare(const String& name, const Type& type);
    // A setting holding the values as one array (indexed by Integer).
    void declare(const String& name, const List<Value>& values);

    // What reads a file named to load or include: by default the file's
    // contents, which must be a regular file. A test or a fuzzer sets its
    // own to serve texts from memory.
    using FileReader = std::function<String(const FileSystemObject& file)>;
    void setFileReader(FileReader reader) { _readFile = std::move(reader); }

    // Files included within files nest at most this deep.
    static constexpr int includeDepthLimit = 32;
    // Includes load at most this many files in all, however they fan out:
    // within the depth limit a few files that each include the next several
    // times would otherwise make millions of loads.
    static constexpr int includeLoadLimit = 10000;

    // Reads the file and executes its text. A text holding a control
    // character that no text file holds (a NUL, as in /proc/self/environ)
    // is no configuration: it fails at that character before any statement
    // runs, so that no message quotes what it holds.
    void load(const FileSystemObject& file);
    // Executes text as the contents of file: messages and includes refer to
    // file, though nothing is read from it.
    void load(const FileSystemObject& file, const String& text);
    // Executes the statements of a text; locations name the current file.
    void execute(const String& text);
    // Executes one assignment statement that comes from outside any file (a
    // setting given on a command line): the text holds that statement and
    // nothing more. A failure reads origin + ": " + the message, without a
    // position, as the text is a single line that the origin names.
    void executeAssignment(const String& statement, const String& origin);

    // The structure's operations: the stored value (empty when none), and
    // storing a value under an identifier.
    Value getValue(const Identifier& identifier) const override;
    void setValue(const Identifier& identifier, const Value& value) override;

    // The stored value of a declared member; a name that was never declared
    // fails with "Unknown setting " + name.
    Value getValue(const String& name);
    int getInteger(const String& name);
    double getDouble(const String& name);
    bool getBoolean(const String& name);
    String getString(const String& name);

    Scope& scope() { return _scope; }
    const FileSystemObject& file() const { return _file; }

private:
    void executeStatement(CharacterSource& source);
    bool executeInclude(CharacterSource& source);
    bool executeObjectCreation(CharacterSource& source);
    bool executeAssignment(CharacterSource& source);
    void checkMembers() const;
    String includeChainText(const FileSystemObject& file) const;

    HashTable<Identifier, Value> _values;
    FileSystemObject _file;
    Scope _scope;
    // The files being loaded, outermost first, while their texts execute.
    std::vector<FileSystemObject> _loading;
    int _includeLoads = 0;
    FileReader _readFile;
};
