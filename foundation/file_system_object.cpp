/*
 * Turns path texts into chains of nodes, in which a name node holds its parent and the chain ends
 * at a plain, drive or UNC root. The constructor picks the generic or the Windows parser. Both
 * choose a start directory, walk the components from left to right, resolve "." and ".." on the
 * way, and leave the last name to finish. Nodes compare and hash by class and content. The current
 * directories are read once and kept for the life of the process.
 */
#include "foundation/file_system_object.h"

#include "foundation/character_source.h"
#include "foundation/exception.h"
#include "foundation/platform/current_directory.h"

#include <typeinfo>

namespace {

constexpr int driveCount = 26;

[[noreturn]] void invalidPath() { throw Exception("Invalid path"); }

// Compares the exact dynamic classes. The equals methods need this before their static_cast, and
// both pointers must be non-null.
bool sameClass(const ConstHandle::Body* a, const ConstHandle::Body* b) { return typeid(*a) == typeid(*b); }

std::uint32_t startHash(const ConstHandle::Body* body) { return fnv::addWord(fnv::basis, typeHash(typeid(*body))); }

// The current directory of each drive, read on first use (Windows syntax).
FileSystemObject& driveCurrentDirectory(int drive)
{
    // The reference lets the caller fill the entry in place. The drive must be 0 to 25.
    static FileSystemObject table[driveCount];
    return table[drive];
}

// The result of parsing: the last component names a child of `directory`,
// or, when empty, the directory itself is the result.
FileSystemObject finish(const FileSystemObject& directory, const String& last)
{
    if (!last.empty())
        return directory.child(last);
    // A root is its own parent, so the rebuilding below would hang a child under it.
    if (directory.isRoot())
        return directory;
    return directory.parent().child(directory.name());
}

// The generic syntax works on bytes: a slash separates names, a NUL byte
// is refused, every other byte belongs to a name (UTF-8 never puts a 0x2F
// or 0x00 byte inside a multi-byte character).
FileSystemObject parseGeneric(const String& text, const FileSystemObject& relativeTo)
{
    const int n = text.length();
    int i = 0;
    FileSystemObject directory = relativeTo;
    // Reading the first byte relies on the constructor having refused empty text. An absolute path
    // ignores relativeTo, and repeated slashes count as one.
    if (text[0] == '/') {
        directory = RootDirectory::instance();
        while (i < n && text[i] == '/')
            ++i;
    }
    String last;
    while (i < n) {
        const int start = i;
        while (i < n && text[i] != '/') {
            if (text[i] == 0)
                invalidPath();
            ++i;
        }
        String component = text.slice(start, i - start);
        if (component == ".") {
            component = String();
        } else if (component == "..") {
            component = String();
            // The parent of a root is that root, so "/../a" gives the same as "/a".
            directory = directory.parent();
        }
        while (i < n && text[i] == '/')
            ++i;
        // Trailing slashes are skipped before this test, so "a/b/" still ends with "b" as its last
        // name. For "/a/.." the last name is empty and the directory is already the root.
        if (i >= n) {
            last = component;
            break;
        }
        if (!component.empty())
            directory = directory.child(component);
    }
    return finish(directory, last);
}

// Parses one text once, since parsing uses up _source. Lookahead works on copies of the source,
// and assigning a copy back commits what it read.
class WindowsPathParser
{
public:
    WindowsPathParser(const String& text, const FileSystemObject& relativeTo) : _source(text), _relativeTo(relativeTo)
    {}

    FileSystemObject parse()
    {
        FileSystemObject directory = prefix();
        String last;
        while (!_source.atEnd()) {
            String component = readComponent();
            if (component == ".") {
                component = String();
            } else if (component == "..") {
                component = String();
                directory = directory.parent();
            }
            // By now "." and ".." have been emptied, so they escape this test, while "..." is
            // refused.
            if (!component.empty()) {
                const unsigned char end = component[component.length() - 1];
                if (end == '.' || end == ' ')
                    invalidPath();
            }
            if (_source.atEnd()) {
                last = component;
                break;
            }
            skipSeparators(_source);
            if (_source.atEnd()) {
                last = component;
                break;
            }
            if (!component.empty())
                directory = directory.child(component);
        }
        return finish(directory, last);
    }

private:
    static bool isSeparator(int c) { return c == '/' || c == '\\'; }
    static int peek(const CharacterSource& s)
    {
        CharacterSource copy = s;
        return copy.get();
    }
    static void skipSeparators(CharacterSource& s)
    {
        // At the end peek gives -1, which is no separator, so the loop stops there.
        while (isSeparator(peek(s)))
            s.get();
    }
    // The code points up to the next separator or the end, as a slice.
    static String readName(CharacterSource& s)
    {
        const int start = s.offset();
        while (!s.atEnd() && !isSeparator(peek(s)))
            s.get();
        return s.text().slice(start, s.offset() - start);
    }

