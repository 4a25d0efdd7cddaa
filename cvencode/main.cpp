/*
 * Starts the encoder by handing its program class to the framework's macro.
 */
#include "cvencode/encoder_program.h"

PROGRAM_MAIN(cvencode::Program)
