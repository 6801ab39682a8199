/* zun_linear_solver_sparse: the torn form of a linear block. Once per block, a depth-
 * first search over the graph of L gives the non-zero rows of every column of
 * L^-1*A12; every assembly then forward-substitutes only along those rows and
 * subtracts only the A21 columns they touch, so its cost follows the structure. */
#include "zun_linear_solver_sparse.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "zun_linear_solver.h"
#include "zun_log.h"

namespace {

// Gives null both when the block has no solver state and when its torn structures have not been
// set up. The functions below use the result directly, so they expect
// zun_linear_solver_sparse_setup to have created the state first.
zun_linear_solver_sparse_t* sparse_state(zun_block_solver_t* block) {
    zun_linear_solver_t* s = static_cast<zun_linear_solver_t*>(block->solver);
    return s == nullptr ? nullptr : s->Jsp;
}

// A count of 0 still requests one element, because calloc(0) may return null and that would look
// like a failed allocation. The zero fill matters as well: pointer arrays start out as nulls,
// which free accepts if the state is released half built.
template <class T>
T* zeroed(size_t count) {
    return static_cast<T*>(std::calloc(count == 0 ? 1 : count, sizeof(T)));
}

struct part_request {
    const char* name;
    int dimensions, col_ptrs, row_ind;
};

// The order L, A12, A21, A22 must match the parts array in zun_linear_solver_init_sparse_matrices,
// which pairs the two by index.
const part_request part_requests[4] = {
    {"L", ZUN_BLOCK_JACOBIAN_L_DIMENSIONS, ZUN_BLOCK_JACOBIAN_L_COLPTR,
     ZUN_BLOCK_JACOBIAN_L_ROWIND},
    {"A12", ZUN_BLOCK_JACOBIAN_A12_DIMENSIONS, ZUN_BLOCK_JACOBIAN_A12_COLPTR,
     ZUN_BLOCK_JACOBIAN_A12_ROWIND},
    {"A21", ZUN_BLOCK_JACOBIAN_A21_DIMENSIONS, ZUN_BLOCK_JACOBIAN_A21_COLPTR,
     ZUN_BLOCK_JACOBIAN_A21_ROWIND},
    {"A22", ZUN_BLOCK_JACOBIAN_A22_DIMENSIONS, ZUN_BLOCK_JACOBIAN_A22_COLPTR,
     ZUN_BLOCK_JACOBIAN_A22_ROWIND},
};

// The message is formatted twice. Here "what" and "part" are filled in while %%s shrinks to %s,
// and zun_log_node then puts the block label there. For "dimensions" and "L" the intermediate text
// reads "... Jacobian dimensions (for L) in <block: %s> failed."
void log_structure_failure(zun_block_solver_t* block, const char* what, const char* part) {
    char fmt[160];
    std::snprintf(fmt, sizeof fmt,
                  "The method to retrieve the Jacobian %s (for %s) in <block: %%s> failed.", what,
                  part);
    zun_log_node(block->log, logError, "JacobianSparsity", fmt, block->label);
}

/* Asks for one part: dimensions (nnz, columns, rows), column pointers, row indices. A
 * part whose dimensions are all 0 is absent and stays null. 0 or -1. */
int retrieve_part(zun_block_solver_t* block, const part_request& request,
                  zun_matrix_sparse_csc_t** part) {
    zun_int_t dims[3] = {0, 0, 0};
    zun_int_t* dims_ptr = dims;
    if (block->Jacobian_structure(block->problem_data, nullptr, &dims_ptr, request.dimensions) !=
        0) {
        log_structure_failure(block, "dimensions", request.name);
        return -1;
    }
    // Only three zeros mean an absent part; one with rows and columns but no entries is still
    // created. The callback reports nnz, columns, rows while the create function takes rows,
    // columns, nnz, hence the reversed indices in the next call.
    if (dims[0] == 0 && dims[1] == 0 && dims[2] == 0) return 0;
    *part = zun_linear_solver_create_sparse_matrix(dims[2], dims[1], dims[0]);
    if (block->Jacobian_structure(block->problem_data, nullptr, &(*part)->col_ptrs,
                                  request.col_ptrs) != 0) {
        // The part already hangs in the torn state at this point, so nothing is freed here;
        // zun_linear_solver_sparse_setup releases everything after the -1.
        log_structure_failure(block, "column pointers", request.name);
        return -1;
    }
    if (block->Jacobian_structure(block->problem_data, nullptr, &(*part)->row_ind,
                                  request.row_ind) != 0) {
        log_structure_failure(block, "row indices", request.name);
        return -1;
    }
    return 0;
}

// For a column of L this count includes the diagonal entry.
zun_int_t column_length(const zun_matrix_sparse_csc_t* A, zun_int_t c) {
    return A->col_ptrs[c + 1] - A->col_ptrs[c];
}

/* The patterns of L^-1*A12, their parities, offsets and the M1 structure. */
void compute_patterns(zun_linear_solver_sparse_t* sp) {
    const zun_matrix_sparse_csc_t* L = sp->L;
    const zun_matrix_sparse_csc_t* A12 = sp->A12;
    // Without A12 there are no columns to solve for: the loops below do nothing and M1 becomes a
    // matrix with zero columns.
    const zun_int_t n_cols = A12 ? A12->nbr_cols : 0;
    const zun_int_t n_inner = L->nbr_cols;
    const zun_int_t n_work = std::max(n_inner, sp->A22 ? sp->A22->nbr_cols : 0);
    sp->nz_patterns = zeroed<zun_int_t*>(n_cols);
    sp->nz_pattern_sizes = zeroed<zun_int_t*>(n_cols);
    sp->M1_patterns = zeroed<zun_int_t*>(n_cols);
    sp->nz_sizes = zeroed<zun_int_t>(n_cols);
    sp->M1_sizes = zeroed<zun_int_t>(n_cols);
    // One element more than there are columns, so that the last offset holds the total entry count
    // of M1.
    sp->nz_offsets = zeroed<zun_int_t>(n_cols + 1);
    // zun_linear_solver_sparse_delete frees as many work vectors as this says, so it must match
    // the length of work_x.
    sp->max_threads = 1;
    sp->work_x = zeroed<double*>(1);
    sp->work_x[0] = zeroed<double>(n_work);
    zun_int_t* mark = zeroed<zun_int_t>(n_inner);
    zun_int_t* pattern = zeroed<zun_int_t>(n_inner + 1);

    for (zun_int_t c = 0; c < n_cols; ++c) {
        // -1 means not yet reached, and the search sets 1. The marks are reset for each column
        // because each A12 column has its own pattern.
        for (zun_int_t r = 0; r < n_inner; ++r) mark[r] = -1;
        zun_int_t size = 0;
        for (zun_int_t p = A12->col_ptrs[c]; p < A12->col_ptrs[c + 1]; ++p) {
            const zun_int_t r = A12->row_ind[p];
            // A row may already have been reached through an earlier entry. If column 0 of L has
            // rows 0 and 2 and this A12 column also has rows 0 and 2, the search from 0 records
            // both, and the entry for row 2 is then skipped, so no row appears twice.
            if (mark[r] == -1)
                zun_linear_solver_sparse_compute_sparsity_backsolve_dfs(L, pattern, r, mark, &size);
        }
        // The search records rows in visiting order, for example 0, 3, 1. Forward substitution
        // needs them ascending, since an unknown may be used only after all smaller rows have been
        // eliminated from it.
        std::sort(pattern, pattern + size);
        sp->nz_patterns[c] = zeroed<zun_int_t>(size);
        sp->nz_pattern_sizes[c] = zeroed<zun_int_t>(size);
        for (zun_int_t k = 0; k < size; ++k) {
            sp->nz_patterns[c][k] = pattern[k];
            // The diagonal is left out of the count. A column of L with 4 entries has 3
            // off-diagonals and gets parity 1; one with 3 entries has 2 and gets 0.
            sp->nz_pattern_sizes[c][k] = (column_length(L, pattern[k]) - 1) % 2;
        }
        sp->nz_sizes[c] = size;
        // A running sum: pattern sizes 2, 0, 3 give offsets 0, 2, 2, 5, and an empty column simply
        // repeats its offset.
        sp->nz_offsets[c + 1] = sp->nz_offsets[c] + size;
    }
    std::free(mark);
    std::free(pattern);

    sp->M1 = zun_linear_solver_create_sparse_matrix(L->nbr_rows, n_cols, sp->nz_offsets[n_cols]);
    const zun_matrix_sparse_csc_t* A21 = sp->A21;
    for (zun_int_t c = 0; c < n_cols; ++c) {
        const zun_int_t first = sp->nz_offsets[c];
        sp->M1->col_ptrs[c] = first;
        sp->M1_patterns[c] = zeroed<zun_int_t>(sp->nz_sizes[c]);
        // M1_patterns collects positions in M1's arrays, not row numbers, so that the
        // multiplication can read both the row and the value from one index.
        zun_int_t used = 0;
        for (zun_int_t k = 0; k < sp->nz_sizes[c]; ++k) {
            const zun_int_t row = sp->nz_patterns[c][k];
            sp->M1->row_ind[first + k] = row;
            // Only an initial value; each assembly overwrites it with the computed entry of
            // L^-1*A12.
            sp->M1->x[first + k] = 1.0;
            /* Products with an empty A21 column contribute nothing and are skipped. */
            if (A21 && row < A21->nbr_cols && column_length(A21, row) > 0)
                sp->M1_patterns[c][used++] = first + k;
        }
        sp->M1_sizes[c] = used;
    }
    sp->M1->col_ptrs[n_cols] = sp->nz_offsets[n_cols];
}

// The doubled percent signs survive the first formatting, which inserts only the name; zun_log_fmt
// then fills in the three counts. Absent parts are passed as null and leave no line.
void log_part(zun_log_t* log, zun_log_node_t node, const char* name,
              const zun_matrix_sparse_csc_t* A) {
    if (A == nullptr) return;
    char fmt[160];
    std::snprintf(fmt, sizeof fmt,
                  "Torn matrix %s <numberOfColumns: %%d> <numberOfRows: %%d> "
                  "<nonZeroElements: %%d>",
                  name);
    zun_log_fmt(log, node, logInfo, fmt, A->nbr_cols, A->nbr_rows, A->nnz);
}

}  // namespace

