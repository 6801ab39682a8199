/* block_harness: the block function over a block_problem, its callbacks and the two
 * hosts of the block solver's log. */
#include "block_harness.h"

#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Reads copy from the problem's vectors into x, stores copy back into model_x, and only the
// residual modes can return a failure code. The copies run over the whole source vector, so start,
// min, max, nominal and start_set must have n entries, which complete() arranges for those left
// empty.
int block_F(void* data, zun_real_t* x, zun_real_t* residual, int mode) {
    block_problem* p = static_cast<block_problem*>(data);
    const int n = p->n;
    switch (mode) {
        case ZUN_BLOCK_READ_IVS:
            std::copy(p->model_x.begin(), p->model_x.end(), x);
            return 0;
        case ZUN_BLOCK_RESIDUALS:
            // The model takes the point before the evaluation, so model_x holds the last point
            // tried even when the residual fails; a later store can put it back to another
            // iterate.
            std::copy(x, x + n, p->model_x.begin());
            if (p->record_points) p->residual_points.emplace_back(x, x + n);
            p->residual_calls += 1;
            return p->residual(x, residual);
        case ZUN_BLOCK_RESIDUALS | ZUN_BLOCK_UPDATE_DISCRETE:
            /* The discrete update evaluates at what the model holds. */
            p->residual_calls += 1;
            // x is ignored and the point is not recorded, so residual_calls can exceed the size of
            // residual_points.
            return p->residual(p->model_x.data(), residual);
        case ZUN_BLOCK_STORE_IVS:
            std::copy(x, x + n, p->model_x.begin());
            return 0;
        case ZUN_BLOCK_MIN_VALUES:
            std::copy(p->min.begin(), p->min.end(), x);
            return 0;
        case ZUN_BLOCK_MAX_VALUES:
            std::copy(p->max.begin(), p->max.end(), x);
            return 0;
        case ZUN_BLOCK_NOMINAL_VALUES:
            std::copy(p->nominal.begin(), p->nominal.end(), x);
            return 0;
        case ZUN_BLOCK_START_VALUES:
            std::copy(p->start.begin(), p->start.end(), x);
            return 0;
        case ZUN_BLOCK_START_SET_FLAGS:
            // The integer flags travel as reals, because every mode answers through the same real
            // vector.
            for (int i = 0; i < n; ++i) x[i] = p->start_set[i];
            return 0;
        case ZUN_BLOCK_IV_VREFS:
            for (int i = 0; i < n; ++i) x[i] = i;
            return 0;
        default:
            /* Residual nominals and the rest: nothing declared. */
            return 0;
    }
}

// jac is an array of column pointers, while the problem's own jacobian fills one column-major
// block; the values are copied across column by column. A request that cannot be answered returns
// -1.
int block_Jacobian(void* data, zun_real_t* x, zun_real_t** jac, int mode) {
    block_problem* p = static_cast<block_problem*>(data);
    const int n = p->n;
    // Tested before the check for a jacobian, so a problem with only a declared pattern still
    // answers the structure request; its dense values then fail with -1.
    if (mode == ZUN_BLOCK_JACOBIAN_DEPENDENCY && p->pattern) {
        p->pattern(jac);
        return 0;
    }
    if (!p->jacobian) return -1;
    std::vector<double> a(static_cast<size_t>(n) * n);
    if (mode == ZUN_BLOCK_JACOBIAN_DENSE_VALUES) {
        p->jacobian_calls += 1;
        p->jacobian(x, a.data());
        for (int j = 0; j < n; ++j)
            std::memcpy(jac[j], &a[static_cast<size_t>(j) * n], sizeof(double) * n);
        return 0;
    }
    if (mode == ZUN_BLOCK_JACOBIAN_DEPENDENCY) {
        /* Structure: where the Jacobian is non-zero at two unrelated points. */
        std::vector<double> b(a.size()), y(n);
        // Two points catch an entry that happens to vanish at one of them: x0 - 0.37 is zero at
        // the first and -1.67 at the second, so it is marked 1.0. These evaluations are left out
        // of jacobian_calls.
        for (int i = 0; i < n; ++i) y[i] = 0.37 + 0.11 * i;
        p->jacobian(y.data(), a.data());
        for (int i = 0; i < n; ++i) y[i] = -1.3 + 0.29 * i * i;
        p->jacobian(y.data(), b.data());
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
                jac[j][i] = (a[i + j * n] != 0.0 || b[i + j * n] != 0.0) ? 1.0 : 0.0;
        return 0;
    }
    return -1;
}

