/* zun_kinsol_sparse: the Newton kind's sparse path (rule and mapping in the header).
 * KLU receives only arrays: no callback of ours ever runs inside a KLU frame. */
#include "zun_kinsol_sparse.h"

#include <klu.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "zun_kinsol_internal.h"
#include "zun_linear_algebra.h"

namespace {

/* The KLU handles of one block: symbolic analysis of the pattern (once) and the
 * numeric factors of the current Jacobian. */
class klu_factors {
public:
    // klu_analyze, klu_factor and klu_solve all read their settings from common_, so the defaults
    // must be in place before the first call.
    klu_factors() { klu_defaults(&common_); }
    // Both frees take common_, so they run here while that member is still alive. Either handle
    // may be null, after a failed analysis or factorization.
    ~klu_factors() {
        if (numeric_ != nullptr) klu_free_numeric(&numeric_, &common_);
        if (symbolic_ != nullptr) klu_free_symbolic(&symbolic_, &common_);
    }
    // The object owns two raw KLU handles; a copy would free them a second time.
    klu_factors(const klu_factors&) = delete;
    klu_factors& operator=(const klu_factors&) = delete;

    // Runs once per object, because symbolic_ is overwritten without a free. The analysis depends
    // on the pattern alone, so later factor calls with new values reuse it, provided colptr and
    // rowind stay unchanged.
    bool analyze(int n, int* colptr, int* rowind) {
        symbolic_ = klu_analyze(n, colptr, rowind, &common_);
        return symbolic_ != nullptr;
    }
    /* 0 factorized, 1 singular, -1 any other failure (memory). */
    int factor(int* colptr, int* rowind, double* values) {
        // The old factors go first, and klu_free_numeric sets the pointer to null. After a failed
        // klu_factor no stale factors remain, and solve reports failure instead of using them.
        if (numeric_ != nullptr) klu_free_numeric(&numeric_, &common_);
        numeric_ = klu_factor(colptr, rowind, values, symbolic_, &common_);
        if (numeric_ != nullptr) return 0;
        // With KLU's default settings a singular matrix gives no numeric object, so only the
        // status tells it from a memory failure. The caller answers 1 with the dense fallback and
        // -1 with an error.
        return common_.status == KLU_SINGULAR ? 1 : -1;
    }
    bool factored() const { return numeric_ != nullptr; }
    bool solve(int n, double* x) {
        // Solves in place for one right-hand side with leading dimension n: x enters as the
        // right-hand side and leaves as the solution. KLU returns 1 on success.
        return numeric_ != nullptr && klu_solve(symbolic_, numeric_, n, 1, x, &common_) == 1;
    }

private:
    klu_common common_;
    klu_symbolic* symbolic_ = nullptr;
    klu_numeric* numeric_ = nullptr;
};

}  // namespace

// Sparse state of one block. The pattern, the column partition and the symbolic analysis are made
// once in zun_kinsol_sparse_choose_path; values and numeric factors change with each Jacobian.
struct zun_kinsol_sparse_t {
    int n = 0;
    // 1 while the dense J stands in for the current Jacobian. move_to_dense sets it, the next
    // setup clears it, and a restore brings back the saved setting.
    int dense_active = 0;
    int saved_dense_active = 0;
    // Column j owns positions colptr[j] up to, but not including, colptr[j + 1] of rowind and
    // values. With rows {0,2}, {} and {1} in three columns, colptr is 0,2,2,3 and rowind is 0,2,1.
    std::vector<int> colptr, rowind;
    std::vector<double> values, saved_values;
    klu_factors klu;
    // Holds raw pointers into colptr, rowind and values, so none of these vectors may be resized
    // once the view is filled.
    zun_sparse_jacobian_view_t view{};
};

