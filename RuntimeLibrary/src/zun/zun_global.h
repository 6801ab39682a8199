/* zun_global: the thread-local current instance, the trap stack through which
 * fatal evaluation errors unwind to the nearest enclosing trap, and the error,
 * assertion and termination services for generated code.
 *
 * Traps are built on a C++ exception (zun_trap_unwind) rather than setjmp/longjmp,
 * so that unwinding runs every destructor on the way. The depth rules are those of
 * a jump-buffer stack: zun_prepare_try hands out the level, zun_throw targets the
 * innermost counted level, and only the trap opened at that level catches. */
#ifndef ZUN_GLOBAL_H
#define ZUN_GLOBAL_H

#include <cxxabi.h>

#include <cstddef>
#include <exception>

#include "zun.h"

void zun_set_current(zun_t* zun);
zun_t* zun_get_current(void);
int zun_current_is_set(void);

/* The slot of the instance evaluating on this thread. A plain thread-local pointer
 * (no dynamic initialization, so no access wrapper): every evaluation sets and clears
 * it, which must cost no more than a store. Use the functions above, not the slot. */
extern __thread zun_t* zun_current_slot;

/* The nested and unusual cases of zun_prepare_try and zun_finalize_try. */
int zun_prepare_nested_try(zun_t* zun);
void zun_finalize_nested_try(zun_t* zun, int depth);

/* Opens a trap and returns its level d (0..10); close it with zun_finalize_try(zun, d).
 * Inline: the outermost trap of an evaluation is opened and closed on every integrator
 * stage. The _at forms take the slot's address, so that a trap looks the thread-local
 * slot up once for its opening and its closing. */
inline int zun_prepare_try_at(zun_t** slot, zun_t* zun) {
    if (*slot != nullptr) return zun_prepare_nested_try(zun);
    *slot = zun;
    zun->current_try_depth = 1;
    zun->try_location[0].open = 1;
    return 0;
}

inline void zun_finalize_try_at(zun_t** slot, zun_t* zun, int depth) {
    /* Closing the only open trap: level 0 is the one open level (levels above the
     * counted depth and the spare frame are closed whenever the depth is 1). */
    if (depth == 0 && zun->current_try_depth == 1) {
        zun->current_try_depth = 0;
        zun->try_location[0].open = 0;
        *slot = nullptr;
        return;
    }
    zun_finalize_nested_try(zun, depth);
}

inline int zun_prepare_try(zun_t* zun) { return zun_prepare_try_at(&zun_current_slot, zun); }

inline void zun_finalize_try(zun_t* zun, int depth) {
    zun_finalize_try_at(&zun_current_slot, zun, depth);
}

/* Thrown by zun_throw; carries the level of the trap that must catch it. */
struct zun_trap_unwind {
    int depth;
};

/* Unwinds to the innermost counted trap of the current instance; returns normally
 * when there is none (callers then log a fallback message and go on). */
void zun_throw(void);

/* Logs the error node "Error" with "Internal error <msg:%s>" for a C++ exception
 * other than a trap unwind that reached a trap (zun null: the current instance). */
void zun_trap_report_exception(zun_t* zun, const char* what);

/* Runs body() inside a trap; returns its int result, or -1 when an error was thrown
 * to this trap. A throw aimed at an outer level passes through untouched, as a
 * jump to an outer buffer would. Any other C++ exception (std::bad_alloc from a
 * container, an exception of foreign code) is reported and also gives -1, so no
 * exception leaves a trap. The forced unwind of thread cancellation must pass. */
template <class Body>
int zun_try(zun_t* zun, Body&& body) {
    zun_t** slot = &zun_current_slot;
    /* Keeps the address in a register: left alone, the compiler looks it up again
     * (a call through the TLS descriptor) for the closing. */
    __asm__("" : "+r"(slot));
    const int depth = zun_prepare_try_at(slot, zun);
    int result;
    try {
        result = body();
    } catch (const zun_trap_unwind& jump) {
        if (jump.depth != depth) throw;
        result = -1;
    } catch (abi::__forced_unwind&) {
        throw;
    } catch (const std::exception& e) {
        zun_trap_report_exception(zun, e.what());
        result = -1;
    } catch (...) {
        zun_trap_report_exception(zun, "unknown exception");
        result = -1;
    }
    zun_finalize_try_at(slot, zun, depth);
    return result;
}

/* Services for generated code and numeric services. */
void zun_internal_error(zun_t* zun, const char* msg);
void zun_assert_failed(const char* msg, int level);
void zun_flag_termination(zun_t* zun, const char* msg);
void zun_global_log(int warning, const char* name, const char* fmt, const char* value);
void* zun_global_calloc(size_t n, size_t size);

/* The runtime side of fmi2Terminate: a last consistent evaluation, external objects
 * destroyed, further writes blocked. Returns 0 or -1. */
int zun_update_and_terminate(zun_t* zun);

#endif
