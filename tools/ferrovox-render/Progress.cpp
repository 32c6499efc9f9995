/*
 * Reports render progress on a stream: FileProgress for one render, and BatchProgress for several
 * rendered at once, with Listener forwarding each file's updates. Each falls back to plain lines
 * when standard error is not a terminal. BatchProgress also falls back when the terminal has too
 * few rows, and it guards its state with a mutex because updates come from several threads.
 */
#include "Progress.h"

#include "Platform.h"

#include <ostream>

namespace Quill::Render
{

namespace
{
constexpr const char* prefix = "ferrovox-render: ";
constexpr int plainStepPercent = 10;
constexpr int batchPlainStepPercent = 25;

bool onTerminal() { return Platform::standardErrorIsTerminal(); }

// A line per file fits when the terminal has a row for each beside the command line.
bool terminalHasRoomFor (std::size_t lines) { return lines < (std::size_t) Platform::terminalRows(); }

// Callers return early when total is not positive, so this never divides by zero.
int percentOf (std::int64_t done, std::int64_t total) { return (int) (done * 100 / total); }
} // namespace

FileProgress::FileProgress (std::ostream& s, bool enabled) : stream (s), shown (enabled), interactive (onTerminal()) {}

void FileProgress::update (std::int64_t done, std::int64_t total)
{
    if (! shown || total <= 0)
        return;
    const int percent = percentOf (done, total);
    // Off a terminal, only multiples of ten that are reached print, each once.
    if (percent == lastPercent || (! interactive && percent % plainStepPercent != 0))
        return;
    lastPercent = percent;
    stream << (interactive ? "\r" : "") << prefix << percent << "%" << (interactive ? "" : "\n") << std::flush;
    // The closing newline leaves the finished line in place.
    if (interactive && percent == 100)
        stream << "\n"
               << std::flush;
}

BatchProgress::BatchProgress (std::ostream& s, std::vector<std::string> fileNames, bool enabled)
    : stream (s),
      names (std::move (fileNames)),
      shown (enabled),
      interactive (enabled && terminalHasRoomFor (names.size())),
      lastPercent (names.size(), -1)
{
    if (! interactive)
        return;
    for (const auto& name : names)
        stream << prefix << name << ": waiting\n";
    stream << std::flush;
}

void BatchProgress::show (std::size_t file, const std::string& state)
{
    const std::string line = prefix + names[file] + ": " + state;
    if (! interactive)
    {
        stream << line << "\n"
               << std::flush;
        return;
    }
    // Up to the file's line, rewrite it, and back down below the last one.
    const auto up = names.size() - file;
    // Example: with three files the cursor sits below them, so file 0 is 3 lines up; ESC [K clears
    // what was left of a longer earlier state. Callers hold the lock.
    stream << "\x1b[" << up << "A\r" << line << "\x1b[K\x1b[" << up << "B\r" << std::flush;
}

void BatchProgress::update (std::size_t file, std::int64_t done, std::int64_t total)
{
    if (! shown || total <= 0)
        return;
    const int percent = percentOf (done, total);
    const std::lock_guard<std::mutex> hold (lock);
    const int step = interactive ? 1 : batchPlainStepPercent;
    // The first update always shows; after that, off a terminal, only a change of quarter does
    // (20% to 30% crosses from 0 to 1), and 100% is left to finished.
    if (percent / step == lastPercent[file] / step && lastPercent[file] >= 0)
        return;
    lastPercent[file] = percent;
    if (percent < 100)
        show (file, std::to_string (percent) + "%");
}

void BatchProgress::finished (std::size_t file, const std::string& failure, const std::string& warnings)
{
    const std::lock_guard<std::mutex> hold (lock);
    if (! warnings.empty())
        heldBack.push_back (warnings);
    if (! failure.empty())
        heldBack.push_back (prefix + failure + "\n");
    if (shown)
        show (file, failure.empty() ? "done" : "failed");
}

void BatchProgress::close()
{
    const std::lock_guard<std::mutex> hold (lock);
    for (const auto& text : heldBack)
        stream << text;
    stream << std::flush;
    heldBack.clear();
}

} // namespace Quill::Render
