#pragma once
// The source the reader takes its samples from, chosen by the input's name:
// a capture of the LaserDisc and tape decoders (".tbc") or a CVBS capture
// (".cvbs", ".cvbsy"), in any letter case, is converted field by field or in
// pieces; any other file is read as composite samples.
#include "composite/sample_source.h"
#include "composite/source_options.h"
#include "foundation/file_system_object.h"
#include "foundation/string.h"

#include <memory>

// Whether the name ends in ".tbc", ".cvbs" or ".cvbsy", compared without
// regard to case: the captures this program reads.
bool isCaptureFile(const String& name);

std::unique_ptr<SampleSource> openSampleSource(const FileSystemObject& path, const SourceOptions& options = {});
