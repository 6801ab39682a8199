/* zun_linear_algebra: dense helpers over LAPACK and BLAS, and the scaled maximum
 * norm. None of the routines called back into the runtime, so nothing can unwind
 * through them. */
#include "zun_linear_algebra.h"

#include <cmath>
#include <cstdlib>
#include <vector>

// The sum is divided by N before the root, so the result does not grow with the vector's length.
// For x = (6, 8) and weights 0.5 the terms are 9 and 16, giving sqrt(25 / 2), about 3.54. N must
// be positive.
zun_real_t zun_linear_algebra_wrms(const zun_real_t* weights, const zun_real_t* x, zun_int_t N) {
    double sum = 0.0;
    for (zun_int_t i = 0; i < N; ++i) {
        const double v = x[i] * weights[i];
        sum += v * v;
    }
    return std::sqrt(sum / N);
}

zun_real_t zun_linear_algebra_norm(const zun_real_t* x, zun_int_t N) {
    // Fortran takes its integers by address, so the length is copied into an int that can be
    // pointed to.
    const int n = N, inc = 1;
    return dnrm2_(&n, x, &inc);
}

zun_real_t zun_linear_algebra_dgecon_work(const zun_real_t* LU, zun_real_t A_norm, zun_int_t N,
                                          char norm_type, zun_real_t* work, int* iwork) {
    const int n = N;
    // Starts at zero: if LAPACK rejects an argument, the result reads as a singular matrix. info
    // itself is not passed on.
    double rcond = 0.0;
    int info = 0;
    dgecon_(&norm_type, &n, LU, &n, &A_norm, &rcond, work, iwork, &info, 1);
    return rcond;
}

zun_real_t zun_linear_algebra_dgecon(const zun_real_t* LU, zun_real_t A_norm, zun_int_t N,
                                     char norm_type) {
    /* Work arrays of 4N reals and 4N ints, as the routine's interface asks for. */
    std::vector<double> work(static_cast<size_t>(4 * (N > 0 ? N : 1)));
    std::vector<int> iwork(static_cast<size_t>(4 * (N > 0 ? N : 1)));
    return zun_linear_algebra_dgecon_work(LU, A_norm, N, norm_type, work.data(), iwork.data());
}

zun_real_t zun_linear_algebra_dlange_work(const zun_real_t* A, zun_int_t N, char norm_type,
                                          zun_real_t* work) {
    const int n = N;
    // LAPACK reads work only for the infinity norm, which is why the allocating variant passes
    // null for the other kinds.
    return dlange_(&norm_type, &n, &n, A, &n, work, 1);
}

zun_real_t zun_linear_algebra_dlange(const zun_real_t* A, zun_int_t N, char norm_type) {
    if (norm_type == 'I' || norm_type == 'i') {
        std::vector<double> work(static_cast<size_t>(N > 0 ? N : 1));
        return zun_linear_algebra_dlange_work(A, N, norm_type, work.data());
    }
    return zun_linear_algebra_dlange_work(A, N, norm_type, nullptr);
}

void zun_linear_algebra_daxpy(zun_real_t a, const zun_real_t* x, zun_real_t* y, zun_int_t N) {
    const int n = N, inc = 1;
    daxpy_(&n, &a, x, &inc, y, &inc);
}

zun_real_t zun_linear_algebra_ddot(const zun_real_t* x, const zun_real_t* y, zun_int_t N) {
    const int n = N, inc = 1;
    return ddot_(&n, x, &inc, y, &inc);
}

void zun_linear_algebra_dgemv(zun_real_t a, const zun_real_t* A, const zun_real_t* x, zun_real_t b,
                              zun_real_t* y, zun_int_t N, int trans) {
    const int n = N, inc = 1;
    const char t = trans ? 'T' : 'N';
    // With b = 0 BLAS sets y without reading it, so the output may be uninitialized. x and y must
    // not overlap.
    dgemv_(&t, &n, &n, &a, A, &n, x, &inc, &b, y, &inc, 1);
}

void zun_linear_algebra_dger(zun_real_t a, const zun_real_t* x, const zun_real_t* y, zun_real_t* A,
                             zun_int_t N) {
    const int n = N, inc = 1;
    dger_(&n, &n, &a, x, &inc, y, &inc, A, &n);
}

// Works entry by entry, so z may be the same array as x or y. With a = 0.5 and b = -0.5, x = 5 and
// y = 3 give (5 - 3) * 0.5 = 1.
void zun_linear_algebra_daxpby(zun_real_t a, const zun_real_t* x, zun_real_t b, const zun_real_t* y,
                               zun_real_t* z, zun_int_t N) {
    /* The two special forms round once less, so a difference of equal vectors is
     * exactly zero. */
    if (a == b) {
        for (zun_int_t i = 0; i < N; ++i) z[i] = (x[i] + y[i]) * a;
    } else if (a == -b) {
        for (zun_int_t i = 0; i < N; ++i) z[i] = (x[i] - y[i]) * a;
    } else {
        for (zun_int_t i = 0; i < N; ++i) z[i] = a * x[i] + b * y[i];
    }
}

zun_int_t zun_linear_algebra_idamax(const zun_real_t* x, zun_int_t N) {
    zun_int_t best = 0;
    for (zun_int_t i = 1; i < N; ++i) {
        // The strict comparison keeps the first of equal magnitudes: for (1, -3, 3) the result is
        // 1. A NaN after the first entry is never chosen, and a NaN in the first entry is never
        // replaced.
        if (std::fabs(x[i]) > std::fabs(x[best])) best = i;
    }
    return best;
}

// The factors overwrite A, and pivots needs N entries, which LAPACK numbers from 1. Pass both
// unchanged to zun_linear_algebra_LU_solve. A positive info marks a zero pivot, and solving would
// then divide by zero.
int zun_linear_algebra_LU_factorize(zun_real_t* A, int* pivots, zun_int_t N) {
    const int n = N;
    int info = 0;
    dgetrf_(&n, &n, A, &n, pivots, &info);
    return info;
}

int zun_linear_algebra_LU_solve(const zun_real_t* LU, const int* pivots, zun_real_t* x,
                                zun_int_t N) {
    const int n = N, nrhs = 1;
    const char trans = 'N';
    int info = 0;
    // x is both the right-hand side and the result. LU and pivots are only read, so one
    // factorization serves several solves.
    dgetrs_(&trans, &n, &nrhs, LU, &n, pivots, x, &n, &info, 1);
    return info;
}

int zun_scaled_vector_norm(const zun_real_t* x, const zun_real_t* scale, zun_int_t n,
                           zun_int_t NORM, zun_real_t* out) {
    if (NORM != 0) return -1;
    double norm = 0.0;
    for (zun_int_t i = 0; i < n; ++i) {
        const double v = std::fabs(x[i] * scale[i]);
        /* A NaN entry makes the norm NaN instead of being skipped by the comparison,
         * so a residual with a NaN never passes a tolerance test. */
        if (v > norm || v != v) norm = v;
        // Once the norm is NaN no later entry can change the result, so the loop stops.
        if (norm != norm) break;
    }
    *out = norm;
    return 0;
}
