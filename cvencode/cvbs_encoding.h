#pragma once
// cvencode's run for an output named NAME.cvbs or NAME.cvbsy: every frame of
// the input becomes one field, as for a sample file, and the fields go to a
// CVBS capture. A pair's luma is the field encoded from the picture's luma
// alone (every pixel grey at its own luma) without the burst; its chroma is
// the rest of the composite signal.
#include "cvencode/frame_reader.h"
#include "foundation/bitmap_header.h"
#include "foundation/file_system_object.h"

void encodeToCvbs(FrameReader& frames, const BitmapHeader& header, const FileSystemObject& output);
