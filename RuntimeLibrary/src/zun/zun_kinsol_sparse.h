/* zun_kinsol_sparse: the sparse path of the Newton kind. A large block that declares
 * its dependency pattern keeps its Jacobian compressed by columns over that pattern,
 * evaluates it by compressed (column-group) differences and factorizes it with
 * SuiteSparse KLU. A Jacobian KLU finds singular, or one whose condition estimate
 * asks for regularization, is copied into the dense J for that Jacobian only, and
 * the dense singular handling (regularization, minimum-norm step) takes over.
 *
 * Path rule (decided once, at the first solve):
 *   dense  when experimental_mode has zun_block_solver_experimental_force_dense, or
 *          n < 2, or the block has no Jacobian callback or its dependency request
 *          fails, or an option needs the dense matrix (Jacobian modes other than
 *          one-sided or compressed differences, Broyden, sparse Broyden or
 *          modified-BFGS updates, the Jacobian check, the condition diagnostic);
 *   sparse when zun_block_solver_experimental_force_sparse is set, or when
 *          n >= zun_kinsol_sparse_min_size and the pattern holds at most
 *          zun_kinsol_sparse_max_density * n * n non-zeros;
 *   dense  otherwise.
 * On the sparse path the Jacobian's values always come from compressed differences
 * over the declared pattern (in the one-sided mode too: the same increments give the
 * same values inside the pattern), KLU's own row scaling stands in for the
 * equilibration option, the log shows "SparseJacobian" (the partition) in place of
 * "DependencyMatrix" and the Jacobian's non-zeros in place of the dense matrix. The
 * automatic thresholds were measured with bench_large_blocks: sparse is no slower
 * from n = 16 on, and faster for banded patterns up to 40% density; 64 and 10% keep
 * small blocks on the dense path and leave out patterns whose LU would fill in. */
#ifndef ZUN_KINSOL_SPARSE_H
#define ZUN_KINSOL_SPARSE_H

#include "zun_block_solver.h"

typedef struct zun_kinsol_sparse_t zun_kinsol_sparse_t;

/* Blocks from this size on may take the sparse path automatically. */
constexpr int zun_kinsol_sparse_min_size = 64;
/* Largest share of non-zeros in the pattern for the automatic sparse path. */
constexpr double zun_kinsol_sparse_max_density = 0.1;

/* Chooses the path at the block's first solve (once). On the sparse path the
 * column partition is set up from the pattern and has_compression_setup_flag is 1;
 * on the dense path the dense matrices exist afterwards. 0, or -1 when the dense
 * matrices cannot be allocated. */
int zun_kinsol_sparse_choose_path(zun_block_solver_t* block);
/* 1 while the block's current Jacobian is the sparse one (not the dense fallback). */
int zun_kinsol_sparse_active(zun_block_solver_t* block);
/* The linear setup of the sparse path: a new Jacobian, its factorization and the
 * scaling update the dense setup does after it. */
int zun_kinsol_sparse_lsetup(zun_block_solver_t* block);
/* x := J^-1 x with the KLU factors; 0, or -1 when KLU fails. */
int zun_kinsol_sparse_solve(zun_block_solver_t* block, double* x);
/* out := J v (trans 0) or J^T v (trans 1), for the sparse or the dense Jacobian. */
void zun_kinsol_jacobian_product(zun_block_solver_t* block, const double* v, double* out,
                                 int trans);
/* The regularization decision on a sparse Jacobian: when residual scaling had to use
 * its maximum factor the Jacobian moves to the dense fallback and 0 is returned, so
 * the dense condition estimate runs; else 1 (nothing more to do). */
int zun_kinsol_sparse_condition_handled(zun_block_solver_t* block);
/* Save and restore of the sparse Jacobian at completed integrator steps. */
void zun_kinsol_sparse_save(zun_block_solver_t* block);
void zun_kinsol_sparse_restore(zun_block_solver_t* block);
/* Allocates the dense matrices a deferred block lacks; 0, or -1 (logged). */
int zun_kinsol_ensure_dense(zun_block_solver_t* block);
void zun_kinsol_sparse_delete(zun_kinsol_sparse_t* sparse);

#endif
