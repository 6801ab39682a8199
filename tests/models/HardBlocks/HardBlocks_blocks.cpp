/* HardBlocks_blocks: the three equation blocks of the generated test model
 * HardBlocks, each with its own Jacobian, and their registration:
 *   "singular" (a[1], a[2] from 0, 0):  0 = a[1] + 2 a[2] - 5
 *                                        0 = a[1] + 2 a[2] + a[2]^3 - 5 - p
 *     whose Jacobian [[1, 2], [1, 2 + 3 a[2]^2]] is singular at the start point;
 *   "bound" (b[1] in [0, 10] from 1, b[2] from 0):  0 = (1 - exp(-2 b[1])) (1 + b[2]^2)
 *                                                  0 = b[2] - q
 *     whose only root b[1] = 0 lies on the lower bound, past which every full Newton
 *     step for b[1] overshoots;
 *   "domain" (c[1] from 100, c[2] from 0):  0 = sqrt(c[1]) - w,  0 = c[2] - 2 c[1]
 *     whose residual is not a number for c[1] < 0, where the first full Newton step
 *     from the start lands. */
#include <cmath>

#include "HardBlocks_model.h"
#include "zun_block_residual.h"
#include "zun_math.h"

namespace {

/* What a block declares about its two iteration variables; NaN: not declared. */
struct block_attributes {
    double min[2], max[2], nominal[2], start[2];
    zun_value_reference vref[2];
};

constexpr double undeclared = NAN;

const block_attributes singular_attributes = {{undeclared, undeclared},
                                              {undeclared, undeclared},
                                              {1.0, 1.0},
                                              {0.0, 0.0},
                                              {_a_1_51_vref, _a_2_52_vref}};
const block_attributes bound_attributes = {
    {0.0, undeclared}, {10.0, undeclared}, {1.0, 1.0}, {1.0, 0.0}, {_b_1_53_vref, _b_2_54_vref}};
const block_attributes domain_attributes = {{undeclared, undeclared},
                                            {undeclared, undeclared},
                                            {1.0, 1.0},
                                            {100.0, 0.0},
                                            {_c_1_55_vref, _c_2_56_vref}};

void write_declared(const double* values, zun_real_t* out) {
    for (int i = 0; i < 2; ++i)
        if (!std::isnan(values[i])) out[i] = values[i];
}

/* The modes every block answers from its attributes: bounds, nominals, start values,
 * value references. Returns 1 when the mode is one of them. */
int declared_mode(const block_attributes& a, zun_real_t* x, int mode) {
    switch (mode) {
        case ZUN_BLOCK_MIN_VALUES:
            write_declared(a.min, x);
            return 1;
        case ZUN_BLOCK_MAX_VALUES:
            write_declared(a.max, x);
            return 1;
        case ZUN_BLOCK_NOMINAL_VALUES:
            write_declared(a.nominal, x);
            return 1;
        case ZUN_BLOCK_START_VALUES:
            write_declared(a.start, x);
            return 1;
        case ZUN_BLOCK_START_SET_FLAGS:
            x[0] = x[1] = 1.0;
            return 1;
        case ZUN_BLOCK_IV_VREFS:
        case ZUN_BLOCK_SR_VREFS:
            x[0] = a.vref[0];
            x[1] = a.vref[1];
            return 1;
        default:
            return 0;
    }
}

/* The mode of a block function that reads, stores or evaluates: the two iteration
 * variables and the residual function of the block. */
template <typename residuals_t>
int block_function(zun_t* zun, zun_real_t& v0, zun_real_t& v1, const block_attributes& a,
                   residuals_t residuals, zun_real_t* x, zun_real_t* residual, int mode) {
    switch (mode) {
        case ZUN_BLOCK_READ_IVS:
            x[0] = v0;
            x[1] = v1;
            return 0;
        case ZUN_BLOCK_STORE_IVS:
            v0 = x[0];
            v1 = x[1];
            return 0;
        case ZUN_BLOCK_RESIDUALS:
            v0 = x[0];
            v1 = x[1];
            residuals(zun, residual);
            return 0;
        case ZUN_BLOCK_UPDATE_DISCRETE | ZUN_BLOCK_RESIDUALS:
            residuals(zun, residual);
            return 0;
        default:
            /* Attributes; anything else (residual nominals, discrete variables) is
             * not declared. */
            declared_mode(a, x, mode);
            return 0;
    }
}

/* Dependency matrix of a block: 1.0 where a residual depends on a variable. */
void dependency(zun_real_t** jac, double r0x0, double r0x1, double r1x0, double r1x1) {
    jac[0][0] = r0x0;
    jac[0][1] = r1x0;
    jac[1][0] = r0x1;
    jac[1][1] = r1x1;
}

/* --- singular --- */

void singular_residuals(zun_t* zun, zun_real_t* r) {
    r[0] = _a_1_51 + 2.0 * _a_2_52 - 5.0;
    r[1] = _a_1_51 + 2.0 * _a_2_52 + _a_2_52 * _a_2_52 * _a_2_52 - 5.0 - _p_48;
}

int hard_blocks_singular(zun_t* zun, zun_real_t* x, zun_real_t* residual, int mode) {
    return block_function(zun, _a_1_51, _a_2_52, singular_attributes, singular_residuals, x,
                          residual, mode);
}

/* Columns through jac[j]: jac[j][i] is d residual i / d variable j. */
int hard_blocks_singular_jacobian(zun_t* zun, zun_real_t* x, zun_real_t** jac, int mode) {
    (void)zun;
    if (mode == ZUN_BLOCK_JACOBIAN_DEPENDENCY) {
        dependency(jac, 1, 1, 1, 1);
        return 0;
    }
    if (mode != ZUN_BLOCK_JACOBIAN_DENSE_VALUES) return 1;
    jac[0][0] = 1.0;
    jac[0][1] = 1.0;
    jac[1][0] = 2.0;
    jac[1][1] = 2.0 + 3.0 * x[1] * x[1];
    return 0;
}

/* --- bound --- */

void bound_residuals(zun_t* zun, zun_real_t* r) {
    r[0] =
        (1.0 - zun_exp_equation(zun, -2.0 * _b_1_53, "exp(-2 * b[1])")) * (1.0 + _b_2_54 * _b_2_54);
    r[1] = _b_2_54 - _q_49;
}

int hard_blocks_bound(zun_t* zun, zun_real_t* x, zun_real_t* residual, int mode) {
    return block_function(zun, _b_1_53, _b_2_54, bound_attributes, bound_residuals, x, residual,
                          mode);
}

// [guide:jacobian]
int hard_blocks_bound_jacobian(zun_t* zun, zun_real_t* x, zun_real_t** jac, int mode) {
    if (mode == ZUN_BLOCK_JACOBIAN_DEPENDENCY) {
        dependency(jac, 1, 1, 0, 1);
        return 0;
    }
    if (mode != ZUN_BLOCK_JACOBIAN_DENSE_VALUES) return 1;
    const zun_real_t e = zun_exp_equation(zun, -2.0 * x[0], "exp(-2 * b[1])");
    jac[0][0] = 2.0 * e * (1.0 + x[1] * x[1]);
    jac[0][1] = 0.0;
    jac[1][0] = (1.0 - e) * 2.0 * x[1];
    jac[1][1] = 1.0;
    return 0;
}
// [guide:jacobian]

/* --- domain --- */

void domain_residuals(zun_t* zun, zun_real_t* r) {
    r[0] = zun_sqrt_equation(zun, _c_1_55, "sqrt(c[1])") - _w_50;
    r[1] = _c_2_56 - 2.0 * _c_1_55;
}

int hard_blocks_domain(zun_t* zun, zun_real_t* x, zun_real_t* residual, int mode) {
    return block_function(zun, _c_1_55, _c_2_56, domain_attributes, domain_residuals, x, residual,
                          mode);
}

int hard_blocks_domain_jacobian(zun_t* zun, zun_real_t* x, zun_real_t** jac, int mode) {
    if (mode == ZUN_BLOCK_JACOBIAN_DEPENDENCY) {
        dependency(jac, 1, 0, 1, 1);
        return 0;
    }
    if (mode != ZUN_BLOCK_JACOBIAN_DENSE_VALUES) return 1;
    jac[0][0] = zun_divide_equation(zun, 0.5, zun_sqrt_equation(zun, x[0], "sqrt(c[1])"),
                                    "0.5 / sqrt(c[1])");
    jac[0][1] = -2.0;
    jac[1][0] = 0.0;
    jac[1][1] = 1.0;
    return 0;
}

struct block_registration {
    zun_block_residual_func_t F;
    zun_block_jacobian_func_t J;
    const char* label;
};

const block_registration blocks[] = {
    {hard_blocks_singular, hard_blocks_singular_jacobian, "singular"},
    {hard_blocks_bound, hard_blocks_bound_jacobian, "bound"},
    {hard_blocks_domain, hard_blocks_domain_jacobian, "domain"},
};

/* The DAE array and the initialization array take the same arguments. */
typedef int (*add_equation_block_t)(zun_t*, zun_block_residual_func_t, zun_block_dir_der_func_t,
                                    zun_block_jacobian_func_t, zun_block_jacobian_structure_func_t,
                                    int, int, int, int, int, int, int, int, int, int, int, int, int,
                                    const char*, int);

// [guide:registration]
int add_blocks(zun_t* zun, add_equation_block_t add) {
    for (int i = 0; i < 3; ++i) {
        const int ef = add(zun, blocks[i].F, nullptr, blocks[i].J, nullptr, 2, 2, 0, 0, 0, 0, 0, 0,
                           0, ZUN_CONTINUOUS_VARIABILITY, ZUN_CONTINUOUS_VARIABILITY,
                           ZUN_KINSOL_SOLVER, i, blocks[i].label, -1);
        if (ef != 0) return ef;
    }
    return 0;
}

}  // namespace

/* Registered once per array: the DAE blocks and the same blocks for initialization. */
int model_add_blocks(zun_t* zun) { return add_blocks(zun, zun_dae_add_equation_block); }

int model_init_add_blocks(zun_t* zun) { return add_blocks(zun, zun_dae_init_add_equation_block); }
// [guide:registration]