namespace {

// True when an option rules out the sparse path. Only one-sided and compressed differences pass
// the mode test, and even then a Broyden update, an experimental update, the Jacobian check or the
// condition diagnostic each turns the block back to dense.
bool options_need_dense(const zun_block_solver_options_t* o) {
    const int mode = o->jacobian_calculation_mode;
    const int updates = zun_block_solver_experimental_Sparse_Broyden |
                        zun_block_solver_experimental_use_modifiedBFGS;
    return (mode != zun_onesided_diffs_jacobian_calculation_mode &&
            mode != zun_compression_jacobian_calculation_mode) ||
           o->jacobian_update_mode == zun_broyden_jacobian_update_mode ||
           (o->experimental_mode & updates) != 0 || o->block_jacobian_check != 0 ||
           o->check_jac_cond_flag != 0;
}

/* The declared pattern as compressed columns, through a dense dependency matrix that
 * lives only during this call (calloc: the pages the block does not write stay
 * unallocated). False when the block does not answer the request. */
bool read_pattern(zun_block_solver_t* block, std::vector<int>& colptr, std::vector<int>& rowind) {
    const int n = block->n;
    struct freed {
        // Frees the matrix on each way out of read_pattern, including the early return after a
        // failed callback.
        double* p;
        ~freed() { std::free(p); }
    } dense{static_cast<double*>(std::calloc(static_cast<size_t>(n) * n, sizeof(double)))};
    if (dense.p == nullptr) return false;
    std::vector<double*> cols(n);
    // The callback gets one pointer per column into a single contiguous block. The size_t cast
    // keeps the offset j * n from overflowing int for large n.
    for (int j = 0; j < n; ++j) cols[j] = dense.p + static_cast<size_t>(j) * n;
    if (block->Jacobian(block->problem_data, nullptr, cols.data(), ZUN_BLOCK_JACOBIAN_DEPENDENCY) != 0)
        return false;
    // Starts with the single entry 0 and gains one end position per column, so it finishes with n
    // + 1 entries even when columns are empty.
    colptr.assign(1, 0);
    rowind.clear();
    for (int j = 0; j < n; ++j) {
        const double* col = cols[j];
        // i is shared by both loops: for n = 20 the first handles rows 0-7 and 8-15, the second
        // rows 16-19. Rows are therefore listed in ascending order, each at most once per column.
        int i = 0;
        /* Runs of eight zeros are skipped as a whole: the pattern is mostly zero. */
        for (; i + 8 <= n; i += 8) {
            bool any = false;
            for (int k = 0; k < 8; ++k) any |= col[i + k] != 0.0;
            if (!any) continue;
            for (int k = 0; k < 8; ++k)
                if (col[i + k] != 0.0) rowind.push_back(i + k);
        }
        for (; i < n; ++i)
            if (col[i] != 0.0) rowind.push_back(i);
        colptr.push_back(static_cast<int>(rowind.size()));
    }
    return true;
}

/* The greedy column partition of the dense path, on the compressed pattern: a column
 * joins the current group when it shares no row with the columns already in it. */
void partition_columns(zun_block_solver_t* block, const zun_kinsol_sparse_t& sp) {
    zun_kinsol_solver_t* s = zun_kinsol_state(block);
    const int n = block->n;
    // row_group[i] holds the last group that claimed row i. Comparing it with the current number
    // makes older marks stale by themselves, so the array needs no clearing between groups.
    std::vector<int> row_group(n, 0), assigned(n, 0);
    int remaining = n, group = 0, position = 0;
    // Each round takes at least the first unassigned column, since no row carries the new group
    // number yet, so the loop ends. For columns with rows {0}, {0,1} and {2}, round 1 takes
    // columns 0 and 2 and round 2 takes column 1: the groups become 1,1,2 and the indices 0,2,1.
    while (remaining > 0) {
        group += 1;
        for (int j = 0; j < n; ++j) {
            if (assigned[j]) continue;
            bool shares = false;
            for (int p = sp.colptr[j]; p < sp.colptr[j + 1] && !shares; ++p)
                shares = row_group[sp.rowind[p]] == group;
            if (shares) continue;
            for (int p = sp.colptr[j]; p < sp.colptr[j + 1]; ++p) row_group[sp.rowind[p]] = group;
            // Members of a group sit next to each other in these arrays. sparse_differences relies
            // on that: it detects the end of a group by comparing neighbouring entries.
            s->jac_compression_groups[position] = group;
            s->jac_compression_group_index[position] = j;
            position += 1;
            assigned[j] = 1;
            remaining -= 1;
        }
    }
}

/* The current sparse Jacobian into the dense J, which takes over for this Jacobian. */
int move_to_dense(zun_block_solver_t* block) {
    zun_kinsol_sparse_t* sp = zun_kinsol_state(block)->sparse;
    if (zun_kinsol_ensure_dense(block) != 0) return -1;
    // Only pattern entries are copied below, so values left from an earlier dense Jacobian have to
    // be cleared first.
    SUNDlsMat_SetToZero(block->J);
    for (int j = 0; j < sp->n; ++j)
        for (int p = sp->colptr[j]; p < sp->colptr[j + 1]; ++p)
            block->J->cols[j][sp->rowind[p]] = sp->values[p];
    // Set only after the copy: when the allocation fails the sparse Jacobian stays the active one.
    sp->dense_active = 1;
    return 0;
}

/* The compressed differences over the pattern, the sparse form of the dense path's
 * compression mode (the same increments, the same base evaluation). */
int sparse_differences(zun_block_solver_t* block) {
    const clock_t start = zun_block_solver_start_clock(block);
    zun_kinsol_solver_t* s = zun_kinsol_state(block);
    zun_kinsol_sparse_t* sp = s->sparse;
    KINMem mem = zun_kinsol_mem(block);
    const int n = block->n;
    s->kin_jac_update_time = block->cur_time;
    block->nb_jevals += 1;
    kin_char_log(s, 'J');
    if (zun_kinsol_log_level(block) > 5) {
        char text[64];
        std::snprintf(text, sizeof text, "Updating Jacobian (evaluations: %d)", block->nb_jevals);
        zun_log_node(block->log, logInfo, "Progress", "<source:%s><block:%s><message:%s>",
                     "zun_kinsol_solver", block->label, text);
    }
    // ud points into kin_y itself, so writing to it perturbs the vector that the residual reads.
    double* ud = N_VGetArrayPointer(s->kin_y);
    const double* fud = N_VGetArrayPointer(mem->kin_fval);
    // Evaluates the base residual again at the unperturbed point. The differences below subtract
    // kin_fval, so it has to belong to the current kin_y.
    int result = zun_kinsol_residual(block, s->kin_y, mem->kin_fval);
    if (result == 0) {
        const double delta = block->options->jacobian_finite_difference_delta;
        double* saved = N_VGetArrayPointer(s->work_vector2);
        double* incs = N_VGetArrayPointer(s->work_vector);
        const double* f1 = N_VGetArrayPointer(mem->kin_vtemp1);
        const double* yscale = N_VGetArrayPointer(s->kin_y_scale);
        std::memcpy(saved, ud, sizeof(double) * n);
        int group_start = 0;
        // Walks the partition, perturbing columns until a group is complete, then evaluates once
        // for the whole group. With groups 1,1,2, k = 0 only perturbs, k = 1 evaluates for two
        // columns and k = 2 for the third: two evaluations instead of three, besides the base one.
        for (int k = 0; k < n && result == 0; ++k) {
            const int c = s->jac_compression_group_index[k];
            const double uc = ud[c];
            const double inc = zun_kinsol_compression_increment(block, c, uc, yscale[c], delta);
            ud[c] = uc + inc;
            incs[c] = inc;
            if (k < n - 1 && s->jac_compression_groups[k + 1] == s->jac_compression_groups[k])
                continue;
            result = zun_kinsol_residual(block, s->kin_y, mem->kin_vtemp1);
            // The saved values are copied back because subtracting the increment could leave a
            // rounding error. This comes before the result check, so a failed evaluation also
            // leaves kin_y unperturbed.
            for (int g = group_start; g <= k; ++g) ud[s->jac_compression_group_index[g]] =
                saved[s->jac_compression_group_index[g]];
            if (result != 0) break;
            for (int g = group_start; g <= k; ++g) {
                const int cc = s->jac_compression_group_index[g];
                for (int p = sp->colptr[cc]; p < sp->colptr[cc + 1]; ++p) {
                    const int i = sp->rowind[p];
                    // Columns of one group share no row, so the change in row i comes from column
                    // cc alone. With a base of 2.0, a perturbed residual of 2.5 and an increment
                    // of 0.25 the entry is 2.0.
                    sp->values[p] = (f1[i] - fud[i]) / incs[cc];
                }
            }
            group_start = k + 1;
        }
    }
    /* A Jacobian that is not finite cannot give a step: the evaluation failed. */
    for (size_t p = 0; p < sp->values.size() && result == 0; ++p)
        if (!std::isfinite(sp->values[p])) result = 1;
    if (result == 0 && zun_kinsol_log_level(block) > 3) {
        zun_log_node_t node =
            zun_log_enter_fmt(block->log, logInfo, "JacobianUpdated", "<block:%s>", block->label);
        if (zun_kinsol_log_level(block) > 5)
            zun_log_reals(block->log, node, logInfo, "jacobian_nonzeros", sp->values.data(),
                          static_cast<int>(sp->values.size()));
        zun_log_leave(block->log, node);
    }
    block->jac_eval_time += zun_block_solver_elapsed_time(block, start);
    return result;
}

/* KLU factors of the sparse Jacobian; a singular one goes to the dense handling. */
int sparse_factorize(zun_block_solver_t* block) {
    const clock_t start = zun_block_solver_start_clock(block);
    zun_kinsol_solver_t* s = zun_kinsol_state(block);
    zun_kinsol_sparse_t* sp = s->sparse;
    // 'N' is LAPACK's mark for a matrix without equilibration: the values go to KLU as they are
    // and KLU scales rows internally.
    s->equed = 'N';
    const int status = sp->klu.factor(sp->colptr.data(), sp->rowind.data(), sp->values.data());
    block->factorization_time += zun_block_solver_elapsed_time(block, start);
    if (status == 0) {
        s->J_is_singular_flag = 0;
        s->factorization_valid_flag = 1;
        return 0;
    }
    if (status < 0) {
        zun_log_node(block->log, logError, "SparseFactorization",
                     "Sparse factorization of the Jacobian failed in <block: %s>", block->label);
        return -1;
    }
    if (zun_kinsol_log_level(block) > 4)
        zun_log_node(block->log, logInfo, "SparseSingularJacobian",
                     "Sparse factorization found the Jacobian singular, using the dense singular "
                     "handling in <block: %s>",
                     block->label);
    // The copy has to precede the dense factorization, which works on block->J. From here on
    // dense_active is 1, so products and the condition check also use the dense matrix.
    if (move_to_dense(block) != 0) return -1;
    return zun_kin_factorize_jacobian(block);
}

}  // namespace