zun_matrix_sparse_csc_t* zun_linear_solver_create_sparse_matrix(zun_int_t rows, zun_int_t cols,
                                                                zun_int_t nnz) {
    zun_matrix_sparse_csc_t* A = zeroed<zun_matrix_sparse_csc_t>(1);
    if (A == nullptr) return nullptr;
    A->type.type = ZUN_MATRIX_SPARSE_CSC;
    A->nbr_rows = rows;
    A->nbr_cols = cols;
    A->nnz = nnz;
    // The extra element closes the last column, so col_ptrs[c + 1] can be read for every column
    // without a special case.
    A->col_ptrs = zeroed<zun_int_t>(static_cast<size_t>(cols) + 1);
    A->row_ind = zeroed<zun_int_t>(nnz);
    A->x = zeroed<double>(nnz);
    return A;
}

void zun_linear_solver_delete_sparse_matrix(zun_matrix_sparse_csc_t* A) {
    if (A == nullptr) return;
    std::free(A->col_ptrs);
    std::free(A->row_ind);
    std::free(A->x);
    std::free(A);
}

int zun_linear_solver_init_sparse_matrices(zun_block_solver_t* block) {
    if (block->Jacobian_structure == nullptr) {
        zun_log_node(block->log, logError, "MissingJacobianSparsity",
                     "The method to compute the Jacobian structure is missing in <block: %s>.",
                     block->label);
        return -1;
    }
    zun_linear_solver_sparse_t* sp = sparse_state(block);
    // The four parts are requested in turn and the first failure stops the loop. Parts retrieved
    // by then remain in the state, and the caller has to release them.
    zun_matrix_sparse_csc_t** parts[4] = {&sp->L, &sp->A12, &sp->A21, &sp->A22};
    for (int i = 0; i < 4; ++i)
        if (retrieve_part(block, part_requests[i], parts[i]) != 0) return -1;
    return 0;
}

