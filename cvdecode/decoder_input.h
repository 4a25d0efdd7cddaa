#pragma once
// The inputs of cvdecode, told apart by their names alone: "-" is a
// composite sample stream on standard input, a name with the extension of
// a video container (the table in decoder_input.cpp, any letter case) is a
// video, made into the composite signal as it is read, and anything else is
// a sample file or a capture (composite/open_sample_source.h).
#include "composite/sample_source.h"
#include "cvdecode/run_settings.h"
#include "foundation/string.h"

#include <memory>

// Whether the name ends in the extension of a video container.
bool isVideoFile(const String& name);
// Whether the name is "-", standard input.
bool isStandardInput(const String& name);

// The source of the samples for inputNTSC, the video read with the settings
// timing and fit, which are checked here for every input. Throws what
// opening it throws.
std::unique_ptr<SampleSource> openDecoderInput(const RunSettings& settings);
