#include "foundation/stream.h"

#include "foundation/exception.h"

namespace {

// 2^31 bytes: the largest file a string can hold is one byte less.
constexpr std::uint64_t twoGigabytes = std::uint64_t(1) << 31;

} // namespace

template<class T>
StreamT<T>::StreamT(int descriptor, const FileSystemObject& path, bool owning)
    : _body(new Body(owning ? descriptor : FileDescriptor::none)), _descriptor(descriptor),
      _path(path)
{
}

template<class T> StreamT<T> StreamT<T>::adopt(int descriptor, const FileSystemObject& path)
{
    try {
        return StreamT(descriptor, path, true);
    } catch (...) {
        FileDescriptor::close(descriptor);
        throw;
    }
}

template<class T> StreamT<T> StreamT<T>::openRead(const FileSystemObject& path)
{
    return adopt(FileDescriptor::openRead(path), path);
}

template<class T> StreamT<T> StreamT<T>::openWrite(const FileSystemObject& path)
{
    return adopt(FileDescriptor::openWrite(path), path);
}

template<class T>
StreamT<T> StreamT<T>::wrap(int descriptor, const FileSystemObject& path, bool owning)
{
    return StreamT(descriptor, path, owning && descriptor != FileDescriptor::none);
}

template<class T> std::uint64_t StreamT<T>::length() const
{
    return FileDescriptor::length(_descriptor, _path);
}

template<class T> void StreamT<T>::read(void* buffer, std::size_t n) const
{
    if (n == 0)
        return;
    if (FileDescriptor::read(_descriptor, buffer, n, _path) < n)
        throw Exception(String("End of file reading file ") + _path.path());
}

template<class T> void StreamT<T>::write(const String& bytes) const
{
    write(bytes.data(), static_cast<std::size_t>(bytes.length()));
}

template<class T> void StreamT<T>::write(const Array<unsigned char>& bytes) const
{
    write(bytes.data(), static_cast<std::size_t>(bytes.count()));
}

template<class T> void StreamT<T>::write(const void* data, std::size_t n) const
{
    if (n == 0)
        return;
    FileDescriptor::write(_descriptor, data, n, _path);
}

template<class T> String StreamT<T>::contents(const FileSystemObject& path)
{
    const StreamT stream = openRead(path);
    const std::uint64_t n = stream.length();
    if (n >= twoGigabytes)
        throw Exception(String("2Gb or more in file ") + path.path());
    String text = String::allocate(static_cast<int>(n));
    stream.read(text.writableData(), static_cast<std::size_t>(n));
    return text;
}

template class StreamT<void>;