    // The start directory, consuming the prefix that names it.
    FileSystemObject prefix()
    {
        CharacterSource copy = _source;
        const int c = copy.get();
        if (isSeparator(c)) {
            // Commits the first separator only. If no second one follows, the character just read
            // through the copy stays unread for parse.
            _source = copy;
            const int next = copy.get();
            if (next == -1)
                return RootDirectory::instance();
            if (!isSeparator(next))
                return RootDirectory::instance();
            // A UNC name: two separators, server, separators, share.
            const int start = copy.offset();
            // The server must be followed by a separator, so a text ending within it is refused.
            // With server srv and share pub, a following name x is left for parse.
            while (!isSeparator(peek(copy))) {
                if (copy.atEnd())
                    invalidPath();
                copy.get();
            }
            const String server = copy.text().slice(start, copy.offset() - start);
            skipSeparators(copy);
            const String share = readName(copy);
            _source = copy;
            skipSeparators(_source);
            return UNCRootDirectory(server, share);
        }
        const bool letter = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
        // _source has not moved yet, so a text such as "abc" falls through and is read whole as a
        // relative name.
        if (letter && copy.get() == ':') {
            _source = copy;
            const int drive = (c >= 'a' ? c - 'a' : c - 'A');
            // "C:\x" starts at the drive's root, "C:x" at that drive's current directory.
            if (isSeparator(peek(_source))) {
                skipSeparators(_source);
                return DriveRootDirectory::instance(drive);
            }
            FileSystemObject& current = driveCurrentDirectory(drive);
            if (!current.valid()) {
                // The result is dropped; the call ensures that the process's current directory has
                // been read and stored before the drive's is.
                currentDirectory();
                const String text = driveCurrentDirectoryText(drive);
                // Throwing here leaves the entry null, so the next path on this drive tries again.
                if (text.empty())
                    invalidPath();
                current = FileSystemObject(text, RootDirectory::instance(), true);
            }
            return current;
        }
        return _relativeTo;
    }

    // A name up to the next separator; control characters and
    // " * : < > ? are refused.
    String readComponent()
    {
        const int start = _source.offset();
        while (!_source.atEnd()) {
            // The copy is committed only after the code point is accepted, so the separator ending
            // the name stays unread.
            CharacterSource copy = _source;
            const int c = copy.get();
            if (isSeparator(c))
                break;
            if (c < 0x20 || c == '"' || c == '*' || c == ':' || c == '<' || c == '>' || c == '?')
                invalidPath();
            _source = copy;
        }
        return _source.text().slice(start, _source.offset() - start);
    }

    CharacterSource _source;
    FileSystemObject _relativeTo;
};

} // namespace

FileSystemObject::FileSystemObjectT(const String& text, const FileSystemObject& relativeTo, bool windowsSyntax)
{
    // Checked here for both syntaxes, before either parser runs.
    if (text.empty())
        invalidPath();
    static_cast<ConstHandle&>(*this) =
        windowsSyntax ? WindowsPathParser(text, relativeTo).parse() : parseGeneric(text, relativeTo);
}

FileSystemObject::FileSystemObjectT(const String& text) : FileSystemObjectT(text, currentDirectory(), false) {}

FileSystemObject FileSystemObject::child(const String& name) const
{
    // Each call makes a new body, so two children of the same name are equal by content, not by
    // identity.
    return FileSystemObject(new NamedBody(*this, name));
}

std::uint32_t FileSystemObject::NamedBody::hash() const
{
    // Covers the same parts that equals compares, so equal paths hash alike. The parent's hash
    // brings in the rest of the chain.
    return fnv::addWord(fnv::addWord(startHash(this), _parent.hash()), _name.hash());
}

bool FileSystemObject::NamedBody::equals(const ConstHandle::Body* other) const
{
    if (!sameClass(this, other))
        return false;
    const auto* o = static_cast<const NamedBody*>(other);
    return _parent == o->_parent && _name == o->_name;
}

// Wraps this same body, which makes the root its own parent and stops ".." from climbing further.
FileSystemObject RootDirectory::Body::parent() const { return FileSystemObject(this); }

RootDirectory RootDirectory::instance()
{
    static const RootDirectory root(new Body());
    return root;
}

FileSystemObject DriveRootDirectory::Body::parent() const { return DriveRootDirectory::instance(_drive); }

String DriveRootDirectory::Body::path() const
{
    const char text[2] = {static_cast<char>('A' + _drive), ':'};
    // The length is passed because the array has no terminating zero. Drive 2 gives "C:", without
    // a separator.
    return String(text, 2);
}

std::uint32_t DriveRootDirectory::Body::hash() const
{
    return fnv::addWord(startHash(this), static_cast<std::uint32_t>(_drive));
}

bool DriveRootDirectory::Body::equals(const ConstHandle::Body* other) const
{
    return sameClass(this, other) && static_cast<const Body*>(other)->_drive == _drive;
}

DriveRootDirectory DriveRootDirectory::instance(int drive)
{
    static DriveRootDirectory table[driveCount] = {};
    DriveRootDirectory& root = table[drive];
    // Each drive's root is made on first request and then shared. The index is not checked here.
    if (!root.valid())
        root = DriveRootDirectory(new Body(drive));
    return root;
}

// Returns a new root equal to this one, so ".." stays at the share.
FileSystemObject UNCRootDirectory::Body::parent() const { return UNCRootDirectory(_server, _share); }

String UNCRootDirectory::Body::path() const
{
    const String separator(&FileSystemObject::separator, 1);
    return separator + separator + _server + separator + _share;
}

std::uint32_t UNCRootDirectory::Body::hash() const
{
    return fnv::addWord(fnv::addWord(startHash(this), _server.hash()), _share.hash());
}

bool UNCRootDirectory::Body::equals(const ConstHandle::Body* other) const
{
    if (!sameClass(this, other))
        return false;
    const auto* o = static_cast<const Body*>(other);
    return _server == o->_server && _share == o->_share;
}

FileSystemObject currentDirectory()
{
    // Later changes of the process's directory are not seen. If the initialiser throws, the next
    // call runs it again.
    static const FileSystemObject directory = [] {
        const String text = currentDirectoryText();
        if (text.empty())
            invalidPath();
        // The one-argument constructor would not do: it calls currentDirectory() and would
        // re-enter this initialisation.
        return FileSystemObject(text, RootDirectory::instance(), false);
    }();
    return directory;
}
