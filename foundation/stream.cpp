#include "foundation/stream.h"

#include "foundation/exception.h"

#include <algorithm>
#include <vector>

namespace {

// 2^31 bytes: the largest file a string can hold is one byte less.
constexpr std::uint64_t twoGigabytes = std::uint64_t(1) << 31;
// The first block read from a file of unknown length.
constexpr std::size_t firstBlock = 64 * 1024;

} // namespace

template <class T>
StreamT<T>::StreamT(int descriptor, const FileSystemObject& path, bool owning)
    : _body(new Body(owning ? descriptor : FileDescriptor::none)), _descriptor(descriptor), _path(path)
{}

template <class T> StreamT<T> StreamT<T>::adopt(int descriptor, const FileSystemObject& path)
{
    try {
        return StreamT(descriptor, path, true);
    } catch (...) {
        FileDescriptor::close(descriptor);
        throw;
    }
}

template <class T> StreamT<T> StreamT<T>::openRead(const FileSystemObject& path)
{
    return adopt(FileDescriptor::openRead(path), path);
}

template <class T> StreamT<T> StreamT<T>::openRegularFile(const FileSystemObject& path)
{
    return adopt(FileDescriptor::openRegularFile(path), path);
}

template <class T> StreamT<T> StreamT<T>::openWrite(const FileSystemObject& path)
{
    return adopt(FileDescriptor::openWrite(path), path);
}

template <class T> StreamT<T> StreamT<T>::wrap(int descriptor, const FileSystemObject& path, bool owning)
{
    return StreamT(descriptor, path, owning && descriptor != FileDescriptor::none);
}

template <class T> std::uint64_t StreamT<T>::length() const { return FileDescriptor::length(_descriptor, _path); }

template <class T> void StreamT<T>::read(void* buffer, std::size_t n) const
{
    if (n == 0)
        return;
    if (FileDescriptor::read(_descriptor, buffer, n, _path) < n)
        throw Exception(String("End of file reading file ") + abbreviatedPath(_path.path()));
}

template <class T> void StreamT<T>::write(const String& bytes) const
{
    write(bytes.data(), static_cast<std::size_t>(bytes.length()));
}

template <class T> void StreamT<T>::write(const Array<unsigned char>& bytes) const
{
    write(bytes.data(), static_cast<std::size_t>(bytes.count()));
}

template <class T> void StreamT<T>::write(const void* data, std::size_t n) const
{
    if (n == 0)
        return;
    FileDescriptor::write(_descriptor, data, n, _path);
}

template <class T> String StreamT<T>::contents(const FileSystemObject& path) { return openRead(path).remainder(); }

template <class T> String StreamT<T>::regularFileContents(const FileSystemObject& path)
{
    return adopt(FileDescriptor::openRegularFile(path), path).remainder();
}

// Everything up to the end of the data. A regular file's length refuses a
// file that is too large before anything is read and sizes the first block;
// the reading goes on to the end whatever the length said.
template <class T> String StreamT<T>::remainder() const
{
    std::uint64_t expected = 0;
    if (FileDescriptor::isRegular(_descriptor, _path)) {
        expected = length();
        if (expected >= twoGigabytes)
            throw Exception(String("2Gb or more in file ") + abbreviatedPath(_path.path()));
    }
    // One byte more than expected, so that the end is seen in the first read.
    std::size_t capacity = static_cast<std::size_t>(expected) + 1;
    if (capacity < firstBlock)
        capacity = firstBlock;
    std::vector<unsigned char> bytes(capacity);
    std::size_t filled = 0;
    for (;;) {
        if (filled == bytes.size())
            bytes.resize(std::min<std::size_t>(2 * bytes.size(), twoGigabytes));
        const std::size_t got = FileDescriptor::read(_descriptor, bytes.data() + filled, bytes.size() - filled, _path);
        if (got == 0)
            break;
        filled += got;
        if (filled >= twoGigabytes)
            throw Exception(String("2Gb or more in file ") + abbreviatedPath(_path.path()));
    }
    return String(bytes.data(), static_cast<int>(filled));
}

template class StreamT<void>;
