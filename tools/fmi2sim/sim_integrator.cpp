/* sim_integrator: CVODE set-up and stepping, and the explicit Euler method. */
#include "sim_integrator.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sim_error.h"

namespace {

// Advances a state vector one step per call with CVODE or with explicit Euler, the kind field
// choosing the branch in each public function. integrator_init comes first; then integrator_step
// moves on, integrator_state and integrator_interpolate read results, and integrator_restart
// follows when the caller has changed the state at an event. CVODE holds the record's address as
// callback data, so the record must stay where it is between init and destruction.
int cvode_rhs(realtype t, N_Vector y, N_Vector ydot, void* data) {
    auto* in = static_cast<integrator*>(data);
    return in->rhs(in->user, t, N_VGetArrayPointer(y), N_VGetArrayPointer(ydot));
}

int cvode_roots(realtype t, N_Vector y, realtype* gout, void* data) {
    auto* in = static_cast<integrator*>(data);
    return in->roots(in->user, t, N_VGetArrayPointer(y), gout);
}

// CVODE calls this from C code, so an exception from the string assignment must end here. The text
// is kept for the caller to append to its own error.
void cvode_error_handler(int /*error_code*/, const char* /*module*/, const char* /*function*/,
                         char* msg, void* data) {
    try {
        static_cast<integrator*>(data)->message = msg != nullptr ? msg : "";
    } catch (...) {
        // The message is lost; the flag still reports the failure.
    }
}

// Only negative flags are failures; CVODE's positive ones are warnings or news such as a root
// found.
void check_flag(int flag, const char* call) {
    if (flag < 0) {
        throw sim_error(std::string("CVODE: ") + call + " failed: " + integrator_flag_name(flag));
    }
}

void copy_abstol(integrator& in) {
    double* a = N_VGetArrayPointer(in.abstol_vector);
    for (size_t i = 0; i < in.n; ++i) a[i] = in.abstol[i];
}

// Zero counts as not positive: 1 to 0 and 0 to 1 are crossings, -1 to 0 is not.
bool crossed(double before, double after) { return (before > 0.0) != (after > 0.0); }

// Evaluates the indicators at the current point, so that the next Euler step has a value to
// compare its end with.
void euler_indicators(integrator& in) {
    if (in.n_roots == 0) return;
    const int rc = in.roots(in.user, in.t, in.x.data(), in.z.data());
    if (rc != 0) throw sim_error("the event indicators failed");
}

}  // namespace

// The context goes last because the other objects were created with it. The null checks cover
// Euler, which creates none of them, and an integrator_init that threw halfway.
integrator::~integrator() {
    if (cvode_mem != nullptr) CVodeFree(&cvode_mem);
    if (linear_solver != nullptr) SUNLinSolFree(linear_solver);
    if (matrix != nullptr) SUNMatDestroy(matrix);
    if (abstol_vector != nullptr) N_VDestroy(abstol_vector);
    if (yout != nullptr) N_VDestroy(yout);
    if (y != nullptr) N_VDestroy(y);
    if (sunctx != nullptr) SUNContext_Free(&sunctx);
}

void integrator_init(integrator& in, double t0, const double* x0) {
    if (in.kind == solver_kind::euler) {
        in.x.assign(x0, x0 + in.n);
        in.x_prev = in.x;
        in.dx.assign(in.n, 0.0);
        in.z.assign(in.n_roots, 0.0);
        in.z_prev.assign(in.n_roots, 0.0);
        in.t = in.t_prev = t0;
        in.euler_origin = t0;
        in.euler_count = 0;
        euler_indicators(in);
        return;
    }
    check_flag(SUNContext_Create(nullptr, &in.sunctx), "SUNContext_Create");
    const auto length = static_cast<sunindextype>(in.n);
    in.y = N_VNew_Serial(length, in.sunctx);
    in.yout = N_VNew_Serial(length, in.sunctx);
    in.abstol_vector = N_VNew_Serial(length, in.sunctx);
    if (in.y == nullptr || in.yout == nullptr || in.abstol_vector == nullptr) {
        throw sim_error("CVODE: cannot allocate vectors");
    }
    std::memcpy(N_VGetArrayPointer(in.y), x0, in.n * sizeof(double));
    copy_abstol(in);
    in.cvode_mem = CVodeCreate(CV_BDF, in.sunctx);
    if (in.cvode_mem == nullptr) throw sim_error("CVODE: CVodeCreate failed");
    // Installed before CVodeInit so that errors from the remaining set-up calls also reach
    // in.message.
    check_flag(CVodeSetErrHandlerFn(in.cvode_mem, cvode_error_handler, &in),
               "CVodeSetErrHandlerFn");
    check_flag(CVodeInit(in.cvode_mem, cvode_rhs, t0, in.y), "CVodeInit");
    check_flag(CVodeSetUserData(in.cvode_mem, &in), "CVodeSetUserData");
    check_flag(CVodeSVtolerances(in.cvode_mem, in.rtol, in.abstol_vector), "CVodeSVtolerances");
    in.matrix = SUNDenseMatrix(length, length, in.sunctx);
    if (in.matrix == nullptr) throw sim_error("CVODE: cannot allocate the dense matrix");
    in.linear_solver = SUNLinSol_Dense(in.y, in.matrix, in.sunctx);
    if (in.linear_solver == nullptr) throw sim_error("CVODE: cannot create the dense solver");
    check_flag(CVodeSetLinearSolver(in.cvode_mem, in.linear_solver, in.matrix),
               "CVodeSetLinearSolver");
    check_flag(CVodeSetMaxNumSteps(in.cvode_mem, 100000), "CVodeSetMaxNumSteps");
    if (in.max_step > 0.0)
        check_flag(CVodeSetMaxStep(in.cvode_mem, in.max_step), "CVodeSetMaxStep");
    if (in.n_roots > 0) {
        check_flag(CVodeRootInit(in.cvode_mem, static_cast<int>(in.n_roots), cvode_roots),
                   "CVodeRootInit");
        // Without this CVODE warns about an indicator that is exactly zero at the start and still
        // zero after the first step.
        check_flag(CVodeSetNoInactiveRootWarn(in.cvode_mem), "CVodeSetNoInactiveRootWarn");
    }
}

