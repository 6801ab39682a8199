/* zun_kinsol_internal: the Newton state record and the functions its modules share
 * (driver, Jacobian evaluation, linear step, step limiting, logging). Only the
 * zun_kinsol_* sources include it: it brings in KINSOL's memory record, whose
 * linear-solver hooks and counters the Newton solver reads and writes directly. */
#ifndef ZUN_KINSOL_INTERNAL_H
#define ZUN_KINSOL_INTERNAL_H

#include <kinsol/kinsol.h>
#include <kinsol/kinsol_impl.h>
#include <nvector/nvector_serial.h>
#include <sundials/sundials_dense.h>
#include <sundials/sundials_direct.h>

#include "zun_block_solver.h"
#include "zun_brent_solver.h"
#include "zun_global.h"
#include "zun_kinsol_solver.h"

/* Snapshot taken at completed integrator steps. */
typedef struct zun_kinsol_solver_reset_t {
    SUNDlsMat J;
    SUNDlsMat J_modified;
    int* lapack_ipiv;
    N_Vector kin_y_scale;
    N_Vector kin_f_scale;
    int J_is_singular_flag;
    int handling_of_singular_jacobian_flag;
    int mbset;
    int force_new_J_flag;
    double kin_scale_update_time;
    int force_rescaling;
    int saved_flag; /* 1 once a completed integrator step has been saved */
} zun_kinsol_solver_reset_t;

struct zun_kinsol_solver_t {
    zun_brent_solver_t externalBrent; /* first: the Brent method works on this record */
    zun_kinsol_solver_reset_t* saved_state;
    void* kin_mem;
    N_Vector kin_y;
    N_Vector last_residual;
    N_Vector kin_y_scale;
    N_Vector gradient;
    double kin_jac_update_time;
    double kin_ftol;
    double kin_stol;
    double kin_reg_tol;
    SUNDlsMat JTJ;
    int J_is_singular_flag;
    int use_steepest_descent_flag;
    int force_new_J_flag;
    int updated_jacobian_flag;
    /* 1 while the factors of the step (J_LU, JTJ or J_sing) belong to a successful
     * evaluation of J; 0 at creation and from the start of every evaluation until its
     * factorization. A linear solve without it asks for a fresh Jacobian first. */
    int factorization_valid_flag;
    int handling_of_singular_jacobian_flag;
    SUNDlsMat J_LU;
    SUNDlsMat J_sing;
    SUNDlsMat J_Dependency;
    int is_first_newton_solve_flag;
    char equed;
    double* rScale;
    double* cScale;
    N_Vector work_vector;
    N_Vector work_vector2;
    N_Vector work_vector3;
    double* lapack_work;
    int* lapack_iwork;
    int* lapack_ipiv;
    double* dgesdd_work;
    int dgesdd_lwork;
    int* dgesdd_iwork;
    sunindextype* sundials_permutationwork;
    double* dgelss_rwork;
    double* singular_values;
    int num_bounds;
    int range_most_limiting;
    int* bound_vindex;
    int* bound_kind;
    int* bound_limiting;
    double* bounds;
    double* active_bounds;
    double max_nw_step;
    double* range_limits;
    int* range_limited;
    int* jac_compression_groups;
    int* jac_compression_group_index;
    int has_compression_setup_flag;
    double y_pos_min_1d, f_pos_min_1d, y_neg_max_1d, f_neg_max_1d;
    double last_xnorm;
    double last_fnorm;
    double last_max_residual;
    int last_max_residual_index;
    double sJpnorm;
    int last_bounding_index;
    int last_num_limiting_bounds, last_num_active_bounds;
    double lambda, lambda_max;
    int iterationProgressFlag;
    int32_t current_nni;
    double max_step_ratio;
    int char_log_length;
    char char_log[9];
    /* A trap unwind caught at a KINSOL callback edge, re-raised once KINSol has
     * returned, so that no unwinding crosses KINSOL's frames. */
    int pending_trap_flag;
    int pending_trap_depth;
    /* 1 while KINSol runs: a recoverable residual failure at one of its trial points
     * is then handed over as a failed sufficient-decrease test (see kin_f). */
    int in_kinsol_flag;
};

inline zun_kinsol_solver_t* zun_kinsol_state(zun_block_solver_t* block) {
    return static_cast<zun_kinsol_solver_t*>(block->solver);
}
inline KINMem zun_kinsol_mem(zun_block_solver_t* block) {
    return static_cast<KINMem>(zun_kinsol_state(block)->kin_mem);
}
inline zun_block_solver_t* zun_kinsol_block(KINMem kin_mem) {
    return static_cast<zun_block_solver_t*>(kin_mem->kin_user_data);
}
inline int zun_kinsol_log_level(const zun_block_solver_t* block) {
    return block->callbacks->log_options.log_level;
}
inline long int zun_kinsol_nni(zun_block_solver_t* block) {
    return zun_kinsol_mem(block)->kin_nni;
}

/* Runs body() at a KINSOL callback edge: a trap unwind is parked in the state (and
 * re-raised by zun_kinsol_run), any other exception is reported; both give
 * error_code, so nothing unwinds through KINSOL. */
