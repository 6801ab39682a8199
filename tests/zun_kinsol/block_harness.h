/* block_harness: a block solver of any kind on a system given as C++ functions,
 * without a model: the block function answers every mode the solvers use (iterate,
 * residuals, bounds, nominals, start values, value references), optional analytic
 * Jacobian and directional derivative callbacks, and a log whose lines are captured
 * under the FMI layer's category rule. */
#ifndef BLOCK_HARNESS_H
#define BLOCK_HARNESS_H

#include <functional>
#include <string>
#include <vector>

#include "zun_block_solver.h"
#include "zun_log.h"

struct block_problem {
    int n = 0;
    /* F(x) into f; non-zero for a failed evaluation. */
    std::function<int(const double* x, double* f)> residual;
    /* Column-major dF/dx into jac (n*n); empty: no Jacobian callback. */
    std::function<void(const double* x, double* jac)> jacobian;
    /* Offer the directional derivative J*dx built from jacobian. */
    bool directional_derivative = false;
    std::vector<double> start, min, max, nominal;
    std::vector<int> start_set; /* empty: every start value is set */
};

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
    const std::vector<double>& model_x() const { return model_x_; }
    std::vector<double>& model_x() { return model_x_; }
    zun_block_solver_t* solver() { return block_solver_; }
    /* The problem as the block function serves it (attributes may change between solves). */
    block_problem& problem() { return problem_; }
    /* Captured log lines (category prefix "E ", "W ", "I "). */
    std::vector<std::string> lines;
    bool contains(const std::string& text) const;
    int residual_calls = 0;
    int jacobian_calls = 0;
    int dir_der_calls = 0;

  private:
    static int F(void* data, zun_real_t* x, zun_real_t* residual, int mode);
    static int dF(void* data, zun_real_t* x, zun_real_t* dx, zun_real_t* residual, zun_real_t* dres,
                  int mode);
    static int Jacobian(void* data, zun_real_t* x, zun_real_t** jac, int mode);
    static void emit(zun_callbacks_t* cb, zun_log_category_t c, zun_log_category_t severest,
                     const char* message);
    static int emitted(zun_callbacks_t* cb, zun_log_category_t c);

    block_problem problem_;
    zun_block_solver_options_t options_;
    zun_callbacks_t callbacks_{};
    zun_log_t* log_ = nullptr;
    zun_block_solver_t* block_solver_ = nullptr;
    std::vector<double> model_x_;
    std::vector<double> jac_;
    char label_[16] = "block 1";
};

#endif
