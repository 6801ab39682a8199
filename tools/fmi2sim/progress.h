/* progress: the progress bar on stderr (only when stderr is a terminal and the run has
 * taken more than a second) and the wall clock of the run. */
#ifndef FMI2SIM_PROGRESS_H
#define FMI2SIM_PROGRESS_H

#include <chrono>

struct progress_bar {
    bool terminal = false;  // stderr is a terminal
    bool shown = false;     // a bar is on the screen now
    double start_time = 0.0;
    double stop_time = 1.0;
    std::chrono::steady_clock::time_point wall_start;
    std::chrono::steady_clock::time_point last_draw;
};

/* Starts the wall clock; the bar covers simulation times start..stop. */
void progress_start(progress_bar& p, double start_time, double stop_time);

/* Redraws the bar for simulation time t, at most ten times a second. */
void progress_update(progress_bar& p, double t);

/* Removes the bar from the screen (before other output on stderr). */
void progress_clear(progress_bar& p);

/* Wall time since progress_start, in seconds. */
double progress_wall_seconds(const progress_bar& p);

#endif
