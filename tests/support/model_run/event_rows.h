/* event_rows: an fmi2sim run of a unit read back as a table, and the rows around its
 * events: the runs of the delay models compare the rows away from the events with
 * closed forms, and the two rows of each event with its two sides. */
#ifndef EVENT_ROWS_H
#define EVENT_ROWS_H

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "sim_process.h"

/* One fmi2sim run of a built unit with extra arguments; a failed run fails the test. */
struct sim_run {
    sim_result result;
    csv_table table;
};

inline sim_run run_unit(const std::string& unit, const std::vector<std::string>& extra) {
    scratch_dir dir;
    std::vector<std::string> args = {built_fmu(unit), "--output", dir.file("out.csv")};
    args.insert(args.end(), extra.begin(), extra.end());
    sim_run run;
    run.result = run_fmi2sim(args, dir);
    EXPECT_EQ(run.result.exit_status, 0) << run.result.err;
    run.table = parse_csv(read_file(dir.file("out.csv")));
    return run;
}

/* The value of a column just before and just after the event at time te. */
struct around {
    double before, after;
};
inline around at_event(const csv_table& t, double te, const std::string& name) {
    const size_t c = t.column(name);
    const size_t i = row_after_event(t, te);
    if (i == 0) return {0.0, 0.0};
    return {t.rows[i - 1][c], t.rows[i][c]};
}

/* Every row away from the events (farther than margin) for which `check` applies. */
inline void for_rows(const csv_table& t, double margin,
                     const std::function<void(const std::vector<double>&)>& check) {
    const auto events = event_times(t);
    for (const auto& row : t.rows) {
        bool near = false;
        for (double e : events) near = near || std::fabs(row[0] - e) <= margin;
        if (!near) check(row);
    }
}

/* The largest deviation of a column from expected(time) over the rows away from the
 * events, and its time; a NaN value counts as the largest. */
struct deviation {
    double worst = 0.0, time = 0.0;
};
inline deviation worst_deviation(const csv_table& t, const std::string& column, double margin,
                                 const std::function<double(double)>& expected) {
    const size_t c = t.column(column);
    deviation d;
    for_rows(t, margin, [&](const std::vector<double>& row) {
        const double e = std::fabs(row[c] - expected(row[0]));
        if (!(e <= d.worst)) d = {e, row[0]};
    });
    return d;
}

#endif
