#include "cvdecode/field_pipeline.h"

#include "foundation/platform/interruption.h"
#include "foundation/platform/thread_priority.h"

#include "foundation/exception.h"
#include "media/video_file_writer.h"

#include <algorithm>
#include <climits>
#include <utility>

namespace {

// Fields in flight per worker: one being rendered, one waiting for it or
// for the writer.
constexpr int fieldsPerWorker = 2;

// How far below the other threads of the run the workers work: a video's
// decoding and scaling, on threads of their own, fall behind the workers
// at the same priority (the signal of a 720-line video comes at half the
// speed of its sample file on 15 processors), and so does everything
// after them.
constexpr int workerPriorityDrop = 3;

// Bytes after a bitmap's last row: FFmpeg's scaler, converting it for an
// encoder, reads a little beyond the end of a row, and the top row is the
// last in memory.
constexpr std::size_t bitmapSlack = 64;

} // namespace

FieldPipeline::Failure FieldPipeline::Failure::of(const std::exception_ptr& exception, int field)
{
    Failure failure;
    failure.what = ThreadFailure::of(exception);
    failure.field = field;
    return failure;
}

FieldPipeline::FieldPipeline(int workers, const FieldStage::Settings& stage,
                             const CompositeDecoder::Transforms& transforms, const Output& output,
                             const SoundRequest& sound)
    : _width(output.width), _height(output.height), _limit(fieldsPerWorker * std::max(1, workers))
{
    // The bitmap layout of the AVI writer: rows padded to 4 bytes. Its size
    // was checked by the run; the writer checks it again when it opens.
    if (_width > 0 && _height > 0 && _width <= (INT_MAX - 3) / 6) {
        _stride = VideoFileWriter::strideFor(_width, output.colour);
        _frameBytes = static_cast<std::size_t>(_stride) * static_cast<std::size_t>(_height) + bitmapSlack;
    }
    if (output.phosphor != 0) {
        _phosphor = std::make_unique<PhosphorPersistence>(output.phosphor, _width, _height);
        // The strips of the renderer's output rows, padding included.
        const std::ptrdiff_t strips =
            (FloatImage::rowFloatsFor(_width) + CRTRenderer::stripFloats - 1) / CRTRenderer::stripFloats;
        _glowNext.assign(static_cast<std::size_t>(strips), 0);
    }
    _writer = std::thread(&FieldPipeline::write, this, output, sound);
    {
        std::unique_lock lock(_mutex);
        _progress.wait(lock, [&] { return _opened || _writerDone; });
        if (!_opened) {
            lock.unlock();
            _writer.join();
            throwFailure();
        }
    }
    try {
        for (int i = 0; i < std::max(1, workers); ++i)
            _workers.emplace_back(&FieldPipeline::work, this, stage, transforms, _compressor.framesIndependent());
    } catch (...) {
        finish();
        throw;
    }
}

FieldPipeline::~FieldPipeline() { finish(); }

void FieldPipeline::finish()
{
    {
        const std::lock_guard lock(_mutex);
        _readingDone = true;
    }
    _recordsReady.notify_all();
    _framesReady.notify_all();
    for (std::thread& worker : _workers)
        if (worker.joinable())
            worker.join();
    if (_writer.joinable())
        _writer.join();
}

// The glow carries from each frame to the next, so the workers take turns
// in field order, strip by strip: a frame blends a strip once the frame
// before it has, so that consecutive frames follow each other across the
// strips instead of waiting for whole pictures. Records are handed out in
// field order and every frame blends its strips left to right, so the
// frame whose turn it is is always in a worker's hands and never waits
// itself; a frame after a failed one is not made, so nobody waits for a
// turn that cannot come. Unless told to wait, a frame whose turn has not
// come leaves the strip for later (false) and renders on: a worker held
// up does not hold up every frame after its own at once.
bool FieldPipeline::blendGlow(int index, FloatImage& picture, std::ptrdiff_t first, std::ptrdiff_t end, bool wait)
{
    const std::ptrdiff_t strip = first / CRTRenderer::stripFloats;
    if (first % CRTRenderer::stripFloats != 0 || strip < 0 || strip >= static_cast<std::ptrdiff_t>(_glowNext.size()))
        throw Exception("The rendered strip does not match the strips of the glow.");
    int& next = _glowNext[static_cast<std::size_t>(strip)];
    std::unique_lock lock(_mutex);
    if (!wait && next != index && wanted(index))
        return false;
    _glowTurn.wait(lock, [&] { return next == index || !wanted(index); });
    if (next != index)
        throw Exception("The run stopped before this field.");
    lock.unlock();
    // Only the worker whose turn it is at this strip gets here, so the
    // strip's glow needs no lock.
    _phosphor->blend(picture, first, end);
    lock.lock();
    ++next;
    lock.unlock();
    _glowTurn.notify_all();
    return true;
}

void FieldPipeline::fail(Failure failure)
{
    {
        const std::lock_guard lock(_mutex);
        if (!_failure.what.failed() || failure.field < _failure.field)
            _failure = std::move(failure);
    }
    _glowTurn.notify_all();
    _recordsReady.notify_all();
    _framesReady.notify_all();
    _progress.notify_all();
}

void FieldPipeline::throwFailure(const std::exception_ptr& callerFailure) const
{
    const Failure& f = _failure;
    if (f.onCaller && callerFailure)
        std::rethrow_exception(callerFailure);
    f.what.rethrow();
}

