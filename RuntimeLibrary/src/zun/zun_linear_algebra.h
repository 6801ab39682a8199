/* zun_linear_algebra: the dense linear-algebra helpers the block solvers share
 * (column-major N-by-N matrices, leading dimension N, strides 1), the scaled maximum
 * norm, and the LAPACK and BLAS prototypes the runtime calls. LAPACK and BLAS are C
 * library frames: nothing that calls them may let an exception pass through them,
 * and they never call back into the runtime. */
#ifndef ZUN_LINEAR_ALGEBRA_H
#define ZUN_LINEAR_ALGEBRA_H

#include <cstddef>

#include "zun_types.h"

/* Fortran LAPACK and BLAS. Character arguments are followed by their hidden length
 * arguments (size_t, always 1 here), as gfortran passes them. */
extern "C" {
void dgetrf_(const int* m, const int* n, double* a, const int* lda, int* ipiv, int* info);
void dgetrs_(const char* trans, const int* n, const int* nrhs, const double* a, const int* lda,
             const int* ipiv, double* b, const int* ldb, int* info, size_t trans_len);
void dgesv_(const int* n, const int* nrhs, double* a, const int* lda, int* ipiv, double* b,
            const int* ldb, int* info);
void dgecon_(const char* norm, const int* n, const double* a, const int* lda, const double* anorm,
             double* rcond, double* work, int* iwork, int* info, size_t norm_len);
double dlange_(const char* norm, const int* m, const int* n, const double* a, const int* lda,
               double* work, size_t norm_len);
void dgeequ_(const int* m, const int* n, const double* a, const int* lda, double* r, double* c,
             double* rowcnd, double* colcnd, double* amax, int* info);
void dlaqge_(const int* m, const int* n, double* a, const int* lda, const double* r,
             const double* c, const double* rowcnd, const double* colcnd, const double* amax,
             char* equed, size_t equed_len);
void dgelss_(const int* m, const int* n, const int* nrhs, double* a, const int* lda, double* b,
             const int* ldb, double* s, const double* rcond, int* rank, double* work,
             const int* lwork, int* info);
void dgesdd_(const char* jobz, const int* m, const int* n, double* a, const int* lda, double* s,
             double* u, const int* ldu, double* vt, const int* ldvt, double* work, const int* lwork,
             int* iwork, int* info, size_t jobz_len);
void dgeqp3_(const int* m, const int* n, double* a, const int* lda, int* jpvt, double* tau,
             double* work, const int* lwork, int* info);
double dnrm2_(const int* n, const double* x, const int* incx);
void daxpy_(const int* n, const double* a, const double* x, const int* incx, double* y,
            const int* incy);
double ddot_(const int* n, const double* x, const int* incx, const double* y, const int* incy);
void dgemv_(const char* trans, const int* m, const int* n, const double* alpha, const double* a,
            const int* lda, const double* x, const int* incx, const double* beta, double* y,
            const int* incy, size_t trans_len);
void dger_(const int* m, const int* n, const double* alpha, const double* x, const int* incx,
           const double* y, const int* incy, double* a, const int* lda);
}

/* sqrt(sum((x[i]*weights[i])^2) / N). */
zun_real_t zun_linear_algebra_wrms(const zun_real_t* weights, const zun_real_t* x, zun_int_t N);
/* Euclidean norm. */
zun_real_t zun_linear_algebra_norm(const zun_real_t* x, zun_int_t N);
/* Reciprocal condition estimate of an LU-factored matrix whose norm of kind norm_type
 * ('1', 'O' or 'I') is A_norm. */
zun_real_t zun_linear_algebra_dgecon(const zun_real_t* LU, zun_real_t A_norm, zun_int_t N,
                                     char norm_type);
/* Matrix norm of kind norm_type ('M', '1', 'O', 'I', 'F', 'E'). */
zun_real_t zun_linear_algebra_dlange(const zun_real_t* A, zun_int_t N, char norm_type);
/* The same two with the caller's work arrays, for solvers that allocate nothing while
 * solving: dgecon needs 4N reals and 4N ints, dlange N reals (its 'I' norm). */
zun_real_t zun_linear_algebra_dgecon_work(const zun_real_t* LU, zun_real_t A_norm, zun_int_t N,
                                          char norm_type, zun_real_t* work, int* iwork);
zun_real_t zun_linear_algebra_dlange_work(const zun_real_t* A, zun_int_t N, char norm_type,
                                          zun_real_t* work);
/* y := a*x + y. */
void zun_linear_algebra_daxpy(zun_real_t a, const zun_real_t* x, zun_real_t* y, zun_int_t N);
/* x.y */
zun_real_t zun_linear_algebra_ddot(const zun_real_t* x, const zun_real_t* y, zun_int_t N);
/* y := a*op(A)*x + b*y, op(A) = A^T when trans is non-zero. */
void zun_linear_algebra_dgemv(zun_real_t a, const zun_real_t* A, const zun_real_t* x, zun_real_t b,
                              zun_real_t* y, zun_int_t N, int trans);
/* A := A + a*x*y^T. */
void zun_linear_algebra_dger(zun_real_t a, const zun_real_t* x, const zun_real_t* y, zun_real_t* A,
                             zun_int_t N);
/* z := a*x + b*y; (x + y)*a when a = b and (x - y)*a when a = -b. */
void zun_linear_algebra_daxpby(zun_real_t a, const zun_real_t* x, zun_real_t b, const zun_real_t* y,
                               zun_real_t* z, zun_int_t N);
/* 0-based index of the first entry of largest magnitude; 0 when N <= 1. */
zun_int_t zun_linear_algebra_idamax(const zun_real_t* x, zun_int_t N);
/* LU factorization in place; LAPACK's info (0 success, > 0 exactly singular). */
int zun_linear_algebra_LU_factorize(zun_real_t* A, int* pivots, zun_int_t N);
/* Solves A*y = x in place with the factors; LAPACK's info. */
int zun_linear_algebra_LU_solve(const zun_real_t* LU, const int* pivots, zun_real_t* x,
                                zun_int_t N);

/* NORM 0: *out := max |x[i]*scale[i]| (0.0 for n = 0), returns 0. Any other NORM
 * returns -1 and leaves *out alone: only the maximum norm exists. */
int zun_scaled_vector_norm(const zun_real_t* x, const zun_real_t* scale, zun_int_t n,
                           zun_int_t NORM, zun_real_t* out);

#endif
