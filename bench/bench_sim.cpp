/* The simulator against what a user would otherwise run, in one run: one day of
 * Norvalde with CVODE through fmi2sim's own loop (the built unit, a row every 60 s into
 * a CSV file that is thrown away) against CVODE with the same settings on the 18
 * equations in plain C called directly (BDF, dense direct solver, relative tolerance
 * 1e-6, absolute tolerances 1e-6 times the state nominals, at most 100000 steps, stop
 * time 86400, one step per call, the states every 60 s by interpolation). Counters:
 * "ratio" (goal 1.2 or below), the right-hand-side evaluations of both, and
 * "same_result", 1 when both end with the same outputs to the last bit. */
#include <benchmark/benchmark.h>
#include <cvode/cvode.h>
#include <nvector/nvector_serial.h>
#include <sundials/sundials_context.h>
#include <sunlinsol/sunlinsol_dense.h>
#include <sunmatrix/sunmatrix_dense.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "csv_writer.h"
#include "fmu_unit.h"
#include "model_description.h"
#include "norvalde_plain.h"
#include "progress.h"
#include "sim_logger.h"
#include "sim_loop.h"

namespace {

constexpr size_t nx = 7;
constexpr double stop_time = 86400.0;
constexpr long outputs = 1440;  // every 60 s
constexpr double tolerance = 1e-6;

const std::string unit_dir = std::string(ZUN_FMU_DIR) + "/Norvalde";

/* The loaded unit and its description, as fmi2sim has them after unpacking. */
struct norvalde_unit {
    model_description md = read_model_description(unit_dir + "/modelDescription.xml");
    fmu_unit unit{unit_dir, md.model_identifier};
};

norvalde_unit& loaded_unit() {
    static norvalde_unit u;
    return u;
}

struct run_result {
    long rhs_evaluations = 0;
    std::vector<double> last_state;
};

/* One day through fmi2sim's loop with its default columns, the outputs Td and Tu[1..3]
 * (the states 0, 1, 3 and 5), as scripts/run.sh runs it. */
run_result run_fmi2sim() {
    norvalde_unit& u = loaded_unit();
    sim_options opts;
    opts.stop_time = stop_time;
    opts.output_interval = stop_time / static_cast<double>(outputs);
    opts.output_path = "/dev/null";
    progress_bar progress;
    sim_logger_context log_ctx;
    log_ctx.md = &u.md;
    log_ctx.progress = &progress;
    csv_writer csv(opts.output_path, true);
    const sim_summary s =
        run_simulation(opts, u.md, u.unit, "file://" + unit_dir + "/resources", csv, log_ctx);
    run_result r;
    r.rhs_evaluations = s.rhs_evaluations;
    /* The last row holds the outputs at the stop time in the shortest text that reads
     * back as the same double. */
    const std::string& last = csv.lines.back();
    const char* p = last.c_str();
    std::strtod(p, const_cast<char**>(&p));  // the time
    while (*p == ',') r.last_state.push_back(std::strtod(p + 1, const_cast<char**>(&p)));
    return r;
}

/* The state nominals, read from the unit as fmi2sim reads them. */
std::vector<double> state_nominals() {
    norvalde_unit& u = loaded_unit();
    progress_bar progress;
    sim_logger_context log_ctx;
    log_ctx.md = &u.md;
    log_ctx.progress = &progress;
    const fmi2CallbackFunctions callbacks = {sim_logger, std::calloc, std::free, nullptr, &log_ctx};
    fmi2Component c = u.unit.fmi2Instantiate("nominals", fmi2ModelExchange, u.md.guid.c_str(),
                                             ("file://" + unit_dir + "/resources").c_str(),
                                             &callbacks, fmi2False, fmi2False);
    std::vector<double> nominals(nx, 1.0);
    if (c == nullptr || u.unit.fmi2GetNominalsOfContinuousStates(c, nominals.data(), nx) != fmi2OK)
        throw std::runtime_error("cannot read the state nominals of Norvalde");
    u.unit.fmi2FreeInstance(c);
    return nominals;
}

struct direct_data {
    norvalde_plain_parameters p;
    long rhs_evaluations = 0;
};

int direct_rhs(realtype t, N_Vector y, N_Vector ydot, void* user) {
    auto* d = static_cast<direct_data*>(user);
    ++d->rhs_evaluations;
    return norvalde_plain_rhs(t, N_VGetArrayPointer(y), N_VGetArrayPointer(ydot), &d->p);
}

void check(int flag, const char* call) {
    if (flag < 0) throw std::runtime_error(std::string(call) + " failed");
}

/* One day of CVODE on the plain C equations, the states kept at every output instant. */
run_result run_direct(const std::vector<double>& nominals, std::vector<double>& trajectory) {
    direct_data data;
    norvalde_plain_default_parameters(&data.p);
    const double x0[nx] = {343.15, 293.15, -0.5, 293.15, -0.5, 293.15, -0.5};
    SUNContext ctx = nullptr;
    check(SUNContext_Create(nullptr, &ctx), "SUNContext_Create");
    N_Vector y = N_VNew_Serial(nx, ctx);
    N_Vector abstol = N_VNew_Serial(nx, ctx);
    std::memcpy(N_VGetArrayPointer(y), x0, sizeof x0);
    for (size_t i = 0; i < nx; ++i) N_VGetArrayPointer(abstol)[i] = tolerance * nominals[i];
    void* mem = CVodeCreate(CV_BDF, ctx);
    check(CVodeInit(mem, direct_rhs, 0.0, y), "CVodeInit");
    check(CVodeSetUserData(mem, &data), "CVodeSetUserData");
    check(CVodeSVtolerances(mem, tolerance, abstol), "CVodeSVtolerances");
    SUNMatrix A = SUNDenseMatrix(nx, nx, ctx);
    SUNLinearSolver solver = SUNLinSol_Dense(y, A, ctx);
    check(CVodeSetLinearSolver(mem, solver, A), "CVodeSetLinearSolver");
    check(CVodeSetMaxNumSteps(mem, 100000), "CVodeSetMaxNumSteps");
    check(CVodeSetStopTime(mem, stop_time), "CVodeSetStopTime");
    /* fmi2sim's default step limit, the output interval. */
    check(CVodeSetMaxStep(mem, stop_time / static_cast<double>(outputs)), "CVodeSetMaxStep");
    /* One step at a time towards the stop time, the output instants passed in a step
     * interpolated: CVODE chooses its first step from the distance to the time it is
     * asked for, so this is the stepping fmi2sim does, and both take the same steps. */
    N_Vector at = N_VNew_Serial(nx, ctx);
    trajectory.assign(x0, x0 + nx);
    long k = 1;
    double t = 0.0;
    while (t < stop_time) {
        check(CVode(mem, stop_time, y, &t, CV_ONE_STEP), "CVode");
        for (; k <= outputs; ++k) {
            const double t_out = static_cast<double>(k) * stop_time / static_cast<double>(outputs);
            if (t_out > t) break;
            check(CVodeGetDky(mem, t_out, 0, at), "CVodeGetDky");
            const double* s = N_VGetArrayPointer(at);
            trajectory.insert(trajectory.end(), s, s + nx);
        }
    }
    N_VDestroy(at);
    run_result r;
    r.rhs_evaluations = data.rhs_evaluations;
    const double* s = N_VGetArrayPointer(y);
    r.last_state = {s[0], s[1], s[3], s[5]};  // the outputs Td, Tu[1], Tu[2], Tu[3]
    CVodeFree(&mem);
    SUNLinSolFree(solver);
    SUNMatDestroy(A);
    N_VDestroy(abstol);
    N_VDestroy(y);
    SUNContext_Free(&ctx);
    return r;
}

void BM_fmi2sim_day_over_direct_cvode(benchmark::State& state) {
    using clock = std::chrono::steady_clock;
    const std::vector<double> nominals = state_nominals();
    std::vector<double> trajectory;
    clock::duration sim{}, direct{};
    run_result s, d;
    for (auto _ : state) {
        const auto t0 = clock::now();
        s = run_fmi2sim();
        const auto t1 = clock::now();
        d = run_direct(nominals, trajectory);
        const auto t2 = clock::now();
        sim += t1 - t0;
        direct += t2 - t1;
        benchmark::DoNotOptimize(trajectory.data());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["fmi2sim_ms"] = std::chrono::duration<double, std::milli>(sim).count() / n;
    state.counters["direct_ms"] = std::chrono::duration<double, std::milli>(direct).count() / n;
    state.counters["ratio"] =
        std::chrono::duration<double>(sim).count() / std::chrono::duration<double>(direct).count();
    state.counters["fmi2sim_rhs"] = static_cast<double>(s.rhs_evaluations);
    state.counters["direct_rhs"] = static_cast<double>(d.rhs_evaluations);
    state.counters["same_result"] = s.last_state == d.last_state ? 1.0 : 0.0;
}
BENCHMARK(BM_fmi2sim_day_over_direct_cvode)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
