/* The pipe network's block solved during integration: one day of PumpNetwork with
 * explicit Euler steps of 60 s through the runtime's Model Exchange calls, one block
 * solve per step (the valve events run the complete event iteration). Counters per
 * solve: residual evaluations (every call of the block's residual, difference columns
 * included), Jacobian evaluations and time, for the Newton solver (KINSOL) and for
 * cminpack's hybrj called directly on the same block from the same start points (the
 * recorded iterates before each solve, with the block's switches, time and level),
 * with the analytic Jacobian of the network. Counter "ratio": Newton time per solve
 * over hybrj time per solve, in the same run. */
#include <benchmark/benchmark.h>
#include <cminpack-1/cminpack.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "PumpNetwork_model.h"
#include "zun_block_residual.h"
#include "bench_runtime.h"
#include "zun_me.h"
#include "zun_model.h"

namespace {

using bench_clock = std::chrono::steady_clock;

/* Every call of the block's residual, whoever makes it. */
long residual_calls = 0;
zun_block_residual_func_t generated_pipes = nullptr;

int counting_pipes(zun_t* zun, zun_real_t* x, zun_real_t* residual, int mode) {
    if (mode & ZUN_BLOCK_RESIDUALS) ++residual_calls;
    return generated_pipes(zun, x, residual, mode);
}

/* An initialized PumpNetwork runtime after its initial event, at log level 3, with
 * the residual of its block counted. */
struct runtime {
    runtime() {
        zun = bench_new_runtime("PumpNetwork", C_GUID);
        block = zun->dae_block_residuals[0];
        generated_pipes = block->F;
        block->F = counting_pipes;
        zun_setup_experiment(zun, 1, 1e-6);
        zun_initialize(zun);
        event();
    }
    ~runtime() {
        bench_delete_runtime(zun);
    }
    /* The complete event iteration, entered from continuous time or after the
     * initialization. */
    void event() {
        zun_event_info_t info{};
        do {
            zun_event_iteration(zun, 1, &info);
        } while (!info.iteration_converged);
    }
    zun_t* zun;
    zun_block_residual_t* block;
};

/* A solve during the day: the point, the start iterate and the result. */
struct solve_record {
    double t, h, s, sw[3], start[4], solution[4];
};

/* One day with explicit Euler of step 60 s. Each step sets the time and the states
 * (the block is solved once, from the previous step's solution, when the derivatives
 * are read); a sign change of an indicator since the previous step is an event
 * there. Fills records with the solves outside events when given. */
void simulate_day(runtime& r, std::vector<solve_record>* records) {
    zun_t* zun = r.zun;
    const double dt = 60.0;
    zun_real_t x[2] = {5.0, 0.0}, der[2], ind[3], ind_before[3];
    for (int k = 0; k < 1440; ++k) {
        const double t = k * dt;
        zun_set_time(zun, t);
        zun_set_continuous_states(zun, x, 2);
        solve_record rec{};
        if (records) {
            rec.t = t;
            rec.h = x[0];
            rec.sw[0] = _sw_0_66;
            rec.sw[1] = _sw_1_67;
            rec.sw[2] = _sw_2_68;
            r.block->F(zun, rec.start, nullptr, ZUN_BLOCK_READ_IVS);
        }
        zun_get_derivatives(zun, der, 2);
        if (records) {
            rec.s = _s_62;
            r.block->F(zun, rec.solution, nullptr, ZUN_BLOCK_READ_IVS);
            records->push_back(rec);
        }
        zun_get_event_indicators(zun, ind, 3);
        bool crossed = false;
        for (int i = 0; i < 3 && k > 0; ++i) crossed |= (ind[i] > 0.0) != (ind_before[i] > 0.0);
        if (crossed) {
            zun_enter_event_mode(zun);
            r.event();
            zun_get_derivatives(zun, der, 2);
            zun_get_event_indicators(zun, ind, 3);
        }
        for (int i = 0; i < 3; ++i) ind_before[i] = ind[i];
        zun_real_t triggered = 0.0;
        zun_completed_integrator_step(zun, &triggered);
        x[0] += dt * der[0];
        x[1] += dt * der[1];
    }
}

/* The day's solves, recorded once. */
const std::vector<solve_record>& day_solves() {
    static const std::vector<solve_record> records = [] {
        std::vector<solve_record> out;
        runtime r;
        simulate_day(r, &out);
        return out;
    }();
    return records;
}

/* hybrj on the block of r at one recorded point: residuals through the block's own
 * entry (the trap adapter the Newton solver calls too), the Jacobian in closed form.
 * Both callbacks catch everything: nothing unwinds through cminpack. */
struct hybrj_problem {
    runtime* r;
};

int hybrj_fcn(void* p, int n, const double* x, double* fvec, double* fjac, int ldfjac, int iflag) {
    try {
        runtime& r = *static_cast<hybrj_problem*>(p)->r;
        zun_t* zun = r.zun;
        if (iflag == 1) {
            double xs[4] = {x[0], x[1], x[2], x[3]};
            return zun_block_residual(r.block, xs, fvec, ZUN_BLOCK_RESIDUALS) == 0 ? 0 : -1;
        }
        if (iflag != 2) return 0;
        const double k[3] = {_k_1_2, _k_2_3, _k_3_4};
        const double sw[3] = {_sw_0_66, _sw_1_67, _sw_2_68};
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i) fjac[i + j * ldfjac] = 0.0;
        fjac[0] = 1.0;
        for (int j = 1; j < 4; ++j) fjac[j * ldfjac] = -1.0;
        for (int i = 0; i < 3; ++i) {
            const int row = 1 + i;
            if (sw[i] == 1.0) {
                fjac[row] = 2.0 * _k_p_1 * std::fabs(x[0]);
                fjac[row + row * ldfjac] = 2.0 * k[i] * std::fabs(x[row]) + _k_lin_13;
            } else {
                fjac[row + row * ldfjac] = 1.0;
            }
        }
        return 0;
    } catch (...) {
        return -1;
    }
}

