/* progress: progress bar drawing with carriage returns on a terminal. */
#include "progress.h"

#include <unistd.h>

#include <cstdio>

namespace {

constexpr int line_width = 70;

// The caller must already hold p.lock; std::mutex is not recursive, so it cannot be taken again
// here.
void clear_locked(progress_bar& p) {
    if (!p.shown) return;
    // Overwrites the line with 70 spaces and returns to its start. A simulation time bar takes 67
    // columns: 49 up to the text and 18 for the text.
    std::fprintf(stderr, "\r%*s\r", line_width, "");
    std::fflush(stderr);
    p.shown = false;
}

/* Draws the bar at this fraction with the text after it, at most ten times a second. */
void draw(progress_bar& p, double fraction, const char* text) {
    const auto now = std::chrono::steady_clock::now();
    if (now - p.wall_start < std::chrono::seconds(1)) return;
    // The limit applies only while a bar is shown, so after a clear the next update can redraw at
    // once.
    if (p.shown && now - p.last_draw < std::chrono::milliseconds(100)) return;
    p.last_draw = now;
    // The negated test also catches NaN, which arises as 0/0 when start and stop are equal;
    // converting NaN to int would be undefined.
    if (!(fraction >= 0.0)) fraction = 0.0;
    if (fraction > 1.0) fraction = 1.0;
    constexpr int width = 40;
    const int filled = static_cast<int>(fraction * width);
    std::string bar(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(width - filled), '.');
    std::fprintf(stderr, "\r[%s] %3d%%  %s", bar.c_str(), static_cast<int>(fraction * 100.0), text);
    std::fflush(stderr);
    p.shown = true;
}

}  // namespace

// Takes no lock, so it must run before other threads use the bar.
void progress_start(progress_bar& p, double start_time, double stop_time) {
    p.terminal = isatty(STDERR_FILENO) == 1;
    p.counting_runs = false;
    p.shown = false;
    p.start_time = start_time;
    p.stop_time = stop_time;
    p.wall_start = std::chrono::steady_clock::now();
    p.last_draw = p.wall_start;
}

void progress_start_runs(progress_bar& p, size_t total) {
    progress_start(p, 0.0, static_cast<double>(total));
    // Must follow progress_start, which resets the flag to false.
    p.counting_runs = true;
}

void progress_update(progress_bar& p, double t) {
    // A study's bar and its flags are set before its threads start and never change.
    if (!p.terminal || p.counting_runs) return;
    std::lock_guard<std::mutex> guard(p.lock);
    char text[32];
    // The padding to 14 characters covers what a longer previous value left on the line.
    std::snprintf(text, sizeof text, "t = %-14.6g", t);
    draw(p, (t - p.start_time) / (p.stop_time - p.start_time), text);
}

void progress_update_runs(progress_bar& p, size_t done) {
    if (!p.terminal) return;
    std::lock_guard<std::mutex> guard(p.lock);
    char text[48];
    std::snprintf(text, sizeof text, "%zu of %.0f runs done", done, p.stop_time);
    draw(p, static_cast<double>(done) / p.stop_time, text);
}

void progress_clear(progress_bar& p) {
    std::lock_guard<std::mutex> guard(p.lock);
    clear_locked(p);
}

void progress_print_line(progress_bar& p, const std::string& line) {
    std::lock_guard<std::mutex> guard(p.lock);
    // Clearing and printing under one lock keeps another thread from drawing a bar in between.
    clear_locked(p);
    std::fprintf(stderr, "%s\n", line.c_str());
    std::fflush(stderr);
}

double progress_wall_seconds(const progress_bar& p) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - p.wall_start).count();
}
