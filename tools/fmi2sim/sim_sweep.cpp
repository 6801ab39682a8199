/* sim_sweep: the rows of a parameter study on a pool of threads, and its summary. */
#include "sim_sweep.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <mutex>
#include <thread>

#include "csv_writer.h"
#include "sim_error.h"
#include "sim_loop.h"
#include "sim_setup.h"

namespace {

// The initial status stands for a row that no thread took up, for example after an interruption.
// last_row is filled only when the run returns normally.
struct run_result {
    std::string status = "not run";  // ok, terminated (by the model), failed, not run
    std::string message;
    std::string last_row;  // time and values, as in the run's CSV
};

/* What every run of the study shares; read-only while the threads run. */
struct sweep_job {
    // The members refer to the arguments of run_sweep, which joins its threads before it returns
    // or throws, so no run outlives them.
    const sweep_study& study;
    const sim_options& opts;
    const model_description& md;
    fmu_unit& unit;
    const std::string& resource_uri;
    const input_table* inputs;
    progress_bar& progress;
};

// Pairs each column name with the cell of this row, in the form of the --set options. Every row
// must have a cell for each header column.
std::vector<std::pair<std::string, std::string>> row_sets(const csv_file& file, size_t row) {
    std::vector<std::pair<std::string, std::string>> sets;
    for (size_t k = 0; k < file.header.size(); ++k) {
        sets.emplace_back(file.header[k], file.rows[row][k]);
    }
    return sets;
}

// The row number counts from the start of the file, not of the --rows range, so parts of one study
// can share a directory without their run files colliding.
std::string run_csv_path(const std::string& dir, size_t row) {
    return dir + "/run-" + std::to_string(row) + ".csv";
}

/* One run; every failure ends up in the result, nothing escapes into the thread. */
void run_row(const sweep_job& job, size_t row, run_result& out) {
    try {
        // Each run changes its own copy, as job.opts is shared by all threads.
        sim_options o = job.opts;
        const auto sets = row_sets(job.study.file, row);
        // The row's values go behind the --set options, an order that prepare_sets preserves.
        o.sets.insert(o.sets.end(), sets.begin(), sets.end());
        o.output_path = run_csv_path(job.opts.output_dir, row);
        sim_logger_context log_ctx;
        log_ctx.md = &job.md;
        log_ctx.progress = &job.progress;
        log_ctx.show_all = job.opts.log_level.has_value();
        csv_writer csv(o.output_path, false);
        const sim_summary s = run_simulation(o, job.md, job.unit, job.resource_uri, csv, log_ctx,
                                             job.inputs, "run-" + std::to_string(row));
        out.status = s.terminated_by_model ? "terminated" : "ok";
        out.last_row = csv.last_row;
        return;
    } catch (const std::exception& e) {
        out.message = e.what();
    } catch (...) {
        out.message = "unexpected failure";
    }
    // Reached only through the handlers above, since a successful run has already returned.
    out.status = "failed";
    // Building or printing the line may throw as well, and an exception leaving a thread function
    // would end the whole process through std::terminate.
    try {
        progress_print_line(job.progress,
                            "fmi2sim: run " + std::to_string(row) + ": " + out.message);
    } catch (...) {
        // The summary still reports the failure.
    }
}

// Must run after the threads have been joined, because it reads results without a lock. Element i
// belongs to file row begin + i; rows that failed or did not run get a line too.
void write_summary(const std::string& path, const sweep_job& job,
                   const std::vector<run_result>& results) {
    const csv_file& file = job.study.file;
    const auto columns = select_columns(job.md, job.opts.variables);
    csv_writer w(path, false);
    std::string header = "row";
    for (const auto& name : file.header) header += "," + csv_quote(name);
    header += ",status,message,time";
    for (const auto* v : columns) header += "," + csv_quote(v->name);
    csv_write_line(w, header);
    for (size_t i = 0; i < results.size(); ++i) {
        const size_t row = job.study.begin + i;
        std::string line = std::to_string(row);
        for (const auto& cell : file.rows[row]) line += "," + csv_quote(cell);
        const run_result& r = results[i];
        // The comma at the end opens the time cell. With two columns, a missing last row adds
        // ",,", which leaves three empty cells: the time and both values.
        line += "," + r.status + "," + csv_quote(r.message) + ",";
        // Without a final row (a failed run) the time and the values stay empty.
        line += r.last_row.empty() ? std::string(columns.size(), ',') : r.last_row;
        csv_write_line(w, line);
    }
}

}  // namespace

// The affinity mask comes first because the process may be confined to fewer cores than the
// machine has. hardware_concurrency may return 0 when the number is unknown, so the result is
// raised to at least 1.
int available_cores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
    const unsigned n = std::thread::hardware_concurrency();
    return n > 0 ? static_cast<int>(n) : 1;
}

