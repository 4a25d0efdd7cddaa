#include "foundation/platform/picture_converter.h"

#include "foundation/exception.h"
#include "foundation/platform/ffmpeg_owners.h"
#include "foundation/platform/ffmpeg_support.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <utility>

extern "C" {
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace {

// The scaler's vector code reads whole vectors: planes start on 64 bytes
// and keep as many bytes spare behind their last row.
constexpr std::size_t planeAlignment = 64;

int swsColourspace(int space)
{
    switch (static_cast<AVColorSpace>(space)) {
    case AVCOL_SPC_BT709:
        return SWS_CS_ITU709;
    case AVCOL_SPC_FCC:
        return SWS_CS_FCC;
    case AVCOL_SPC_SMPTE240M:
        return SWS_CS_SMPTE240M;
    case AVCOL_SPC_BT2020_NCL:
    case AVCOL_SPC_BT2020_CL:
        return SWS_CS_BT2020;
    default:
        return SWS_CS_ITU601;
    }
}

bool isFullRangeYuv(AVPixelFormat format)
{
    return format == AV_PIX_FMT_YUVJ420P || format == AV_PIX_FMT_YUVJ422P || format == AV_PIX_FMT_YUVJ444P
        || format == AV_PIX_FMT_YUVJ440P || format == AV_PIX_FMT_YUVJ411P;
}

} // namespace

struct PictureConverter::Planes
{
    int format = AV_PIX_FMT_NONE;
    int width = 0;
    int height = 0;
    int colourSpace = AVCOL_SPC_UNSPECIFIED;
    bool fullRange = false;
    const std::uint8_t* data[4] = {};
    int linesize[4] = {};
};

struct PictureConverter::Scaler
{
    ffmpeg::Scaler context;
};

PictureConverter::PictureConverter(Layout layout) : _layout(std::move(layout)), _scaler(std::make_unique<Scaler>())
{
    if (_layout.placed) {
        _scaledStride = (3 * _layout.placedWidth + 63) & ~63;
        _scaled.assign(static_cast<std::size_t>(_scaledStride) * static_cast<std::size_t>(_layout.placedHeight), 0);
    }
}

PictureConverter::~PictureConverter() = default;

void PictureConverter::failFrame(int index, int code) const
{
    throw Exception(String(std::string_view("Cannot decode frame " + std::to_string(index) + " of file " + _layout.path
                                            + " : " + ffmpeg::errorText(code))));
}

void PictureConverter::convert(const DecodedPicture& picture, int index, unsigned char* rows, std::ptrdiff_t stride)
{
    Planes planes;
    planes.format = picture.format;
    planes.width = picture.width;
    planes.height = picture.height;
    planes.colourSpace = picture.colourSpace;
    planes.fullRange = picture.fullRange;
    for (int p = 0; p < 4; ++p) {
        planes.data[p] = picture.plane(p);
        planes.linesize[p] = picture.linesize[p];
    }
    convertPlanes(planes, index, rows, stride);
}

void PictureConverter::convert(const AVFrame& frame, int index, unsigned char* rows, std::ptrdiff_t stride)
{
    Planes planes;
    planes.format = frame.format;
    planes.width = frame.width;
    planes.height = frame.height;
    planes.colourSpace = frame.colorspace;
    planes.fullRange = frame.color_range == AVCOL_RANGE_JPEG;
    for (int p = 0; p < 4; ++p) {
        planes.data[p] = frame.data[p];
        planes.linesize[p] = frame.linesize[p];
    }
    convertPlanes(planes, index, rows, stride);
}

// The picture at its scaled size, then the part of it inside the area; the
// rest of the area is left as it is (black in the reader's buffers).
void PictureConverter::convertPlanes(const Planes& planes, int index, unsigned char* rows, std::ptrdiff_t stride)
{
    if (planes.width <= 0 || planes.height <= 0 || planes.format == AV_PIX_FMT_NONE)
        failFrame(index, AVERROR_INVALIDDATA);
    const Layout& l = _layout;
    if (!l.placed) {
        scaleInto(planes, index, rows, static_cast<int>(stride), l.width, l.height);
        return;
    }
    scaleInto(planes, index, _scaled.data(), _scaledStride, l.placedWidth, l.placedHeight);
    const int firstColumn = std::max(0, -l.left);
    const int columns = std::min(l.placedWidth, l.width - l.left) - firstColumn;
    const int firstRow = std::max(0, -l.top);
    const int rowCount = std::min(l.placedHeight, l.height - l.top) - firstRow;
    for (int y = firstRow; y < firstRow + rowCount; ++y)
        std::memcpy(rows + static_cast<std::ptrdiff_t>(y + l.top) * stride
                        + static_cast<std::ptrdiff_t>(firstColumn + l.left) * 3,
                    _scaled.data() + static_cast<std::size_t>(y) * _scaledStride
                        + static_cast<std::size_t>(firstColumn) * 3,
                    static_cast<std::size_t>(columns) * 3);
}

// Converts the planes to packed blue, green, red at the destination's size:
// bicubic with accurate rounding. A picture at its own size is converted
// with full chroma interpolation, bit-exact, so that every machine gives the
// same bytes; a placed picture, which is scaled, is scaled with the
// scaler's vector code, three times as fast (the same bytes on every run of
// one machine; the signal's chroma is far narrower than the difference).
// With separate fields each field of the frame is scaled into the rows of
// its parity.
void PictureConverter::scaleInto(const Planes& f, int index, unsigned char* destination, int destinationStride,
                                 int destinationWidth, int destinationHeight)
{
    const auto source = static_cast<AVPixelFormat>(f.format);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(source);
    const bool byField = _layout.separateFields && _layout.placed && f.height >= 4;
    // A field of a frame whose chroma has fewer rows than its luma keeps
    // whole chroma rows of its own parity: its luma rows are a multiple of
    // the chroma's subsampling, and no field reads beyond the chroma plane.
    const int subsampling = desc ? 1 << desc->log2_chroma_h : 1;
    const int sourceRows = byField ? f.height / (2 * subsampling) * subsampling : f.height;
    const int passes = byField ? 2 : 1;
    const int rowsPerPass = byField ? destinationHeight / 2 : destinationHeight;
    const int flags = !_layout.placed ? SWS_BICUBIC | SWS_ACCURATE_RND | SWS_FULL_CHR_H_INT | SWS_BITEXACT
                                      : SWS_BICUBIC | SWS_ACCURATE_RND;
    ffmpeg::Scaler& scaler = _scaler->context;
    scaler.reset(sws_getCachedContext(scaler.release(), f.width, sourceRows, source, destinationWidth, rowsPerPass,
                                      AV_PIX_FMT_BGR24, flags, nullptr, nullptr, nullptr));
    if (!scaler)
        failFrame(index, AVERROR(ENOSYS));
    if (desc && !(desc->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL)) && desc->nb_components >= 3) {
        const bool fullRange = f.fullRange || isFullRangeYuv(source);
        sws_setColorspaceDetails(scaler.get(), sws_getCoefficients(swsColourspace(f.colourSpace)), fullRange,
                                 sws_getCoefficients(SWS_CS_DEFAULT), 1, 0, 1 << 16, 1 << 16);
    }
    for (int field = 0; field < passes; ++field) {
        const uint8_t* planes[4] = {};
        int strides[4] = {};
        for (int p = 0; p < 4; ++p) {
            planes[p] =
                f.data[p] && passes == 2 ? f.data[p] + static_cast<std::ptrdiff_t>(field) * f.linesize[p] : f.data[p];
            strides[p] = f.linesize[p] * passes;
        }
        // A palette is a table, not rows.
        if (desc && (desc->flags & AV_PIX_FMT_FLAG_PAL)) {
            planes[1] = f.data[1];
            strides[1] = f.linesize[1];
        }
        unsigned char* rows[4] = {destination + static_cast<std::ptrdiff_t>(field) * destinationStride, nullptr,
                                  nullptr, nullptr};
        int rowStrides[4] = {destinationStride * passes, 0, 0, 0};
        if (sws_scale(scaler.get(), planes, strides, 0, sourceRows, rows, rowStrides) != rowsPerPass)
            failFrame(index, AVERROR_INVALIDDATA);
    }
}

