/* progress: the progress bar on stderr (only when stderr is a terminal and the run has
 * taken more than a second) and the wall clock of the run. A single run's bar follows
 * the simulation time; a parameter study's bar counts finished runs, and its runs'
 * threads print their messages through it. */
#ifndef FMI2SIM_PROGRESS_H
#define FMI2SIM_PROGRESS_H

#include <chrono>
#include <mutex>
#include <string>

struct progress_bar {
    bool terminal = false;       // stderr is a terminal
    bool counting_runs = false;  // a study's bar: progress_update leaves it alone
    bool shown = false;          // a bar is on the screen now
    double start_time = 0.0;
    double stop_time = 1.0;
    std::chrono::steady_clock::time_point wall_start;
    std::chrono::steady_clock::time_point last_draw;
    std::mutex lock;  // the bar and stderr lines of a study's threads
};

/* Starts the wall clock; the bar covers simulation times start..stop. */
void progress_start(progress_bar& p, double start_time, double stop_time);

/* Starts the wall clock of a study of total runs. */
void progress_start_runs(progress_bar& p, size_t total);

/* Redraws the bar for simulation time t, at most ten times a second. */
void progress_update(progress_bar& p, double t);

/* Redraws a study's bar for done of its runs finished. */
void progress_update_runs(progress_bar& p, size_t done);

/* Removes the bar from the screen (before other output on stderr). */
void progress_clear(progress_bar& p);

/* Prints one line (without its newline) on stderr, the bar removed first; safe from
 * any thread. */
void progress_print_line(progress_bar& p, const std::string& line);

/* Wall time since progress_start, in seconds. */
double progress_wall_seconds(const progress_bar& p);

#endif
