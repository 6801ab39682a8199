/* zun_kinsol_fallback: the Newton kind's last fallback, tried only after the nominal
 * start, steepest descent and the rescaled run have failed. Far from a root a damped
 * Newton step with residual scale factors from the start point can leave the region
 * where its line search finds descent. Globalizations that keep their steps short
 * reach the root's neighbourhood from starts where Newton does not: Powell's hybrid
 * method (the Powell hybrid kind's own adapter, a trust region), then pseudo-transient
 * continuation, then Levenberg-Marquardt (cminpack's lmdif) on the scaled residuals.
 * After each, one Newton run from its result with a Jacobian and scale factors taken
 * there gives the result this kind accepts (its own tolerance and scaling tests). Also
 * here: the Newton run after a success whose residuals are small only by their scale
 * factors. */
#include <cminpack.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

#include "zun_block_log.h"
#include "zun_kinsol_internal.h"
#include "zun_linear_algebra.h"
#include "zun_minpack_solver.h"

struct zun_kinsol_fallback_t {
    double* start;                /* n: the solve's initial guess */
    double* powell_end;           /* n: where the last Powell run stopped */
    zun_minpack_solver_t* powell; /* created at the first use */
};

/* Rounds of the Powell method (each from where the last stopped, with its budget of
 * residuals) and a Newton run from its result. */
constexpr int fallback_rounds = 5;

namespace {

/* Another round only when the Powell method ran out of its budget (exit flag 2) or
 * stopped for lack of progress (4, 5): a restart takes a new Jacobian and trust region. */
bool another_round(int powell_exit_flag) {
    return powell_exit_flag == 2 || powell_exit_flag == 4 || powell_exit_flag == 5;
}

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
        auto* f =
            static_cast<zun_kinsol_fallback_t*>(std::calloc(1, sizeof(zun_kinsol_fallback_t)));
        if (f == nullptr) return nullptr;
        const size_t n = static_cast<size_t>(block->n > 0 ? block->n : 1);
        f->start = static_cast<double*>(std::calloc(n, sizeof(double)));
        f->powell_end = static_cast<double*>(std::calloc(n, sizeof(double)));
        if (f->start == nullptr || f->powell_end == nullptr) {
            std::free(f->start);
            std::free(f->powell_end);
            std::free(f);
            return nullptr;
        }
        s->fallback = f;
    }
    return s->fallback;
}

/* Runs the Powell hybrid adapter on this block: its state stands in for the Newton
 * state during the call (and is put back when the call unwinds), its exit flag is
 * not logged, and its iteration count is added to the block's. A block on the sparse
 * path holds no dense matrix for the method's Jacobian: it gets one for the call. */
int run_powell(zun_block_solver_t* block, zun_minpack_solver_t* powell) {
    struct restore_guard {
        zun_block_solver_t* block;
        void* solver;
        const zun_block_solver_kind_ops_t* kind_ops;
        int32_t iters;
        zun_real_t* borrowed_jac;
        ~restore_guard() {
            block->solver = solver;
            block->kind_ops = kind_ops;
            block->nb_iters += iters;
            if (borrowed_jac != nullptr) {
                std::free(borrowed_jac);
                block->jac = nullptr;
            }
        }
    } guard{block, block->solver, block->kind_ops, block->nb_iters, nullptr};
    if (block->jac == nullptr) {
        const size_t n = static_cast<size_t>(block->n);
        guard.borrowed_jac = static_cast<zun_real_t*>(std::calloc(n * n, sizeof(zun_real_t)));
        if (guard.borrowed_jac == nullptr) return -1;
        block->jac = guard.borrowed_jac;
    }
    const zun_block_solver_options_t* opts = block->options;
    powell->ytol = std::fmax(opts->res_tol, opts->min_tol);
    powell->quiet = 1;
    /* The kind is the Powell one for the call: what asks the block for its kind's
     * state (the sparse Jacobian view of the scaling, say) must not read the Powell
     * state as the Newton one. */
    block->solver = powell;
    block->kind_ops = &zun_minpack_solver_ops;
    return zun_minpack_solver_solve(block);
}

int finite_point(const double* x, int n) {
    for (int i = 0; i < n; ++i)
        if (!std::isfinite(x[i])) return 0;
    return 1;
}

/* A Newton run from the block's x with a Jacobian and residual scale factors taken
 * there, under the first run's tolerances (it ends through the step test, so it does
 * not stop just inside the tolerance); 0 when its success also holds with the scale
 * factors of the point it ends at. */