// Checks the whole file, including rows outside --rows, so that a bad value is reported before the
// first run starts.
sweep_study read_sweep_study(const sim_options& opts, const model_description& md) {
    const std::string where = "--sweep " + opts.sweep_path;
    sweep_study study;
    study.file = read_csv_file(opts.sweep_path, "--sweep");
    const csv_file& file = study.file;
    for (size_t k = 0; k < file.header.size(); ++k) {
        for (size_t m = 0; m < k; ++m) {
            if (file.header[m] == file.header[k]) {
                throw sim_error(where + ": the column '" + file.header[k] + "' appears twice",
                                true);
            }
        }
    }
    if (file.rows.empty()) throw sim_error(where + ": the file has no rows after its header", true);
    for (size_t row = 0; row < file.rows.size(); ++row) {
        try {
            // Called only for its checks; the converted values are dropped.
            prepare_sets(md, row_sets(file, row));
        } catch (const sim_error& e) {
            throw sim_error(where + " line " + std::to_string(file.lines[row]) + ": " + e.what(),
                            true);
        }
    }
    // Clamping end first and begin to it keeps begin <= end, so the row count in run_sweep cannot
    // wrap. With 10 rows, 5:20 becomes 5:10 and 12:20 becomes the empty 10:10.
    study.end = std::min(opts.rows_end, file.rows.size());
    study.begin = std::min(opts.rows_begin, study.end);
    return study;
}

int run_sweep(const sweep_study& study, const sim_options& opts, const model_description& md,
              fmu_unit& unit, const std::string& resource_uri, const input_table* inputs,
              progress_bar& progress) {
    std::error_code ec;
    std::filesystem::create_directories(opts.output_dir, ec);
    // An error is ignored if the directory exists all the same.
    if (ec && !std::filesystem::is_directory(opts.output_dir)) {
        throw sim_error("cannot create the output directory " + opts.output_dir + ": " +
                        ec.message());
    }
    // The name uses the clamped bounds: "--rows 5:" on 10 rows gives summary-5-10.csv.
    const std::string summary_path =
        opts.output_dir + (opts.rows_given ? "/summary-" + std::to_string(study.begin) + "-" +
                                                 std::to_string(study.end) + ".csv"
                                           : std::string("/summary.csv"));
    const sweep_job job{study, opts, md, unit, resource_uri, inputs, progress};
    const size_t n = study.end - study.begin;
    // Sized once before the threads start, so each run can write its own element without a lock.
    std::vector<run_result> results(n);
    // No more threads than rows; an empty range starts none and yields a summary with only its
    // header.
    const size_t n_threads =
        std::min(n, static_cast<size_t>(opts.jobs.value_or(available_cores())));

    progress_start_runs(progress, n);
    std::atomic<size_t> next{0};
    std::mutex m;
    std::condition_variable cv;
    size_t done = 0;
    size_t finished_threads = 0;
    auto worker = [&]() {
        for (;;) {
            // The atomic increment gives each row to one thread. The counter runs past n, as every
            // worker takes one index too many before it stops.
            const size_t i = next++;
            // After an interruption the index just taken is dropped, and its result stays "not
            // run".
            if (i >= n || sim_interrupted) break;
            run_row(job, study.begin + i, results[i]);
            std::lock_guard<std::mutex> guard(m);
            ++done;
            cv.notify_one();
        }
        std::lock_guard<std::mutex> guard(m);
        // Threads are counted apart from runs because after an interruption done may not reach n,
        // and waiting for it would not end.
        ++finished_threads;
        cv.notify_one();
    };
    std::vector<std::thread> threads;
    try {
        for (size_t t = 0; t < n_threads; ++t) threads.emplace_back(worker);
    } catch (...) {
        // Destroying a joinable thread calls std::terminate, so the started ones must be joined
        // before the throw.
        next = n;  // the threads that did start finish their current run and stop
        for (auto& t : threads) t.join();
        throw sim_error("cannot start the threads of the study");
    }
    {
        std::unique_lock<std::mutex> lock(m);
        while (finished_threads < threads.size()) {
            // The timeout refreshes the progress display even while no run ends. Wakeups without
            // cause do no harm, since the loop tests the count again.
            cv.wait_for(lock, std::chrono::milliseconds(100));
            // The count is copied under the lock, which is then released so that drawing does not
            // hold up the workers.
            const size_t now_done = done;
            lock.unlock();
            progress_update_runs(progress, now_done);
            lock.lock();
        }
    }
    // A counted thread may still be leaving the worker, which uses the local mutex and condition
    // variable, so the join has to come before they go out of scope.
    for (auto& t : threads) t.join();
    progress_clear(progress);

    write_summary(summary_path, job, results);
    size_t ok = 0;
    size_t failed = 0;
    for (const auto& r : results) {
        // A run ended by the model itself counts as a success.
        ok += r.status == "ok" || r.status == "terminated" ? 1 : 0;
        failed += r.status == "failed" ? 1 : 0;
    }
    std::fprintf(stderr,
                 "fmi2sim: %s: %zu runs of %s (rows %zu:%zu) on %zu thread%s: %zu succeeded, "
                 "%zu failed, %zu not run, %.3f s wall time; summary in %s\n",
                 md.model_name.c_str(), n, opts.sweep_path.c_str(), study.begin, study.end,
                 n_threads, n_threads == 1 ? "" : "s", ok, failed, n - ok - failed,
                 progress_wall_seconds(progress), summary_path.c_str());
    // Rows that did not run also lead to 1, while an empty range returns 0.
    return ok == n ? 0 : 1;
}
