/* LinearNetwork_blocks: the two equation blocks of the generated test model
 * LinearNetwork and their registration. Both solve the node equations
 *   (V0 - va)/R1 - va/R3 - (va - vb)/R5 - (va - vC)/R6 = 0
 *   (V0 - vb)/R2 - vb/R4 + (va - vb)/R5 = 0
 * block 0 densely in (va, vb); block 1 in torn form in (va_t, vb_t) with the inner
 * assignments i1 = (V0 - va)/R1, i5 = (va - vb)/R5, i2 = (V0 - vb)/R2, j = i1 - i5.
 * Both Jacobians are constant. The dense block divides by zero on purpose while
 * injected faults are pending (fault_count evaluations from fault_time on). */
#include "LinearNetwork_model.h"
#include "test_block.h"
#include "zun_linear_solver_sparse.h"
#include "zun_math.h"

namespace {

// The entries are indices into the vector z, where LinearNetwork_model.h puts va at 14 and vb at
// 15. Renumbering a variable there means changing these lists by hand as well.
const int dense_ivs[] = {14, 15};
const int torn_ivs[] = {16, 17};
// The two iteration variables come first, then i1, i5, i2 and j in the order that the columns of L
// and A21 use.
const int torn_solved[] = {16, 17, 18, 19, 20, 21};
const double zero_start[] = {0.0, 0.0};
const test_block_desc_t dense_desc = {2, dense_ivs, zero_start, 2, dense_ivs, 0, nullptr};
const test_block_desc_t torn_desc = {2, torn_ivs, zero_start, 6, torn_solved, 0, nullptr};

/* A pending fault turns into a checked division by zero inside the residuals. */
zun_real_t injected_fault(zun_t* zun) {
    // Evaluations before fault_time return 0.0 and leave the counter alone. With fault_count = 2,
    // the first two residual evaluations from fault_time on divide by zero and the third adds 0.0
    // again.
    if (_globals->faults_left <= 0 || _time < _fault_time_9) return 0.0;
    // Counted down before the division, so the fault is used up whatever the failing division does
    // to the control flow.
    --_globals->faults_left;
    return zun_divide_equation(zun, 1.0, 0.0, "1.0 / fault_den");
}

int dense_block_F(zun_t* zun, zun_real_t* x, zun_real_t* residual, int mode) {
    if (test_block_describe(zun, &dense_desc, x, residual, mode)) return 0;
    // In this mode residual receives four matrix entries instead of two residuals. They are the
    // negated derivatives of the residuals below: d residual[0] / d va is -(1/R1 + 1/R3 + 1/R5 +
    // 1/R6), stored here with a plus. With the model's start values the entries are about 0.03533,
    // -0.002, -0.002 and 0.0095.
    if (mode == ZUN_BLOCK_LINEAR_MATRIX) {
        ++_globals->dense_matrix_requests;
        const zun_real_t g5 = zun_divide_equation(zun, 1.0, _R5_5, "1.0 / R5");
        residual[0] = zun_divide_equation(zun, 1.0, _R1_1, "1.0 / R1") +
                      zun_divide_equation(zun, 1.0, _R3_3, "1.0 / R3") + g5 +
                      zun_divide_equation(zun, 1.0, _R6_6, "1.0 / R6");
        residual[1] = -g5;
        residual[2] = -g5;
        residual[3] = zun_divide_equation(zun, 1.0, _R2_2, "1.0 / R2") +
                      zun_divide_equation(zun, 1.0, _R4_4, "1.0 / R4") + g5;
        return 0;
    }
    if (mode & ZUN_BLOCK_RESIDUALS) {
        // The formulas below read va and vb from z, so a trial point in x has to be stored first.
        // With the ZUN_BLOCK_UPDATE_DISCRETE bit set, x is not stored here and the values already
        // in z are used.
        if (!(mode & ZUN_BLOCK_UPDATE_DISCRETE)) test_block_store(zun, &dense_desc, x);
        residual[0] = zun_divide_equation(zun, _V0_0 - _va_14, _R1_1, "(V0 - va) / R1") -
                      zun_divide_equation(zun, _va_14, _R3_3, "va / R3") -
                      zun_divide_equation(zun, _va_14 - _vb_15, _R5_5, "(va - vb) / R5") -
                      zun_divide_equation(zun, _va_14 - _vC_13, _R6_6, "(va - vC) / R6") +
                      injected_fault(zun);
        residual[1] = zun_divide_equation(zun, _V0_0 - _vb_15, _R2_2, "(V0 - vb) / R2") -
                      zun_divide_equation(zun, _vb_15, _R4_4, "vb / R4") +
                      zun_divide_equation(zun, _va_14 - _vb_15, _R5_5, "(va - vb) / R5");
        return 0;
    }
    return -1;
}

// Only va_t and vb_t are iterated on. The inner currents follow from them by plain assignment, and
// the two residuals then close the current balances of the nodes. The coefficient matrix comes
// from torn_block_J, not from a mode handled here.
int torn_block_F(zun_t* zun, zun_real_t* x, zun_real_t* residual, int mode) {
    if (test_block_describe(zun, &torn_desc, x, residual, mode)) return 0;
    if (mode & ZUN_BLOCK_RESIDUALS) {
        if (!(mode & ZUN_BLOCK_UPDATE_DISCRETE)) test_block_store(zun, &torn_desc, x);
        /* inner (torn) equations */
        _i1_18 = zun_divide_equation(zun, _V0_0 - _va_t_16, _R1_1, "(V0 - va_t) / R1");
        _i5_19 = zun_divide_equation(zun, _va_t_16 - _vb_t_17, _R5_5, "(va_t - vb_t) / R5");
        _i2_20 = zun_divide_equation(zun, _V0_0 - _vb_t_17, _R2_2, "(V0 - vb_t) / R2");
        // Uses the i1 and i5 of this same evaluation, so it must stay after both; the first
        // residual in turn needs this j.
        _j_21 = _i1_18 - _i5_19;
        /* residual equations */
        residual[0] = zun_divide_equation(zun, _vC_13, _R6_6, "vC / R6") + _j_21 -
                      _va_t_16 * (zun_divide_equation(zun, 1.0, _R3_3, "1.0 / R3") +
                                  zun_divide_equation(zun, 1.0, _R6_6, "1.0 / R6"));
        residual[1] = _i2_20 + _i5_19 - zun_divide_equation(zun, _vb_t_17, _R4_4, "vb_t / R4");
        return 0;
    }
    return -1;
}

/* Compressed columns of L (inner equations by i1, i5, i2, j), A12 (inner equations by
 * va_t, vb_t), A21 (residuals by inner variables) and A22 (residuals by va_t, vb_t). */
const zun_int_t L_dims[] = {6, 4, 4}, L_colptr[] = {0, 2, 4, 5, 6}, L_rowind[] = {0, 3, 1, 3, 2, 3};
// Dimensions are nonzeros, columns, rows: A12 has 4 entries in 2 columns and 4 rows. Column k owns
// the entries from colptr[k] up to but not including colptr[k + 1], so va_t has rows 0 and 1, and
// vb_t has rows 1 and 2.
const zun_int_t A12_dims[] = {4, 2, 4}, A12_colptr[] = {0, 2, 4}, A12_rowind[] = {0, 1, 1, 2};
// The repeated 0 in A21_colptr makes the first column empty: i1 enters the residuals only through
// j.
const zun_int_t A21_dims[] = {3, 4, 2}, A21_colptr[] = {0, 0, 1, 2, 3}, A21_rowind[] = {1, 1, 0};
const zun_int_t A22_dims[] = {2, 2, 2}, A22_colptr[] = {0, 1, 2}, A22_rowind[] = {0, 1};

void copy_ints(zun_int_t* to, const zun_int_t* from, int n) {
    for (int i = 0; i < n; ++i) to[i] = from[i];
}

// [guide:structure]
int torn_block_J_structure(zun_t* zun, zun_real_t* x, zun_int_t** jac, int mode) {
    (void)zun;
    (void)x;
    // A colptr copy has columns + 1 entries and a rowind copy has one per nonzero. A change of the
    // pattern must also reach these lengths and the value order in torn_block_J.
    switch (mode) {
        case ZUN_BLOCK_JACOBIAN_L_DIMENSIONS: copy_ints(*jac, L_dims, 3); return 0;
        case ZUN_BLOCK_JACOBIAN_L_COLPTR: copy_ints(*jac, L_colptr, 5); return 0;
        case ZUN_BLOCK_JACOBIAN_L_ROWIND: copy_ints(*jac, L_rowind, 6); return 0;
        case ZUN_BLOCK_JACOBIAN_A12_DIMENSIONS: copy_ints(*jac, A12_dims, 3); return 0;
        case ZUN_BLOCK_JACOBIAN_A12_COLPTR: copy_ints(*jac, A12_colptr, 3); return 0;
        case ZUN_BLOCK_JACOBIAN_A12_ROWIND: copy_ints(*jac, A12_rowind, 4); return 0;
        case ZUN_BLOCK_JACOBIAN_A21_DIMENSIONS: copy_ints(*jac, A21_dims, 3); return 0;
        case ZUN_BLOCK_JACOBIAN_A21_COLPTR: copy_ints(*jac, A21_colptr, 5); return 0;
        case ZUN_BLOCK_JACOBIAN_A21_ROWIND: copy_ints(*jac, A21_rowind, 3); return 0;
        case ZUN_BLOCK_JACOBIAN_A22_DIMENSIONS: copy_ints(*jac, A22_dims, 3); return 0;
        case ZUN_BLOCK_JACOBIAN_A22_COLPTR: copy_ints(*jac, A22_colptr, 3); return 0;
        case ZUN_BLOCK_JACOBIAN_A22_ROWIND: copy_ints(*jac, A22_rowind, 2); return 0;
        default: return -1;
    }
}
// [guide:structure]

int torn_block_J(zun_t* zun, zun_real_t* x, zun_real_t** jac, int mode) {
    (void)x;
    zun_real_t* v = *jac;
    switch (mode) {
        case ZUN_BLOCK_JACOBIAN_L_VALUES:
            // Counted for the L values only, so fetching the other three parts does not raise the
            // counter again.
            ++_globals->torn_matrix_requests;
            // The values follow L_rowind column by column. The rows are the inner equations
            // multiplied out: R1 i1 + va_t = V0, R5 i5 - va_t + vb_t = 0, R2 i2 + vb_t = V0 and
            // -i1 + i5 + j = 0.
            v[0] = _R1_1, v[1] = -1.0, v[2] = _R5_5, v[3] = 1.0, v[4] = _R2_2, v[5] = 1.0;
            return 0;
        case ZUN_BLOCK_JACOBIAN_A12_VALUES:
            v[0] = 1.0, v[1] = -1.0, v[2] = 1.0, v[3] = 1.0;
            return 0;
        case ZUN_BLOCK_JACOBIAN_A21_VALUES:
            // Negated like the dense matrix: residual[0] grows with j, yet its entry is -1. A21
            // and A22 must share this sign, so that A22 - A21 L^-1 A12 equals the dense matrix;
            // its first entry becomes 1/R3 + 1/R6 + 1/R1 + 1/R5.
            v[0] = -1.0, v[1] = -1.0, v[2] = -1.0;
            return 0;
        case ZUN_BLOCK_JACOBIAN_A22_VALUES:
            v[0] = zun_divide_equation(zun, 1.0, _R3_3, "1.0 / R3") +
                   zun_divide_equation(zun, 1.0, _R6_6, "1.0 / R6");
            v[1] = zun_divide_equation(zun, 1.0, _R4_4, "1.0 / R4");
            return 0;
        default:
            return -1;
    }
}

}  // namespace

int model_add_blocks(zun_t* zun) {
    // No Jacobian function is passed, since dense_block_F delivers the matrix itself. Index 0 here
    // and 1 below are the positions at which network_equations solves the blocks.
    int ef = zun_dae_add_equation_block(zun, dense_block_F, nullptr, nullptr, nullptr, 2, 2, 0, 0,
                                        0, 0, 0, 0, 0, ZUN_CONSTANT_VARIABILITY,
                                        ZUN_CONSTANT_VARIABILITY, ZUN_LINEAR_SOLVER, 0,
                                        "dense_network", -1);
    if (ef != 0) return ef;
    // [guide:registration]
    return zun_dae_add_equation_block(zun, torn_block_F, nullptr, torn_block_J,
                                      torn_block_J_structure, 2, 6, 0, 0, 0, 0, 0, 0, 0,
                                      ZUN_CONSTANT_VARIABILITY, ZUN_CONSTANT_VARIABILITY,
                                      ZUN_LINEAR_SOLVER, 1, "torn_network", -1);
    // [guide:registration]
}

int model_init_add_blocks(zun_t* zun) {
    (void)zun;
    // Initialization needs no blocks of its own, because model_ode_initialize solves the DAE
    // blocks too.
    return 0;
}
