/* Torn linear blocks: structure retrieval with its exact failure reports, the
 * patterns of L^-1*A12, and the assembled Schur complement A22 - A21*L^-1*A12
 * against the dense matrix computed by hand. */
#include <cmath>

#include "block_problem.h"
#include "zun_linear_solver.h"

namespace {

/* A torn problem from dense parts: L (m x m, lower triangular), A12 (m x n), A21
 * (n x m), A22 (n x n), all column-major; the structure holds the non-zeros. */
struct torn_problem : block_problem {
    int m = 0;
    // The index into parts, rows and cols is the part number k that csc, torn_structure and
    // torn_values share, so the order must be the same in all of them.
    std::vector<double> parts[4];  // L, A12, A21, A22
    int rows[4], cols[4];
    int fail_structure_mode = -1;
    bool no_values = false;
    int value_requests = 0;

    // Fills the sizes together with the parts; rows and cols have no values before this call. Each
    // vector must hold rows times columns entries, since csc indexes it without a check.
    void set(int inner, int outer, std::vector<double> L, std::vector<double> A12,
             std::vector<double> A21, std::vector<double> A22) {
        m = inner;
        n = outer;
        model_x.assign(n, 0.0);
        parts[0] = std::move(L), rows[0] = m, cols[0] = m;
        parts[1] = std::move(A12), rows[1] = m, cols[1] = n;
        parts[2] = std::move(A21), rows[2] = n, cols[2] = m;
        parts[3] = std::move(A22), rows[3] = n, cols[3] = n;
        residual = [](const double*, double*) {};
    }
    /* Compressed columns of part k: column pointers, then row indices, then values. */
    void csc(int k, std::vector<int>* ptr, std::vector<int>* ind, std::vector<double>* val) const {
        // The pointers are reset here, but ind and val are only appended to, so callers pass them
        // empty. The 4 x 4 L of the assembly test gives pointers 0, 3, 5, 7, 8 and row indices 0,
        // 2, 3, 1, 2, 2, 3, 3.
        ptr->assign(1, 0);
        for (int c = 0; c < cols[k]; ++c) {
            for (int r = 0; r < rows[k]; ++r) {
                const double v = parts[k][r + c * rows[k]];
                // An entry belongs to the structure exactly when its value is not 0.0, so setting
                // one to zero after the structure was read would shift the values that follow it.
                if (v != 0.0) ind->push_back(r), val->push_back(v);
            }
            // Pushed for empty columns too, which repeats the previous pointer and keeps the
            // length at columns + 1.
            ptr->push_back(static_cast<int>(ind->size()));
        }
    }
};

// The void pointer was made from a block_problem*, so it goes back through that type before the
// downcast; a direct cast to torn_problem* would skip the base-class conversion.
torn_problem* torn(void* pd) { return static_cast<torn_problem*>(static_cast<block_problem*>(pd)); }

// Answers one structure request per call by finding which part and which of its three arrays the
// mode names. The data is copied into *jac, so the caller must have allocated it: three entries
// for dimensions, columns + 1 for pointers, one per non-zero for row indices.
int torn_structure(void* pd, zun_real_t*, zun_int_t** jac, int mode) {
    torn_problem* p = torn(pd);
    // Tested before the lookup, so the chosen request fails while the others still get their data.
    if (mode == p->fail_structure_mode) return -1;
    const int modes[4][3] = {
        {ZUN_BLOCK_JACOBIAN_L_DIMENSIONS, ZUN_BLOCK_JACOBIAN_L_COLPTR, ZUN_BLOCK_JACOBIAN_L_ROWIND},
        {ZUN_BLOCK_JACOBIAN_A12_DIMENSIONS, ZUN_BLOCK_JACOBIAN_A12_COLPTR,
         ZUN_BLOCK_JACOBIAN_A12_ROWIND},
        {ZUN_BLOCK_JACOBIAN_A21_DIMENSIONS, ZUN_BLOCK_JACOBIAN_A21_COLPTR,
         ZUN_BLOCK_JACOBIAN_A21_ROWIND},
        {ZUN_BLOCK_JACOBIAN_A22_DIMENSIONS, ZUN_BLOCK_JACOBIAN_A22_COLPTR,
         ZUN_BLOCK_JACOBIAN_A22_ROWIND}};
    for (int k = 0; k < 4; ++k) {
        std::vector<int> ptr, ind;
        std::vector<double> val;
        p->csc(k, &ptr, &ind, &val);
        const std::vector<int> dims = {static_cast<int>(ind.size()), p->cols[k], p->rows[k]};
        const std::vector<int>* out = mode == modes[k][0]   ? &dims
                                      : mode == modes[k][1] ? &ptr
                                      : mode == modes[k][2] ? &ind
                                                            : nullptr;
        if (out == nullptr) continue;
        for (size_t i = 0; i < out->size(); ++i) (*jac)[i] = (*out)[i];
        return 0;
    }
    return -1;
}

// Values come from the same csc pass as the row indices, which keeps the two in matching order. A
// mode that is not one of the three named here is answered with the values of A22.
int torn_values(void* pd, zun_real_t*, zun_real_t** jac, int mode) {
    torn_problem* p = torn(pd);
    ++p->value_requests;
    const int k = mode == ZUN_BLOCK_JACOBIAN_L_VALUES     ? 0
                  : mode == ZUN_BLOCK_JACOBIAN_A12_VALUES ? 1
                  : mode == ZUN_BLOCK_JACOBIAN_A21_VALUES ? 2
                                                          : 3;
    std::vector<int> ptr, ind;
    std::vector<double> val;
    p->csc(k, &ptr, &ind, &val);
    for (size_t i = 0; i < val.size(); ++i) (*jac)[i] = val[i];
    return 0;
}

// Reports success for each request and writes nothing, so the arrays keep what the solver
// prefilled. These tests are about the Jacobian and need no residual values.
int torn_F(void*, zun_real_t*, zun_real_t*, int) { return 0; }

struct SparseTest : BlockSolverTest {
    // Builds a solver whose Jacobian comes from the torn callbacks. The problem is passed as a
    // block_problem* because torn() casts back from that type. Without with_values the Jacobian
    // callback keeps its default, which the missing-callback test relies on.
    zun_block_solver_t* make_torn(torn_problem& p, bool with_values = true) {
        zun_block_solver_callbacks_t callbacks = zun_block_solver_default_callbacks();
        callbacks.F = torn_F;
        callbacks.Jacobian_structure = torn_structure;
        if (with_values) callbacks.Jacobian = torn_values;
        options.solver = ZUN_LINEAR_SOLVER;
        zun_block_solver_t* s = nullptr;
        EXPECT_EQ(zun_new_block_solver(&s, &instance.zun->zun_callbacks, instance.zun->log,
                                       callbacks, p.n, &options, static_cast<block_problem*>(&p)),
                  0);
        solvers.push_back(s);
        return s;
    }
    // The cast holds because make_torn selects ZUN_LINEAR_SOLVER. The result is null when setup
    // has failed, so check that setup succeeded before dereferencing it.
    zun_linear_solver_sparse_t* sparse(zun_block_solver_t* s) {
        return static_cast<zun_linear_solver_t*>(s->solver)->Jsp;
    }
    /* A22 - A21 * L^-1 * A12 by dense forward substitution. */
    static std::vector<double> schur(const torn_problem& p) {
        const int m = p.m, n = p.n;
        std::vector<double> A = p.parts[3];
        for (int c = 0; c < n; ++c) {
            std::vector<double> w(m);
            for (int r = 0; r < m; ++r) {
                double v = p.parts[1][r + c * m];
                for (int k = 0; k < r; ++k) v -= p.parts[0][r + k * m] * w[k];
                w[r] = v / p.parts[0][r + r * m];
            }
            for (int i = 0; i < n; ++i)
                for (int k = 0; k < m; ++k) A[i + c * n] -= p.parts[2][i + k * n] * w[k];
        }
        return A;
    }
};

TEST_F(SparseTest, ScalarTornBlockGivesItsSchurComplement) {
    torn_problem p;
    p.set(1, 1, {2.0}, {1.0}, {3.0}, {5.0});
    zun_block_solver_t* s = make_torn(p);
    ASSERT_EQ(zun_linear_solver_sparse_setup(s), 0);
    ASSERT_EQ(zun_linear_solver_sparse_compute_jacobian(s), 0);
    // L^-1*A12 = 1/2, so the result is 5 - 3*0.5 = 3.5; these numbers are exact in binary.
    EXPECT_DOUBLE_EQ(s->J->data[0], 3.5);
}

TEST_F(SparseTest, AssemblyEqualsTheDenseSchurComplement) {
    torn_problem p;
    /* L with off-diagonals of both parities, an empty A12 column, and an inner
     * variable (row 2) that no residual uses. */
    p.set(4, 3,
          {2.0, 0.0, 1.0, -1.0,  //
           0.0, 4.0, 0.5, 0.0,   //
           0.0, 0.0, 3.0, 2.0,   //
           0.0, 0.0, 0.0, 5.0},
          {1.0, 0.0, 0.0, 0.0,  //
           0.0, 0.0, 0.0, 0.0,  //
           0.0, 2.0, 0.0, 1.0},
          {1.0, 0.0, 2.0,  //
           0.0, 3.0, 0.0,  //
           0.0, 0.0, 0.0,  //
           4.0, 0.0, 1.0},
          {7.0, 1.0, 0.0, 0.0, 6.0, 0.0, 2.0, 0.0, 9.0});
    zun_block_solver_t* s = make_torn(p);
    ASSERT_EQ(zun_linear_solver_sparse_setup(s), 0);
    const zun_linear_solver_sparse_t* sp = sparse(s);
    EXPECT_EQ(sp->nz_sizes[1], 0) << "an empty A12 column has an empty pattern";
    /* Column 0 reaches rows 0, 2, 3 of L; row 2 has no A21 entries. */
    ASSERT_EQ(sp->nz_sizes[0], 3);
    // A12 has only row 0 in this column, but column 0 of L has entries in rows 2 and 3, so the
    // substitution fills them. Row 1 is not reached.
    EXPECT_EQ(sp->nz_patterns[0][0], 0);
    EXPECT_EQ(sp->nz_patterns[0][1], 2);
    EXPECT_EQ(sp->nz_patterns[0][2], 3);
    // Rows 0 and 3 remain once row 2 is dropped, because column 2 of A21 is empty.
    EXPECT_EQ(sp->M1_sizes[0], 2);
    // The second round assembles again from unchanged values and must give the same matrix, so
    // anything left over from the first, such as a sum that is not reset, would show.
    for (int round = 0; round < 2; ++round) {
        ASSERT_EQ(zun_linear_solver_sparse_compute_jacobian(s), 0);
        const std::vector<double> expected = schur(p);
        for (int i = 0; i < 9; ++i) EXPECT_NEAR(s->J->data[i], expected[i], 1e-14) << i;
    }
}

TEST_F(SparseTest, BlockWithoutInnerVariablesTakesA22) {
    torn_problem p;
    // With m = 0 only L has dimensions (0, 0, 0); A12 reports (0, 2, 0) and A21 (0, 0, 2), as
    // their outer size stays 2.
    p.set(0, 2, {}, {}, {}, {3.0, 0.0, 1.0, 2.0});
    zun_block_solver_t* s = make_torn(p);
    ASSERT_EQ(zun_linear_solver_sparse_setup(s), 0);
    EXPECT_EQ(sparse(s)->L, nullptr) << "parts of dimensions (0, 0, 0) are absent";
    ASSERT_EQ(zun_linear_solver_sparse_compute_jacobian(s), 0);
    EXPECT_EQ(std::vector<double>(s->J->data, s->J->data + 4),
              (std::vector<double>{3.0, 0.0, 1.0, 2.0}));
}

TEST_F(SparseTest, BlockWithoutAnyPartIsRefused) {
    torn_problem p;
    p.set(0, 1, {}, {}, {}, {5.0});
    // Emptying the sizes is enough: csc loops over cols, so the 5.0 still in parts[3] is never
    // read and A22 reports (0, 0, 0) as well.
    p.rows[3] = p.cols[3] = 0;
    zun_block_solver_t* s = make_torn(p);
    EXPECT_EQ(solve(s), -1);
    EXPECT_EQ(messages(),
              (std::vector<std::string>{
                  "<JacobianSparsity category=\"error\">Failed to retrieve the sparsity "
                  "structure of the Jacobian in <value name=\"block\">test_block</value>."
                  "</JacobianSparsity>",
                  "<JacobianSparseSetup category=\"error\">Failed to setup the sparse Jacobian "
                  "for <value name=\"block\">test_block</value></JacobianSparseSetup>"}));
}

TEST_F(SparseTest, DimensionsAreReadAsNonZerosColumnsRows) {
    torn_problem p;
    // L has non-zeros at (0,0), (1,0) and (1,1), so the count 3 differs from both sizes.
    p.set(2, 2, {1.0, 1.0, 0.0, 1.0}, {1.0, 0.0, 0.0, 1.0}, {1.0, 0.0, 0.0, 1.0},
          {1.0, 0.0, 0.0, 1.0});
    zun_block_solver_t* s = make_torn(p);
    ASSERT_EQ(zun_linear_solver_sparse_setup(s), 0);
    const zun_matrix_sparse_csc_t* L = sparse(s)->L;
    EXPECT_EQ(L->nnz, 3);
    EXPECT_EQ(L->nbr_cols, 2);
    EXPECT_EQ(L->nbr_rows, 2);
}

// One case: the structure request that fails and the text expected inside the JacobianSparsity
// node.
struct structure_failure {
    int mode;
    const char* text;
};

// WithParamInterface adds only the parameter; TestWithParam would bring in ::testing::Test a
// second time beside the one from SparseTest.
class SparseStructureFailureTest : public SparseTest,
                                   public ::testing::WithParamInterface<structure_failure> {};

TEST_P(SparseStructureFailureTest, IsReportedOnceAndTheSolveFails) {
    torn_problem p;
    p.set(1, 1, {2.0}, {1.0}, {3.0}, {5.0});
    p.fail_structure_mode = GetParam().mode;
    zun_block_solver_t* s = make_torn(p);
    EXPECT_EQ(solve(s), -1);
    EXPECT_EQ(messages(),
              (std::vector<std::string>{
                  std::string("<JacobianSparsity category=\"error\">") + GetParam().text +
                      "</JacobianSparsity>",
                  "<JacobianSparseSetup category=\"error\">Failed to setup the sparse Jacobian "
                  "for <value name=\"block\">test_block</value></JacobianSparseSetup>"}));
    EXPECT_EQ(sparse(s), nullptr) << "a failed setup leaves nothing behind";
}

// The cases cover the three kinds of request (dimensions, column pointers, row indices), each on a
// different part.
INSTANTIATE_TEST_SUITE_P(
    Sparse, SparseStructureFailureTest,
    ::testing::Values(
        structure_failure{ZUN_BLOCK_JACOBIAN_L_DIMENSIONS,
                          "The method to retrieve the Jacobian dimensions (for L) in <value "
                          "name=\"block\">test_block</value> failed."},
        structure_failure{ZUN_BLOCK_JACOBIAN_A12_COLPTR,
                          "The method to retrieve the Jacobian column pointers (for A12) in "
                          "<value name=\"block\">test_block</value> failed."},
        structure_failure{ZUN_BLOCK_JACOBIAN_A22_ROWIND,
                          "The method to retrieve the Jacobian row indices (for A22) in <value "
                          "name=\"block\">test_block</value> failed."}));

TEST_F(SparseTest, MissingValueCallbackFailsEveryAssembly) {
    torn_problem p;
    p.set(1, 1, {2.0}, {1.0}, {3.0}, {5.0});
    // The structure callback is still installed, so setup succeeds and the failure appears only
    // when values are needed.
    zun_block_solver_t* s = make_torn(p, false);
    EXPECT_EQ(solve(s), -1);
    EXPECT_EQ(solve(s), -1);
    const std::string missing =
        "<MissingJacobian category=\"error\">The method to compute the Jacobian is missing in "
        "<value name=\"block\">test_block</value>.</MissingJacobian>";
    // The log is not cleared between the two solves, so it holds both reports in order: the first
    // failure ends in an error, the repeated one in a warning.
    EXPECT_EQ(messages(),
              (std::vector<std::string>{
                  missing,
                  "<ErrJac category=\"error\">Failed in Jacobian calculation for <value "
                  "name=\"block\">test_block</value></ErrJac>",
                  missing,
                  "<WarnJac category=\"warning\">Failed in Jacobian calculation for <value "
                  "name=\"block\">test_block</value></WarnJac>"}));
}

TEST_F(SparseTest, CscToDenseRoundTrip) {
    zun_matrix_sparse_csc_t* A = zun_linear_solver_create_sparse_matrix(2, 3, 3);
    // Pointers 1, 1 make column 1 empty; column 0 holds 4 in row 1, and column 2 holds 5 and 6 in
    // rows 0 and 1.
    const int ptr[] = {0, 1, 1, 3}, ind[] = {1, 0, 1};
    const double val[] = {4.0, 5.0, 6.0};
    for (int i = 0; i < 4; ++i) A->col_ptrs[i] = ptr[i];
    for (int i = 0; i < 3; ++i) A->row_ind[i] = ind[i], A->x[i] = val[i];
    // Left uninitialized, so the zeros expected below must be written by the conversion itself.
    double dense[6];
    zun_linear_solver_csc_to_dense(A, dense);
    EXPECT_EQ(std::vector<double>(dense, dense + 6),
              (std::vector<double>{0.0, 4.0, 0.0, 0.0, 5.0, 6.0}));
    // This matrix belongs to the test; TearDown frees only the solvers in its list.
    zun_linear_solver_delete_sparse_matrix(A);
}

}  // namespace