int FieldPipeline::run(const Read& read, const Written& written)
{
    std::exception_ptr callerFailure;
    int told = 0;
    const auto tell = [&](int frames) {
        if (frames > told && written)
            written(told = frames);
    };
    for (;;) {
        int frames = 0;
        {
            std::unique_lock lock(_mutex);
            _progress.wait(lock, [&] { return _read - _written < _limit || _failure.what.failed(); });
            if (_failure.what.failed())
                break;
            frames = _written;
        }
        tell(frames);
        // The place to stop between fields, should the run be asked to.
        FieldRecord record;
        bool more = false;
        try {
            more = read(record);
        } catch (...) {
            Failure failure = Failure::of(std::current_exception(), _read);
            // The exception itself stays on this thread: it may hold strings
            // shared with objects here.
            failure.onCaller = true;
            callerFailure = std::current_exception();
            fail(std::move(failure));
            break;
        }
        if (!more)
            break;
        {
            const std::lock_guard lock(_mutex);
            _records.push_back(std::move(record));
            ++_read;
        }
        _recordsReady.notify_one();
    }
    {
        std::unique_lock lock(_mutex);
        _readingDone = true;
        _recordsReady.notify_all();
        _framesReady.notify_all();
        while (!_writerDone) {
            const int frames = _written;
            lock.unlock();
            tell(frames);
            lock.lock();
            _progress.wait(lock, [&] { return _writerDone || _written != frames; });
        }
    }
    finish();
    tell(_written);
    if (_failure.what.failed())
        throwFailure(callerFailure);
    return _written;
}

void FieldPipeline::work(FieldStage::Settings settings, CompositeDecoder::Transforms transforms, bool encode)
{
    std::unique_ptr<FieldStage> stage;
    std::unique_ptr<CompressorBackEnd> encoder;
    lowerThreadPriority(workerPriorityDrop);
    try {
        stage = std::make_unique<FieldStage>(settings, transforms);
        if (encode)
            encoder = compressorTable::makeBackEnd(_compressor, _backEndSetup);
    } catch (...) {
        fail(Failure::of(std::current_exception(), 0));
        return;
    }
    for (;;) {
        FieldRecord record;
        Frame frame;
        {
            std::unique_lock lock(_mutex);
            _recordsReady.wait(lock, [&] { return !_records.empty() || _readingDone || _failure.what.failed(); });
            while (!_records.empty() && !wanted(_records.front().index))
                _records.pop_front();
            if (_records.empty())
                return;
            record = std::move(_records.front());
            _records.pop_front();
            if (!_spareFrames.empty()) {
                frame = std::move(_spareFrames.back());
                _spareFrames.pop_back();
            }
        }
        frame.index = record.index;
        try {
            // Bitmaps are zero-filled once: the padding of their rows stays 0.
            if (frame.bits.size() != _frameBytes)
                frame.bits.assign(_frameBytes, 0);
            const Bitmap bitmap{frame.bits.data(), _stride, _width, _height};
            FieldStage::StripStep glow;
            if (_phosphor)
                glow = [&](FloatImage& picture, std::ptrdiff_t first, std::ptrdiff_t end, bool wait) {
                    return blendGlow(frame.index, picture, first, end, wait);
                };
            stage->render(record, bitmap, glow);
            if (encoder) {
                // The packet's bytes are the back end's until its next call.
                encoder->encode(frame.bits.data(), _stride, frame.index, [&](const EncodedPacket& packet) {
                    frame.encoded.assign(packet.bytes.begin(), packet.bytes.end());
                    frame.packet = packet;
                });
                frame.packet.bytes = frame.encoded;
            }
        } catch (...) {
            fail(Failure::of(std::current_exception(), record.index));
            continue;
        }
        {
            const std::lock_guard lock(_mutex);
            _frames.emplace(frame.index, std::move(frame));
        }
        _framesReady.notify_one();
    }
}

void FieldPipeline::write(Output output, SoundRequest sound)
{
    VideoFileWriter writer;
    writer.setSound(sound);
    try {
        writer.open(String(std::string_view(output.path)), output.width, output.height, output.rateNumerator,
                    output.rateDenominator, String(std::string_view(output.compressor)), output.colour);
    } catch (...) {
        Failure failure = Failure::of(std::current_exception(), 0);
        const std::lock_guard lock(_mutex);
        _failure = std::move(failure);
        _writerDone = true;
        _progress.notify_all();
        return;
    }
    {
        const std::lock_guard lock(_mutex);
        _compressor = writer.compressor();
        _backEndSetup = writer.backEndSetup();
        _opened = true;
    }
    _progress.notify_all();

    writeFrames(writer);
    bool failed = false;
    {
        const std::lock_guard lock(_mutex);
        failed = _failure.what.failed();
    }
    // After a failure the file is finished quietly, as the writer's
    // destructor would; otherwise a failure to finish it is the run's.
    try {
        writer.close(!failed && !Interruption::requested());
    } catch (...) {
        if (!failed)
            fail(Failure::of(std::current_exception(), _written));
    }
    {
        const std::lock_guard lock(_mutex);
        _writerDone = true;
    }
    _progress.notify_all();
}

void FieldPipeline::writeFrames(VideoFileWriter& writer)
{
    for (;;) {
        Frame frame;
        {
            std::unique_lock lock(_mutex);
            const auto ready = [&] {
                return !wanted(_written) || _frames.count(_written) != 0 || (_readingDone && _written == _read);
            };
            _framesReady.wait(lock, ready);
            if (!wanted(_written) || _frames.count(_written) == 0)
                return;
            auto found = _frames.find(_written);
            frame = std::move(found->second);
            _frames.erase(found);
        }
        try {
            if (!frame.encoded.empty())
                writer.writePacket(frame.packet);
            else
                writer.writeFrame(frame.bits.data());
        } catch (...) {
            fail(Failure::of(std::current_exception(), frame.index));
            return;
        }
        {
            const std::lock_guard lock(_mutex);
            _spareFrames.push_back(std::move(frame));
            ++_written;
        }
        _progress.notify_all();
    }
}
