/* fake_kind: test solver kinds behind ops tables. */
#include "fake_kind.h"

#include <cmath>
#include <vector>

#include "zun_linear_algebra.h"

namespace {

// Shared by both ops tables and by every block solver that uses them, so counts and scripted
// results add up across solvers until fake_kind_reset replaces the whole struct.
fake_kind_state state;
int dummy_state;

// A creation is counted even when create_result rejects it. The solver handle is the address of a
// static int, so it is non-null but owns nothing.
int create(void** solver, zun_block_solver_t*) {
    ++state.created;
    *solver = &dummy_state;
    return state.create_result;
}

void destroy(zun_block_solver_t* bs) {
    ++state.deleted;
    bs->solver = nullptr;
}

int step(zun_block_solver_t*) {
    ++state.steps;
    return state.step_result;
}

int scripted_solve(zun_block_solver_t* bs) {
    ++state.solves;
    // With no script set, the solve reports success and leaves bs->x as it was.
    return state.solve ? state.solve(bs) : 0;
}

/* Newton from the model's current iterate (the driver's start values at the first
 * solve); the model holds the solution afterwards. */
int newton_solve(zun_block_solver_t* bs) {
    ++state.solves;
    const int n = bs->n;
    if (!bs->init) bs->F(bs->problem_data, bs->x, bs->res, ZUN_BLOCK_READ_IVS);
    std::vector<double> res(static_cast<size_t>(n)), shifted(static_cast<size_t>(n));
    for (int iter = 0; iter < 30; ++iter) {
        if (bs->F(bs->problem_data, bs->x, res.data(), ZUN_BLOCK_RESIDUALS) != 0) return -1;
        if (zun_check_and_log_illegal_residual_output(bs, res.data(), bs->x,
                                                      bs->residual_heuristic_nominal, n))
            return -1;
        double norm = 0.0;
        zun_scaled_vector_norm(res.data(), zun_solver_get_f_scales(bs), n, 0, &norm);
        // Convergence is tested before the Jacobian perturbs x, so the point stored in the model
        // is exactly the one whose residual passed.
        if (norm < 1e-12) {
            bs->F(bs->problem_data, bs->x, nullptr, ZUN_BLOCK_STORE_IVS);
            return 0;
        }
        for (int j = 0; j < n; ++j) {
            // The step grows with |xj| but is never below 1e-7, so a variable at 0 still gets a
            // usable difference.
            const double xj = bs->x[j], h = 1e-7 * (std::fabs(xj) + 1.0);
            bs->x[j] = xj + h;
            if (bs->F(bs->problem_data, bs->x, shifted.data(), ZUN_BLOCK_RESIDUALS) != 0) return -1;
            bs->x[j] = xj;
            // One perturbed variable fills one column: with n = 2, the derivative of res[1] by
            // x[0] goes to jac[1] and that of res[0] by x[1] to jac[2].
            for (int k = 0; k < n; ++k) bs->jac[j * n + k] = (shifted[k] - res[k]) / h;
        }
        if (zun_linear_algebra_LU_factorize(bs->jac, bs->ipiv, n) != 0) return -1;
        zun_linear_algebra_LU_solve(bs->jac, bs->ipiv, res.data(), n);
        // The LU solve has overwritten res with the solution of J * d = res, so subtracting it is
        // the Newton step.
        for (int j = 0; j < n; ++j) bs->x[j] -= res[j];
        bs->nb_iters += 1;
    }
    return -1;
}

}  // namespace

fake_kind_state& fake_kind() { return state; }
void fake_kind_reset() { state = fake_kind_state{}; }

const zun_block_solver_kind_ops_t fake_newton_ops = {"fake Newton", create, newton_solve, destroy,
                                                     step};
const zun_block_solver_kind_ops_t fake_scripted_ops = {"fake scripted", create, scripted_solve,
                                                       destroy, step};
