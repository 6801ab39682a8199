/* district_heating: the line's equations and the shooting solution. */
#include "district_heating.h"

#include <algorithm>
#include <cmath>

namespace {
// Evaluates the balance equations of a pipe line fed at one end and finds a reference solution by
// bisection. flow and head_loss are inverses: residual goes from heads to flows, solve_by_shooting
// from flows back to heads. Both use this eps, so they stay consistent if it changes.
const double eps = 1e-2;
}

district_heating_network::district_heating_network(int consumers)
    : n(consumers), k_(consumers), c_(consumers) {
    for (int i = 1; i <= n; ++i) {
        k_[i - 1] = 2.0 / n * (1.0 + 0.5 * std::sin(i));
        c_[i - 1] = 1.0 / n * (1.0 + 0.3 * std::cos(i));
    }
}

double district_heating_network::flow(double dp, double k) {
    return dp / std::sqrt(k * (std::fabs(dp) + eps));
}

double district_heating_network::head_loss(double q, double k) {
    const double a = q * q * k;
    // Squaring the pipe law gives dp^2 - a*dp - a*eps = 0, whose positive root this is. With k = 1
    // and q = 0.99, a is 0.9801 and dp is 0.99, which flow maps back to 0.99.
    const double dp = 0.5 * (a + std::sqrt(a * a + 4.0 * a * eps));
    return q >= 0 ? dp : -dp;
}

int district_heating_network::residual(const double* p, double* f) const {
    int bad = 0;
    for (int i = 1; i <= n; ++i) {
        const double up = i == 1 ? H0 : p[i - 2];
        const double q_in = flow(up - p[i - 1], k(i));
        const double q_out = i == n ? 0.0 : flow(p[i - 1] - p[i], k(i + 1));
        // A trial head below zero draws nothing instead of giving a NaN from the square root.
        f[i - 1] = q_in - q_out - scale * c(i) * std::sqrt(std::max(p[i - 1], 0.0));
        if (!std::isfinite(f[i - 1])) bad = 1;
    }
    return bad;
}

void district_heating_network::pattern(double** cols) const {
    for (int j = 0; j < n; ++j) {
        for (int i = std::max(0, j - 1); i <= std::min(n - 1, j + 1); ++i) cols[j][i] = 1.0;
    }
}

std::vector<double> district_heating_network::solve_by_shooting() const {
    std::vector<double> p(n);
    /* Head at the plant reached from p_n at the far end. */
    auto plant_head = [&](double pn) {
        p[n - 1] = pn;
        double q = 0.0;
        for (int i = n; i >= 1; --i) {
            // Summing from the far end makes q the flow in pipe i, which feeds consumers i to n.
            q += scale * c(i) * std::sqrt(std::max(p[i - 1], 0.0));
            const double up = p[i - 1] + head_loss(q, k(i));
            if (i == 1) return up;
            p[i - 2] = up;
        }
        return 0.0;
    };
    double lo = 0.0, hi = H0;
    for (int it = 0; it < 200 && hi - lo > 0; ++it) {
        const double mid = 0.5 * (lo + hi);
        // Once lo and hi are neighbouring doubles, the midpoint rounds onto one of them and no
        // further progress is possible.
        if (mid <= lo || mid >= hi) break;
        (plant_head(mid) < H0 ? lo : hi) = mid;
    }
    // Called for its side effect: it refills p from the final midpoint, as the last trial may have
    // used another value.
    plant_head(0.5 * (lo + hi));
    return p;
}

std::vector<double> district_heating_network::start() const {
    std::vector<double> p(n);
    for (int i = 1; i <= n; ++i) p[i - 1] = H0 * (1.0 - 0.5 * i / n);
    return p;
}
