/* sim_integrator: the continuous-time integrators of fmi2sim behind one plain record.
 * cvode: SUNDIALS CVODE, BDF with a dense direct linear solver, root finding on the
 * event indicators, one step per call, never past the stop time it is given.
 * euler: explicit Euler with a fixed step that lands on the output instants and the stop
 * time; a sign change of an event indicator is reported at the end of the step. */
#ifndef FMI2SIM_SIM_INTEGRATOR_H
#define FMI2SIM_SIM_INTEGRATOR_H

#include <cvode/cvode.h>
#include <nvector/nvector_serial.h>
#include <sundials/sundials_context.h>
#include <sunlinsol/sunlinsol_dense.h>
#include <sunmatrix/sunmatrix_dense.h>

#include <string>
#include <vector>

#include "sim_options.h"

/* Right-hand side and event indicators of the model at (t, x); 0 success, > 0 a
 * recoverable failure (CVODE retries with a smaller step), < 0 an unrecoverable one. The
 * functions must not throw. */
typedef int (*integrator_rhs_fn)(void* user, double t, const double* x, double* dx);
typedef int (*integrator_roots_fn)(void* user, double t, const double* x, double* z);

struct integrator {
    integrator() = default;
    ~integrator();
    integrator(const integrator&) = delete;
    integrator& operator=(const integrator&) = delete;

    solver_kind kind = solver_kind::cvode;
    size_t n = 1;        // vector length (at least 1: a model without states gets x' = 0)
    size_t n_roots = 0;  // event indicators
    double rtol = 1e-6;
    std::vector<double> abstol;  // per component
    double euler_step = 1e-3;
    double max_step = 0.0;  // CVODE's longest step; 0: no limit
    integrator_rhs_fn rhs = nullptr;
    integrator_roots_fn roots = nullptr;
    void* user = nullptr;
    std::string message;  // CVODE's last error message

    // CVODE
    SUNContext sunctx = nullptr;
    void* cvode_mem = nullptr;
    N_Vector y = nullptr;
    N_Vector yout = nullptr;
    N_Vector abstol_vector = nullptr;
    SUNMatrix matrix = nullptr;
    SUNLinearSolver linear_solver = nullptr;

    // Euler
    double t = 0.0;
    double t_prev = 0.0;
    double euler_origin = 0.0;  // the last restart or limit reached
    long euler_count = 0;       // steps since euler_origin
    std::vector<double> x, x_prev, dx, z, z_prev;
};

struct integrator_step_result {
    double t = 0.0;
    bool root = false;          // an event indicator changed sign (state event at t)
    bool reached_stop = false;  // t is the stop time given to integrator_step
    int flag = 0;               // < 0: failure (CVODE flag or the callback's result)
};

/* Sets up the integrator at (t0, x0); kind, n, n_roots, rtol, abstol, euler_step,
 * max_step, rhs, roots and user must be filled in. Throws sim_error when CVODE refuses. */
void integrator_init(integrator& in, double t0, const double* x0);

/* Starts again at (t, x) (after an event), with the current abstol. */
void integrator_restart(integrator& in, double t, const double* x);

/* Takes one step towards t_stop, never beyond it; Euler steps also end at t_limit. */
integrator_step_result integrator_step(integrator& in, double t_stop, double t_limit);

/* The state at the end of the last step. */
void integrator_state(const integrator& in, double* x);

/* The state at a time inside the last step (dense output; linear for Euler). Returns 0,
 * or the CVODE flag. */
int integrator_interpolate(integrator& in, double t, double* x);

/* A readable name of a CVODE flag. */
std::string integrator_flag_name(int flag);

#endif