int newton_run(zun_block_solver_t* block) {
    zun_kinsol_solver_t* s = zun_kinsol_state(block);
    /* The Powell, continuation and Levenberg-Marquardt steps know no bounds: the run
     * starts from their result put back inside the box, so that its bounded steps end
     * at a root the block admits, never at one beyond its bounds. */
    if (block->options->enforce_bounds_flag)
        for (int i = 0; i < block->n; ++i)
            block->x[i] = std::fmin(std::fmax(block->x[i], block->min[i]), block->max[i]);
    s->updated_jacobian_flag = 0;
    s->J_is_singular_flag = 0;
    s->use_steepest_descent_flag = 0;
    if (zun_kin_lsetup_body(block) != 0) return -1;
    if (block->options->residual_equation_scaling_mode != zun_residual_scaling_none)
        kin_char_log(s, 's');
    zun_update_f_scale(block);
    zun_regularize_and_do_condition_estimate_on_scaled_jacobian(block);
    int flag = zun_kinsol_invoke_kinsol(block);
    if (flag == 0 && !zun_kinsol_success_holds_at_own_scaling(block)) flag = -1;
    return flag;
}

double norm2(const double* v, int n) {
    double s = 0.0;
    for (int i = 0; i < n; ++i) s += v[i] * v[i];
    return std::sqrt(s);
}

/* Pseudo-transient continuation from the block's x: steps of (J + I/dt) p = -F with a
 * difference Jacobian at every step and dt grown by the residual's decrease
 * (switched evolution relaxation), in the variables scaled by their nominals. Ends at
 * a residual below the tolerance, after 100 steps, or at a failed evaluation; the
 * block's x holds the last accepted point. */
void pseudo_transient(zun_block_solver_t* block) {
    const int n = block->n;
    std::vector<double> fx(n), ft(n), xt(n), a(static_cast<size_t>(n) * n), p(n);
    std::vector<int> ipiv(n);
    /* Vectors over the arrays above, released also when an evaluation unwinds. */
    struct views {
        N_Vector v[4];
        ~views() {
            for (N_Vector w : v)
                if (w != nullptr) N_VDestroy_Serial(w);
        }
    } vw{{N_VMake_Serial(n, block->x, block->sunctx), N_VMake_Serial(n, xt.data(), block->sunctx),
          N_VMake_Serial(n, fx.data(), block->sunctx),
          N_VMake_Serial(n, ft.data(), block->sunctx)}};
    N_Vector xv = vw.v[0], tv = vw.v[1], fv = vw.v[2], gv = vw.v[3];
    std::vector<double> nom(n);
    for (int i = 0; i < n; ++i)
        nom[i] = block->nominal[i] != 0.0 ? std::fabs(block->nominal[i]) : 1.0;
    double dt = 1.0;
    if (zun_kinsol_residual(block, xv, fv) == 0) {
        double fn = norm2(fx.data(), n);
        for (int k = 0; k < 100 && fn > block->options->res_tol * 1e-2; ++k) {
            /* Difference Jacobian in scaled variables: column j is dF/dz_j = nom_j dF/dx_j. */
            int bad = 0;
            for (int j = 0; j < n && !bad; ++j) {
                std::memcpy(xt.data(), block->x, sizeof(double) * n);
                const double h = 1.4901161193847656e-08 * std::fmax(std::fabs(xt[j]), nom[j]);
                xt[j] += h;
                if (zun_kinsol_residual(block, tv, gv) != 0) bad = 1;
                for (int i = 0; i < n; ++i)
                    a[i + static_cast<size_t>(j) * n] = (ft[i] - fx[i]) / h * nom[j];
            }
            if (bad) break;
            for (int j = 0; j < n; ++j) a[j + static_cast<size_t>(j) * n] += 1.0 / dt;
            for (int i = 0; i < n; ++i) p[i] = -fx[i];
            int one = 1, info = 0;
            dgesv_(&n, &one, a.data(), &n, ipiv.data(), p.data(), &n, &info);
            if (info != 0) break;
            for (int i = 0; i < n; ++i) xt[i] = block->x[i] + nom[i] * p[i];
            if (!finite_point(xt.data(), n) || zun_kinsol_residual(block, tv, gv) != 0) {
                dt *= 0.1;
                continue;
            }
            const double fnew = norm2(ft.data(), n);
            if (!(fnew < 10.0 * fn)) {
                dt *= 0.1;
                continue;
            }
            std::memcpy(block->x, xt.data(), sizeof(double) * n);
            std::memcpy(fx.data(), ft.data(), sizeof(double) * n);
            dt = std::fmin(dt * fn / std::fmax(fnew, 1e-300), 1e12);
            fn = fnew;
        }
    }
}

