/*
 * Turns fields of 8-bit codes into 16-bit sample files whose frames begin a vertical interval
 * earlier than the encoder's fields do. writeLeadIn comes first, then writeField for each field,
 * then finish; after a failure keepWholeFrames takes the place of finish. Each writeField holds
 * back the field's last leadIn samples and the next call writes them first, so after n fields the
 * signal is exactly n times fieldSamples long. The running sample count decides where the files
 * are cut before they take their final names.
 */
#include "cvencode/cvbs_writer.h"

#include "composite/composite_signal.h"
#include "composite/cvbs_metadata.h"
#include "composite/cvbs_sample_source.h"
#include "foundation/little_endian.h"
#include "foundation/platform/file_descriptor.h"

#include <cstring>
#include <string_view>

namespace {

constexpr std::size_t leadIn = CvbsSampleSource::leadIn;
constexpr std::size_t fieldSamples = composite::samplesPerField;
constexpr std::int64_t frameSamples = composite::samplesPerFrame;
constexpr std::size_t bytesPerSample = 2;
// Chroma zero of the pair's chroma file.
constexpr int chromaZero = 512;

FileSystemObject withExtension(const FileSystemObject& path, const char* extension)
{
    const String name = path.name();
    const std::string_view text = name.view();
    return path.parent().child(String(text.substr(0, text.rfind('.'))) + String(extension));
}

} // namespace

bool CvbsWriter::isCvbsName(const String& name)
{
    return endsWithIgnoringCase(name.view(), ".cvbs") || isPairName(name);
}

bool CvbsWriter::isPairName(const String& name) { return endsWithIgnoringCase(name.view(), ".cvbsy"); }

// Members are initialised in the order the struct declares them: stream opens the temporary path
// of file, so file must stay declared before it.
CvbsWriter::Output::Output(const FileSystemObject& p)
    : path(p), file(std::make_unique<ReplacingFile>(p.systemPath())),
      // Messages name the output, not its temporary name.
      stream(Stream::wrap(FileDescriptor::openWrite(FileSystemObject(file->temporaryPath())), p, true))
{}

CvbsWriter::CvbsWriter(const FileSystemObject& path) : _path(path), _luma(path), _words(fieldSamples * bytesPerSample)
{
    if (isPairName(path.name())) {
        // The chroma file's name keeps the letter case of the luma file's.
        const String name = path.name();
        _chroma.emplace(withExtension(path, name.view().back() == 'Y' ? ".CVBSC" : ".cvbsc"));
        _chromaWords.resize(fieldSamples * bytesPerSample);
    }
}

// count is at most fieldSamples, the size of the word buffers. For a pair, composite 90 over luma
// 60 gives the chroma word 512 + 360 - 240 = 632, and equal codes give 512.
void CvbsWriter::writeSamples(const unsigned char* composite, const unsigned char* luma, std::size_t count)
{
    // The hold is still empty when the first field arrives.
    if (count == 0)
        return;
    const unsigned char* own = pair() ? luma : composite;
    for (std::size_t i = 0; i < count; ++i)
        storeLittle16(&_words[i * bytesPerSample], static_cast<std::uint16_t>(value10(own[i])));
    _luma.stream.write(_words.data(), count * bytesPerSample);
    if (pair()) {
        // Chroma and burst are what the composite signal has beyond the luma.
        for (std::size_t i = 0; i < count; ++i)
            storeLittle16(&_chromaWords[i * bytesPerSample],
                          static_cast<std::uint16_t>(chromaZero + value10(composite[i]) - value10(luma[i])));
        _chroma->stream.write(_chromaWords.data(), count * bytesPerSample);
    }
    _samples += static_cast<std::int64_t>(count);
}

void CvbsWriter::writeLeadIn(const unsigned char* composite, const unsigned char* luma)
{
    // Only the end of this field is used; a null luma must not be offset.
    const std::size_t from = fieldSamples - leadIn;
    writeSamples(composite + from, luma ? luma + from : nullptr, leadIn);
}

void CvbsWriter::writeField(const unsigned char* composite, const unsigned char* luma)
{
    writeSamples(_heldComposite.data(), _heldLuma.data(), _heldComposite.size());
    const std::size_t own = fieldSamples - leadIn;
    writeSamples(composite, luma, own);
    // The hold is replaced only after its old content was written above.
    _heldComposite.assign(composite + own, composite + fieldSamples);
    if (luma)
        _heldLuma.assign(luma + own, luma + fieldSamples);
    ++_fields;
}

void CvbsWriter::finish(const unsigned char* composite, const unsigned char* luma)
{
    // After three fields the signal is 3 * fieldSamples long; the hold and this part add one more,
    // which makes two whole frames. The padding field's own end is left out, as it would open a
    // third.
    if (needsPadding()) {
        writeSamples(_heldComposite.data(), _heldLuma.data(), _heldComposite.size());
        writeSamples(composite, luma, fieldSamples - leadIn);
    }
    // Without any field, only the lead-in was written, and no frame stays.
    keepWholeFrames(false);
}

void CvbsWriter::keepWholeFrames() noexcept
{
    // The caller is already handling a failure, which a second one must not replace.
    try {
        keepWholeFrames(true);
    } catch (...) {}
}

void CvbsWriter::keepWholeFrames(bool afterFailure)
{
    // Rounds down: three fields are one and a half frames, so one is kept.
    const std::int64_t frames = _samples / frameSamples;
    if (frames * frameSamples != _samples)
        for (Output* output : {&_luma, _chroma ? &*_chroma : nullptr}) {
            if (output && !output->file->inPlace())
                FileDescriptor::truncate(output->stream.descriptor(),
                                         static_cast<std::uint64_t>(frames * frameSamples) * bytesPerSample,
                                         output->path);
        }
    // The metadata comes after the commits, so a commit that throws leaves no new description
    // behind.
    _luma.file->commit();
    if (_chroma)
        _chroma->file->commit();
    // A failure before the first whole frame writes no metadata; a normal finish without fields
    // does, with the frame count unset.
    if (frames > 0 || !afterFailure)
        writeMetadata(frames);
}

void CvbsWriter::writeMetadata(std::int64_t frames)
{
    CvbsMetadata m;
    m.preset = String("NTSC");
    m.sampleEncoding = String("CVBS_U10_4FSC");
    m.signalState = String("STANDARD_TBC_LOCKED");
    m.signalType = String(pair() ? "yc" : "composite");
    m.decoder = String("cvbs-encode");
    if (frames > 0)
        m.frames = frames;
    // The encoder's black, code 70 (7.5 IRE).
    m.blackLevel = value10(70);
    CvbsMetadata::write(CvbsMetadata::besidePath(_path), m);
}
