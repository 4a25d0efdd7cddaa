#pragma once
// What cvencode makes of its command line: the input video ("-": standard
// input), the optional output (the default is the input's name with
// ".ntsc" appended; "-" is standard output), and settings written
// name=value, in any order after the input. The settings are few, so they
// are listed here with their defaults and meanings for --help.
#include "cvencode/video_settings.h"
#include "foundation/array.h"
#include "foundation/string.h"

struct EncoderCommandLine
{
    String input;
    String output;
    VideoSettings video;

    // Needs at least the program name and the input. An argument that is
    // neither a setting nor the one output fails, naming it.
    static EncoderCommandLine read(const Array<String>& argv);
    // One line per setting: name, default and meaning.
    static String settingsList();
};
