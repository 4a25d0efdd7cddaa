#pragma once
// cvdecode's field loop spread over threads. The calling thread reads the
// input field after field into self-contained records (the FieldReader
// does whatever carries from one field to the next); worker threads, each
// with a FieldStage of its own, render the records into bitmaps in any
// order; one writer thread, which owns the output file, writes the frames
// strictly in field order. Threads hand each other plain data only:
// records, bitmaps and failure texts. Every handle, string and path object
// stays on the thread that made it; the workers and the writer make theirs
// from the plain settings given here.
//
// At most two fields per worker are in flight between being read and
// written, so a reader faster than the workers waits. A failure in any
// stage stops the run at the field that failed: every frame before it is
// written, the file is finished and the failure is thrown on the calling
// thread with its message.
#include "composite/composite_decoder.h"
#include "crt/phosphor_persistence.h"
#include "cvdecode/field_record.h"
#include "cvdecode/field_stage.h"
#include "foundation/platform/sound_track.h"
#include "foundation/thread_failure.h"
#include "foundation/video_colour.h"
#include "media/compressor_back_end.h"
#include "media/compressor_table.h"

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class FieldPipeline
{
public:
    struct Output
    {
        std::string path; // empty: no file can be made
        int width = 0;
        int height = 0;
        int rateNumerator = 0;
        int rateDenominator = 0;
        std::string compressor;
        // The phosphor's glow (PhosphorPersistence's kind; 0 none): the
        // workers blend it into their pictures strip by strip, each strip
        // in field order.
        int phosphor = 0;
        // SDR or HDR output (the bitmaps of HDR hold 16-bit words).
        VideoColour colour;
    };

    // Starts the writer thread, which creates the output file, and the
    // workers; returns once the file is open, or throws the writer's
    // failure to open it. The transforms' plans must outlive the pipeline.
    // The output file carries `sound` beside the frames (none by default).
    FieldPipeline(int workers, const FieldStage::Settings& stage, const CompositeDecoder::Transforms& transforms,
                  const Output& output, const SoundRequest& sound = SoundRequest());
    // Lets the threads finish the fields read so far and joins them; the
    // file is finished with every frame written.
    ~FieldPipeline();
    FieldPipeline(const FieldPipeline&) = delete;
    FieldPipeline& operator=(const FieldPipeline&) = delete;

    // Reads fields on this thread until `read` gives false and returns the
    // number of frames written, telling `written` the count each time it
    // grows. Throws the failure of the earliest field that failed in any
    // stage (or of finishing the file) once the frames before it are written.
    using Read = std::function<bool(FieldRecord&)>;
    using Written = std::function<void(int frames)>;
    int run(const Read& read, const Written& written);

    int workers() const { return static_cast<int>(_workers.size()); }

private:
    struct Failure
    {
        ThreadFailure what;
        int field = 0; // the field it stopped; earlier ones are written
        bool onCaller = false; // the calling thread's own, rethrown there as it was

        static Failure of(const std::exception_ptr& exception, int field);
    };

    struct Frame
    {
        int index = 0;
        std::vector<unsigned char> bits; // the bitmap, or
        std::vector<unsigned char> encoded; // the frame made from it by a worker
        EncodedPacket packet; // the timing and kind of the encoded frame
    };

    // The workers encode the frames where the writer's compressor encodes
    // each frame on its own; the writer encodes them otherwise.
    void work(FieldStage::Settings stage, CompositeDecoder::Transforms transforms, bool encode);
    void write(Output output, SoundRequest sound);
    void writeFrames(class VideoFileWriter& writer);
    void fail(Failure failure);
    bool blendGlow(int index, FloatImage& picture, std::ptrdiff_t first, std::ptrdiff_t end, bool wait);
    // Whether field `index` is to be made: no earlier or equal field failed.
    bool wanted(int index) const { return !_failure.what.failed() || index < _failure.field; }
    [[noreturn]] void throwFailure(const std::exception_ptr& callerFailure = nullptr) const;
    void finish();

    std::size_t _frameBytes = 0;
    int _stride = 0;
    int _width = 0;
    int _height = 0;
    int _limit = 0; // fields in flight at most

    mutable std::mutex _mutex;
    std::condition_variable _recordsReady; // to the workers
    std::condition_variable _framesReady; // to the writer
    std::condition_variable _progress; // to the calling thread
    std::condition_variable _glowTurn; // to the workers waiting to blend a strip of the glow
    std::deque<FieldRecord> _records; // read, waiting for a worker, oldest first
    std::map<int, Frame> _frames; // rendered, waiting for the writer
    std::vector<Frame> _spareFrames; // buffers of frames written, for reuse
    int _read = 0; // fields read
    int _written = 0; // frames written
    bool _readingDone = false;
    bool _opened = false;
    bool _writerDone = false;
    Failure _failure;
    // The writer's compressor, for the workers' back ends: plain records,
    // set by the writer thread before the workers start.
    Compressor _compressor{};
    BackEndSetup _backEndSetup;
    // The glow of the frames so far (plain floats). Each of the renderer's
    // strips of it is blended by one worker at a time, frame
    // _glowNext[strip] next; different strips by different frames at once.
    std::unique_ptr<PhosphorPersistence> _phosphor;
    std::vector<int> _glowNext;

    std::vector<std::thread> _workers;
    std::thread _writer;
};
