#pragma once
// cvdecode: decodes a composite sample file into an AVI file of the picture
// a colour tube would show. The one argument is a sample file (".ntsc",
// decoded with the settings of default.config, or of the built-in copy
// when the current directory has none) or a configuration file. run()
// declares the settings, loads the configuration, reads the settings into
// a record and hands it to a DecoderRun; the configuration object is
// released last. A failure ends the run with its message and exit status 1.
#include "foundation/program.h"

namespace cvdecode {

class Program : public ProgramBase
{
public:
    void run() override;
};

} // namespace cvdecode
