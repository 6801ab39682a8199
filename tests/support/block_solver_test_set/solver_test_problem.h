/* solver_test_problem: a square system F(x) = 0 served to a block solver the way a model's
 * block function serves it (the block function's modes: read and store iteration
 * variables, residuals, bounds, nominals, start values, references), with counters
 * of what the solver asked for. The iteration variables the "model" holds are kept
 * apart from the solver's vectors, so a test sees what the model ends up with. */
#ifndef SOLVER_TEST_PROBLEM_H
#define SOLVER_TEST_PROBLEM_H

#include <functional>
#include <string>
#include <vector>

#include "runtime_instance.h"
#include "zun_block_solver.h"

struct solver_test_problem {
    /* residual(x, f): 0 on success, else the failure code handed to the solver. */
    std::function<int(const double* x, double* f)> residual;
    /* jacobian(x, jac): column-major dF/dx; empty: the block has no dF. */
    std::function<void(const double* x, double* jac)> jacobian;
    /* pattern(cols): 1.0 at the structural non-zeros, column j through cols[j]; empty:
     * the block declares no dependency pattern. */
    std::function<void(double** cols)> pattern;
    std::vector<double> start, nominal, min, max;
    std::vector<double> model_x;                       // the iteration variables the model holds
    std::vector<std::vector<double>> residual_points;  // every x of a residual call
    int dir_der_calls = 0;

    explicit solver_test_problem(int n);
    int n() const { return static_cast<int>(start.size()); }
};

/* A block solver of kind `kind` for a problem, on a runtime instance's log and
 * callbacks, with its own options record (edit it before make). */
struct block_solver_fixture_on {
    explicit block_solver_fixture_on(runtime_instance& host);
    ~block_solver_fixture_on();
    block_solver_fixture_on(const block_solver_fixture_on&) = delete;
    block_solver_fixture_on& operator=(const block_solver_fixture_on&) = delete;

    /* Creates the block solver; false when creation was refused. */
    bool make(solver_test_problem& problem, zun_block_solver_kind_t kind);
    /* One solve through the driver at time t; at_event asks for the local event
     * iteration. The first solve starts from the problem's start values. */
    int solve(double t = 0.0, int at_event = 0);

    runtime_instance& host;
    zun_block_solver_options_t options;
    zun_block_solver_t* solver = nullptr;
    char label[32] = "test block";
};

/* The messages that are nodes of this type ("<type" at the start). */
std::vector<std::string> nodes_named(const std::vector<std::string>& messages,
                                     const std::string& type);

struct owned_runtime_instance {
    runtime_instance inst;
};

/* The same with a runtime instance of its own, logging information (level 4). */
struct block_solver_fixture : owned_runtime_instance, block_solver_fixture_on {
    block_solver_fixture();
};

#endif
