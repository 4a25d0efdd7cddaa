#pragma once
// What the decoders of LaserDisc and tape captures record about a `.tbc`
// file, read from the metadata file they write beside it: NAME.tbc.db (an
// SQLite database, newer files) or NAME.tbc.json (older files and the tape
// decoders). Only what cvdecode needs is kept: the video parameters and the
// parity of every field, in file order. Reading checks the file's own form;
// whether the capture can be decoded is for the capture source to decide.
#include "foundation/file_system_object.h"
#include "foundation/string.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

// A stretch of samples where the capture lost the signal: in field `field`
// (from 0, in file order), line `fieldLine` (from 1), samples startx up to
// but not including endx of the 910-sample line.
struct CaptureDropout
{
    std::int32_t field = 0;
    std::int32_t fieldLine = 0;
    std::int32_t startx = 0;
    std::int32_t endx = 0;
};

// The dropout records of a capture, read a field at a time as the fields
// are converted, so that only one field's records are held, however long
// the capture. Lives on the thread that read the metadata.
class CaptureDropouts
{
public:
    virtual ~CaptureDropouts() = default;
    // The records of file field `field` (from 0), as recorded; fields are
    // asked for in increasing order.
    virtual std::vector<CaptureDropout> field(std::int32_t field) = 0;
};

struct CaptureMetadata
{
    FileSystemObject file; // the metadata file, named by every message about it
    String system; // "NTSC", "PAL", "PAL-M", ...
    double fieldWidth = 0;
    double fieldHeight = 0;
    std::optional<double> sampleRate; // some files leave it out
    double black16 = 0; // the 16-bit levels of black and of white
    double white16 = 0;
    double declaredFields = 0; // the field count the header states
    std::vector<bool> isFirstField; // one entry per field record, in file order
    std::shared_ptr<CaptureDropouts> dropouts; // none when the capture lists none

    // The metadata beside the capture: NAME.tbc.db when there is one, else
    // NAME.tbc.json; fails naming both when neither exists.
    static CaptureMetadata beside(const FileSystemObject& capture);
    static CaptureMetadata readJson(const FileSystemObject& path);
    static CaptureMetadata readDatabase(const FileSystemObject& path);
};
