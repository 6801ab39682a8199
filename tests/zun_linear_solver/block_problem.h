/* block_problem: small systems handed to a block solver through its callbacks
 * record, without a model: the problem keeps the "model's" iteration variables, a
 * residual function r(x) and, for linear problems, A = -dr/dx and r(0). Each
 * callback counts its calls. The fixture builds block solvers of a kind on a runtime
 * instance whose log lines are captured. */
#ifndef BLOCK_PROBLEM_H
#define BLOCK_PROBLEM_H

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "runtime_instance.h"
#include "zun_block_solver.h"
#include "zun_log.h"

struct block_problem {
    int n = 0;
    std::vector<double> model_x;  // the iteration variables the model holds
    /* Residuals at x (x has n entries). */
    std::function<void(const double* x, double* r)> residual;
    /* Linear problems: A column-major and a failure switch for its request. */
    std::vector<double> A;
    bool fail_matrix = false;
    int read_failure = 0;  // non-zero: ZUN_BLOCK_READ_IVS returns it
    bool fail_residual = false;
    std::vector<double> nominals;  // declared nominals of the iteration variables, if any
    /* Discrete-change check; null: no callback. */
    std::function<int(const double* x)> check;
    int matrix_requests = 0;
    int residual_calls = 0;
    std::vector<int> enforce_bounds_seen;  // option value at each residual call
    zun_block_solver_options_t* options = nullptr;

    /* r(x) = b - A*x. */
    void linear(std::vector<double> matrix, std::vector<double> b) {
        A = std::move(matrix);
        n = static_cast<int>(b.size());
        model_x.assign(n, 0.0);
        residual = [this, b](const double* x, double* r) {
            for (int i = 0; i < n; ++i) {
                r[i] = b[i];
                for (int j = 0; j < n; ++j) r[i] -= A[i + j * n] * x[j];
            }
        };
    }
};

struct BlockSolverTest : ::testing::Test {
    runtime_instance instance;
    zun_block_solver_options_t options{};
    std::vector<zun_block_solver_t*> solvers;

    void SetUp() override {
        ASSERT_TRUE(instance.built);
        options = instance.zun->options.block_solver_options;
        options.label = const_cast<char*>("test_block");
        options.res_tol = 1e-10;
        set_log_level(3);
        instance.clear_log();
    }
    void TearDown() override {
        for (zun_block_solver_t*& s : solvers) zun_delete_block_solver(&s);
    }
    void set_log_level(int level) { instance.zun->zun_callbacks.log_options.log_level = level; }

    /* A block solver of the kind for the problem; the nominals are 1. */
    zun_block_solver_t* make(
        block_problem& p, zun_block_solver_kind_t kind,
        zun_block_solver_jac_variability_t variability = ZUN_CONTINUOUS_VARIABILITY);
    /* One call of the solve driver without discrete handling. */
    int solve(zun_block_solver_t* s, double time = 0.0) {
        return zun_block_solver_solve(s, time, 0, 0);
    }
    std::vector<std::string> messages() const { return instance.messages(); }
};

#endif
