/* test_problem: a block of n equations behind the block solver's callbacks without
 * a model: the "model" is a vector of iteration variables, declared attributes are
 * given per entry (NaN: not declared), and the residual is the test's function.
 * Every write of the iteration variables is recorded. */
#ifndef TEST_PROBLEM_H
#define TEST_PROBLEM_H

#include <cmath>
#include <functional>
#include <limits>
#include <vector>

#include "zun_block_solver.h"

constexpr double undeclared = std::numeric_limits<double>::quiet_NaN();

/* Stands in for a model: tests fill the vectors and the residual, then pass the object's address
   as problem_data. All vectors must keep n entries, because F indexes them by n without checking. */
struct test_problem {
    explicit test_problem(int size)
        : n(size),
          ivs(size, 0.0),
          start(size, 0.0),
          nominal(size, undeclared),
          min(size, undeclared),
          max(size, undeclared),
          residual_nominal(size, undeclared),
          heuristic_nominal(size, undeclared),
          start_set(size, 1.0) {
        /* Value references are 100, 101, 102 and so on, so they cannot be mistaken for small
           indices. */
        for (int i = 0; i < size; ++i) vrefs.push_back(100 + i);
    }

    int n;
    std::vector<double> ivs; /* the model's iteration variables */
    std::vector<double> start, nominal, min, max, residual_nominal, heuristic_nominal, start_set;
    std::vector<double> vrefs;
    /* res := F(x); a non-zero result is a failed evaluation. */
    std::function<int(const double* x, double* res)> residual;
    /* One entry for each ZUN_BLOCK_STORE_IVS call, in call order. Residual evaluations overwrite
       ivs but add nothing here. */
    std::vector<std::vector<double>> stored;
    int evaluations = 0;

    /* Most modes answer through x; the residual and the two residual nominal modes answer through
       res. A mode without a case changes nothing and returns 0. */
    static int F(void* problem_data, zun_real_t* x, zun_real_t* res, int mode) {
        auto* p = static_cast<test_problem*>(problem_data);
        /* Undeclared entries leave the caller's value in place: with values {NaN, 5} and out {1,
           1}, the result is {1, 5}. The caller must therefore fill in its defaults first. */
        auto declared = [&](const std::vector<double>& values, double* out) {
            for (int i = 0; i < p->n; ++i)
                if (!std::isnan(values[i])) out[i] = values[i];
        };
        switch (mode) {
            case ZUN_BLOCK_READ_IVS:
                for (int i = 0; i < p->n; ++i) x[i] = p->ivs[i];
                return 0;
            case ZUN_BLOCK_STORE_IVS:
                p->ivs.assign(x, x + p->n);
                p->stored.push_back(p->ivs);
                return 0;
            case ZUN_BLOCK_RESIDUALS:
                /* The trial point becomes the model's state before the residual runs, so a later
                   ZUN_BLOCK_READ_IVS returns the last point tried, even if its evaluation failed. */
                p->ivs.assign(x, x + p->n);
                ++p->evaluations;
                /* Without a residual function, res is left untouched and the evaluation counts as
                   a success. */
                return p->residual ? p->residual(x, res) : 0;
            case ZUN_BLOCK_NOMINAL_VALUES:
                declared(p->nominal, x);
                return 0;
            case ZUN_BLOCK_MIN_VALUES:
                declared(p->min, x);
                return 0;
            case ZUN_BLOCK_MAX_VALUES:
                declared(p->max, x);
                return 0;
            case ZUN_BLOCK_START_VALUES:
                for (int i = 0; i < p->n; ++i) x[i] = p->start[i];
                return 0;
            case ZUN_BLOCK_IV_VREFS:
                for (int i = 0; i < p->n; ++i) x[i] = p->vrefs[i];
                return 0;
            case ZUN_BLOCK_START_SET_FLAGS:
                for (int i = 0; i < p->n; ++i) x[i] = p->start_set[i];
                return 0;
            case ZUN_BLOCK_RESIDUAL_NOMINALS:
                declared(p->residual_nominal, res);
                return 0;
            case ZUN_BLOCK_HEURISTIC_NOMINALS:
                declared(p->heuristic_nominal, res);
                return 0;
            default:
                return 0;
        }
    }

    /* Only F replaces a default callback. No pointer to this object is put in the table, so F
       depends on problem_data to find it. */
    zun_block_solver_callbacks_t callbacks() const {
        zun_block_solver_callbacks_t cb = zun_block_solver_default_callbacks();
        cb.F = F;
        return cb;
    }
};

#endif
