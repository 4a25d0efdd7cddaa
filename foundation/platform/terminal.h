#pragma once
// What a program may ask about the terminal it runs in: whether standard
// error is a terminal, so that progress displays appear only for a person
// watching, never in redirected output.
class Terminal
{
public:
    static bool standardErrorIsTerminal();
};