int zun_linear_solver_sparse_setup(zun_block_solver_t* block) {
    zun_linear_solver_t* s = static_cast<zun_linear_solver_t*>(block->solver);
    s->Jsp = zeroed<zun_linear_solver_sparse_t>(1);
    zun_linear_solver_sparse_t* sp = s->Jsp;
    // The delete function also sets s->Jsp back to null, so after a failure the solver holds no
    // half-filled torn state.
    if (zun_linear_solver_init_sparse_matrices(block) != 0) {
        zun_linear_solver_sparse_delete(block);
        return -1;
    }
    // Two shapes are accepted. With L, the patterns for the Schur complement are prepared; with
    // A22 alone, A22 itself is the coefficient matrix and no patterns are needed. Having neither
    // leaves nothing to assemble and is an error.
    if (sp->L) {
        compute_patterns(sp);
    } else if (sp->A22 == nullptr) {
        zun_log_node(block->log, logError, "JacobianSparsity",
                     "Failed to retrieve the sparsity structure of the Jacobian in <block: %s>.",
                     block->label);
        zun_linear_solver_sparse_delete(block);
        return -1;
    }
    if (block->callbacks->log_options.log_level > 3) {
        zun_log_node_t node = zun_log_enter_fmt(block->log, logInfo, "LinearSparsity",
                                                "Sparsity information in <block:%s>", block->label);
        log_part(block->log, node, "L", sp->L);
        log_part(block->log, node, "A12", sp->A12);
        log_part(block->log, node, "A21", sp->A21);
        log_part(block->log, node, "A22", sp->A22);
        log_part(block->log, node, "L^(-1)A12", sp->M1);
        zun_log_leave(block->log, node);
    }
    return 0;
}

