#pragma once
// The inputs of cvdecode, told apart by their names alone: "-" is a
// composite sample stream on standard input, a name with the extension of
// a video container (the table in decoder_input.cpp, any letter case) is a
// video, made into the composite signal as it is read, and anything else is
// a sample file or a capture (composite/open_sample_source.h).
#include "composite/sample_source.h"
#include "composite/source_options.h"
#include "cvdecode/run_settings.h"
#include "foundation/platform/sound_track.h"
#include "foundation/string.h"

#include <functional>
#include <memory>

// Whether the name ends in the extension of a video container.
bool isVideoFile(const String& name);
// The extensions of the video containers, ".avi, .mp4, ...".
String videoExtensionList();
// Whether the name is "-", standard input.
bool isStandardInput(const String& name);

// The source of the samples for inputNTSC, the video read with the settings
// timing and fit, which are checked here for every input, a capture with
// `options`. Throws what opening it throws; a video must be a regular file.
std::unique_ptr<SampleSource> openDecoderInput(const RunSettings& settings, const SourceOptions& options);

// The sound of the output, by the setting audio: "none" none; a path that
// file's first audio stream from the first field on; empty the input's
// own: a video's first audio stream, from the moment its first field shows,
// or for a capture NAME.tbc the first of NAME.pcm (its decoder's raw
// analogue sound), NAME.flac and NAME.wav beside it. The sound starts with
// the field firstField. A video whose frames are not fields, with timing
// frames, keeps no time: it gets no sound, and `tell` says so once. The
// file of the sound is checked here, before any output exists: a regular
// file with an audio stream.
SoundRequest soundFor(const RunSettings& settings, SampleSource& source,
                      const std::function<void(const String&)>& tell);
