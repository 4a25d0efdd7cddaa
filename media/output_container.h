#pragma once
// The containers the media writer can write, chosen by the output path's
// extension (in any case; a name without one is AVI, as a device's is), and
// "-" for NUT on standard output. Each names
// FFmpeg's muxer and the compressor codes whose streams it takes.
#include "foundation/string.h"

#include <string>

struct OutputContainer
{
    const char* extension; // with its dot; "-" for standard output
    const char* muxer; // FFmpeg's name of the muxer
    const char* codes; // the compressor codes that fit, each 4 characters

    bool isStandardOutput() const;
    bool fits(const String& code) const;
    // The codes that fit, each in double quotes, joined by ", ".
    std::string quotedCodes() const;
    // The same for HDR streams, which need a container that carries their
    // colour description and mastering display: FFV1 and H.265 in
    // Matroska, H.265 in MP4, ProRes 4444 in QuickTime ("" for none).
    const char* hdrCodes() const;
    bool fitsHdr(const String& code) const;
    std::string quotedHdrCodes() const;

    // The container for `path`. Throws Exception "Unsupported : " + path +
    // the extensions there are, for an extension of no container.
    static const OutputContainer& forPath(const String& path);
};
