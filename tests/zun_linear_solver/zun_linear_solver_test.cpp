/* The dense linear block solve through the block solver object: regular and singular
 * matrices against their closed-form solutions, the factorization kept for constant
 * blocks, failures with their exact reports (errors at the first solve, warnings
 * later), equilibration and active variables. */
#include "zun_linear_solver.h"

#include <cmath>
#include <functional>

#include "block_problem.h"

namespace {

using LinearSolverTest = BlockSolverTest;

// The cast is unchecked, so call this only for a block made with ZUN_LINEAR_SOLVER; a simple
// Newton block leaves the solver pointer null.
zun_linear_solver_t* state(zun_block_solver_t* s) {
    return static_cast<zun_linear_solver_t*>(s->solver);
}

// The time is printed 30 characters wide, so eight blanks stand before the 22 characters of
// 0.0000000000000000E+00. They belong to the compared text. The string has no indentation; a test
// that sees the warning inside a node must prepend it.
const std::string singular_warning =
    "<SingularJacobian category=\"warning\">Singular Jacobian detected for <value "
    "name=\"block\">test_block</value> at <value name=\"t\">        "
    "0.0000000000000000E+00</value></SingularJacobian>";

TEST_F(LinearSolverTest, RegularSystemIsSolvedWithoutReport) {
    block_problem p;
    // The matrix is passed column by column. It is diagonal here, so the solution can be read off:
    // 2/2 = 1 and 8/4 = 2.
    p.linear({2.0, 0.0, 0.0, 4.0}, {2.0, 8.0});
    zun_block_solver_t* s = make(p, ZUN_LINEAR_SOLVER);
    ASSERT_EQ(solve(s), 0);
    EXPECT_DOUBLE_EQ(p.model_x[0], 1.0);
    EXPECT_DOUBLE_EQ(p.model_x[1], 2.0);
    EXPECT_TRUE(messages().empty());
}

/* Constant and parameter matrices are requested and factorized once and their factors
 * kept; discrete and continuous ones are requested at every solve. */
TEST_F(LinearSolverTest, ConstantAndParameterMatricesAreRequestedAndFactorizedOnce) {
    struct row {
        zun_block_solver_jac_variability_t variability;
        int requests, cached;
    };
    for (const row c : {row{ZUN_CONSTANT_VARIABILITY, 1, 1}, row{ZUN_PARAMETER_VARIABILITY, 1, 1},
                        row{ZUN_DISCRETE_VARIABILITY, 3, 0},
                        row{ZUN_CONTINUOUS_VARIABILITY, 3, 0}}) {
        block_problem p;
        std::vector<double> b = {3.0, 1.0};
        p.A = {4.0, 1.0, 2.0, 3.0};  // [[4, 2], [1, 3]], det 10
        p.n = 2;
        p.model_x = {0.0, 0.0};
        p.residual = [&](const double* x, double* r) {
            r[0] = b[0] - 4.0 * x[0] - 2.0 * x[1];
            r[1] = b[1] - 1.0 * x[0] - 3.0 * x[1];
        };
        zun_block_solver_t* s = make(p, ZUN_LINEAR_SOLVER, c.variability);
        for (double k : {1.0, 2.0, -5.0}) {
            b = {3.0 * k, 1.0 * k};
            ASSERT_EQ(solve(s), 0);
            /* Cramer: x = (3*b0 - 2*b1, 4*b1 - b0) / 10 */
            EXPECT_NEAR(p.model_x[0], (3.0 * b[0] - 2.0 * b[1]) / 10.0, 1e-15);
            EXPECT_NEAR(p.model_x[1], (4.0 * b[1] - b[0]) / 10.0, 1e-15);
        }
        EXPECT_EQ(p.matrix_requests, c.requests) << c.variability;
        EXPECT_EQ(state(s)->cached_jacobian, c.cached) << c.variability;
    }
}

/* Columns are scaled by the nominals for the solve and the result unscaled again. */
TEST_F(LinearSolverTest, NominalScalingLeavesTheRegularSolutionUnchanged) {
    block_problem p;
    p.linear({2.0, 0.0, 0.0, 4.0}, {2.0, 8.0});
    p.nominals = {1000.0, 1e-3};
    zun_block_solver_t* s = make(p, ZUN_LINEAR_SOLVER);
    ASSERT_EQ(solve(s), 0);
    // Proves that the nominals really reached the solver; with a scaling of 1 the checks below
    // would pass too and show nothing. Scaled, the columns become 2000 and 0.004, the solution is
    // y = (0.001, 2000), and multiplying by the nominals gives (1, 2) again.
    EXPECT_EQ(s->nominal[0], 1000.0);
    EXPECT_NEAR(p.model_x[0], 1.0, 1e-14);
    EXPECT_NEAR(p.model_x[1], 2.0, 1e-14);
}

/* The minimum norm is taken in the scaled variables x/nominal: for x0 + x1 = 2 with
 * nominals (1, 100), from 0, y = 2*(1, 100)/10001 and x = (y0, 100*y1). */
TEST_F(LinearSolverTest, SingularSolveMinimizesTheScaledCorrection) {
    block_problem p;
    p.linear({1.0, 1.0, 1.0, 1.0}, {2.0, 2.0});
    p.nominals = {1.0, 100.0};
    zun_block_solver_t* s = make(p, ZUN_LINEAR_SOLVER);
    ASSERT_EQ(solve(s), 0);
    // The variable with the large nominal takes nearly the whole correction, about (0.0002,
    // 1.9998). Without scaling the minimum norm would be (1, 1), so these numbers tell the two
    // apart.
    EXPECT_NEAR(p.model_x[0], 2.0 / 10001.0, 1e-14);
    EXPECT_NEAR(p.model_x[1], 20000.0 / 10001.0, 1e-13);
}

// The iterate already solves the system after the first pass, yet the matrix is fetched again,
// since a matrix that is not constant may have changed between solves.
TEST_F(LinearSolverTest, ContinuousMatrixIsRequestedAtEverySolve) {
    block_problem p;
    p.linear({2.0, 0.0, 0.0, 4.0}, {2.0, 8.0});
    zun_block_solver_t* s = make(p, ZUN_LINEAR_SOLVER);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(solve(s), 0);
    EXPECT_EQ(p.matrix_requests, 3);
}

TEST_F(LinearSolverTest, ConsistentSingularSystemTakesTheMinimumNormCorrection) {
    set_log_level(5);
    block_problem p;
    p.linear({1.0, 1.0, 1.0, 1.0}, {2.0, 2.0});
    zun_block_solver_t* s = make(p, ZUN_LINEAR_SOLVER);
    // Drops whatever was logged while the solver was made, so that the counts below cover the
    // solve alone.
    instance.clear_log();
    ASSERT_EQ(solve(s), 0);
    /* From the iterate (0, 0) the minimum-norm correction is (1, 1). */
    EXPECT_NEAR(p.model_x[0], 1.0, 1e-14);
    EXPECT_NEAR(p.model_x[1], 1.0, 1e-14);
    /* One null direction in which both variables take part; a set of all n
     * variables is stored with the count 0. */
    const zun_linear_solver_t* ls = state(s);
    // With n = 2, entries 0 and 1 hold the indices of the variables in the first set and entry 2
    // holds its count.
    EXPECT_EQ(ls->dependent_set[0], 0.0);
    EXPECT_EQ(ls->dependent_set[1], 1.0);
    EXPECT_EQ(ls->dependent_set[2], 0.0);
    const auto m = messages();
    /* At level 5 both lie inside the "LinearSolve" node. */
    EXPECT_EQ(std::count(m.begin(), m.end(), "  " + singular_warning), 1);
    EXPECT_EQ(std::count(m.begin(), m.end(),
                         "<Info>Successfully calculated the minimum norm "
                         "solution to the linear system in <value "
                         "name=\"block\">test_block</value></Info>"),
              1);
}

TEST_F(LinearSolverTest, InconsistentSingularSystemFailsOnceWithTheLeastSquaresIterate) {
    block_problem p;
    // The two rows contradict each other, so no x gives a zero residual and the solve has to
    // return -1. It still writes its best iterate to the model, which leaves the residuals at -1
    // and 1.
    p.linear({1.0, 1.0, 1.0, 1.0}, {2.0, 4.0});
    zun_block_solver_t* s = make(p, ZUN_LINEAR_SOLVER);
    EXPECT_EQ(solve(s), -1);
    /* Least squares of x0 + x1 = 2 and x0 + x1 = 4 with minimum norm: (1.5, 1.5). */
    EXPECT_NEAR(p.model_x[0], 1.5, 1e-14);
    EXPECT_NEAR(p.model_x[1], 1.5, 1e-14);
    const auto m = messages();
    // The error is a node spread over several lines: m[1] opens it and m[5] closes it. The three
    // lines between them are counted but not compared.
    ASSERT_EQ(m.size(), 6u);
    EXPECT_EQ(m[0], singular_warning);
    EXPECT_EQ(m[1],
              "<UnsolveableLinearSystem category=\"error\">Failed to calculate a valid minimum "
              "norm solution to the linear system in <value name=\"block\">test_block</value> at "
              "<value name=\"t\">        0.0000000000000000E+00</value>");
    EXPECT_EQ(m[5], "</UnsolveableLinearSystem>");
}

/* The least-squares correction is accepted while its scaled residual is within
 * res_tol (here 1e-10): x0 + x1 = 2 and x0 + x1 = 2 + 2e leave residuals -e and e,
 * scaled by 1 / (1 + e/2); e = 5e-11 passes, e = 5e-10 fails. */
TEST_F(LinearSolverTest, NearlyConsistentSingularSystemIsJudgedAtTheTolerance) {
    for (const double e : {5e-11, 5e-10}) {
        block_problem p;
        p.linear({1.0, 1.0, 1.0, 1.0}, {2.0, 2.0 + 2.0 * e});
        zun_block_solver_t* s = make(p, ZUN_LINEAR_SOLVER);
        ASSERT_EQ(s->options->res_tol, 1e-10);
        EXPECT_EQ(solve(s), e < 1e-10 ? 0 : -1) << e;
        EXPECT_NEAR(p.model_x[0], 1.0 + 0.5 * e, 1e-14) << e;
    }
}

/* x0 + x1 = 2 (twice) and x2 = 3: the null direction (1, -1, 0) is the set {0, 1}. */
void dependent_pair(block_problem& p) {
    // The matrix is symmetric, so storing it by columns or by rows makes no difference. From the
    // zero iterate the plain minimum-norm solution is (1, 1, 3), which the tests below use as the
    // unconstrained reference.
    p.linear({1.0, 1.0, 0.0, 1.0, 1.0, 0.0, 0.0, 0.0, 1.0}, {2.0, 2.0, 3.0});
}

/* A variable whose small move either way flips a switch is active and keeps its value;
 * the other variable of its set takes the correction. The switch here flips for a
 * move of x0 away from 0 in both directions, only downwards, or only upwards (the
 * codes in which a switch changed: -3, -5, -1). */
TEST_F(LinearSolverTest, ActiveVariableKeepsItsValueInTheSingularSolve) {
    const std::function<int(const double*)> checks[] = {
        [](const double* x) { return x[0] != 0.0 ? -3 : 1; },
        [](const double* x) { return x[0] < 0.0 ? -5 : 1; },
        [](const double* x) { return x[0] > 0.0 ? -1 : 1; },
    };
    for (const auto& check : checks) {
        instance.clear_log();
        block_problem p;
        dependent_pair(p);
        p.check = check;
        zun_block_solver_t* s = make(p, ZUN_LINEAR_SOLVER);
        set_log_level(4);
        ASSERT_EQ(solve(s), 0);
        EXPECT_NEAR(p.model_x[0], 0.0, 1e-14);
        EXPECT_NEAR(p.model_x[1], 2.0, 1e-14);
        EXPECT_NEAR(p.model_x[2], 3.0, 1e-14);
        EXPECT_EQ(state(s)->n_extra_rows, 1);
        const auto m = messages();
        EXPECT_EQ(std::count(m.begin(), m.end(),
                             "<ActiveVariable>Found active iteration variable, "
                             "number <value name=\"iv\" flags=\"index\">0</value> in <value "
                             "name=\"set\" flags=\"index\">0</value> from <value "
                             "name=\"block\">test_block</value></ActiveVariable>"),
                  1);
    }
}

/* The dependent sets come from the null directions of A, the singular values at or
 * below 1e-15: diag-like [[1, 1, 0], [1, 1, 0], [0, 0, 1e-8]] has the one null
 * direction (1, -1, 0) (1e-8 is no null direction), the set {0, 1} of count 2. And a
 * variable belongs to a set when its component exceeds 1e-15: the null direction
 * (20, -20, 1) of [[1, 1, 0], [0, 1, 20], [1, 2, 20]] holds all three variables,
 * which is stored as the count 0. */
TEST_F(LinearSolverTest, DependentSetsFromTheNullDirections) {
    struct row {
        std::vector<double> A, b;
        std::vector<double> set;
        double count, second_count;
    };
    const row rows[] = {
        {{1.0, 1.0, 0.0, 1.0, 1.0, 0.0, 0.0, 0.0, 1e-8}, {2.0, 2.0, 3e-8}, {0.0, 1.0}, 2.0, 0.0},
        {{1.0, 0.0, 1.0, 1.0, 1.0, 2.0, 0.0, 20.0, 20.0}, {2.0, 2.0, 4.0}, {0.0, 1.0, 2.0}, 0.0,
         0.0},
    };
    for (const row& c : rows) {
        block_problem p;
        p.linear(c.A, c.b);
        zun_block_solver_t* s = make(p, ZUN_LINEAR_SOLVER);
        solve(s);
        const zun_linear_solver_t* ls = state(s);
        const double* counts = ls->dependent_set + 2 * 3;
        EXPECT_EQ(counts[0], c.count);
        EXPECT_EQ(counts[1], c.second_count);
        for (size_t k = 0; k < c.set.size(); ++k) EXPECT_EQ(ls->dependent_set[k], c.set[k]) << k;
    }
}

TEST_F(LinearSolverTest, SetWhoseVariablesAreAllActiveIsReleased) {
    block_problem p;
    dependent_pair(p);
    // The check rejects every point, so both members of the set count as active. Holding both at 0
    // would contradict x0 + x1 = 2, so the set gets no extra row and the solve falls back to the
    // minimum-norm result (1, 1).
    p.check = [](const double*) { return -1; };
    zun_block_solver_t* s = make(p, ZUN_LINEAR_SOLVER);
    ASSERT_EQ(solve(s), 0);
    EXPECT_EQ(state(s)->n_extra_rows, 0);
    EXPECT_NEAR(p.model_x[0], 1.0, 1e-14);
    EXPECT_NEAR(p.model_x[1], 1.0, 1e-14);
}

/* Failures of the first solve are errors, the same failures later warnings. */
TEST_F(LinearSolverTest, FailedMatrixIsAnErrorFirstAndAWarningLater) {
    block_problem p;
    p.linear({2.0, 0.0, 0.0, 4.0}, {2.0, 8.0});
    p.fail_matrix = true;
    zun_block_solver_t* s = make(p, ZUN_LINEAR_SOLVER);
    EXPECT_EQ(solve(s), -1);
    EXPECT_EQ(solve(s), -1);
    // Comparing the whole log also proves that each failed solve reports exactly one line.
    EXPECT_EQ(messages(),
              (std::vector<std::string>{
                  "<ErrJac category=\"error\">Failed in Jacobian calculation for <value "
                  "name=\"block\">test_block</value></ErrJac>",
                  "<WarnJac category=\"warning\">Failed in Jacobian calculation for <value "
                  "name=\"block\">test_block</value></WarnJac>"}));
    // A failure must not stick to the solver: once the matrix can be computed again, the same
    // object solves normally.
    p.fail_matrix = false;
    EXPECT_EQ(solve(s), 0);
}

TEST_F(LinearSolverTest, FailedEvaluationIsAnErrorFirstAndAWarningLater) {
    block_problem p;
    p.linear({2.0, 0.0, 0.0, 4.0}, {2.0, 8.0});
    p.fail_residual = true;
    // Constant variability is needed for the last check, which counts the matrix requests over all
    // three solves, the failed ones included.
    zun_block_solver_t* s = make(p, ZUN_LINEAR_SOLVER, ZUN_CONSTANT_VARIABILITY);
    EXPECT_EQ(solve(s), -1);
    EXPECT_EQ(solve(s), -1);
    EXPECT_EQ(messages(),
              (std::vector<std::string>{
                  "<ErrEvalEq category=\"error\">Failed to evaluate equations in <value "
                  "name=\"block\">test_block</value></ErrEvalEq>",
                  "<WarnEvalEq category=\"warning\">Failed to evaluate equations in <value "
                  "name=\"block\">test_block</value></WarnEvalEq>"}));
    p.fail_residual = false;
    ASSERT_EQ(solve(s), 0);
    EXPECT_DOUBLE_EQ(p.model_x[1], 2.0);
    EXPECT_EQ(p.matrix_requests, 1) << "the factorization survives the failed solves";
}

// A is stored column by column, so in a 2 by 2 matrix index 2 is row 0, column 1. That is the
// position the NaN case expects in its message.
struct non_finite_case {
    const char* name;
    std::vector<double> A;
    std::vector<double> b;
    std::string message;
};

class NonFiniteTest : public BlockSolverTest,
                      public ::testing::WithParamInterface<non_finite_case> {};

TEST_P(NonFiniteTest, IsReportedWithItsPositionAndFails) {
    block_problem p;
    p.linear(GetParam().A, GetParam().b);
    zun_block_solver_t* s = make(p, ZUN_LINEAR_SOLVER);
    EXPECT_EQ(solve(s), -1);
    // A single expected line means that the solve stops after the report and adds no
    // singular-matrix warning or second error.
    EXPECT_EQ(messages(), std::vector<std::string>{GetParam().message});
}

// An infinite value is reported under the same node name as a NaN. The name field becomes the
// suffix of the test name, so it must be unique and hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    LinearSolver, NonFiniteTest,
    ::testing::Values(
        non_finite_case{"nan_in_matrix",
                        {2.0, 0.0, NAN, 4.0},
                        {1.0, 1.0},
                        "<NaNOutput category=\"error\">Not a number in the Jacobian <value "
                        "name=\"row\" flags=\"index\">0</value> <value name=\"col\" "
                        "flags=\"index\">1</value> from <value "
                        "name=\"block\">test_block</value></NaNOutput>"},
        non_finite_case{"infinite_right_hand_side",
                        {2.0, 0.0, 0.0, 4.0},
                        {1.0, INFINITY},
                        "<NaNOutput category=\"error\">Not a number in block <value "
                        "name=\"rhs\" flags=\"index\">1</value> from <value "
                        "name=\"block\">test_block</value></NaNOutput>"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(LinearSolverTest, ZeroVectorEvaluationRunsWithoutBoundEnforcement) {
    block_problem p;
    p.linear({2.0, 0.0, 0.0, 4.0}, {2.0, 8.0});
    zun_block_solver_t* s = make(p, ZUN_LINEAR_SOLVER);
    options.enforce_bounds_flag = 1;
    // Forgets evaluations made before the solve; the list below must hold only those of the solve
    // itself.
    p.enforce_bounds_seen.clear();
    ASSERT_EQ(solve(s), 0);
    /* The right-hand side at x = 0, then the evaluation at the solution. */
    EXPECT_EQ(p.enforce_bounds_seen, (std::vector<int>{0, 1}));
    // The flag is lowered only for the evaluation at zero, a point that need not lie within the
    // bounds of the variables, and the caller's setting is back afterwards.
    EXPECT_EQ(options.enforce_bounds_flag, 1);
}

TEST_F(LinearSolverTest, EquilibrationSolvesBadlyScaledSystemsAndSkipsSizeOne) {
    options.use_jacobian_equilibration_flag = 1;
    block_problem p;
    /* [[1e8, 1], [1e-8, 1e-8]] * x = (1e8 + 2, 3e-8) at x = (1, 2). */
    p.linear({1e8, 1e-8, 1.0, 1e-8}, {1e8 + 2.0, 3e-8});
    zun_block_solver_t* s = make(p, ZUN_LINEAR_SOLVER);
    ASSERT_EQ(solve(s), 0);
    EXPECT_NE(state(s)->equed, 'N');
    EXPECT_NEAR(p.model_x[0], 1.0, 1e-12);
    EXPECT_NEAR(p.model_x[1], 2.0, 1e-12);

    /* [[1e8, 100], [1, 1e-4]] * x = (1e8 + 200, 1 + 2e-4) at x = (1, 2): rows and
     * columns both scaled. */
    block_problem r;
    r.linear({1e8, 1.0, 100.0, 1e-4}, {1e8 + 200.0, 1.0 + 2e-4});
    zun_block_solver_t* u = make(r, ZUN_LINEAR_SOLVER);
    ASSERT_EQ(solve(u), 0);
    EXPECT_EQ(state(u)->equed, 'B');
    EXPECT_NEAR(r.model_x[0], 1.0, 1e-12);
    EXPECT_NEAR(r.model_x[1], 2.0, 1e-10);

    block_problem q;
    q.linear({4.0}, {2.0});
    zun_block_solver_t* t = make(q, ZUN_LINEAR_SOLVER);
    ASSERT_EQ(solve(t), 0);
    EXPECT_EQ(state(t)->equed, 'N');
    EXPECT_DOUBLE_EQ(q.model_x[0], 0.5);
}

/* With the save/restore behaviour, a singular solve restarts from the iterate of the
 * last completed step; without it, from the current iterate. */
TEST_F(LinearSolverTest, SingularSolveRestartsFromTheLastAcceptedIterateWhenAsked) {
    for (int save_restore : {1, 0}) {
        options.start_from_last_integrator_step = save_restore;
        block_problem p;
        std::vector<double> b = {2.0, 2.0};
        p.A = {1.0, 1.0, 1.0, 1.0};
        p.n = 2;
        // This start already differs from the saved iterate, which is still zero, so even the
        // first solve shows which of the two was used. From (3, 0) the residual is -1 and each
        // variable moves by -0.5.
        p.model_x = {3.0, 0.0};
        p.residual = [&](const double* x, double* r) {
            r[0] = b[0] - x[0] - x[1];
            r[1] = b[1] - x[0] - x[1];
        };
        zun_block_solver_t* s = make(p, ZUN_LINEAR_SOLVER);
        ASSERT_EQ(solve(s), 0);
        /* From the saved iterate (still zero) to (1, 1), or from (3, 0) to (2.5, -0.5). */
        EXPECT_NEAR(p.model_x[0], save_restore ? 1.0 : 2.5, 1e-14);
        EXPECT_NEAR(p.model_x[1], save_restore ? 1.0 : -0.5, 1e-14);
        // Makes (1, 1) the last accepted iterate in the save/restore pass, so it must run before
        // the iterate is changed below.
        ASSERT_EQ(zun_block_solver_completed_integrator_step(s), 0);
        // 5 - 1 = 4 matches the new right-hand side, so a solve that starts here has nothing to
        // correct. One that restarts from (1, 1) sees a residual of 2 and adds (1, 1).
        s->x[0] = 5.0, s->x[1] = -1.0;
        b = {4.0, 4.0};
        ASSERT_EQ(solve(s), 0);
        if (save_restore) {
            EXPECT_NEAR(p.model_x[0], 2.0, 1e-14);  // (1, 1) + (1, 1)
            EXPECT_NEAR(p.model_x[1], 2.0, 1e-14);
        } else {
            EXPECT_NEAR(p.model_x[0], 5.0, 1e-14);  // already a solution
            EXPECT_NEAR(p.model_x[1], -1.0, 1e-14);
        }
    }
}

TEST_F(LinearSolverTest, StepHookSavesTheIterateOrReportsTheFailedRead) {
    options.start_from_last_integrator_step = 1;
    block_problem p;
    p.linear({2.0, 0.0, 0.0, 4.0}, {2.0, 8.0});
    zun_block_solver_t* s = make(p, ZUN_LINEAR_SOLVER);
    ASSERT_EQ(solve(s), 0);
    // Raised only after the solve, and followed by a cleared log, so that the comparison sees
    // nothing but the output of the step hook.
    set_log_level(6);
    instance.clear_log();
    ASSERT_EQ(zun_block_solver_completed_integrator_step(s), 0);
    EXPECT_EQ(s->last_accepted_x[0], 1.0);
    EXPECT_EQ(s->last_accepted_x[1], 2.0);
    EXPECT_EQ(messages(), (std::vector<std::string>{
                              "<LinearSaveState>Saving the Linear state in <value "
                              "name=\"block\">test_block</value>",
                              "  <vector name=\"ivs\">        1.0000000000000000E+00,         "
                              "2.0000000000000000E+00</vector>",
                              "</LinearSaveState>"}));
    instance.clear_log();
    p.read_failure = 7;
    // The hook passes on the code of the failed read, 7, instead of turning it into the -1 that a
    // failed solve returns.
    EXPECT_EQ(zun_block_solver_completed_integrator_step(s), 7);
    EXPECT_EQ(messages(),
              std::vector<std::string>{
                  "<ReadLastIterationVariables category=\"error\">Failed to read the "
                  "iteration variables, <value name=\"errorCode\">7</value> in "
                  "<value name=\"block\">test_block</value></ReadLastIterationVariables>"});
}

TEST_F(LinearSolverTest, EmptyBlockRunsItsAssignments) {
    block_problem p;
    p.linear({}, {});
    zun_block_solver_t* s = make(p, ZUN_LINEAR_SOLVER);
    ASSERT_EQ(solve(s), 0);
    // The counter is not reset after make, so this is the total for creation and solve: an empty
    // block is evaluated exactly once, although it has no unknowns to solve for.
    EXPECT_EQ(p.residual_calls, 1);
}

}  // namespace
