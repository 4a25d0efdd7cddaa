/*
 * Asks isatty; a failed query counts as no terminal.
 */
#include "foundation/platform/terminal.h"

#include <unistd.h>

bool Terminal::standardErrorIsTerminal() { return isatty(STDERR_FILENO) == 1; }