struct hybrj_stats {
    long nfev = 0, njev = 0;
    double max_deviation = 0.0; /* largest |x_hybrj - x_newton| over the day */
};

/* hybrj at every recorded point of the day, from the recorded start. */
hybrj_stats hybrj_day(runtime& r, const std::vector<solve_record>& records) {
    zun_t* zun = r.zun;
    hybrj_stats stats;
    hybrj_problem problem{&r};
    const int n = 4;
    double fvec[4], fjac[16], diag[4], rr[10], qtf[4], wa1[4], wa2[4], wa3[4], wa4[4];
    for (const solve_record& rec : records) {
        _time = rec.t;
        _h_55 = rec.h;
        _s_62 = rec.s;
        _sw_0_66 = rec.sw[0];
        _sw_1_67 = rec.sw[1];
        _sw_2_68 = rec.sw[2];
        double x[4] = {rec.start[0], rec.start[1], rec.start[2], rec.start[3]};
        int nfev = 0, njev = 0;
        hybrj(hybrj_fcn, &problem, n, x, fvec, fjac, n, 1e-10, 100 * (n + 1), diag, 1, 100.0, 0,
              &nfev, &njev, rr, 10, qtf, wa1, wa2, wa3, wa4);
        stats.nfev += nfev;
        stats.njev += njev;
        for (int i = 0; i < n; ++i)
            stats.max_deviation = std::fmax(stats.max_deviation, std::fabs(x[i] - rec.solution[i]));
    }
    return stats;
}

void BM_pump_network_day_newton_over_hybrj(benchmark::State& state) {
    const std::vector<solve_record>& records = day_solves();
    const double solves = static_cast<double>(records.size());
    bench_clock::duration newton{}, reference{};
    long newton_residuals = 0, newton_jacobians = 0, newton_solves = 0, days = 0;
    hybrj_stats last;
    for (auto _ : state) {
        state.PauseTiming();
        runtime day;
        const long calls_before = residual_calls;
        const int solves_before = day.block->nb_calls;
        const int jacobians_before = day.block->block_solver->nb_jevals;
        state.ResumeTiming();
        const auto t0 = bench_clock::now();
        simulate_day(day, nullptr);
        const auto t1 = bench_clock::now();
        newton += t1 - t0;
        newton_residuals += residual_calls - calls_before;
        newton_jacobians += day.block->block_solver->nb_jevals - jacobians_before;
        newton_solves += day.block->nb_calls - solves_before;
        const auto t2 = bench_clock::now();
        last = hybrj_day(day, records);
        reference += bench_clock::now() - t2;
        ++days;
    }
    /* The Newton side also solves at the valve events (a few local iterations each),
     * hybrj only at the recorded points of the steps. */
    const double n = solves * static_cast<double>(days);
    const double ns = static_cast<double>(newton_solves);
    state.counters["solves_per_day"] = solves;
    state.counters["newton_solves_per_day"] = ns / static_cast<double>(days);
    state.counters["newton_residuals_per_solve"] = static_cast<double>(newton_residuals) / ns;
    state.counters["newton_jacobians_per_solve"] = static_cast<double>(newton_jacobians) / ns;
    state.counters["newton_us_per_solve"] =
        std::chrono::duration<double, std::micro>(newton).count() / ns;
    state.counters["hybrj_residuals_per_solve"] = static_cast<double>(last.nfev) / solves;
    state.counters["hybrj_jacobians_per_solve"] = static_cast<double>(last.njev) / solves;
    state.counters["hybrj_us_per_solve"] =
        std::chrono::duration<double, std::micro>(reference).count() / n;
    state.counters["hybrj_max_deviation"] = last.max_deviation;
    state.counters["ratio"] = (std::chrono::duration<double>(newton).count() / ns) /
                              (std::chrono::duration<double>(reference).count() / n);
}
BENCHMARK(BM_pump_network_day_newton_over_hybrj)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