/* What lmdif hands back to its callback: the block, vectors without data pointed at the
 * library's arrays, and an exception that stopped the library. */
struct lm_call {
    zun_block_solver_t* block;
    N_Vector xv, fv;
    std::exception_ptr pending;
};

/* lmdif's callback, the C edge: the scaled residuals f_scale * F(x); a failed evaluation
 * or an exception stops the library (the exception is raised again after it returned). */
int lm_residual(void* p, int m, int n, const double* x, double* fvec, int iflag) {
    auto* call = static_cast<lm_call*>(p);
    (void)m;
    (void)iflag;
    try {
        N_VSetArrayPointer(const_cast<double*>(x), call->xv);
        N_VSetArrayPointer(fvec, call->fv);
        if (zun_kinsol_residual(call->block, call->xv, call->fv) != 0) return -1;
        const double* fs = N_VGetArrayPointer(call->block->f_scale);
        for (int i = 0; i < n; ++i) fvec[i] *= fs[i];
        return 0;
    } catch (...) {
        call->pending = std::current_exception();
        return -1;
    }
}

/* Levenberg-Marquardt on the scaled residuals from the block's x, variables scaled by
 * their nominals, MINPACK's settings for square systems (budget 200 (n + 1) residuals);
 * the block's x becomes the library's result when that is finite. */
void levenberg_marquardt(zun_block_solver_t* block) {
    const int n = block->n;
    const size_t un = static_cast<size_t>(n);
    std::vector<double> x(block->x, block->x + n), fvec(un), diag(un), fjac(un * un), qtf(un),
        w1(un), w2(un), w3(un), w4(un);
    std::vector<int> ipvt(un);
    for (int i = 0; i < n; ++i)
        diag[i] = block->nominal[i] != 0.0 ? 1.0 / std::fabs(block->nominal[i]) : 1.0;
    lm_call call{block, N_VNewEmpty_Serial(n, block->sunctx), N_VNewEmpty_Serial(n, block->sunctx),
                 nullptr};
    int nfev = 0;
    lmdif(lm_residual, &call, n, n, x.data(), fvec.data(), 1e-16, 1e-10, 0.0, 200 * (n + 1), 0.0,
          diag.data(), 2, 100.0, 0, &nfev, fjac.data(), n, ipvt.data(), qtf.data(), w1.data(),
          w2.data(), w3.data(), w4.data());
    N_VSetArrayPointer(nullptr, call.xv);
    N_VSetArrayPointer(nullptr, call.fv);
    N_VDestroy_Serial(call.xv);
    N_VDestroy_Serial(call.fv);
    if (call.pending) std::rethrow_exception(call.pending);
    if (finite_point(x.data(), n)) std::memcpy(block->x, x.data(), sizeof(double) * n);
}

/* One attempt from the solve's initial guess: the method (its node and text first),
 * then the Newton run from its result ("NewtonFallback" with newton_text). */