// Tests only what is known before options and pattern are looked at. A deferred block can still
// turn out dense, and choose_path then allocates its matrices through zun_kinsol_ensure_dense.
int zun_kinsol_sparse_defers_dense(int n, int has_pattern_callback) {
    return has_pattern_callback && n >= zun_kinsol_sparse_min_size;
}

const zun_sparse_jacobian_view_t* zun_kinsol_sparse_jacobian(const zun_block_solver_t* block) {
    // The kind is checked before the cast, since block->solver is a zun_kinsol_solver_t only for
    // this kind of solver.
    if (block->kind_ops != &zun_kinsol_solver_ops || block->solver == nullptr) return nullptr;
    const zun_kinsol_sparse_t* sp = static_cast<const zun_kinsol_solver_t*>(block->solver)->sparse;
    return sp != nullptr && !sp->dense_active ? &sp->view : nullptr;
}

// Can be called repeatedly: only null matrices are created, and existing ones keep their contents.
// After a failure the matrices already made stay in place, and a later call goes on from there.
int zun_kinsol_ensure_dense(zun_block_solver_t* block) {
    zun_kinsol_solver_t* s = zun_kinsol_state(block);
    const int n = block->n;
    if (n <= 0) return 0;
    auto make = [n](SUNDlsMat& m) {
        if (m == nullptr) {
            m = SUNDlsMat_NewDenseMat(n, n);
            // A new SUNDIALS dense matrix has uninitialized entries, so it is cleared before use.
            if (m != nullptr) SUNDlsMat_SetToZero(m);
        }
        return m != nullptr;
    };
    bool ok = make(block->J) && make(block->J_scale) && make(s->JTJ) && make(s->J_LU) &&
              make(s->J_sing) && make(s->J_Dependency);
    if (ok && s->saved_state != nullptr)
        ok = make(s->saved_state->J) && make(s->saved_state->J_modified);
    if (ok && s->dgesdd_work == nullptr) {
        // The workspace grows with the square of n: for n = 100 it is 100 * 704 = 70400 doubles.
        s->dgesdd_lwork = n * (7 * n + 4);
        s->dgesdd_work = static_cast<double*>(std::calloc(static_cast<size_t>(s->dgesdd_lwork),
                                                          sizeof(double)));
        ok = s->dgesdd_work != nullptr;
    }
    if (ok) return 0;
    zun_log_node(block->log, logError, "MemoryAllocationFailed",
                 "Could not allocate memory for block solver");
    return -1;
}