template <class Body>
int zun_kinsol_firewall(zun_block_solver_t* block, int error_code, Body&& body);
void zun_kinsol_report_exception(zun_block_solver_t* block, const char* what);

/* KINSol on the block's iterate, then the re-raise of a parked trap unwind. */
int zun_kinsol_run(zun_block_solver_t* block);

/* Driver (zun_kinsol_solver.cpp). */
int kin_f(N_Vector yy, N_Vector ff, void* problem_data);
int zun_kinsol_residual(zun_block_solver_t* block, N_Vector yy, N_Vector ff);
int zun_kinsol_invoke_kinsol(zun_block_solver_t* block);
int zun_kinsol_init(zun_block_solver_t* block, int* jacobian_failed);
int zun_kinsol_use_nominals_as_start(zun_block_solver_t* block);
void zun_kinsol_set_nominals_as_start(zun_block_solver_t* block);
void kin_char_log(zun_kinsol_solver_t* solver, char c);
void kin_reset_char_log(zun_kinsol_solver_t* solver);

/* Jacobian evaluation (zun_kinsol_jacobian.cpp). */
int zun_kin_lsetup(KINMem kin_mem);
int zun_kin_lsetup_body(zun_block_solver_t* block);
int kin_dF(int N, N_Vector u, N_Vector fu, SUNDlsMat J, zun_block_solver_t* block, N_Vector tmp1,
           N_Vector tmp2);
int zun_kinsol_one_sided_differences_for_one_column(zun_block_solver_t* block, realtype delta,
                                                    int column_index, N_Vector jthCol);
int zun_kinsol_is_zero_column(realtype* col, int n);
int zun_kinsol_zero_column_jacobian_handling(zun_block_solver_t* block);
int zun_kin_setup_column_partition(zun_block_solver_t* block);
double zun_kinsol_calc_v1twwv2(const double* v1, const double* v2, const double* w, int n);
void zun_kin_make_Broyden_update(zun_block_solver_t* block, N_Vector b);
void zun_kin_make_sparse_Broyden_update(zun_block_solver_t* block, N_Vector b);
void zun_kin_make_modifiedBFGS_update(zun_block_solver_t* block, N_Vector b);

/* Linear step (zun_kinsol_linear.cpp). */
int zun_kin_factorize_jacobian(zun_block_solver_t* block);
int zun_kin_lsolve(KINMem kin_mem, N_Vector x, N_Vector b, realtype* sJpnorm, realtype* sFdotJp);
int zun_LU_factorization(zun_block_solver_t* block, SUNDlsMat matrix);
int zun_LU_solve(zun_block_solver_t* block, SUNDlsMat matrix, realtype* xd);
void zun_kinsol_reg_matrix(zun_block_solver_t* block);
void zun_regularize_and_do_condition_estimate_on_scaled_jacobian(zun_block_solver_t* block);

/* Step limiting (zun_kinsol_step_limit.cpp). */
void zun_kinsol_init_bounds(zun_block_solver_t* block);
void zun_kinsol_limit_step(KINMem kin_mem, N_Vector x, N_Vector b, realtype* sJpnorm,
                           realtype* sFdotJp);

/* Logging (zun_kinsol_log.cpp). */
void kin_err(int err_code, const char* module, const char* function, char* msg, void* eh_data);
void kin_info(const char* module, const char* function, char* msg, void* eh_data);
void zun_kinsol_print_progress(zun_block_solver_t* block, int logResidualOnlyFlag,
                               int convergence_flag);
zun_log_node_t zun_kinsol_solver_print_solve_start(zun_block_solver_t* block);
void zun_kinsol_solver_print_solve_end(zun_block_solver_t* block, zun_log_node_t node, int flag);
const char* zun_kinsol_flag_to_name(int flag);
void zun_kinsol_error_handling(zun_block_solver_t* block, int flag);
void zun_kinsol_linesearch_error_message(zun_block_solver_t* block, const char* msg);
void zun_kinsol_small_step_nonconv_info_message(zun_block_solver_t* block);
void zun_kinsol_log_jacobian_cond_nbr(zun_block_solver_t* block);
/* J_scale from J for the condition diagnostic (scaled by the residual scaling and
 * the variable magnitudes when residual scaling is on). */
void zun_kinsol_build_scaled_jacobian(zun_block_solver_t* block);
/* Largest scaled residual |f_scale[i]*fval[i]| (first index on ties, signed). */
void zun_kinsol_max_scaled_residual(zun_block_solver_t* block, const double* fval, double* value,
                                    int* index);

template <class Body>
int zun_kinsol_firewall(zun_block_solver_t* block, int error_code, Body&& body) {
    try {
        return body();
    } catch (const zun_trap_unwind& jump) {
        zun_kinsol_solver_t* s = zun_kinsol_state(block);
        if (!s->pending_trap_flag) {
            s->pending_trap_flag = 1;
            s->pending_trap_depth = jump.depth;
        }
        return error_code;
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (const std::exception& e) {
        zun_kinsol_report_exception(block, e.what());
        return error_code;
    } catch (...) {
        zun_kinsol_report_exception(block, "unknown exception");
        return error_code;
    }
}

#endif
