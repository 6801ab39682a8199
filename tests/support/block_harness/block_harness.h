/* block_harness: a square system F(x) = 0 served to a block solver of any kind the way
 * a model's block function serves it, without a model. The block function answers
 * every mode the solvers use (read and store the iteration variables, residuals,
 * bounds, nominals, start values, value references); the Jacobian is offered as the
 * block's Jacobian callback (dense values and dependency) and, on request, as its
 * directional derivative. The iteration variables the "model" holds are kept apart
 * from the solver's vectors, so a test sees what the model ends up with, and the
 * problem records what the solver asked for.
 *
 * Two hosts for the block solver's log: block_harness captures the lines itself under
 * the FMI layer's category rule ("E ", "W ", "I " prefixes); block_solver_fixture_on
 * puts the block solver on a runtime instance and its captured log. */
#ifndef BLOCK_HARNESS_H
#define BLOCK_HARNESS_H

#include <functional>
#include <string>
#include <vector>

#include "runtime_instance.h"
#include "zun_block_solver.h"
#include "zun_log.h"

struct block_problem {
    int n = 0;
    /* F(x) into f; 0 on success, else the failure code handed to the solver. */
    std::function<int(const double* x, double* f)> residual;
    /* Column-major dF/dx into jac (n*n); empty: the block has no derivative. */
    std::function<void(const double* x, double* jac)> jacobian;
    /* With a jacobian: offer it as the block's Jacobian callback, and as its
     * directional derivative J*dx. */
    bool jacobian_callback = true;
    bool directional_derivative = false;
    /* The directional derivative also writes the residual at x, as a generated block
     * does; off, it leaves it alone and the residual callback sees residual evaluations
     * only. */
    bool dF_writes_residual = true;
    /* A declared dependency pattern (1.0 at the structural non-zeros, column j through
     * cols[j]): offered through the block's Jacobian callback, which then answers the
     * dependency request from it (and dense values only with a jacobian offered). */
    std::function<void(double** cols)> pattern;
    /* Empty: unbounded, nominals 1, every start value set. */
    std::vector<double> start, min, max, nominal;
    std::vector<int> start_set;

    /* What the model holds and what the solver asked for. */
    std::vector<double> model_x;                       // the iteration variables
    std::vector<std::vector<double>> residual_points;  // every x of a residual call
    bool record_points = true;  // false: no residual_points (long benchmark loops)
    int residual_calls = 0;     // residual evaluations, discrete updates included
    int jacobian_calls = 0;     // dense Jacobian values
    int dir_der_calls = 0;      // directional derivatives

    block_problem() = default;
    /* n unknowns starting at 0, unbounded, nominals 1. */
    explicit block_problem(int n);
    /* Fills what was left empty and puts the model at the start values. */
    void complete();
};

/* The block-function callbacks over a problem (F; Jacobian and dF as the problem
 * offers them); the block solver's problem data must be the problem. */
zun_block_solver_callbacks_t block_problem_callbacks(const block_problem& problem);

class block_harness {
  public:
    /* options: the runtime's defaults changed by the caller before creation. */
    block_harness(const block_problem& problem, const zun_block_solver_options_t& options,
                  int log_level = 3);
    ~block_harness();
    block_harness(const block_harness&) = delete;
    block_harness& operator=(const block_harness&) = delete;

    static zun_block_solver_options_t default_options();

    /* One solve through the driver at model time t; the solver's result. */
    int solve(double t = 0.0, int handle_discrete_changes = 0);

    /* The iteration variables as the model holds them. */
    const std::vector<double>& model_x() const { return problem_.model_x; }
    std::vector<double>& model_x() { return problem_.model_x; }
    const block_problem& problem() const { return problem_; }
    zun_block_solver_t* solver() { return block_solver_; }
    /* The problem as the block function serves it (attributes may change between solves). */
    block_problem& problem() { return problem_; }
    /* Captured log lines (category prefix "E ", "W ", "I "). */
    std::vector<std::string> lines;
    bool contains(const std::string& text) const;
    /* The problem's counters. */
    const int& residual_calls;
    const int& jacobian_calls;
    const int& dir_der_calls;

  private:
    static void emit(zun_callbacks_t* cb, zun_log_category_t c, zun_log_category_t severest,
                     const char* message);
    static int emitted(zun_callbacks_t* cb, zun_log_category_t c);

    block_problem problem_;
    zun_block_solver_options_t options_;
    zun_callbacks_t callbacks_{};
    zun_log_t* log_ = nullptr;
    zun_block_solver_t* block_solver_ = nullptr;
    char label_[16] = "block 1";
};

/* A block solver of kind `kind` for a problem, on a runtime instance's log and
 * callbacks, with its own options record (edit it before make). The problem is the
 * caller's and must outlive the fixture. */
struct block_solver_fixture_on {
    explicit block_solver_fixture_on(runtime_instance& host);
    ~block_solver_fixture_on();
    block_solver_fixture_on(const block_solver_fixture_on&) = delete;
    block_solver_fixture_on& operator=(const block_solver_fixture_on&) = delete;

    /* Creates the block solver; false when creation was refused. A jacobian of the
     * problem is offered as the block's directional derivative only, as the blocks
     * of generated models with analytic derivatives offer it. */
    bool make(block_problem& problem, zun_block_solver_kind_t kind);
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