int zun_kinsol_sparse_choose_path(zun_block_solver_t* block) {
    zun_kinsol_solver_t* s = zun_kinsol_state(block);
    if (s->path_decided) return 0;
    s->path_decided = 1;
    const zun_block_solver_options_t* o = block->options;
    const int n = block->n;
    const int forced = (o->experimental_mode & zun_block_solver_experimental_force_sparse) != 0;
    // Forcing sparse lifts only the size and density limits; the callback, n >= 2 and the option
    // test still apply. When both force flags are set, dense wins.
    bool sparse = !(o->experimental_mode & zun_block_solver_experimental_force_dense) && n >= 2 &&
                  block->Jacobian != nullptr && !options_need_dense(o) &&
                  (forced || n >= zun_kinsol_sparse_min_size);
    zun_kinsol_sparse_t* sp = nullptr;
    if (sparse) {
        sp = new (std::nothrow) zun_kinsol_sparse_t;
        sparse = sp != nullptr && read_pattern(block, sp->colptr, sp->rowind);
    }
    // The density is known only once the pattern has been read. For n = 100 at most 1000 non-zeros
    // pass.
    if (sparse && !forced)
        sparse = static_cast<double>(sp->rowind.size()) <=
                 zun_kinsol_sparse_max_density * static_cast<double>(n) * n;
    if (sparse) sparse = sp->klu.analyze(n, sp->colptr.data(), sp->rowind.data());
    if (!sparse) {
        // sp may be null here, or hold a partly filled pattern; delete copes with both. s->sparse
        // has not been set yet, so no pointer to it is left behind.
        delete sp;
        return zun_kinsol_ensure_dense(block);
    }
    sp->n = n;
    // The values get their final size before the view takes their address.
    sp->values.assign(sp->rowind.size(), 0.0);
    sp->view = zun_sparse_jacobian_view_t{n, sp->colptr.data(), sp->rowind.data(), sp->values.data()};
    // The solver state holds the object from here on; zun_kinsol_sparse_delete frees it.
    s->sparse = sp;
    partition_columns(block, *sp);
    s->has_compression_setup_flag = 1;
    const int level = zun_kinsol_log_level(block);
    if (level > 3) {
        zun_log_node_t node = zun_log_enter_fmt(
            block->log, logInfo, "SparseJacobian",
            "Sparse factorization of <block: %s> with <nonzeros: %d> of <size: %d>", block->label,
            static_cast<int>(sp->rowind.size()), n);
        if (level > 5) {
            zun_log_ints(block->log, node, logInfo, "column_partitioning_groups",
                         s->jac_compression_groups, n);
            zun_log_ints(block->log, node, logInfo, "column_partitioning_group_index",
                         s->jac_compression_group_index, n);
        }
        zun_log_leave(block->log, node);
    }
    return 0;
}

