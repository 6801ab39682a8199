/* block_harness: the block function over a block_problem, the callbacks and the
 * captured log. */
#include "block_harness.h"

#include <cfloat>
#include <cstdio>
#include <cstdlib>
#include <cstring>

block_harness::block_harness(const block_problem& problem, const zun_block_solver_options_t& options,
                             int log_level)
    : problem_(problem), options_(options) {
    const int n = problem_.n;
    if (problem_.min.empty()) problem_.min.assign(n, -DBL_MAX);
    if (problem_.max.empty()) problem_.max.assign(n, DBL_MAX);
    if (problem_.nominal.empty()) problem_.nominal.assign(n, 1.0);
    if (problem_.start_set.empty()) problem_.start_set.assign(n, 1);
    model_x_ = problem_.start;
    jac_.assign(static_cast<size_t>(n) * n, 0.0);
    callbacks_.log_options.logging_on_flag = 1;
    callbacks_.log_options.log_level = log_level;
    callbacks_.emit_log = emit;
    callbacks_.is_log_category_emitted = emitted;
    callbacks_.model_name = "harness";
    callbacks_.instance_name = "inst";
    callbacks_.model_data = this;
    log_ = zun_log_init(&callbacks_);
    options_.label = label_;
    zun_block_solver_callbacks_t cbs = zun_block_solver_default_callbacks();
    cbs.F = F;
    if (problem_.jacobian) {
        cbs.Jacobian = Jacobian;
        if (problem_.directional_derivative) cbs.dF = dF;
    }
    zun_new_block_solver(&block_solver_, &callbacks_, log_, cbs, n, &options_, this);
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
    zun_delete_block_solver(&block_solver_);
    zun_log_delete(log_);
}

zun_block_solver_options_t block_harness::default_options() {
    zun_block_solver_options_t o;
    zun_block_solver_init_default_options(&o);
    return o;
}

int block_harness::solve(double t, int handle_discrete_changes) {
    return zun_block_solver_solve(block_solver_, t, handle_discrete_changes, 0);
}

bool block_harness::contains(const std::string& text) const {
    for (const std::string& l : lines)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

int block_harness::F(void* data, zun_real_t* x, zun_real_t* residual, int mode) {
    block_harness* h = static_cast<block_harness*>(data);
    const block_problem& p = h->problem_;
    const int n = p.n;
    switch (mode) {
    case ZUN_BLOCK_READ_IVS:
        for (int i = 0; i < n; ++i) x[i] = h->model_x_[i];
        return 0;
    case ZUN_BLOCK_RESIDUALS:
        for (int i = 0; i < n; ++i) h->model_x_[i] = x[i];
        h->residual_calls += 1;
        return p.residual(x, residual);
    case ZUN_BLOCK_RESIDUALS | ZUN_BLOCK_UPDATE_DISCRETE:
        h->residual_calls += 1;
        return p.residual(h->model_x_.data(), residual);
    case ZUN_BLOCK_STORE_IVS:
        for (int i = 0; i < n; ++i) h->model_x_[i] = x[i];
        return 0;
    case ZUN_BLOCK_MIN_VALUES:
        for (int i = 0; i < n; ++i) x[i] = p.min[i];
        return 0;
    case ZUN_BLOCK_MAX_VALUES:
        for (int i = 0; i < n; ++i) x[i] = p.max[i];
        return 0;
    case ZUN_BLOCK_NOMINAL_VALUES:
        for (int i = 0; i < n; ++i) x[i] = p.nominal[i];
        return 0;
    case ZUN_BLOCK_START_VALUES:
        for (int i = 0; i < n; ++i) x[i] = p.start[i];
        return 0;
    case ZUN_BLOCK_START_SET_FLAGS:
        for (int i = 0; i < n; ++i) x[i] = p.start_set[i];
        return 0;
    case ZUN_BLOCK_IV_VREFS:
        for (int i = 0; i < n; ++i) x[i] = i;
        return 0;
    default:
        return 0;
    }
}

int block_harness::Jacobian(void* data, zun_real_t* x, zun_real_t** jac, int mode) {
    block_harness* h = static_cast<block_harness*>(data);
    const int n = h->problem_.n;
    if (mode == ZUN_BLOCK_JACOBIAN_DENSE_VALUES) {
        h->jacobian_calls += 1;
        h->problem_.jacobian(x, h->jac_.data());
        for (int j = 0; j < n; ++j) std::memcpy(jac[j], &h->jac_[j * n], sizeof(double) * n);
        return 0;
    }
    if (mode == ZUN_BLOCK_JACOBIAN_DEPENDENCY) {
        /* Structure: where the Jacobian is non-zero at two unrelated points. */
        std::vector<double> a(h->jac_.size()), b(h->jac_.size()), y(n);
        for (int i = 0; i < n; ++i) y[i] = 0.37 + 0.11 * i;
        h->problem_.jacobian(y.data(), a.data());
        for (int i = 0; i < n; ++i) y[i] = -1.3 + 0.29 * i * i;
        h->problem_.jacobian(y.data(), b.data());
        for (int j = 0; j < n; ++j)
            for (int i = 0; i < n; ++i)
                jac[j][i] = (a[i + j * n] != 0.0 || b[i + j * n] != 0.0) ? 1.0 : 0.0;
        return 0;
    }
    return -1;
}

int block_harness::dF(void* data, zun_real_t* x, zun_real_t* dx, zun_real_t* /*residual*/,
                      zun_real_t* dres, int mode) {
    block_harness* h = static_cast<block_harness*>(data);
    const int n = h->problem_.n;
    if (mode != ZUN_BLOCK_RESIDUALS) return -1;
    h->dir_der_calls += 1;
    h->problem_.jacobian(x, h->jac_.data());
    for (int i = 0; i < n; ++i) {
        double s = 0.0;
        for (int j = 0; j < n; ++j) s += h->jac_[i + j * n] * dx[j];
        dres[i] = s;
    }
    return 0;
}

void block_harness::emit(zun_callbacks_t* cb, zun_log_category_t c, zun_log_category_t /*severest*/,
                         const char* message) {
    block_harness* h = static_cast<block_harness*>(cb->model_data);
    const char* prefix = c == logError ? "E " : c == logWarning ? "W " : "I ";
    h->lines.push_back(std::string(prefix) + message);
    if (std::getenv("BLOCK_HARNESS_ECHO") != nullptr) std::fprintf(stderr, "%s%s\n", prefix, message);
}

int block_harness::emitted(zun_callbacks_t* cb, zun_log_category_t c) {
    const zun_log_options_t& o = cb->log_options;
    if (!o.logging_on_flag) return 0;
    if (c == logWarning) return o.log_level > 2;
    if (c == logInfo) return o.log_level > 3;
    return 1;
}
