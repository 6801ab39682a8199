/* Stand-in for a SUNDIALS 6.4 header that Debian does not install but
 * kinsol/kinsol_impl.h includes; the record needs nothing from it (only macros
 * that the runtime never expands refer to its contents). */
#ifndef ZUN_COMPAT_SUNDIALS_CONTEXT_IMPL_H
#define ZUN_COMPAT_SUNDIALS_CONTEXT_IMPL_H
#endif