int zun_kinsol_sparse_active(zun_block_solver_t* block) {
    const zun_kinsol_sparse_t* sp = zun_kinsol_state(block)->sparse;
    return sp != nullptr && !sp->dense_active;
}

int zun_kinsol_sparse_lsetup(zun_block_solver_t* block) {
    zun_kinsol_solver_t* s = zun_kinsol_state(block);
    zun_kinsol_sparse_t* sp = s->sparse;
    // The dense fallback lasts for one Jacobian, so each setup starts sparse again.
    sp->dense_active = 0;
    // Stays 0 on each early return below, so old factors are not taken for those of the new
    // Jacobian.
    s->factorization_valid_flag = 0;
    int r = sparse_differences(block);
    if (r != 0) {
        /* As on the dense path: the compressed evaluation failed, full differences
         * follow, in the dense J (their columns are dense anyway). */
        if (move_to_dense(block) != 0) return -1;
        SUNDlsMat_SetToZero(block->J);
        r = zun_kinsol_full_differences_after_compression(block);
        /* A failed evaluation leaves no Jacobian: the next setup evaluates again. */
        if (r != 0) return r;
    }
    s->updated_jacobian_flag = 1;
    // Steepest descent uses the Jacobian only in products, so no factors are made.
    if (s->use_steepest_descent_flag) return 0;
    // After the full differences the new Jacobian exists only in the dense J, so KLU is skipped.
    r = sp->dense_active ? zun_kin_factorize_jacobian(block) : sparse_factorize(block);
    if (r != 0) return r;
    zun_kinsol_after_factorization(block);
    return 0;
}

