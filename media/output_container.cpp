/*
 * Chooses the container from the output's path and says which compressor codes it takes. forPath()
 * returns a row of a static table, whose codes are packed into one string, four characters each;
 * the fits and quoted-list methods walk such strings in steps of four. The HDR codes come from
 * hdrCodes() instead of the table, in the same packed form.
 */
#include "media/output_container.h"

#include "foundation/exception.h"

#include <cctype>
#include <cstring>

namespace {

// Every code fits AVI, the container the compressors were chosen for; the
// others take what FFmpeg's muxer stores natively and its readers decode
// (Matroska keeps no raw RGB), and MP4 is for H.264 only.
constexpr OutputContainer containers[] = {
    {".avi", "avi", "ulrgDIB FFV1HFYUMJPGH264"},
    {".mkv", "matroska", "ulrgFFV1HFYUMJPGH264"},
    {".mov", "mov", "ulrgDIB FFV1HFYUMJPGH264"},
    {".nut", "nut", "ulrgDIB FFV1HFYUMJPGH264"},
    {".mp4", "mp4", "H264"},
    {"-", "nut", "ulrgDIB FFV1HFYUMJPGH264"},
};

// Only the text is lowered, so ending must already be in lower case. The cast keeps bytes above
// 127 from reaching tolower() as negative values.
bool endsWithIgnoringCase(const std::string_view& text, const char* ending)
{
    const std::size_t n = std::strlen(ending);
    if (text.size() < n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(text[text.size() - n + i])) != ending[i])
            return false;
    return true;
}

} // namespace

bool OutputContainer::isStandardOutput() const { return extension[0] == '-'; }

bool OutputContainer::fits(const String& code) const
{
    if (code.length() != 4)
        return false;
    // Stepping by four compares whole codes only, so "rgDI", which straddles "ulrg" and "DIB ", is
    // not found. The string's length must stay a multiple of four for the loop to meet its
    // terminator.
    for (const char* c = codes; *c; c += 4)
        if (std::memcmp(c, code.data(), 4) == 0)
            return true;
    return false;
}

std::string OutputContainer::quotedCodes() const
{
    std::string list;
    for (const char* c = codes; *c; c += 4)
        list += (list.empty() ? "\"" : ", \"") + std::string(c, 4) + "\"";
    return list;
}

const char* OutputContainer::hdrCodes() const
{
    // As a string_view, the comparisons below are of text, not of pointers.
    const std::string_view e = extension;
    if (e == ".mkv")
        return "FFV1H265";
    if (e == ".mp4")
        return "H265";
    if (e == ".mov")
        return "AP4H";
    // An empty string ends the loops over the codes at once: nothing fits and the quoted list is
    // empty.
    return "";
}

bool OutputContainer::fitsHdr(const String& code) const
{
    if (code.length() != 4)
        return false;
    for (const char* c = hdrCodes(); *c; c += 4)
        if (std::memcmp(c, code.data(), 4) == 0)
            return true;
    return false;
}

std::string OutputContainer::quotedHdrCodes() const
{
    std::string list;
    for (const char* c = hdrCodes(); *c; c += 4)
        list += (list.empty() ? "\"" : ", \"") + std::string(c, 4) + "\"";
    return list;
}

const OutputContainer& OutputContainer::forPath(const String& path)
{
    const std::string_view text = path.view();
    // The row for standard output must stay last in the table. The loop below skips it, or a path
    // merely ending in "-" would match.
    if (text == "-")
        return containers[std::size(containers) - 1];
    for (const OutputContainer& c : containers)
        if (!c.isStandardOutput() && endsWithIgnoringCase(text, c.extension))
            return c;
    // A name without an extension, such as a device's, is written as AVI.
    const std::string_view name = text.substr(text.rfind('/') + 1);
    // Only the part after the last slash counts, so a dot in a directory's name is no extension.
    // "null" and ".hidden" become AVI, while "clip.txt" is refused.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return containers[0];
    throw Exception(String("Unsupported : ") + path
                    + " : the extension chooses the container, one of .avi, .mkv, .mov, .mp4 and .nut (a name "
                      "without one is AVI), or \"-\" for NUT on standard output");
}
