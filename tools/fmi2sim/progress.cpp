/* progress: progress bar drawing with carriage returns on a terminal. */
#include "progress.h"

#include <unistd.h>

#include <cstdio>
#include <string>

void progress_start(progress_bar& p, double start_time, double stop_time) {
    p.terminal = isatty(STDERR_FILENO) == 1;
    p.shown = false;
    p.start_time = start_time;
    p.stop_time = stop_time;
    p.wall_start = std::chrono::steady_clock::now();
    p.last_draw = p.wall_start;
}

void progress_update(progress_bar& p, double t) {
    if (!p.terminal) return;
    const auto now = std::chrono::steady_clock::now();
    if (now - p.wall_start < std::chrono::seconds(1)) return;
    if (p.shown && now - p.last_draw < std::chrono::milliseconds(100)) return;
    p.last_draw = now;
    double fraction = (t - p.start_time) / (p.stop_time - p.start_time);
    if (!(fraction >= 0.0)) fraction = 0.0;
    if (fraction > 1.0) fraction = 1.0;
    constexpr int width = 40;
    const int filled = static_cast<int>(fraction * width);
    std::string bar(static_cast<size_t>(filled), '#');
    bar.append(static_cast<size_t>(width - filled), '.');
    std::fprintf(stderr, "\r[%s] %3d%%  t = %-14.6g", bar.c_str(),
                 static_cast<int>(fraction * 100.0), t);
    std::fflush(stderr);
    p.shown = true;
}

void progress_clear(progress_bar& p) {
    if (!p.shown) return;
    std::fprintf(stderr, "\r%*s\r", 70, "");
    std::fflush(stderr);
    p.shown = false;
}

double progress_wall_seconds(const progress_bar& p) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - p.wall_start).count();
}
