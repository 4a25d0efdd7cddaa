#include "foundation/progress_display.h"

#include "foundation/platform/file_descriptor.h"
#include "foundation/platform/terminal.h"

#include <utility>

namespace {

ProgressDisplay::Writer standardErrorIfTerminal()
{
    if (!Terminal::standardErrorIsTerminal())
        return nullptr;
    return [](const String& text) { FileDescriptor::writeStandardError(text); };
}

} // namespace

ProgressDisplay::ProgressDisplay(int total, LineText lineText) : ProgressDisplay(total, std::move(lineText), Options{})
{}

ProgressDisplay::ProgressDisplay(int total, LineText lineText, Options options)
    : _write(options.write ? std::move(options.write) : standardErrorIfTerminal()), _total(total),
      _lineText(std::move(lineText)), _redrawInterval(options.redrawInterval), _start(options.start),
      _lastDraw(options.start)
{}

ProgressDisplay::~ProgressDisplay()
{
    try {
        finish();
    } catch (...) {
        // The display is best effort; it never replaces the run's own outcome.
    }
}

void ProgressDisplay::update(int done, Clock::time_point now)
{
    _done = done;
    if (!_write || _finished)
        return;
    if (_drawn && now - _lastDraw < _redrawInterval && done != _total)
        return;
    draw(now);
}

void ProgressDisplay::finish(Clock::time_point now)
{
    if (_finished)
        return;
    _finished = true;
    if (!_write || (_done == 0 && !_drawn))
        return;
    draw(now);
    _write(String("\n"));
}

void ProgressDisplay::draw(Clock::time_point now)
{
    const double seconds = std::chrono::duration<double>(now - _start).count();
    String text = _lineText(_done, _total, seconds);
    // The carriage return brings the cursor back to the start of the line;
    // spaces blank out what a longer earlier line left behind.
    const int length = text.length();
    if (length < _lastLength)
        text += String(" ") * (_lastLength - length);
    _lastLength = length;
    _write(String("\r") + text);
    _lastDraw = now;
    _drawn = true;
}