int zun_linear_solver_sparse_compute_jacobian(zun_block_solver_t* block) {
    if (block->Jacobian == nullptr) {
        zun_log_node(block->log, logError, "MissingJacobian",
                     "The method to compute the Jacobian is missing in <block: %s>.", block->label);
        return -1;
    }
    zun_linear_solver_sparse_t* sp = sparse_state(block);
    void* pd = block->problem_data;
    // The codes are combined bitwise, so the remaining parts are still evaluated after one fails
    // and the returned number can be a mixture: 1 and 2 give 3. J is not touched until all
    // evaluations have succeeded.
    int result = 0;
    if (sp->L) {
        result |= block->Jacobian(pd, nullptr, &sp->L->x, ZUN_BLOCK_JACOBIAN_L_VALUES);
        if (sp->A12)
            result |= block->Jacobian(pd, nullptr, &sp->A12->x, ZUN_BLOCK_JACOBIAN_A12_VALUES);
        if (sp->A21)
            result |= block->Jacobian(pd, nullptr, &sp->A21->x, ZUN_BLOCK_JACOBIAN_A21_VALUES);
    }
    if (sp->A22) result |= block->Jacobian(pd, nullptr, &sp->A22->x, ZUN_BLOCK_JACOBIAN_A22_VALUES);
    if (result != 0) {
        zun_log_node(block->log, logError, "Jacobian",
                     "Failed to evaluate the sparse Jacobian in <block: %s>.", block->label);
        return result;
    }
    double* J = block->J->data;
    // J is stored by columns and A22 is taken to be square, since its column count serves as the
    // stride. With 3 columns, row 1 of column 2 lands at index 2*3 + 1 = 7.
    if (sp->L == nullptr) {
        const zun_matrix_sparse_csc_t* A22 = sp->A22;
        for (zun_int_t c = 0; c < A22->nbr_cols; ++c)
            for (zun_int_t p = A22->col_ptrs[c]; p < A22->col_ptrs[c + 1]; ++p)
                J[static_cast<size_t>(c) * A22->nbr_cols + A22->row_ind[p]] = A22->x[p];
        return 0;
    }
    const int n = block->n;
    // The steps below only subtract from and add to J, so values from the previous assembly must
    // be cleared first.
    std::memset(J, 0, sizeof(double) * n * n);
    // Each column of L must store its diagonal as its first entry, because that position is
    // inverted here and read as the pivot in the substitution. A stored 4 becomes 0.25, which
    // turns every later division into a multiplication.
    zun_matrix_sparse_csc_t* L = sp->L;
    /* The stored diagonal becomes its reciprocal; the values are fetched anew above. */
    for (zun_int_t k = 0; k < L->nbr_cols; ++k) L->x[L->col_ptrs[k]] = 1.0 / L->x[L->col_ptrs[k]];
    // This vector must be all zero whenever a column starts. It is allocated zeroed, and the loop
    // below restores that state after each column.
    double* work = sp->work_x[0];
    const zun_int_t n_cols = sp->A12 ? sp->A12->nbr_cols : 0;
    for (zun_int_t c = 0; c < n_cols; ++c) {
        zun_linear_solver_sparse_backsolve(L, sp->A12, sp->nz_patterns[c], sp->nz_pattern_sizes[c],
                                           sp->nz_sizes[c], c, work);
        double* m1 = sp->M1->x + sp->nz_offsets[c];
        for (zun_int_t k = 0; k < sp->nz_sizes[c]; ++k) {
            const zun_int_t row = sp->nz_patterns[c][k];
            m1[k] = work[row];
            // Clearing just the pattern rows is enough: the pattern holds every row the
            // substitution can write, since the search followed all entries of L. A leftover value
            // would leak into the next column's solution.
            work[row] = 0.0;
        }
        if (sp->A21)
            zun_linear_solver_sparse_multiply_column(sp->A21, sp->M1, sp->M1_patterns[c],
                                                     sp->M1_sizes[c], c, J);
    }
    if (sp->A22) zun_linear_solver_sparse_add_inplace(sp->A22, J);
    return 0;
}