int attempt_from_start(zun_block_solver_t* block, zun_kinsol_fallback_t* f,
                       void (*method)(zun_block_solver_t*), const char* type, const char* text,
                       const char* newton_text) {
    zun_log_node(block->log, logInfo, type, text, block->label);
    std::memcpy(block->x, f->start, sizeof(double) * block->n);
    zun_kinsol_forget_residual(block);
    method(block);
    zun_kinsol_forget_residual(block);
    zun_log_node(block->log, logInfo, "NewtonFallback", newton_text, block->label);
    return newton_run(block);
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
    /* Every method here works on dense n x n matrices (QR, LU): on a block that took the
     * sparse path their cost grows as n^3 and their memory as n^2 (a failing start of a
     * district-heating loop of 800 unknowns spent 38 s in them instead of 0.08 s), so
     * such a block fails with the prescribed attempts. */
    if (s->sparse != nullptr) return -1;
    zun_kinsol_fallback_t* f = fallback_state(block);
    if (f == nullptr) return -1;
    if (f->powell == nullptr && zun_minpack_solver_new(&f->powell, block) != 0) {
        delete_powell(f->powell);
        return -1;
    }
    const int n = block->n;
    /* A failure leaves the requests of the failed prescribed attempts (a new Jacobian and
     * scaling at the next solve) in place; the fallback's own setups would clear them. */
    const int force_new_J = s->force_new_J_flag, force_rescaling = block->force_rescaling;
    block->nb_iters += static_cast<int32_t>(zun_kinsol_nni(block));
    int flag = -1;
    for (int attempt = 0; attempt < fallback_rounds && flag != 0; ++attempt) {
        if (attempt == 0)
            zun_log_node(block->log, logInfo, "PowellHybridFallback",
                         "Attempting the Powell hybrid method from the initial guess in <block:%s>",
                         block->label);
        else
            zun_log_node(block->log, logInfo, "PowellHybridFallback",
                         "Attempting the Powell hybrid method again from where it stopped in "
                         "<block:%s>",
                         block->label);
        std::memcpy(block->x, attempt == 0 ? f->start : f->powell_end, sizeof(double) * n);
        run_powell(block, f->powell);
        zun_kinsol_forget_residual(block);
        if (!finite_point(block->x, n)) break;
        std::memcpy(f->powell_end, block->x, sizeof(double) * n);
        zun_log_node(block->log, logInfo, "NewtonFallback",
                     "Attempting Newton iterations with a new Jacobian and scaling from the Powell "
                     "hybrid result in <block:%s>",
                     block->label);
        flag = newton_run(block);
        if (!another_round(f->powell->exit_flag)) break;
    }
    /* Then pseudo-transient continuation and Levenberg-Marquardt, both from the initial
     * guess (measured on the MINPACK-1 table, they solve more from there than from the
     * best point found). */
    struct later_attempt {
        void (*method)(zun_block_solver_t*);
        const char* type;
        const char* text;
        const char* newton_text;
    };
    static const later_attempt later[] = {
        {pseudo_transient, "PseudoTransientFallback",
         "Attempting pseudo-transient continuation from the initial guess in <block:%s>",
         "Attempting Newton iterations with a new Jacobian and scaling from the pseudo-transient "
         "result in <block:%s>"},
        {levenberg_marquardt, "LevenbergMarquardtFallback",
         "Attempting Levenberg-Marquardt on the scaled residuals from the initial guess in "
         "<block:%s>",
         "Attempting Newton iterations with a new Jacobian and scaling from the "
         "Levenberg-Marquardt result in <block:%s>"},
    };
    for (const later_attempt& a : later)
        if (flag != 0) flag = attempt_from_start(block, f, a.method, a.type, a.text, a.newton_text);
    if (flag != 0) {
        s->force_new_J_flag = force_new_J;
        block->force_rescaling = force_rescaling;
        return flag;
    }
    /* Solved: the Jacobian, its factorization and the scale factors are those of this
     * run, as after a normal success, so the next solve needs no forced update. */
    s->force_new_J_flag = 0;
    block->force_rescaling = 0;
    return 0;
}

int zun_kinsol_refine_loose_success(zun_block_solver_t* block) {
    zun_kinsol_solver_t* s = zun_kinsol_state(block);
    const int n = block->n;
    const double* fval = N_VGetArrayPointer(zun_kinsol_mem(block)->kin_fval);
    double unscaled = 0.0;
    for (int i = 0; i < n; ++i) unscaled = std::fmax(unscaled, std::fabs(fval[i]));
    if (!(unscaled > s->kin_stol)) return 0;
    zun_kinsol_fallback_t* f = fallback_state(block);
    if (f == nullptr) return 0;
    std::memcpy(f->powell_end, block->x, sizeof(double) * n);
    zun_log_node(block->log, logInfo, "NewtonRefinement",
                 "Attempting Newton iterations with a new Jacobian and scaling from a solution "
                 "whose residuals exceed the tolerance unscaled in <block:%s>",
                 block->label);
    const int force_new_J = s->force_new_J_flag, force_rescaling = block->force_rescaling;
    block->nb_iters += static_cast<int32_t>(zun_kinsol_nni(block));
    if (newton_run(block) == 0) return 0;
    /* Back to the accepted solution, with the requests it left; the model is evaluated
     * there again. */
    s->force_new_J_flag = force_new_J;
    block->force_rescaling = force_rescaling;
    std::memcpy(block->x, f->powell_end, sizeof(double) * n);
    return zun_kinsol_residual(block, s->kin_y, zun_kinsol_mem(block)->kin_fval) == 0 ? 0 : -1;
}

void zun_kinsol_fallback_delete(zun_kinsol_solver_t* s) {
    zun_kinsol_fallback_t* f = s->fallback;
    if (f == nullptr) return;
    delete_powell(f->powell);
    std::free(f->start);
    std::free(f->powell_end);
    std::free(f);
    s->fallback = nullptr;
}
