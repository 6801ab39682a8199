/* zun_kinsol_fallback: the Newton kind's last fallback, tried only after the nominal
 * start, steepest descent and the rescaled run have failed. Far from a root a damped
 * Newton step with residual scale factors from the start point can leave the region
 * where its line search finds descent; Powell's hybrid method (the Powell hybrid
 * kind's own adapter) keeps its steps inside a trust region and so reaches the root's
 * neighbourhood from starts where Newton does not. One Newton run from its result,
 * with a Jacobian and scale factors taken there, then gives the result this kind
 * accepts (its own tolerance and scaling tests). */
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "zun_block_log.h"
#include "zun_kinsol_internal.h"
#include "zun_minpack_solver.h"

struct zun_kinsol_fallback_t {
    double* start;                /* n: the solve's initial guess */
    zun_minpack_solver_t* powell; /* created at the first use */
};

namespace {

void delete_powell(zun_minpack_solver_t*& powell) {
    if (powell == nullptr) return;
    zun_block_solver_t holder{};
    holder.solver = powell;
    zun_minpack_solver_delete(&holder);
    powell = nullptr;
}

zun_kinsol_fallback_t* fallback_state(zun_block_solver_t* block) {
    zun_kinsol_solver_t* s = zun_kinsol_state(block);
    if (s->fallback == nullptr) {
        auto* f = static_cast<zun_kinsol_fallback_t*>(std::calloc(1, sizeof(zun_kinsol_fallback_t)));
        if (f == nullptr) return nullptr;
        f->start = static_cast<double*>(std::calloc(block->n > 0 ? block->n : 1, sizeof(double)));
        if (f->start == nullptr) {
            std::free(f);
            return nullptr;
        }
        s->fallback = f;
    }
    return s->fallback;
}

/* Runs the Powell hybrid adapter on this block: its state stands in for the Newton
 * state during the call (and is put back when the call unwinds), its exit flag is
 * not logged, and its iteration count is added to the block's. */
int run_powell(zun_block_solver_t* block, zun_minpack_solver_t* powell) {
    struct restore_guard {
        zun_block_solver_t* block;
        void* solver;
        int32_t iters;
        ~restore_guard() {
            block->solver = solver;
            block->nb_iters += iters;
        }
    } guard{block, block->solver, block->nb_iters};
    const zun_block_solver_options_t* opts = block->options;
    powell->ytol = std::fmax(opts->res_tol, opts->min_tol);
    powell->quiet = 1;
    block->solver = powell;
    return zun_minpack_solver_solve(block);
}

int finite_point(const double* x, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(x[i])) return 0;
    return 1;
}

/* A Newton run from the block's x with a Jacobian and residual scale factors taken
 * there, under the rescaled run's tolerances; 0 when its success also holds with the
 * scale factors of the point it ends at. */
int newton_run(zun_block_solver_t* block) {
    zun_kinsol_solver_t* s = zun_kinsol_state(block);
    void* mem = s->kin_mem;
    s->updated_jacobian_flag = 0;
    s->J_is_singular_flag = 0;
    s->use_steepest_descent_flag = 0;
    if (zun_kin_lsetup_body(block) != 0) return -1;
    if (block->options->residual_equation_scaling_mode != zun_residual_scaling_none)
        kin_char_log(s, 's');
    zun_update_f_scale(block);
    zun_regularize_and_do_condition_estimate_on_scaled_jacobian(block);
    KINSetScaledStepTol(mem, std::fmax(0.0, s->kin_ftol));
    KINSetFuncNormTol(mem, std::fmax(0.0, s->kin_stol));
    int flag = zun_kinsol_invoke_kinsol(block);
    KINSetScaledStepTol(mem, std::fmax(0.0, s->kin_stol));
    KINSetFuncNormTol(mem, std::fmax(0.0, s->kin_ftol));
    if (flag == 0 && !zun_kinsol_success_holds_at_own_scaling(block)) flag = -1;
    return flag;
}

}  // namespace

int zun_kinsol_fallback_enabled(const zun_block_solver_t* block) {
    return block->n > 0 &&
           (block->options->experimental_mode & zun_block_solver_experimental_no_fallback) == 0;
}

void zun_kinsol_fallback_keep_start(zun_block_solver_t* block) {
    if (!zun_kinsol_fallback_enabled(block)) return;
    zun_kinsol_fallback_t* f = fallback_state(block);
    if (f != nullptr) std::memcpy(f->start, block->x, sizeof(double) * block->n);
}

int zun_kinsol_fallback_solve(zun_block_solver_t* block) {
    zun_kinsol_solver_t* s = zun_kinsol_state(block);
    zun_kinsol_fallback_t* f = fallback_state(block);
    if (f == nullptr) return -1;
    if (f->powell == nullptr && zun_minpack_solver_new(&f->powell, block) != 0) {
        delete_powell(f->powell);
        return -1;
    }
    const int n = block->n;
    block->nb_iters += static_cast<int32_t>(zun_kinsol_nni(block));
    zun_log_node(block->log, logInfo, "PowellHybridFallback",
                 "Attempting the Powell hybrid method from the initial guess in <block:%s>",
                 block->label);
    std::memcpy(block->x, f->start, sizeof(double) * n);
    run_powell(block, f->powell);
    zun_kinsol_forget_residual(block);
    if (!finite_point(block->x, n)) return -1;
    zun_log_node(block->log, logInfo, "NewtonFallback",
                 "Attempting Newton iterations with a new Jacobian and scaling from the Powell "
                 "hybrid result in <block:%s>",
                 block->label);
    const int flag = newton_run(block);
    if (flag != 0) return flag;
    /* Solved: the Jacobian, its factorization and the scale factors are those of this
     * run, as after a normal success, so the next solve needs no forced update. */
    s->force_new_J_flag = 0;
    block->force_rescaling = 0;
    return 0;
}

void zun_kinsol_fallback_delete(zun_kinsol_solver_t* s) {
    zun_kinsol_fallback_t* f = s->fallback;
    if (f == nullptr) return;
    delete_powell(f->powell);
    std::free(f->start);
    std::free(f);
    s->fallback = nullptr;
}
