/* The MINPACK-1 conformance table: the 55 cases of the hybrd driver through the
 * Newton solver kind (default options: one-sided differences; and the block's own
 * Jacobian, mode 8) against cminpack's hybrd and hybrj called directly on the same
 * problems in the same run, from the standard starts, from starts 1000 times farther
 * out and from perturbed standard starts; the Newton kind with and without its last
 * fallback. Solved means ||F||_2 <= 1e-8. Residual evaluations count the
 * finite-difference columns. Then the time to solve the whole table, as a ratio to
 * hybrj. */
#include <algorithm>
#include <cstdio>
#include <vector>

#include <benchmark/benchmark.h>

#include "conformance.h"
#include "nonlinear_test_set_cminpack.h"

namespace nts = nonlinear_test_set;

namespace {

// Starts from the library's defaults and changes only the Jacobian calculation mode, so
// differences between two results come from that one setting. The cast does not check the number.
zun_block_solver_options_t options_with_mode(int mode) {
    zun_block_solver_options_t o;
    zun_block_solver_init_default_options(&o);
    o.jacobian_calculation_mode = static_cast<zun_block_solver_jacobian_calculation_mode_t>(mode);
    return o;
}

// Takes the vector by value because sorting reorders it; the caller's lists stay as they were
// filled. An even count averages the two middle values: {9, 3, 7, 5} sorts to 3 5 7 9, m is 2, and
// the result is 0.5 * (5 + 7) = 6. An empty list gives 0.0, so a printed median of 0.0 can simply
// mean that no case qualified.
double median(std::vector<double> v) {
    if (v.empty()) return 0.0;
    std::sort(v.begin(), v.end());
    const size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : 0.5 * (v[m - 1] + v[m]);
}

zun_block_solver_options_t without_fallback(int mode) {
    zun_block_solver_options_t o = options_with_mode(mode);
    // Or-ing the flag in keeps the other experimental bits of the defaults.
    o.experimental_mode |= zun_block_solver_experimental_no_fallback;
    return o;
}

/* One set of cases: a line per case (Newton with its one-sided differences, with the
 * last fallback and without it), then the solved counts and the medians. */
void print_table(const char* title, const std::vector<nts::test_case>& set, bool per_case) {
    // per_case only controls printing: every case still goes through all five runs for the totals
    // below.
    if (per_case)
        std::printf("%-46s | %-18s | %-23s | %-24s | %-24s | %-24s\n", "case",
                    "hybrd ok nfev norm", "hybrj ok nfev njev norm", "Newton(FD) ok nfev njev norm",
                    "no fallback ok nfev njev", "Newton(J) ok nfev njev norm");
    int n_hybrd = 0, n_hybrj = 0, n_fd = 0, n_off = 0, n_j = 0, covers = 0, covers_d = 0;
    std::vector<double> d_fev, fd_fev_d, hj_fev, hj_jev, fd_fev_j, j_fev, j_jev;
    long grown = 0, today_off = 0, today_on = 0;
    for (const nts::test_case& c : set) {
        const nts::reference_result d = nts::run_hybrd(c);
        const nts::reference_result j = nts::run_hybrj(c);
        // The last argument goes with the mode: false with mode 0, true with mode 8. Change the
        // two together.
        const conformance_result f = run_conformance_case(c, options_with_mode(0), false);
        const conformance_result o = run_conformance_case(c, without_fallback(0), false);
        const conformance_result a = run_conformance_case(c, options_with_mode(8), true);
        if (per_case)
            std::printf("%-46s | %d %5d %9.2e | %d %5d %4d %9.2e | %d %5d %4d %9.2e | %d %5d %4d "
                        "%9.2e | %d %5d %4d %9.2e\n",
                        nts::case_label(c).c_str(), d.solved(), d.nfev, d.norm, j.solved(), j.nfev,
                        j.njev, j.norm, f.solved(), f.nfev, f.njev, f.norm, o.solved(), o.nfev,
                        o.njev, o.norm, a.solved(), a.nfev, a.njev, a.norm);
        n_hybrd += d.solved();
        n_hybrj += j.solved();
        n_fd += f.solved();
        n_off += o.solved();
        n_j += a.solved();
        // covers is the part of covers_d that f also solves. A case solved by hybrd and f raises
        // both, one solved by hybrd alone raises only covers_d, and one solved by f alone raises
        // neither.
        covers += (j.solved() || d.solved()) && f.solved();
        covers_d += (j.solved() || d.solved());
        // Both sums run over the cases that o solves, so they compare the same problems. The
        // residuals of f are added whether or not f solved the case.
        if (o.solved()) {
            today_off += o.nfev;
            today_on += f.nfev;
            grown += f.nfev > o.nfev;
        }
        // Both lists grow together, so their medians cover the same cases and the size of one
        // stands for both in the printout. Separate conditions would compare medians of different
        // problems.
        if (d.solved() && f.solved()) {
            d_fev.push_back(d.nfev);
            fd_fev_d.push_back(f.nfev);
        }
        // The same pairing for the analytic Jacobian runs: fd_fev_j and j_jev receive the counts
        // of a, the mode 8 run.
        if (j.solved() && a.solved()) {
            hj_fev.push_back(j.nfev);
            hj_jev.push_back(j.njev);
            fd_fev_j.push_back(a.nfev);
            j_jev.push_back(a.njev);
        }
    }
    std::printf("\n%s: solved of %zu: hybrd %d, hybrj %d, Newton(FD) %d (without the fallback %d), "
                "Newton(J) %d\n",
                title, set.size(), n_hybrd, n_hybrj, n_fd, n_off, n_j);
    std::printf("  of the %d cases hybrd or hybrj solves, Newton(FD) solves %d\n", covers_d,
                covers);
    std::printf("  cases solved without the fallback: residuals %ld with it, %ld without, %ld grew\n",
                today_on, today_off, grown);
    std::printf("  median residuals on the %zu cases hybrd and Newton(FD) solve: hybrd %.1f, "
                "Newton(FD) %.1f\n",
                d_fev.size(), median(d_fev), median(fd_fev_d));
    std::printf("  medians on the %zu cases hybrj and Newton(J) solve: hybrj %.1f residuals %.1f "
                "Jacobians, Newton(J) %.1f residuals %.1f Jacobians\n\n",
                hj_fev.size(), median(hj_fev), median(hj_jev), median(fd_fev_j), median(j_jev));
}

/* Solved counts of a few option variants around the defaults (one-sided differences). */
void print_variants() {
    struct variant {
        const char* name;
        // A plain function pointer, so the lambdas in the table cannot capture anything.
        void (*apply)(zun_block_solver_options_t&);
    };
    // The first entry changes nothing and gives the row the others are read against.
    const variant variants[] = {
        {"defaults", [](zun_block_solver_options_t&) {}},
        {"full Jacobian update", [](zun_block_solver_options_t& o) { o.jacobian_update_mode = zun_full_jacobian_update_mode; }},
        {"Broyden update", [](zun_block_solver_options_t& o) { o.jacobian_update_mode = zun_broyden_jacobian_update_mode; }},
        {"no residual scaling", [](zun_block_solver_options_t& o) { o.residual_equation_scaling_mode = zun_residual_scaling_none; }},
        {"res_tol 1e-10", [](zun_block_solver_options_t& o) { o.res_tol = 1e-10; }},
        {"max_iter 1000", [](zun_block_solver_options_t& o) { o.max_iter = 1000; }},
        {"no last fallback", [](zun_block_solver_options_t& o) {
             o.experimental_mode |= zun_block_solver_experimental_no_fallback;
         }},
    };
    for (const variant& v : variants) {
        // Each variant starts from fresh options, so changes do not accumulate from row to row.
        zun_block_solver_options_t o = options_with_mode(0);
        v.apply(o);
        int solved = 0, covers = 0;
        std::vector<double> fev;
        for (const nts::test_case& c : nts::cases()) {
            const conformance_result r = run_conformance_case(c, o, false);
            const bool ref = nts::run_hybrj(c).solved();
            solved += r.solved();
            // A case that Newton solves and hybrj does not raises solved but not covers.
            covers += ref && r.solved();
            if (r.solved()) fev.push_back(r.nfev);
        }
        // The 55 and 49 are literal text and do not follow a change in the case set or in hybrj's
        // results.
        std::printf("variant %-22s solved %2d of 55, %2d of hybrj's 49, median residuals %6.1f\n",
                    v.name, solved, covers, median(fev));
    }
    std::printf("\n");
}

// One iteration solves the whole table, so the reported time is per table, not per case. Passing
// the norm to DoNotOptimize keeps the result in use.
void BM_table_newton_fd(benchmark::State& state) {
    const zun_block_solver_options_t o = options_with_mode(0);
    for (auto _ : state)
        for (const nts::test_case& c : nts::cases())
            benchmark::DoNotOptimize(run_conformance_case(c, o, false).norm);
}
BENCHMARK(BM_table_newton_fd)->Unit(benchmark::kMillisecond);

void BM_table_newton_jacobian(benchmark::State& state) {
    const zun_block_solver_options_t o = options_with_mode(8);
    for (auto _ : state)
        for (const nts::test_case& c : nts::cases())
            benchmark::DoNotOptimize(run_conformance_case(c, o, true).norm);
}
BENCHMARK(BM_table_newton_jacobian)->Unit(benchmark::kMillisecond);

// Loops over the same cases as the two Newton benchmarks, so their times per iteration can be
// divided directly.
void BM_table_hybrj(benchmark::State& state) {
    for (auto _ : state)
        for (const nts::test_case& c : nts::cases()) benchmark::DoNotOptimize(nts::run_hybrj(c).norm);
}
BENCHMARK(BM_table_hybrj)->Unit(benchmark::kMillisecond);

}  // namespace

// The tables are printed before the benchmark flags are parsed, so a filter on the command line
// does not skip them. The exit code is 0 whatever the solved counts are.
int main(int argc, char** argv) {
    print_table("standard starts", nts::cases(), true);
    print_table("far starts (x1000)", nts::far_cases(), true);
    print_table("perturbed starts", nts::perturbed_cases(), false);
    print_variants();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
