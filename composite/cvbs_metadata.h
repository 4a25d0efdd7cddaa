#pragma once
// What NAME.meta, the SQLite database beside a CVBS capture (NAME.cvbs, or
// NAME.cvbsy with NAME.cvbsc), says about it: the video standard, how the
// samples are stored, the state of the signal, whether it is composite or a
// luma/chroma pair, the frame count and the black level. Reading checks the
// database's own form and keeps the texts as found; which values can be
// decoded is for the CVBS source to decide. Reading goes through the same
// read-only database access as the .tbc metadata.
#include "foundation/file_system_object.h"
#include "foundation/string.h"

#include <cstdint>
#include <optional>

struct CvbsMetadata
{
    FileSystemObject file; // the metadata file, named by every message about it
    String preset; // the video standard: "NTSC", "PAL", "PAL_M"
    String sampleEncoding; // "CVBS_U10_4FSC", "CVBS_U16_4FSC", "CVBS_S16_4FSC", ...
    String signalState; // "STANDARD_TBC_LOCKED", ...
    String signalType; // "composite" or "yc"
    String decoder; // the tool that wrote the capture
    std::optional<std::int64_t> frames; // absent: count them from the size
    std::optional<std::int64_t> blackLevel; // in the encoding's integer domain; absent: the preset's

    // NAME.meta beside the capture NAME.cvbs or NAME.cvbsy.
    static FileSystemObject besidePath(const FileSystemObject& capture);
    static CvbsMetadata read(const FileSystemObject& path);
    // Writes a new database describing a capture written by this program.
    static void write(const FileSystemObject& path, const CvbsMetadata& metadata);
};
