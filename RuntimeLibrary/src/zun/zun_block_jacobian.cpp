/* zun_block_jacobian: the Jacobian of a block (from directional derivatives, or
 * from a linear block's coefficient matrix) and the directional derivative through
 * a block: J*dv = b solved with the LU factors, or by minimum-norm least squares
 * when J is singular. */
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "zun_block_residual.h"
#include "zun_linear_algebra.h"

namespace {

/* Makes the next seed buffer the active one for the Jacobian's own derivatives and
 * puts everything back however the evaluation ends, an unwinding block function
 * included: the importer's seeds and the nesting index must survive it. */
struct nested_seeds {
    zun_t* zun;
    zun_real_t* remembered;
    nested_seeds(zun_t* z) : zun(z), remembered(*z->dz) {
        zun->dz_active_index += 1;
        zun_real_t* const seeds = zun->dz_active_variables_buf[zun->dz_active_index];
        *zun->dz = seeds;
        zun->dz_active_variables[0] = seeds;
        std::memset(seeds, 0, static_cast<size_t>(zun->n_v) * sizeof(zun_real_t));
    }
    ~nested_seeds() {
        zun->dz_active_index -= 1;
        zun->dz_active_variables[0] = zun->dz_active_variables_buf[zun->dz_active_index];
        *zun->dz = remembered;
    }
    nested_seeds(const nested_seeds&) = delete;
    nested_seeds& operator=(const nested_seeds&) = delete;
};

/* Seed buffers of an instance: derivatives through blocks nest at most two deep. */
constexpr int max_seed_index = 2;

}  // namespace

int zun_kinsol_solver_evaluate_jacobian(zun_block_residual_t* block, zun_real_t* jacobian) {
    zun_t* zun = block->zun;
    const int n = block->n;
    for (int i = 0; i < n; ++i) {
        block->dx[i] = 1.0;
        block->dF(zun, block->x, block->dx, block->res, block->dres, ZUN_BLOCK_RESIDUALS);
        std::memcpy(jacobian + static_cast<long>(i) * n, block->dres,
                    static_cast<size_t>(n) * sizeof(zun_real_t));
        block->dx[i] = 0.0;
    }
    return 0;
}

int zun_linear_solver_evaluate_jacobian(zun_block_residual_t* block, zun_real_t* jacobian) {
    const long nn = static_cast<long>(block->n) * block->n;
    block->F(block->zun, nullptr, jacobian, ZUN_BLOCK_LINEAR_MATRIX);
    /* The block function gives A = -dres/dx. */
    for (long k = 0; k < nn; ++k) jacobian[k] = -jacobian[k];
    return 0;
}

int zun_ode_unsolved_block_dir_der(zun_t* zun, zun_block_residual_t* b) {
    const int n = b->n;
    if (n == 0) return 0;
    const size_t nn = static_cast<size_t>(n) * static_cast<size_t>(n);
    std::memset(b->dx, 0, static_cast<size_t>(n) * sizeof(zun_real_t));
    int result = b->dF(zun, b->x, b->dx, b->res, b->dv, ZUN_BLOCK_READ_IVS);

    /* The cache flag is the instance's, the factors are the block's: a block that
     * has none yet is evaluated and factorized whatever the flag says. */
    if (zun->cached_block_jacobians != 1 || !b->has_factorization) {
        if (zun->dz_active_index >= max_seed_index) {
            zun_log_node(zun->log, logError, "Error",
                         "Directional derivatives through <block:%s> nest deeper than the "
                         "instance's seed buffers allow.",
                         b->label);
            return -1;
        }
        b->has_factorization = 0;
        {
            nested_seeds nested(zun);
            b->evaluate_jacobian(b, b->jac);
        }
        std::memcpy(b->fac, b->jac, nn * sizeof(zun_real_t));

        if (zun_linear_algebra_LU_factorize(b->fac, b->ipiv, n) > 0) {
            zun_log_node(zun->log, logWarning, "SingularJacobian",
                         "Singular Jacobian detected for <dir_block: %s> at <t: %f>", b->label,
                         (*zun->z)[zun->offs_t]);
            b->singular_jacobian = 1;
        } else {
            b->singular_jacobian = 0;
        }
        b->has_factorization = 1;
    }

    result |= b->dF(zun, b->x, b->dx, b->res, b->dv, ZUN_BLOCK_DIR_DER_RHS);

    if (b->singular_jacobian == 1) {
        std::memcpy(b->fac, b->jac, nn * sizeof(zun_real_t));
        const int one = 1;
        const double rcond = -1.0;
        int rank = 0, info = 0;
        dgelss_(&n, &n, &one, b->fac, &n, b->dv, &n, b->work_ivs, &rcond, &rank, b->dgelss_rwork,
                &b->dgelss_iwork, &info);
        if (info != 0) {
            zun_log_node(zun->log, logWarning, "Warning",
                         "DGELSS failed to solve the linear system in <block:%s> with "
                         "<error:%d>",
                         b->label, info);
        }
    } else {
        zun_linear_algebra_LU_solve(b->fac, b->ipiv, b->dv, n);
    }

    result |= b->dF(zun, b->x, b->dx, b->res, b->dv, ZUN_BLOCK_STORE_IVS);
    return result;
}

int zun_block_jacobian_fd(zun_block_residual_t* b, zun_real_t* x, zun_real_t delta_rel,
                          zun_real_t delta_abs) {
    const int n = b->n;
    std::vector<zun_real_t> plus(static_cast<size_t>(n)), minus(static_cast<size_t>(n));
    int result = 0;
    for (int i = 0; i < n; ++i) {
        const double xi = x[i];
        double delta = (std::fabs(xi) + delta_abs) * delta_rel;
        if (xi < 0) delta = -delta;
        x[i] = xi + delta;
        result |= zun_block_residual(b, x, plus.data(), ZUN_BLOCK_RESIDUALS);
        x[i] = xi - delta;
        result |= zun_block_residual(b, x, minus.data(), ZUN_BLOCK_RESIDUALS);
        x[i] = xi;
        for (int k = 0; k < n; ++k) {
            const double d = (plus[k] - minus[k]) / (2 * delta);
            b->jac[static_cast<long>(i) * n + k] = d;
            std::printf("%12.12e\n", d);
        }
    }
    return result;
}
