/* Benchmark of the runtime log's category filter: a report or a node whose category
 * the log level filters out must cost one category test and no formatting work.
 * Each case reports its time per call and its ratio to an empty loop measured in
 * the same run; a shown report with the same format is measured for contrast. */
#include <benchmark/benchmark.h>

#include <chrono>

#include "zun_log.h"

namespace {

double g_baseline_ns = 0.0;  // empty-loop time per iteration, set by BM_EmptyLoop

int fmi_rule(zun_callbacks_t* c, zun_log_category_t category) {
    const zun_log_options_t& o = c->log_options;
    if (!o.logging_on_flag) return 0;
    if (category == logWarning) return o.log_level > 2;
    if (category == logInfo) return o.log_level > 3;
    return 1;
}

void discard(zun_callbacks_t*, zun_log_category_t, zun_log_category_t, const char* msg) {
    benchmark::DoNotOptimize(msg);
}

/* A log at level 3: warnings shown, information filtered out. */
struct BenchLog {
    zun_callbacks_t cb{};
    zun_log_t* log = nullptr;
    BenchLog() {
        cb.log_options.logging_on_flag = 1;
        cb.log_options.log_level = 3;
        cb.emit_log = discard;
        cb.is_log_category_emitted = fmi_rule;
        cb.model_name = "Norvalde";
        cb.instance_name = "bench";
        log = zun_log_init(&cb);
    }
    ~BenchLog() { zun_log_delete(log); }
    BenchLog(const BenchLog&) = delete;
    BenchLog& operator=(const BenchLog&) = delete;
};

using bench_clock = std::chrono::steady_clock;

void report(benchmark::State& state, bench_clock::time_point t0) {
    double ns = std::chrono::duration<double, std::nano>(bench_clock::now() - t0).count() /
                static_cast<double>(state.iterations());
    state.counters["ns_per_call"] = ns;
    if (g_baseline_ns > 0.0) state.counters["ratio_to_empty_loop"] = ns / g_baseline_ns;
}

void BM_EmptyLoop(benchmark::State& state) {
    int x = 0;
    auto t0 = bench_clock::now();
    for (auto _ : state) {
        benchmark::DoNotOptimize(x);
    }
    double ns = std::chrono::duration<double, std::nano>(bench_clock::now() - t0).count() /
                static_cast<double>(state.iterations());
    g_baseline_ns = ns;
    state.counters["ns_per_call"] = ns;
    state.counters["ratio_to_empty_loop"] = 1.0;
}

void BM_FilteredLogNode(benchmark::State& state) {
    BenchLog b;
    double t = 1.5, res = 2.5e-3;
    int iter = 7, vr = 42;
    auto t0 = bench_clock::now();
    for (auto _ : state) {
        zun_log_node(b.log, logInfo, "Info",
                     "Iteration <iter:%I> at <t:%E>: residual <res:%g> in <var:#r%d#> of <b:%s>",
                     iter, t, res, vr, "block_1");
    }
    report(state, t0);
}

void BM_FilteredEnterLeave(benchmark::State& state) {
    BenchLog b;
    double t = 1.5;
    auto t0 = bench_clock::now();
    for (auto _ : state) {
        zun_log_node_t n = zun_log_enter_fmt(b.log, logInfo, "EquationSolve",
                                             "Model equations evaluation invoked at <t:%E>", t);
        zun_log_leave(b.log, n);
    }
    report(state, t0);
}

/* The same pair without a format: zun_log_enter_ and zun_log_leave. */
void BM_FilteredEnterLeaveNoFormat(benchmark::State& state) {
    BenchLog b;
    auto t0 = bench_clock::now();
    for (auto _ : state) {
        zun_log_node_t n = zun_log_enter_(b.log, logInfo, "EquationSolve");
        zun_log_leave(b.log, n);
    }
    report(state, t0);
}

void BM_ShownLogNode(benchmark::State& state) {
    BenchLog b;
    double t = 1.5, res = 2.5e-3;
    int iter = 7, vr = 42;
    auto t0 = bench_clock::now();
    for (auto _ : state) {
        zun_log_node(b.log, logWarning, "Warning",
                     "Iteration <iter:%I> at <t:%E>: residual <res:%g> in <var:#r%d#> of <b:%s>",
                     iter, t, res, vr, "block_1");
    }
    report(state, t0);
}

}  // namespace

/* Registration order is run order: the empty loop first, so that every later case
 * can state its ratio to it. */
BENCHMARK(BM_EmptyLoop);
BENCHMARK(BM_FilteredLogNode);
BENCHMARK(BM_FilteredEnterLeave);
BENCHMARK(BM_FilteredEnterLeaveNoFormat);
BENCHMARK(BM_ShownLogNode);

BENCHMARK_MAIN();