/* J*dx into dres; the residual at x into res, as a generated block evaluates both. */
int block_dF(void* data, zun_real_t* x, zun_real_t* dx, zun_real_t* res, zun_real_t* dres,
             int mode) {
    // block_problem_callbacks installs this function only when the problem has a jacobian, so
    // p->jacobian is called without a check.
    block_problem* p = static_cast<block_problem*>(data);
    if (mode != ZUN_BLOCK_RESIDUALS) return -1;
    const int n = p->n;
    // Counted per direction: a full Jacobian built from unit directions adds n, which is why
    // solver_kind_runner::run divides by n.
    p->dir_der_calls += 1;
    std::vector<double> jac(static_cast<size_t>(n) * n);
    p->jacobian(x, jac.data());
    for (int i = 0; i < n; ++i) {
        double s = 0.0;
        // With n = 2, jac = {1, 2, 3, 4} and dx = (1, 0), dres becomes (1, 2), the first column.
        for (int j = 0; j < n; ++j) s += jac[i + static_cast<size_t>(j) * n] * dx[j];
        dres[i] = s;
    }
    // This evaluation neither raises residual_calls nor records the point nor moves model_x.
    return p->dF_writes_residual ? p->residual(x, res) : 0;
}

}  // namespace

block_problem::block_problem(int n_)
    : n(n_),
      start(n_, 0.0),
      min(n_, -DBL_MAX),
      max(n_, DBL_MAX),
      nominal(n_, 1.0),
      start_set(n_, 1),
      model_x(n_, 0.0) {}

// n must be set first. Vectors with contents keep their length, except start, which is cut or
// padded with zeros: {3} with n = 2 becomes {3, 0}. It must have its final length before model_x
// copies it, and a repeated call puts the model back at the start.
void block_problem::complete() {
    if (min.empty()) min.assign(n, -DBL_MAX);
    if (max.empty()) max.assign(n, DBL_MAX);
    if (nominal.empty()) nominal.assign(n, 1.0);
    if (start_set.empty()) start_set.assign(n, 1);
    start.resize(n, 0.0);
    model_x = start;
}

zun_block_solver_callbacks_t block_problem_callbacks(const block_problem& problem) {
    zun_block_solver_callbacks_t cbs = zun_block_solver_default_callbacks();
    cbs.F = block_F;
    if (problem.jacobian) {
        if (problem.jacobian_callback) cbs.Jacobian = block_Jacobian;
        if (problem.directional_derivative) cbs.dF = block_dF;
    }
    // A pattern installs the Jacobian callback even when jacobian_callback is off or there is no
    // jacobian.
    if (problem.pattern) cbs.Jacobian = block_Jacobian;
    return cbs;
}

std::vector<std::string> nodes_named(const std::vector<std::string>& messages,
                                     const std::string& type) {
    std::vector<std::string> out;
    for (const auto& m : messages) {
        // A match at position 0 only, hence a prefix test: type "Foo" also accepts a node
        // "<FooBar".
        if (m.rfind("<" + type, 0) == 0) out.push_back(m);
    }
    return out;
}

/* --- block_harness: the block solver on a log of its own. --- */