void zun_linear_solver_sparse_delete(zun_block_solver_t* block) {
    zun_linear_solver_t* s = static_cast<zun_linear_solver_t*>(block->solver);
    if (s == nullptr || s->Jsp == nullptr) return;
    zun_linear_solver_sparse_t* sp = s->Jsp;
    // The per-column arrays are counted by A12, so they have to be freed before A12 is. A12 can
    // exist while those arrays are still null, when retrieving a later part failed, hence the
    // tests in the loop.
    const zun_int_t n_cols = sp->A12 ? sp->A12->nbr_cols : 0;
    for (zun_int_t c = 0; c < n_cols; ++c) {
        if (sp->nz_patterns) std::free(sp->nz_patterns[c]);
        if (sp->nz_pattern_sizes) std::free(sp->nz_pattern_sizes[c]);
        if (sp->M1_patterns) std::free(sp->M1_patterns[c]);
    }
    std::free(sp->nz_patterns);
    std::free(sp->nz_pattern_sizes);
    std::free(sp->M1_patterns);
    std::free(sp->nz_sizes);
    std::free(sp->M1_sizes);
    std::free(sp->nz_offsets);
    if (sp->work_x)
        for (zun_int_t t = 0; t < sp->max_threads; ++t) std::free(sp->work_x[t]);
    std::free(sp->work_x);
    zun_linear_solver_delete_sparse_matrix(sp->L);
    zun_linear_solver_delete_sparse_matrix(sp->A12);
    zun_linear_solver_delete_sparse_matrix(sp->A21);
    zun_linear_solver_delete_sparse_matrix(sp->A22);
    zun_linear_solver_delete_sparse_matrix(sp->M1);
    std::free(sp);
    // With the pointer null again, a second call returns at once.
    s->Jsp = nullptr;
}

/* The recursion depth is bounded by the number of L columns. */
int zun_linear_solver_sparse_compute_sparsity_backsolve_dfs(const zun_matrix_sparse_csc_t* L,
                                                            zun_int_t* nz_pattern, zun_int_t col,
                                                            zun_int_t* work, zun_int_t* nnz) {
    // The column is recorded and marked before its entries are followed, so its own diagonal entry
    // is seen as visited and does not cause endless recursion. Sorting is left to the caller.
    nz_pattern[(*nnz)++] = col;
    work[col] = 1;
    for (zun_int_t p = L->col_ptrs[col]; p < L->col_ptrs[col + 1]; ++p) {
        const zun_int_t r = L->row_ind[p];
        if (work[r] == -1)
            zun_linear_solver_sparse_compute_sparsity_backsolve_dfs(L, nz_pattern, r, work, nnz);
    }
    return 0;
}