void copyDecodedPicture(const AVFrame& frame, DecodedPicture& picture)
{
    picture.format = frame.format;
    picture.width = frame.width;
    picture.height = frame.height;
    picture.colourSpace = frame.colorspace;
    picture.fullRange = frame.color_range == AVCOL_RANGE_JPEG;
    const auto format = static_cast<AVPixelFormat>(frame.format);
    const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
    std::ptrdiff_t linesizes[4] = {};
    for (int p = 0; p < 4; ++p)
        linesizes[p] = std::abs(frame.linesize[p]);
    std::size_t sizes[4] = {};
    // A frame the converter cannot take keeps no planes, and converting it
    // fails with the frame's index.
    if (!desc || frame.width <= 0 || frame.height <= 0
        || av_image_fill_plane_sizes(sizes, format, frame.height, linesizes) < 0) {
        picture.format = AV_PIX_FMT_NONE;
        for (std::vector<unsigned char>& memory : picture.memory)
            memory.clear();
        return;
    }
    const bool palette = desc->flags & AV_PIX_FMT_FLAG_PAL;
    for (int p = 0; p < 4; ++p) {
        std::vector<unsigned char>& memory = picture.memory[p];
        picture.linesize[p] = frame.linesize[p];
        if (!frame.data[p] || sizes[p] == 0) {
            memory.clear();
            picture.offset[p] = 0;
            continue;
        }
        memory.resize(sizes[p] + 2 * planeAlignment);
        const auto address = reinterpret_cast<std::uintptr_t>(memory.data());
        picture.offset[p] = (planeAlignment - address % planeAlignment) % planeAlignment;
        unsigned char* target = memory.data() + picture.offset[p];
        if (palette && p == 1) {
            std::memcpy(target, frame.data[p], sizes[p]);
            continue;
        }
        // The last row's padding need not be there.
        const std::size_t rowBytes = static_cast<std::size_t>(linesizes[p]);
        const std::size_t rows = sizes[p] / rowBytes;
        const int lineBytes = av_image_get_linesize(format, frame.width, p);
        const std::size_t used = lineBytes > 0 ? std::min(rowBytes, static_cast<std::size_t>(lineBytes)) : rowBytes;
        if (frame.linesize[p] > 0) {
            std::memcpy(target, frame.data[p], sizes[p] - rowBytes + used);
            continue;
        }
        // Rows stored bottom-up are taken in their order from the top, as
        // the scaler reads them.
        for (std::size_t r = 0; r < rows; ++r)
            std::memcpy(target + r * rowBytes, frame.data[p] + static_cast<std::ptrdiff_t>(r) * frame.linesize[p],
                        used);
        picture.linesize[p] = linesizes[p];
    }
}
