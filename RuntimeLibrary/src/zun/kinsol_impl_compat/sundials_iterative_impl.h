/* Stand-in for a SUNDIALS 6.4 header that Debian does not install but
 * kinsol/kinsol_impl.h includes. The KINSOL memory record only holds a pointer of
 * this type, so the opaque declaration gives the record its exact layout. */
#ifndef ZUN_COMPAT_SUNDIALS_ITERATIVE_IMPL_H
#define ZUN_COMPAT_SUNDIALS_ITERATIVE_IMPL_H
typedef struct _SUNQRData* SUNQRData;
#endif