/* Forward substitution along the pattern; L's diagonal already holds reciprocals. The
 * off-diagonal loop is unrolled by two, the parity telling whether an odd entry
 * comes first. */
int zun_linear_solver_sparse_backsolve(const zun_matrix_sparse_csc_t* L,
                                       const zun_matrix_sparse_csc_t* B,
                                       const zun_int_t* nz_pattern,
                                       const zun_int_t* nz_pattern_sizes, zun_int_t nz_size,
                                       zun_int_t col, double* work) {
    // Column col of B is scattered into the dense vector. Pattern rows that B does not store must
    // already be 0, because the updates below subtract from them.
    for (zun_int_t p = B->col_ptrs[col]; p < B->col_ptrs[col + 1]; ++p)
        work[B->row_ind[p]] = B->x[p];
    for (zun_int_t i = 0; i < nz_size; ++i) {
        const zun_int_t k = nz_pattern[i];
        zun_int_t p = L->col_ptrs[k];
        const zun_int_t end = L->col_ptrs[k + 1];
        // With L having 2 on the diagonal and 4 below it, and a right-hand side of 6 in row 0, the
        // stored reciprocal 0.5 gives y = 3, and row 1 then becomes 0 - 4*3 = -12 before its own
        // turn.
        const double y = L->x[p] * work[k];
        work[k] = y;
        ++p;
        // Taking the odd entry first leaves an even number for the loop. Without this step, a
        // column with 3 off-diagonals would make the loop read p + 1 beyond its end.
        if (nz_pattern_sizes[i] == 1) {
            work[L->row_ind[p]] -= L->x[p] * y;
            ++p;
        }
        for (; p < end; p += 2) {
            work[L->row_ind[p]] -= L->x[p] * y;
            work[L->row_ind[p + 1]] -= L->x[p + 1] * y;
        }
    }
    return 0;
}

int zun_linear_solver_sparse_multiply_column(const zun_matrix_sparse_csc_t* A,
                                             const zun_matrix_sparse_csc_t* B,
                                             const zun_int_t* nz_pattern, zun_int_t nz_size,
                                             zun_int_t B_col, double* C) {
    // C is stored by columns with A's row count as stride, so for J the rows of A21 must equal the
    // block size.
    double* c_col = C + static_cast<size_t>(B_col) * A->nbr_rows;
    for (zun_int_t i = 0; i < nz_size; ++i) {
        const zun_int_t pos = nz_pattern[i];
        // The row of an entry in B selects the column of A it multiplies. An entry 3 in row r
        // meeting a 2 in row 1 of A's column r lowers row 1 of the result column by 6.
        const zun_int_t r = B->row_ind[pos];
        const double v = B->x[pos];
        for (zun_int_t q = A->col_ptrs[r]; q < A->col_ptrs[r + 1]; ++q)
            c_col[A->row_ind[q]] -= A->x[q] * v;
    }
    return 0;
}

// Adds to what C already holds, with A's column count as stride, so A must be square and as large
// as C.
int zun_linear_solver_sparse_add_inplace(const zun_matrix_sparse_csc_t* A, double* C) {
    for (zun_int_t c = 0; c < A->nbr_cols; ++c)
        for (zun_int_t p = A->col_ptrs[c]; p < A->col_ptrs[c + 1]; ++p)
            C[static_cast<size_t>(c) * A->nbr_cols + A->row_ind[p]] += A->x[p];
    return 0;
}

// The whole target is cleared first, and the stride is the row count, so rectangular matrices work
// too: with 2 rows, row 0 of column 1 goes to index 2. Duplicate entries overwrite each other
// here, whereas zun_linear_solver_sparse_add_inplace sums them.
int zun_linear_solver_csc_to_dense(const zun_matrix_sparse_csc_t* A, double* x) {
    std::memset(x, 0, sizeof(double) * A->nbr_rows * A->nbr_cols);
    for (zun_int_t c = 0; c < A->nbr_cols; ++c)
        for (zun_int_t p = A->col_ptrs[c]; p < A->col_ptrs[c + 1]; ++p)
            x[static_cast<size_t>(c) * A->nbr_rows + A->row_ind[p]] = A->x[p];
    return 0;
}
