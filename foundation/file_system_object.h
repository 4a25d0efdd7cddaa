#pragma once
// Paths as chains of immutable, reference-counted path objects.
//
// A path is parsed once into a root (the process-wide generic root, a drive
// root or a UNC root of the Windows syntax) followed by one `NamedBody` per
// directory or file name; "." and ".." are resolved while parsing, purely
// lexically. The text of a path object is rebuilt from the chain for
// messages and system calls: the generic root's text is empty and every name
// adds `separator` and the name, so on Linux /home/a/clip.ntsc reads as
// itself.
//
// Two syntaxes are parsed:
//   - the generic syntax: slash-separated, leading slashes start at the
//     generic root, only the NUL byte is refused in a name (a backslash,
//     colon, question mark or trailing dot is an ordinary character). It is
//     the syntax of configuration files and, on Linux, the native syntax of
//     command-line arguments and the current directory. Names are taken as
//     bytes, so a Linux file name need not be valid UTF-8.
//   - the Windows syntax (kept for a Windows build): slash or backslash,
//     drive letters, drive-relative paths, UNC names, its forbidden
//     characters and its rule against a name ending in "." or a space.
//
// Equality: names compare their parents and bytes, drive roots their
// letters, UNC roots their server and share; the generic root is one object.
#include "foundation/handle.h"
#include "foundation/string.h"

template <class T> class FileSystemObjectT;
using FileSystemObject = FileSystemObjectT<void>;

template <> class FileSystemObjectT<void> : public ConstHandle
{
public:
    class Body : public ConstHandle::Body
    {
    public:
        // The directory holding this object; a root's parent is itself.
        virtual FileSystemObject parent() const = 0;
        // The last name of the path (empty for roots).
        virtual String name() const = 0;
        // The full text of the path.
        virtual String path() const = 0;
        virtual bool isRoot() const = 0;
    };
    class NamedBody;

    // The character that joins names in a path's text.
#ifdef _WIN32
    static constexpr char separator = '\\';
#else
    static constexpr char separator = '/';
#endif

    FileSystemObjectT() = default; // null: no path
    FileSystemObjectT(const Body* body) : ConstHandle(body) {}

    // Parses a path relative to a directory; "Invalid path" on failure.
    FileSystemObjectT(const String& text, const FileSystemObject& relativeTo, bool windowsSyntax = false);
    // Parses a path in the native syntax relative to the current directory.
    explicit FileSystemObjectT(const String& text);

    // The operations of the body; a null handle has no parent, an empty
    // name, the text "(unknown path)" and is not a root.
    FileSystemObject parent() const { return valid() ? body()->parent() : FileSystemObject(); }
    String name() const { return valid() ? body()->name() : String(); }
    String path() const { return valid() ? body()->path() : String("(unknown path)"); }
    bool isRoot() const { return valid() && body()->isRoot(); }
    // The text handed to the system and shown in its messages: the path's
    // text, except that the generic root, whose text is empty so that its
    // children start with one separator, is the separator itself.
    String systemPath() const
    {
        const String text = path();
        return text.length() == 0 && isRoot() ? String(&separator, 1) : text;
    }

    // The child of this directory with the given name.
    FileSystemObject child(const String& name) const;

    // The path's text as NUL-terminated UTF-16 (for a Windows build).
    Array<char16_t> windowsText() const { return path().toUtf16(); }

    const Body* body() const { return to<Body>(); }
};

class FileSystemObjectT<void>::NamedBody : public FileSystemObjectT<void>::Body
{
public:
    NamedBody(const FileSystemObject& parent, const String& name) : _parent(parent), _name(name) {}

    FileSystemObject parent() const override { return _parent; }
    String name() const override { return _name; }
    String path() const override { return _parent.path() + String(&separator, 1) + _name; }
    bool isRoot() const override { return false; }
    std::uint32_t hash() const override;
    bool equals(const ConstHandle::Body* other) const override;

private:
    FileSystemObject _parent;
    String _name;
};

// The generic root: the root of the file system (on Windows, of the current
// drive). One object per process, made on first use.
template <class T> class RootDirectoryT;
using RootDirectory = RootDirectoryT<void>;

template <> class RootDirectoryT<void> : public FileSystemObject
{
public:
    class Body : public FileSystemObject::Body
    {
    public:
        FileSystemObject parent() const override;
        String name() const override { return String(); }
        String path() const override { return String(); }
        bool isRoot() const override { return true; }
    };

    // The generic root.
    static RootDirectory instance();

private:
    explicit RootDirectoryT(const Body* body) : FileSystemObject(body) {}
};

// The root of a drive, "A:" to "Z:" (Windows syntax). One object per drive.
template <class T> class DriveRootDirectoryT;
using DriveRootDirectory = DriveRootDirectoryT<void>;

template <> class DriveRootDirectoryT<void> : public FileSystemObject
{
public:
    class Body : public RootDirectory::Body
    {
    public:
        explicit Body(int drive) : _drive(drive) {}
        FileSystemObject parent() const override;
        String path() const override;
        std::uint32_t hash() const override;
        bool equals(const ConstHandle::Body* other) const override;
        int drive() const { return _drive; }

    private:
        int _drive;
    };

    // The root of drive 0 (A) to 25 (Z).
    static DriveRootDirectory instance(int drive);

private:
    DriveRootDirectoryT() = default;
    explicit DriveRootDirectoryT(const Body* body) : FileSystemObject(body) {}
};

// The root of a network share, two separators, server, separator, share.
template <class T> class UNCRootDirectoryT;
using UNCRootDirectory = UNCRootDirectoryT<void>;

template <> class UNCRootDirectoryT<void> : public FileSystemObject
{
public:
    class Body : public RootDirectory::Body
    {
    public:
        Body(const String& server, const String& share) : _server(server), _share(share) {}
        FileSystemObject parent() const override;
        String path() const override;
        std::uint32_t hash() const override;
        bool equals(const ConstHandle::Body* other) const override;

    private:
        String _server;
        String _share;
    };

    UNCRootDirectoryT(const String& server, const String& share) : FileSystemObject(new Body(server, share)) {}
};

// The path object of the console stream: its text is "(console)".
class Console : public FileSystemObject
{
public:
    class Body : public FileSystemObject::Body
    {
    public:
        FileSystemObject parent() const override { return RootDirectory::instance(); }
        String name() const override { return path(); }
        String path() const override { return "(console)"; }
        bool isRoot() const override { return false; }
    };

    Console() : FileSystemObject(new Body()) {}
};

// The process's current directory, read the first time it is asked for
// (later changes of the process's directory are not seen). Fails with
// "Obtaining current directory : " + system text, or "Invalid path".
FileSystemObject currentDirectory();