block_harness::block_harness(const block_problem& problem,
                             const zun_block_solver_options_t& options, int log_level)
    : residual_calls(problem_.residual_calls),
      jacobian_calls(problem_.jacobian_calls),
      dir_der_calls(problem_.dir_der_calls),
      problem_(problem),
      options_(options) {
    // problem_ is the harness's own copy, so counters and model values are read from the harness;
    // the caller's problem stays as it was.
    problem_.complete();
    const int n = problem_.n;
    callbacks_.log_options.logging_on_flag = 1;
    callbacks_.log_options.log_level = log_level;
    callbacks_.emit_log = emit;
    callbacks_.is_log_category_emitted = emitted;
    callbacks_.model_name = "harness";
    callbacks_.instance_name = "inst";
    // The static emit finds its harness through this pointer, so the object must stay at one
    // address; copying is deleted.
    callbacks_.model_data = this;
    log_ = zun_log_init(&callbacks_);
    // The label points into the harness itself and so lives as long as the solver.
    options_.label = label_;
    zun_new_block_solver(&block_solver_, &callbacks_, log_, block_problem_callbacks(problem_), n,
                         &options_, &problem_);
    if (block_solver_ != nullptr) {
        /* What the driver's first-solve preparation fetches through F. */
        for (int i = 0; i < n; ++i) {
            block_solver_->x[i] = problem_.start[i];
            block_solver_->initial[i] = problem_.start[i];
            block_solver_->min[i] = problem_.min[i];
            block_solver_->max[i] = problem_.max[i];
            block_solver_->nominal[i] = problem_.nominal[i];
            block_solver_->start_set[i] = problem_.start_set[i];
            block_solver_->value_references[i] = i;
        }
    }
}

block_harness::~block_harness() {
    // The solver was created on this log, so it goes first.
    zun_delete_block_solver(&block_solver_);
    zun_log_delete(log_);
}

zun_block_solver_options_t block_harness::default_options() {
    zun_block_solver_options_t o;
    zun_block_solver_init_default_options(&o);
    return o;
}

// The last argument is 0 because the constructor has already filled the solver's vectors;
// block_solver_fixture_on::solve passes the solver's init flag there instead.
int block_harness::solve(double t, int handle_discrete_changes) {
    return zun_block_solver_solve(block_solver_, t, handle_discrete_changes, 0);
}

bool block_harness::contains(const std::string& text) const {
    for (const std::string& l : lines)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

void block_harness::emit(zun_callbacks_t* cb, zun_log_category_t c, zun_log_category_t /*severest*/,
                         const char* message) {
    block_harness* h = static_cast<block_harness*>(cb->model_data);
    const char* prefix = c == logError ? "E " : c == logWarning ? "W " : "I ";
    h->lines.push_back(std::string(prefix) + message);
    // The variable is looked up for each line, and being set is enough, whatever its value.
    if (std::getenv("BLOCK_HARNESS_ECHO") != nullptr)
        std::fprintf(stderr, "%s%s\n", prefix, message);
}

// The default level 3 lets warnings through and level 4 adds information. Other categories, errors
// among them, pass at any level while logging is on.
int block_harness::emitted(zun_callbacks_t* cb, zun_log_category_t c) {
    const zun_log_options_t& o = cb->log_options;
    if (!o.logging_on_flag) return 0;
    if (c == logWarning) return o.log_level > 2;
    if (c == logInfo) return o.log_level > 3;
    return 1;
}

/* --- block_solver_fixture_on: the block solver on a runtime instance. --- */

block_solver_fixture_on::block_solver_fixture_on(runtime_instance& h) : host(h) {
    zun_block_solver_init_default_options(&options);
}

// The log and the callbacks belong to the host, so only the solver is released here.
block_solver_fixture_on::~block_solver_fixture_on() { zun_delete_block_solver(&solver); }

// Changes the caller's problem: both offer flags are overwritten and the model returns to the
// start values. The solver gets the problem's address, not a copy, so the caller sees counters and
// iterates directly. The host must have been built, since host.zun is dereferenced.
bool block_solver_fixture_on::make(block_problem& problem, zun_block_solver_kind_t kind) {
    options.solver = kind;
    options.label = label;
    problem.jacobian_callback = false;
    problem.directional_derivative = static_cast<bool>(problem.jacobian);
    problem.complete();
    return zun_new_block_solver(&solver, &host.zun->zun_callbacks, host.zun->log,
                                block_problem_callbacks(problem), problem.n, &options,
                                &problem) == 0;
}

int block_solver_fixture_on::solve(double t, int at_event) {
    return zun_block_solver_solve(solver, t, at_event, solver->init);
}

// owned_runtime_instance is the first base, so inst exists before the fixture binds to it and
// outlives the solver at destruction.
block_solver_fixture::block_solver_fixture() : block_solver_fixture_on(inst) {
    if (inst.built) inst.zun->zun_callbacks.log_options.log_level = 4;
}
