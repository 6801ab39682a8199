/* The 14 MINPACK-1 problems: residuals, Jacobians and starts (0-based indices in
 * the code, 1-based in the formulas' comments), and the hybrd driver's case list. */
#include "nonlinear_test_set.h"

#include <cmath>
#include <cstdio>
#include <random>

namespace nonlinear_test_set {

namespace {

// Evaluates a set of nonlinear equation systems chosen by problem number: residual gives the
// function values, jacobian their derivatives, start_point the scaled starting vector. The case
// lists pair problem numbers with sizes and scale factors, and case_start turns one entry into a
// vector x that can be passed to residual or jacobian. The formulas and their derivatives are
// written out separately, so a change to one needs the matching change in the other. Callers
// supply the arrays: n values for x and f, n * n for the Jacobian.
const double pi2 = 6.283185307179586;  // 2 pi

// Angle of the point (x1, x2) in full turns, between -0.25 and 0.75. The added half turn makes it
// continuous across the positive x2 axis, where both sides tend to 0.25; across the negative x2
// axis it jumps by one. The start (-1, 0) gives 0.5.
double helical_theta(double x1, double x2)
{
    if (x1 > 0.0) {
        return std::atan(x2 / x1) / pi2;
    }
    if (x1 < 0.0) {
        return std::atan(x2 / x1) / pi2 + 0.5;
    }
    return x2 >= 0.0 ? 0.25 : -0.25;
}

// The residual is half the gradient of a sum of squares: F_k sums g * dg/dx_k over 29 points t =
// i/29 and two extra terms. It reads x[1], so n must be at least 2. At x = 0 each g is -1, which
// gives f[0] = 0 and f[1] = -29 - 1 = -30.
void watson_residual(int n, const double* x, double* f)
{
    for (int k = 0; k < n; ++k) {
        f[k] = 0.0;
    }
    for (int i = 1; i <= 29; ++i) {
        const double ti = i / 29.0;
        double s1 = 0.0;
        double t = 1.0;
        for (int j = 1; j < n; ++j) {  // x_(j+1) (j) t^(j-1)
            s1 += j * t * x[j];
            t *= ti;
        }
        double s2 = 0.0;
        t = 1.0;
        for (int j = 0; j < n; ++j) {
            s2 += t * x[j];
            t *= ti;
        }
        const double g = s1 - s2 * s2 - 1.0;
        const double two_t_s2 = 2.0 * ti * s2;
        // The power starts at t^-1 because the factor for k = 0 is t^(k-1). That is finite since i
        // starts at 1, and multiplied by -2 t s2 it leaves the correct -2 s2.
        t = 1.0 / ti;
        for (int k = 0; k < n; ++k) {  // t^(k-1) ((k) - 2 t s2) g, k 0-based
            f[k] += t * (k - two_t_s2) * g;
            t *= ti;
        }
    }
    // The two extra squared terms are x[0] and a. Their gradient contributions are x[0] + a * (-2
    // x[0]) to f[0] and a to f[1].
    const double a = x[1] - x[0] * x[0] - 1.0;
    f[0] += x[0] * (1.0 - 2.0 * a);
    f[1] += a;
}

// Differentiates the sums of watson_residual by the product rule, accumulating into a column-major
// array: dF_k/dx_j is at jac[k + j * n]. s1, s2 and g must be formed exactly as in the residual.
void watson_jacobian(int n, const double* x, double* jac)
{
    for (int k = 0; k < n * n; ++k) {
        jac[k] = 0.0;
    }
    for (int i = 1; i <= 29; ++i) {
        const double ti = i / 29.0;
        double s1 = 0.0;
        double t = 1.0;
        for (int j = 1; j < n; ++j) {
            s1 += j * t * x[j];
            t *= ti;
        }
        double s2 = 0.0;
        t = 1.0;
        for (int j = 0; j < n; ++j) {
            s2 += t * x[j];
            t *= ti;
        }
        const double g = s1 - s2 * s2 - 1.0;
        // dg/dx_j = j t^(j-1) - 2 s2 t^j (0-based j); F_k = t^(k-1) (k - 2 t s2) g.
        double tk = 1.0 / ti;
        for (int k = 0; k < n; ++k) {
            const double c = k - 2.0 * ti * s2;
            double tj = 1.0;  // t^j
            for (int j = 0; j < n; ++j) {
                const double dg = (j > 0 ? j * tj / ti : 0.0) - 2.0 * s2 * tj;
                // The first part differentiates the factor (k - 2 t s2), as ds2/dx_j = t^j; the
                // second part differentiates g.
                jac[k + j * n] += tk * (-2.0 * ti * tj * g + c * dg);
                tj *= ti;
            }
            tk *= ti;
        }
    }
    // Derivatives of x[0] * (1 - 2a) and of a, with a = x[1] - x[0]^2 - 1. The first gives 1 - 2a
    // + 4 x[0]^2, which expands to the expression here.
    jac[0] += 3.0 + 6.0 * x[0] * x[0] - 2.0 * x[1];
    jac[0 + 1 * n] += -2.0 * x[0];
    jac[1 + 0 * n] += -2.0 * x[0];
    jac[1 + 1 * n] += 1.0;
}

// f[i] is the mean over the points x_j of the Chebyshev polynomial T_(i+1), shifted to [0, 1],
// minus its integral over that interval. The inner loop uses T_(i+1) = 2y T_i - T_(i-1), starting
// from T_0 = 1 and T_1 = y = 2x - 1.
void chebyquad_residual(int n, const double* x, double* f)
{
    for (int k = 0; k < n; ++k) {
        f[k] = 0.0;
    }
    for (int j = 0; j < n; ++j) {
        double t_prev = 1.0;
        double t = 2.0 * x[j] - 1.0;
        const double two_y = 2.0 * t;
        for (int i = 0; i < n; ++i) {
            f[i] += t;
            const double t_next = two_y * t - t_prev;
            t_prev = t;
            t = t_next;
        }
    }
    const double tk = 1.0 / n;
    for (int k = 0; k < n; ++k) {
        f[k] *= tk;
        const int i = k + 1;
        // The integral is zero for odd degrees and -1/(i^2 - 1) for even ones, so subtracting it
        // adds 1/3 for degree 2 and 1/15 for degree 4.
        if (i % 2 == 0) {
            f[k] += 1.0 / (double(i) * i - 1.0);
        }
    }
}

void chebyquad_jacobian(int n, const double* x, double* jac)
{
    const double tk = 1.0 / n;
    for (int j = 0; j < n; ++j) {
        // T_i(y) with y = 2x - 1 and dT_i/dx by the derivative of the recurrence.
        double t_prev = 1.0;
        double t = 2.0 * x[j] - 1.0;
        const double two_y = 2.0 * t;
        double d_prev = 0.0;
        double d = 2.0;
        for (int k = 0; k < n; ++k) {
            jac[k + j * n] = tk * d;
            // The 4 t is the derivative of two_y = 4x - 2 times the current polynomial. This line
            // must come before t is advanced, since it needs the value of the same degree as d.
            const double d_next = 4.0 * t + two_y * d - d_prev;
            d_prev = d;
            d = d_next;
            const double t_next = two_y * t - t_prev;
            t_prev = t;
            t = t_next;
        }
    }
}

}  // namespace

// The empty entry at index 0 lets the 1-based problem number index the table directly. A number
// outside 1 to 14 gives an empty string, not a null pointer.
const char* problem_name(int problem)
{
    static const char* const names[] = {"",
                                        "Rosenbrock",
                                        "Powell singular",
                                        "Powell badly scaled",
                                        "Wood",
                                        "helical valley",
                                        "Watson",
                                        "Chebyquad",
                                        "Brown almost-linear",
                                        "discrete boundary value",
                                        "discrete integral equation",
                                        "trigonometric",
                                        "variably dimensioned",
                                        "Broyden tridiagonal",
                                        "Broyden banded"};
    return problem >= 1 && problem <= 14 ? names[problem] : "";
}

// Fills f[0] to f[n - 1]; an unknown problem number gives zeros. The cases with fixed indices
// ignore n, so x and f must have the size that cases() lists for them. For example, Rosenbrock at
// its start (-1.2, 1) gives f = (2.2, -4.4).
void residual(int problem, int n, const double* x, double* f)
{
    switch (problem) {
    case rosenbrock:
        f[0] = 1.0 - x[0];
        f[1] = 10.0 * (x[1] - x[0] * x[0]);
        break;
    case powell_singular:
        f[0] = x[0] + 10.0 * x[1];
        f[1] = std::sqrt(5.0) * (x[2] - x[3]);
        f[2] = (x[1] - 2.0 * x[2]) * (x[1] - 2.0 * x[2]);
        f[3] = std::sqrt(10.0) * (x[0] - x[3]) * (x[0] - x[3]);
        break;
    case powell_badly_scaled:
        f[0] = 1e4 * x[0] * x[1] - 1.0;
        f[1] = std::exp(-x[0]) + std::exp(-x[1]) - 1.0001;
        break;
    case wood: {
        const double a = x[1] - x[0] * x[0];
        const double b = x[3] - x[2] * x[2];
        // The first and third equations are half the partial derivatives of Wood's function, while
        // the second and fourth are the full ones. The Jacobian is therefore not symmetric: it has
        // -200 x[0] at (0, 1) but -400 x[0] at (1, 0).
        f[0] = -200.0 * x[0] * a - (1.0 - x[0]);
        f[1] = 200.0 * a + 20.2 * (x[1] - 1.0) + 19.8 * (x[3] - 1.0);
        f[2] = -180.0 * x[2] * b - (1.0 - x[2]);
        f[3] = 180.0 * b + 20.2 * (x[3] - 1.0) + 19.8 * (x[1] - 1.0);
        break;
    }
    case helical_valley:
        f[0] = 10.0 * (x[2] - 10.0 * helical_theta(x[0], x[1]));
        f[1] = 10.0 * (std::sqrt(x[0] * x[0] + x[1] * x[1]) - 1.0);
        f[2] = x[2];
        break;
    case watson:
        watson_residual(n, x, f);
        break;
    case chebyquad:
        chebyquad_residual(n, x, f);
        break;
    case brown_almost_linear: {
        // Starting the sum at -(n + 1) makes all ones a root: each of the first n - 1 equations
        // becomes 1 + n - (n + 1) = 0, and the product equation 1 - 1 = 0.
        double sum = -(n + 1.0);
        double prod = 1.0;
        for (int j = 0; j < n; ++j) {
            sum += x[j];
            prod *= x[j];
        }
        for (int k = 0; k < n - 1; ++k) {
            f[k] = x[k] + sum;
        }
        f[n - 1] = prod - 1.0;
        break;
    }
    case discrete_boundary_value: {
        const double h = 1.0 / (n + 1);
        for (int k = 0; k < n; ++k) {
            const double c = x[k] + (k + 1) * h + 1.0;
            // The solution is zero at both ends of the interval, so the missing neighbours of the
            // first and last unknowns count as 0.
            const double left = k > 0 ? x[k - 1] : 0.0;
            const double right = k < n - 1 ? x[k + 1] : 0.0;
            f[k] = 2.0 * x[k] - left - right + c * c * c * h * h / 2.0;
        }
        break;
    }
    case discrete_integral_equation: {
        const double h = 1.0 / (n + 1);
        for (int k = 0; k < n; ++k) {
            const double tk = (k + 1) * h;
            // The integral is split at the grid point t_k: points up to and including k are
            // weighted by t_j (1 - t_k), later ones by t_k (1 - t_j). With n = 1 the second sum is
            // empty and f[0] = x[0] + c^3 / 16.
            double sum1 = 0.0;
            for (int j = 0; j <= k; ++j) {
                const double tj = (j + 1) * h;
                const double c = x[j] + tj + 1.0;
                sum1 += tj * (c * c * c);
            }
            double sum2 = 0.0;
            for (int j = k + 1; j < n; ++j) {
                const double tj = (j + 1) * h;
                const double c = x[j] + tj + 1.0;
                sum2 += (1.0 - tj) * (c * c * c);
            }
            f[k] = x[k] + h * ((1.0 - tk) * sum1 + tk * sum2) / 2.0;
        }
        break;
    }
    case trigonometric: {
        double sum = 0.0;
        for (int j = 0; j < n; ++j) {
            sum += std::cos(x[j]);
        }
        for (int k = 0; k < n; ++k) {
            // At x = 0 the cosine sum equals n and the other terms vanish, so the zero vector is a
            // root.
            f[k] = double(n) - sum + (k + 1) * (1.0 - std::cos(x[k])) - std::sin(x[k]);
        }
        break;
    }
    case variably_dimensioned: {
        double s = 0.0;
        for (int j = 0; j < n; ++j) {
            s += (j + 1) * (x[j] - 1.0);
        }
        // All unknowns are coupled through the single weighted sum s. At all ones s and t are
        // zero, which makes that point a root.
        const double t = s * (1.0 + 2.0 * s * s);
        for (int k = 0; k < n; ++k) {
            f[k] = x[k] - 1.0 + (k + 1) * t;
        }
        break;
    }
    case broyden_tridiagonal:
        for (int k = 0; k < n; ++k) {
            const double left = k > 0 ? x[k - 1] : 0.0;
            const double right = k < n - 1 ? x[k + 1] : 0.0;
            // Neighbours outside the vector count as 0. At the start of all -1 with n = 10, the
            // first equation gives -5 + 2 + 1 = -2, an inner one -5 + 1 + 2 + 1 = -1 and the last
            // -5 + 1 + 1 = -3.
            f[k] = (3.0 - 2.0 * x[k]) * x[k] - left - 2.0 * right + 1.0;
        }
        break;
    case broyden_banded:
        for (int k = 0; k < n; ++k) {
            double sum = 0.0;
            // Equation k involves up to five unknowns before it and one after it, cut off at the
            // ends. With n = 10, k = 0 uses indices 0 to 1 and k = 9 uses 4 to 9. The Jacobian
            // case repeats these bounds.
            const int lo = k - 5 > 0 ? k - 5 : 0;
            const int hi = k + 1 < n - 1 ? k + 1 : n - 1;
            for (int j = lo; j <= hi; ++j) {
                if (j != k) {
                    sum += x[j] * (1.0 + x[j]);
                }
            }
            f[k] = x[k] * (2.0 + 5.0 * x[k] * x[k]) + 1.0 - sum;
        }
        break;
    default:
        for (int k = 0; k < n; ++k) {
            f[k] = 0.0;
        }
    }
}

void jacobian(int problem, int n, const double* x, double* jac)
{
    // Many cases below set only their nonzero entries, so the clearing is what supplies the rest.
    // An unknown problem number leaves the whole matrix zero.
    for (int k = 0; k < n * n; ++k) {
        jac[k] = 0.0;
    }
    // J(i, j) is the derivative of f[i] by x[j], stored column by column: with n = 4, J(1, 3) is
    // jac[13].
    auto J = [jac, n](int i, int j) -> double& { return jac[i + j * n]; };
    switch (problem) {
    case rosenbrock:
        J(0, 0) = -1.0;
        J(1, 0) = -20.0 * x[0];
        J(1, 1) = 10.0;
        break;
    case powell_singular: {
        const double a = x[1] - 2.0 * x[2];
        const double b = x[0] - x[3];
        J(0, 0) = 1.0;
        J(0, 1) = 10.0;
        J(1, 2) = std::sqrt(5.0);
        J(1, 3) = -std::sqrt(5.0);
        // Rows 2 and 3 are proportional to a and b, which both vanish at the root x = 0, so the
        // Jacobian is singular there.
        J(2, 1) = 2.0 * a;
        J(2, 2) = -4.0 * a;
        J(3, 0) = 2.0 * std::sqrt(10.0) * b;
        J(3, 3) = -2.0 * std::sqrt(10.0) * b;
        break;
    }
    case powell_badly_scaled:
        J(0, 0) = 1e4 * x[1];
        J(0, 1) = 1e4 * x[0];
        J(1, 0) = -std::exp(-x[0]);
        J(1, 1) = -std::exp(-x[1]);
        break;
    case wood:
        J(0, 0) = -200.0 * (x[1] - 3.0 * x[0] * x[0]) + 1.0;
        J(0, 1) = -200.0 * x[0];
        J(1, 0) = -400.0 * x[0];
        J(1, 1) = 200.0 + 20.2;
        J(1, 3) = 19.8;
        J(2, 2) = -180.0 * (x[3] - 3.0 * x[2] * x[2]) + 1.0;
        J(2, 3) = -180.0 * x[2];
        J(3, 1) = 19.8;
        J(3, 2) = -360.0 * x[2];
        J(3, 3) = 180.0 + 20.2;
        break;
    case helical_valley: {
        // The derivatives of the angle and of the radius divide by r2 and r, so (x[0], x[1]) must
        // not be the origin. The half turn added in helical_theta is constant and drops out.
        const double r2 = x[0] * x[0] + x[1] * x[1];
        const double r = std::sqrt(r2);
        J(0, 0) = 100.0 * x[1] / (pi2 * r2);
        J(0, 1) = -100.0 * x[0] / (pi2 * r2);
        J(0, 2) = 10.0;
        J(1, 0) = 10.0 * x[0] / r;
        J(1, 1) = 10.0 * x[1] / r;
        J(2, 2) = 1.0;
        break;
    }
    case watson:
        watson_jacobian(n, x, jac);
        break;
    case chebyquad:
        chebyquad_jacobian(n, x, jac);
        break;
    case brown_almost_linear:
        for (int k = 0; k < n - 1; ++k) {
            for (int j = 0; j < n; ++j) {
                J(k, j) = j == k ? 2.0 : 1.0;
            }
        }
        for (int j = 0; j < n; ++j) {  // product of the others: exact also at a zero
            double prod = 1.0;
            for (int k = 0; k < n; ++k) {
                if (k != j) {
                    prod *= x[k];
                }
            }
            J(n - 1, j) = prod;
        }
        break;
    case discrete_boundary_value: {
        const double h = 1.0 / (n + 1);
        for (int k = 0; k < n; ++k) {
            const double c = x[k] + (k + 1) * h + 1.0;
            // The 1.5 comes from differentiating c^3 / 2. The neighbours enter linearly, hence the
            // constant -1 beside the diagonal.
            J(k, k) = 2.0 + 1.5 * h * h * c * c;
            if (k > 0) {
                J(k, k - 1) = -1.0;
            }
            if (k < n - 1) {
                J(k, k + 1) = -1.0;
            }
        }
        break;
    }
    case discrete_integral_equation: {
        const double h = 1.0 / (n + 1);
        for (int k = 0; k < n; ++k) {
            const double tk = (k + 1) * h;
            for (int j = 0; j < n; ++j) {
                const double tj = (j + 1) * h;
                const double c = x[j] + tj + 1.0;
                // The weight w selects the same side of the split as the two sums of the residual,
                // with j = k on the first side.
                const double w = j <= k ? (1.0 - tk) * tj : tk * (1.0 - tj);
                J(k, j) = 1.5 * h * w * c * c + (j == k ? 1.0 : 0.0);
            }
        }
        break;
    }
    case trigonometric:
        for (int k = 0; k < n; ++k) {
            for (int j = 0; j < n; ++j) {
                // The shared cosine sum gives each row the same entries sin(x[j]); the terms in
                // x[k] alone are then added on the diagonal, so this loop has to finish the row
                // first.
                J(k, j) = std::sin(x[j]);
            }
            J(k, k) += (k + 1) * std::sin(x[k]) - std::cos(x[k]);
        }
        break;
    case variably_dimensioned: {
        double s = 0.0;
        for (int j = 0; j < n; ++j) {
            s += (j + 1) * (x[j] - 1.0);
        }
        // Derivative of s (1 + 2 s^2) by s. With ds/dx_j = j + 1, the matrix is the identity plus
        // a rank-one term.
        const double dt = 1.0 + 6.0 * s * s;
        for (int k = 0; k < n; ++k) {
            for (int j = 0; j < n; ++j) {
                J(k, j) = (k + 1.0) * (j + 1.0) * dt + (j == k ? 1.0 : 0.0);
            }
        }
        break;
    }
    case broyden_tridiagonal:
        for (int k = 0; k < n; ++k) {
            J(k, k) = 3.0 - 4.0 * x[k];
            if (k > 0) {
                J(k, k - 1) = -1.0;
            }
            if (k < n - 1) {
                J(k, k + 1) = -2.0;
            }
        }
        break;
    case broyden_banded:
        for (int k = 0; k < n; ++k) {
            const int lo = k - 5 > 0 ? k - 5 : 0;
            const int hi = k + 1 < n - 1 ? k + 1 : n - 1;
            for (int j = lo; j <= hi; ++j) {
                J(k, j) = j == k ? 2.0 + 15.0 * x[k] * x[k] : -(1.0 + 2.0 * x[j]);
            }
        }
        break;
    default:
        break;
    }
}

// Writes the problem's standard start multiplied by factor. Problems with a fixed table or pattern
// need the size listed in cases(): the Powell singular table, for one, has four entries.
void start_point(int problem, int n, double factor, double* x)
{
    const double h = 1.0 / (n + 1);
    for (int j = 0; j < n; ++j) {
        double v = 0.0;
        switch (problem) {
        case rosenbrock: v = j == 0 ? -1.2 : 1.0; break;
        case powell_singular: { const double s[] = {3.0, -1.0, 0.0, 1.0}; v = s[j]; break; }
        case powell_badly_scaled: v = j == 0 ? 0.0 : 1.0; break;
        case wood: v = j % 2 == 0 ? -3.0 : -1.0; break;
        case helical_valley: v = j == 0 ? -1.0 : 0.0; break;
        case watson: v = 0.0; break;
        case chebyquad: v = (j + 1) * h; break;
        case brown_almost_linear: v = 0.5; break;
        case discrete_boundary_value:
        case discrete_integral_equation: { const double t = (j + 1) * h; v = t * (t - 1.0); break; }
        case trigonometric: v = 1.0 / n; break;
        case variably_dimensioned: v = 1.0 - double(j + 1) / n; break;
        case broyden_tridiagonal:
        case broyden_banded: v = -1.0; break;
        default: v = 0.0;
        }
        if (factor != 1.0) {
            // Watson's standard start is the zero vector, which scaling would not move, so a
            // factor other than 1 replaces each component: factor 10 starts at all tens.
            v = problem == watson ? factor : factor * v;
        }
        x[j] = v;
    }
}

// Euclidean norm of the residual at x, computed in a temporary vector so that the caller needs no
// buffer.
double residual_norm(int problem, int n, const double* x)
{
    std::vector<double> f(n);
    residual(problem, n, x, f.data());
    double s = 0.0;
    for (double v : f) {
        s += v * v;
    }
    return std::sqrt(s);
}

// Built once at the first call and kept for the process, so the returned reference stays valid.
// Entries of one problem must stay adjacent because far_cases relies on it, and their order fixes
// the seeds in perturbed_cases. The list holds 55 cases.
const std::vector<test_case>& cases()
{
    static const std::vector<test_case> list = [] {
        std::vector<test_case> c;
        auto add = [&c](int p, int n, std::initializer_list<double> factors) {
            for (double f : factors) {
                c.push_back({p, n, f});
            }
        };
        add(1, 2, {1, 10, 100});
        add(2, 4, {1, 10, 100});
        add(3, 2, {1, 10});
        add(4, 4, {1, 10, 100});
        add(5, 3, {1, 10, 100});
        add(6, 6, {1, 10});
        add(6, 9, {1, 10});
        add(7, 5, {1, 10, 100});
        add(7, 6, {1, 10, 100});
        add(7, 7, {1, 10, 100});
        add(7, 8, {1});
        add(7, 9, {1});
        add(8, 10, {1, 10, 100});
        add(8, 30, {1});
        add(8, 40, {1});
        add(9, 10, {1, 10, 100});
        add(10, 1, {1, 10, 100});
        add(10, 10, {1, 10, 100});
        add(11, 10, {1, 10, 100});
        add(12, 10, {1, 10, 100});
        add(13, 10, {1, 10, 100});
        add(14, 10, {1, 10, 100});
        return c;
    }();
    return list;
}

const std::vector<test_case>& far_cases()
{
    static const std::vector<test_case> list = [] {
        std::vector<test_case> c;
        for (const test_case& k : cases()) {
            // Takes the first entry of each run of equal problem numbers, giving one case per
            // problem at its first listed size, such as n = 6 for problem 6 and n = 1 for problem
            // 10.
            if (c.empty() || c.back().problem != k.problem) {
                c.push_back({k.problem, k.n, 1000.0});
            }
        }
        return c;
    }();
    return list;
}

const std::vector<test_case>& perturbed_cases()
{
    static const std::vector<test_case> list = [] {
        std::vector<test_case> c = cases();
        for (size_t i = 0; i < c.size(); ++i) {
            // The seed is the position plus one, because case_start reads 0 as no perturbation.
            // Inserting a case into cases() shifts the seeds, and so the starts, of those after
            // it.
            c[i].perturbation = static_cast<unsigned>(i + 1);
        }
        return c;
    }();
    return list;
}

void case_start(const test_case& c, double* x)
{
    start_point(c.problem, c.n, c.factor, x);
    if (c.perturbation == 0) {
        return;
    }
    /* mt19937 is specified exactly, so the starts are the same with every library. */
    std::mt19937 generator(c.perturbation);
    for (int j = 0; j < c.n; ++j) {
        // Scales each component by its own factor from 0.5 up to but not including 1.5, since the
        // generator yields 0 to 2^32 - 1; a draw of 2^31 gives exactly 1. Zero components stay
        // zero, so the Watson start with factor 1 is unchanged. The standard distributions are not
        // specified as exactly as the generator, hence the plain division.
        x[j] *= 0.5 + static_cast<double>(generator()) / 4294967296.0;
    }
}

// Gives labels such as "Watson n=6 x10 perturbed". snprintf limits the text to the buffer, and the
// return converts it to a string before the buffer goes out of scope.
std::string case_label(const test_case& c)
{
    char buf[112];
    std::snprintf(buf, sizeof buf, "%s n=%d x%g%s", problem_name(c.problem), c.n, c.factor,
                  c.perturbation != 0 ? " perturbed" : "");
    return buf;
}

}  // namespace nonlinear_test_set
