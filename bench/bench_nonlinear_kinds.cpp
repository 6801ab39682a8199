/* The block solver kinds on the 55 cases of the MINPACK-1 test set against what a
 * user would otherwise run: cminpack's hybrj called directly with MINPACK's driver
 * settings. First the table, one row per case (exit, residual evaluations, Jacobians,
 * ||F||_2 for every kind built into the runtime), then the time of all 55 solves per
 * kind with the counter `ratio` = that time / hybrj's, measured in the same run. */
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>

#include "nonlinear_test_set_cminpack.h"
#include "solver_kinds_test_set.h"

namespace {

using nonlinear_test_set::cases;

// The position here is also the index into solved and converged in print_table, whose arrays and
// loops have the fixed length 3; a new kind needs those extended and an Arg below.
const zun_block_solver_kind_t kinds[] = {ZUN_KINSOL_SOLVER, ZUN_MINPACK_SOLVER,
                                         ZUN_REALTIME_SOLVER};

// Built on first use and shared by the table and the benchmarks. print_table runs first, so its
// construction falls outside the timed loops.
solver_kind_runner& runner() {
    static solver_kind_runner r;
    return r;
}

void print_table() {
    std::printf("%-38s | %-26s", "case", "hybrj: info nfev njev |F|");
    for (auto k : kinds) std::printf(" | %-10s rc  nfev njev |F|    ", kind_name(k));
    std::printf("\n");
    int ref_solved = 0;
    // Kept apart because they can disagree: solved applies the norm bound, converged takes the
    // kind's own verdict.
    int solved[3] = {0, 0, 0}, converged[3] = {0, 0, 0};
    for (const auto& c : cases()) {
        const auto ref = nonlinear_test_set::run_hybrj(c);
        ref_solved += ref.solved();
        std::printf("%-38s | %4d %5d %4d %9.2e", nonlinear_test_set::case_label(c).c_str(),
                    ref.info, ref.nfev, ref.njev, ref.norm);
        for (int i = 0; i < 3; ++i) {
            const auto r = runner().run(kinds[i], c);
            // An absent kind still gets a cell in the row, and skipping the rest leaves its
            // tallies at 0.
            if (!r.available) {
                std::printf(" | %-31s", "not built");
                continue;
            }
            solved[i] += r.solved();
            converged[i] += r.converged;
            std::printf(" | %3d %c %5d %4d %9.2e    ", r.rc, r.converged ? '+' : '-', r.fevals,
                        r.jevals, r.norm);
        }
        std::printf("\n");
    }
    std::printf("solved (|F|_2 <= 1e-8): hybrj %d of 55", ref_solved);
    for (int i = 0; i < 3; ++i) {
        // Asks the runtime directly, so that an absent kind reads as not built instead of as 0
        // solved.
        if (zun_block_solver_kind_ops(kinds[i]) == nullptr) {
            std::printf("; %s not built", kind_name(kinds[i]));
            continue;
        }
        std::printf("; %s %d (converged by its own test: %d)", kind_name(kinds[i]), solved[i],
                    converged[i]);
    }
    std::printf("\n\n");
}

// Seconds per pass over all cases, written by BM_hybrj_direct and read by BM_kind; 0 means not
// measured.
double hybrj_seconds = 0.0;

// The sum has no meaning of its own; returning it gives the timing loop a result that depends on
// every solve.
double run_all_hybrj() {
    double sum = 0.0;
    for (const auto& c : cases()) sum += nonlinear_test_set::run_hybrj(c).norm;
    return sum;
}

double run_all(zun_block_solver_kind_t kind) {
    double sum = 0.0;
    for (const auto& c : cases()) sum += runner().run(kind, c).norm;
    return sum;
}

// Reads the clock itself because the callers need the figure for their ratio counters. 0.6 s over
// 200 iterations gives 0.003 s.
template <class F>
double seconds_per_iteration(benchmark::State& state, F f) {
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) benchmark::DoNotOptimize(f());
    const std::chrono::duration<double> d = std::chrono::steady_clock::now() - start;
    return d.count() / static_cast<double>(state.iterations());
}

// Must run before BM_kind, which its earlier registration ensures. If the library repeats it with
// more iterations, the last run's value stays.
void BM_hybrj_direct(benchmark::State& state) {
    hybrj_seconds = seconds_per_iteration(state, run_all_hybrj);
    state.counters["ratio"] = 1.0;
}
BENCHMARK(BM_hybrj_direct)->Unit(benchmark::kMillisecond);

void BM_kind(benchmark::State& state) {
    const auto kind = static_cast<zun_block_solver_kind_t>(state.range(0));
    if (zun_block_solver_kind_ops(kind) == nullptr) {
        state.SkipWithError("kind not built into this runtime");
        // After SkipWithError this loop ends without running its body.
        for (auto _ : state) {
        }
        return;
    }
    const double s = seconds_per_iteration(state, [kind] { return run_all(kind); });
    state.SetLabel(kind_name(kind));
    // With the reference filtered out there is no ratio, rather than a division by zero. 6 ms
    // against 3 ms gives 2.
    if (hybrj_seconds > 0.0) state.counters["ratio"] = s / hybrj_seconds;
}
BENCHMARK(BM_kind)
    ->Arg(ZUN_KINSOL_SOLVER)
    ->Arg(ZUN_MINPACK_SOLVER)
    ->Arg(ZUN_REALTIME_SOLVER)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    print_table();
    benchmark::Initialize(&argc, argv);
    // A mistyped flag ends the program with status 1 before any benchmark runs, though after the
    // table.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
