/*
 * Hands cvdecode::Program to PROGRAM_MAIN, with no logic of its own.
 */
#include "cvdecode/decoder_program.h"

PROGRAM_MAIN(cvdecode::Program)
