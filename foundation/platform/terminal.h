#pragma once
// What the programs ask about the terminal: whether a person is watching
// standard error, so that progress output goes only there.

bool standardErrorIsTerminal();
