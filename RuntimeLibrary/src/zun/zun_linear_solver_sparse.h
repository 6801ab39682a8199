/* zun_linear_solver_sparse: torn linear blocks. The four compressed-column parts
 * L, A12, A21, A22 of a torn block, the once-per-block sparsity of L^-1*A12, and the
 * assembly of the reduced coefficient matrix A = A22 - A21*L^-1*A12 into the block
 * solver's dense J using only structurally non-zero entries. */
#ifndef ZUN_LINEAR_SOLVER_SPARSE_H
#define ZUN_LINEAR_SOLVER_SPARSE_H

#include "zun_block_solver.h"

/* Requests of the block's structure function: in a dimensions mode it fills three
 * ints (nnz, columns, rows), otherwise the column pointers or row indices of the part. */
typedef enum {
    ZUN_BLOCK_JACOBIAN_L_DIMENSIONS = 0,
    ZUN_BLOCK_JACOBIAN_L_COLPTR = 1,
    ZUN_BLOCK_JACOBIAN_L_ROWIND = 4,
    ZUN_BLOCK_JACOBIAN_A12_DIMENSIONS = 8,
    ZUN_BLOCK_JACOBIAN_A12_COLPTR = 16,
    ZUN_BLOCK_JACOBIAN_A12_ROWIND = 32,
    ZUN_BLOCK_JACOBIAN_A21_DIMENSIONS = 64,
    ZUN_BLOCK_JACOBIAN_A21_COLPTR = 128,
    ZUN_BLOCK_JACOBIAN_A21_ROWIND = 256,
    ZUN_BLOCK_JACOBIAN_A22_DIMENSIONS = 512,
    ZUN_BLOCK_JACOBIAN_A22_COLPTR = 1024,
    ZUN_BLOCK_JACOBIAN_A22_ROWIND = 2048
} zun_block_solver_jacobian_structure_mode_t;

typedef enum { ZUN_MATRIX_DENSE = 0, ZUN_MATRIX_SPARSE_CSC = 1 } zun_matrix_type_t;

typedef struct zun_matrix_t {
    zun_matrix_type_t type;
} zun_matrix_t;

/* Compressed columns: the entries of column c are positions col_ptrs[c] ..
 * col_ptrs[c+1] - 1 of row_ind and x; rows are 0-based. */
typedef struct zun_matrix_sparse_csc_t {
    zun_matrix_t type; /* always ZUN_MATRIX_SPARSE_CSC */
    zun_int_t nbr_cols;
    zun_int_t nbr_rows;
    zun_int_t nnz;
    zun_int_t* col_ptrs; /* nbr_cols + 1 */
    zun_int_t* row_ind;  /* nnz */
    double* x;           /* nnz */
} zun_matrix_sparse_csc_t;

typedef struct zun_linear_solver_sparse_t {
    zun_matrix_sparse_csc_t* L;
    zun_matrix_sparse_csc_t* A12;
    zun_matrix_sparse_csc_t* A21;
    zun_matrix_sparse_csc_t* A22;
    zun_matrix_sparse_csc_t* M1;  /* L^-1 * A12 */
    zun_int_t** nz_patterns;      /* per A12 column: rows of L^-1*A12, ascending */
    zun_int_t** nz_pattern_sizes; /* per column and pattern row: parity of L's off-diagonals */
    zun_int_t** M1_patterns;      /* per column: M1 positions whose row has A21 entries */
    zun_int_t* nz_sizes;
    zun_int_t* M1_sizes;
    zun_int_t* nz_offsets; /* A12 columns + 1: first position of each column in M1 */
    double** work_x;       /* max_threads dense work vectors */
    zun_int_t max_threads; /* always 1 */
} zun_linear_solver_sparse_t;

/* A zero-filled CSC matrix; null when the record cannot be allocated. */
zun_matrix_sparse_csc_t* zun_linear_solver_create_sparse_matrix(zun_int_t rows, zun_int_t cols,
                                                                zun_int_t nnz);
void zun_linear_solver_delete_sparse_matrix(zun_matrix_sparse_csc_t* A);

/* Retrieves the structures of L, A12, A21, A22 through the structure callback; 0 or -1. */
int zun_linear_solver_init_sparse_matrices(zun_block_solver_t* block);

/* Creates the torn state of the block's linear solver, retrieves the structures and
 * computes the patterns and M1; 0 or -1 (the partial state is then released). */
int zun_linear_solver_sparse_setup(zun_block_solver_t* block);

/* Evaluates the values of the four parts and assembles A into J; 0, -1 or the
 * callback's failure code. */
int zun_linear_solver_sparse_compute_jacobian(zun_block_solver_t* block);

/* Frees the torn state; tolerates a missing state and missing parts. */
void zun_linear_solver_sparse_delete(zun_block_solver_t* block);

/* Helpers, each returning 0. */
int zun_linear_solver_sparse_compute_sparsity_backsolve_dfs(const zun_matrix_sparse_csc_t* L,
                                                            zun_int_t* nz_pattern, zun_int_t col,
                                                            zun_int_t* work, zun_int_t* nnz);
int zun_linear_solver_sparse_backsolve(const zun_matrix_sparse_csc_t* L,
                                       const zun_matrix_sparse_csc_t* B,
                                       const zun_int_t* nz_pattern,
                                       const zun_int_t* nz_pattern_sizes, zun_int_t nz_size,
                                       zun_int_t col, double* work);
int zun_linear_solver_sparse_multiply_column(const zun_matrix_sparse_csc_t* A,
                                             const zun_matrix_sparse_csc_t* B,
                                             const zun_int_t* nz_pattern, zun_int_t nz_size,
                                             zun_int_t B_col, double* C);
int zun_linear_solver_sparse_add_inplace(const zun_matrix_sparse_csc_t* A, double* C);
int zun_linear_solver_csc_to_dense(const zun_matrix_sparse_csc_t* A, double* x);

#endif
