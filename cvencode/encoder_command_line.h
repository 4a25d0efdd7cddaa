#pragma once
// What cvencode makes of its command line: the input video ("-": standard
// input), the optional output (the default is the input's name with
// ".ntsc" appended; "-" is standard output, and a name ending in .cvbs or
// .cvbsy a CVBS capture), and settings written name=value, in any order
// after the input: timing, fit, and output (the output argument's other
// form). The settings are few, so they are listed here with their defaults
// and meanings for --help. As with cvdecode, no mistake passes silently: a
// name that is no setting, an output of no kind cvencode writes, or a second
// output fails before anything is opened.
#include "cvencode/video_settings.h"
#include "foundation/array.h"
#include "foundation/string.h"

struct EncoderCommandLine
{
    String input;
    String output;
    VideoSettings video;

    // Needs at least the program name and the input; options are answered
    // before this.
    static EncoderCommandLine read(const Array<String>& argv);
    // One line per setting: name, default and meaning.
    static String settingsList();
};
