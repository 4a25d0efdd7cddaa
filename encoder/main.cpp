#include "encoder/encoder_program.h"

// Hands cvencode::Program to the PROGRAM_MAIN macro and holds no logic itself.
PROGRAM_MAIN(cvencode::Program)