int zun_kinsol_sparse_solve(zun_block_solver_t* block, double* x) {
    zun_kinsol_sparse_t* sp = zun_kinsol_state(block)->sparse;
    return sp->klu.solve(sp->n, x) ? 0 : -1;
}

// out must not overlap v: entries of out are written while v is still being read. With column 0
// holding 2 and 3 in rows 0 and 1, column 1 holding 4 in row 1, and v = (1, 2), J v is (2, 11) and
// J^T v is (8, 8).
void zun_kinsol_jacobian_product(zun_block_solver_t* block, const double* v, double* out,
                                 int trans) {
    const int n = block->n;
    if (!zun_kinsol_sparse_active(block)) {
        zun_linear_algebra_dgemv(1.0, block->J->data, v, 0.0, out, n, trans);
        return;
    }
    const zun_kinsol_sparse_t* sp = zun_kinsol_state(block)->sparse;
    // J v adds up column by column and needs a zero start; the transposed product assigns each
    // out[j] once.
    if (!trans) std::fill(out, out + n, 0.0);
    for (int j = 0; j < n; ++j) {
        double sum = 0.0;
        for (int p = sp->colptr[j]; p < sp->colptr[j + 1]; ++p) {
            if (trans)
                sum += sp->values[p] * v[sp->rowind[p]];
            else
                out[sp->rowind[p]] += sp->values[p] * v[j];
        }
        if (trans) out[j] = sum;
    }
}

int zun_kinsol_sparse_condition_handled(zun_block_solver_t* block) {
    zun_kinsol_solver_t* s = zun_kinsol_state(block);
    // A Jacobian already moved to dense returns 0, which lets the dense condition estimate run.
    if (!zun_kinsol_sparse_active(block)) return 0;
    if (!block->using_max_min_scaling_flag || s->J_is_singular_flag) return 1;
    // When the dense matrices cannot be allocated, the sparse Jacobian stays active and 1 ends the
    // check.
    return move_to_dense(block) == 0 ? 0 : 1;
}

void zun_kinsol_sparse_save(zun_block_solver_t* block) {
    zun_kinsol_sparse_t* sp = zun_kinsol_state(block)->sparse;
    if (sp == nullptr) return;
    // Only the values are kept: the pattern never changes, and the factors are rebuilt on restore.
    sp->saved_values = sp->values;
    sp->saved_dense_active = sp->dense_active;
}

void zun_kinsol_sparse_restore(zun_block_solver_t* block) {
    zun_kinsol_solver_t* s = zun_kinsol_state(block);
    zun_kinsol_sparse_t* sp = s->sparse;
    // Before the first save saved_values is still empty, so the sizes differ and the current
    // Jacobian is left as it is.
    if (sp == nullptr || sp->saved_values.size() != sp->values.size()) return;
    // Copied in place, so the value pointer in the view stays valid.
    std::copy(sp->saved_values.begin(), sp->saved_values.end(), sp->values.begin());
    sp->dense_active = sp->saved_dense_active;
    /* The dense fallback's matrices come back with the dense state; sparse factors
     * are made again from the restored values. */
    if (!sp->dense_active && !s->J_is_singular_flag &&
        sp->klu.factor(sp->colptr.data(), sp->rowind.data(), sp->values.data()) != 0) {
        // Without factors the restored Jacobian cannot be used for a step, so a new one is
        // requested.
        s->factorization_valid_flag = 0;
        s->force_new_J_flag = 1;
    }
}

void zun_kinsol_sparse_delete(zun_kinsol_sparse_t* sparse) { delete sparse; }