void integrator_restart(integrator& in, double t, const double* x) {
    if (in.kind == solver_kind::euler) {
        std::copy(x, x + in.n, in.x.begin());
        in.x_prev = in.x;
        in.t = in.t_prev = t;
        // Euler steps are counted from here again: after an event at 0.25 a step of 0.1 aims at
        // 0.35.
        in.euler_origin = t;
        in.euler_count = 0;
        euler_indicators(in);
        return;
    }
    std::memcpy(N_VGetArrayPointer(in.y), x, in.n * sizeof(double));
    copy_abstol(in);
    // Drops the step history, which does not fit a state that has jumped, but keeps the allocated
    // memory and the root set-up.
    check_flag(CVodeReInit(in.cvode_mem, t, in.y), "CVodeReInit");
    // CVODE works on its own copy of the tolerances, so changed values in abstol_vector count only
    // after this call.
    check_flag(CVodeSVtolerances(in.cvode_mem, in.rtol, in.abstol_vector), "CVodeSVtolerances");
}

integrator_step_result integrator_step(integrator& in, double t_stop, double t_limit) {
    integrator_step_result r;
    if (in.kind == solver_kind::cvode) {
        // Needed before each step, since CVODE forgets a stop time once it has reached it.
        int flag = CVodeSetStopTime(in.cvode_mem, t_stop);
        if (flag < 0) {
            r.flag = flag;
            return r;
        }
        double t_reached = 0.0;
        // One internal step, cut short at a root. t_limit plays no part here; instants passed over
        // are interpolated by the caller.
        flag = CVode(in.cvode_mem, t_stop, in.y, &t_reached, CV_ONE_STEP);
        r.flag = flag < 0 ? flag : 0;
        r.t = t_reached;
        r.root = flag == CV_ROOT_RETURN;
        r.reached_stop = flag == CV_TSTOP_RETURN;
        if (r.reached_stop) r.t = t_stop;
        return r;
    }
    // A t_limit that is not ahead of the current time is ignored, as it would give a step of zero
    // or negative length.
    const double limit = std::min(t_stop, t_limit > in.t ? t_limit : t_stop);
    // Times are origin + n h rather than sums of h, so that rounding does not accumulate
    // over long runs; a step lands on the limit instead of leaving a sliver before it.
    double t_new = in.euler_origin + static_cast<double>(in.euler_count + 1) * in.euler_step;
    ++in.euler_count;
    // With origin 0, step 0.1 and limit 0.25 the steps end at 0.1, 0.2 and 0.25; counting then
    // starts anew from 0.25.
    if (t_new >= limit - 1e-6 * in.euler_step) {
        t_new = limit;
        in.euler_origin = limit;
        in.euler_count = 0;
    }
    const double h = t_new - in.t;
    r.flag = in.rhs(in.user, in.t, in.x.data(), in.dx.data());
    // Euler has no smaller step to retry with, so a recoverable failure ends the run as well.
    if (r.flag != 0) {
        r.flag = -1;
        return r;
    }
    in.x_prev = in.x;
    in.t_prev = in.t;
    for (size_t i = 0; i < in.n; ++i) in.x[i] += h * in.dx[i];
    in.t = t_new;
    r.t = t_new;
    // Exact comparison works because a step that reaches the limit was given that very value.
    r.reached_stop = t_new == t_stop;
    if (in.n_roots > 0) {
        in.z_prev = in.z;
        const int rc = in.roots(in.user, in.t, in.x.data(), in.z.data());
        if (rc != 0) {
            r.flag = -1;
            return r;
        }
        for (size_t i = 0; i < in.n_roots; ++i) r.root = r.root || crossed(in.z_prev[i], in.z[i]);
    }
    return r;
}

void integrator_state(const integrator& in, double* x) {
    if (in.kind == solver_kind::euler) {
        std::copy(in.x.begin(), in.x.end(), x);
    } else {
        std::memcpy(x, N_VGetArrayPointer(in.y), in.n * sizeof(double));
    }
}

int integrator_interpolate(integrator& in, double t, double* x) {
    if (in.kind == solver_kind::euler) {
        const double span = in.t - in.t_prev;
        // For a step from 0.2 to 0.25, t = 0.24 gives w = 0.8. Right after a restart the span is
        // zero and the current state is returned.
        const double w = span > 0.0 ? (t - in.t_prev) / span : 1.0;
        for (size_t i = 0; i < in.n; ++i) x[i] = in.x_prev[i] + w * (in.x[i] - in.x_prev[i]);
        return 0;
    }
    // Derivative order 0 is the solution itself. It goes into yout so that y keeps the end of the
    // step; a time outside the last step gives a negative flag.
    const int flag = CVodeGetDky(in.cvode_mem, t, 0, in.yout);
    if (flag < 0) return flag;
    std::memcpy(x, N_VGetArrayPointer(in.yout), in.n * sizeof(double));
    return 0;
}

std::string integrator_flag_name(int flag) {
    // CVODE allocates the name with malloc and leaves it to the caller to free.
    char* name = CVodeGetReturnFlagName(flag);
    std::string text = name != nullptr ? name : std::to_string(flag);
    free(name);
    return text;
}
