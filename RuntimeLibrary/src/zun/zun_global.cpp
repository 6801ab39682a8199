/* zun_global: the thread-local slot of the instance currently evaluating, the trap
 * primitives (open, close, throw) built on the zun_trap_unwind exception, and the
 * error, assertion, logging and termination services for generated code. */
#include "zun_global.h"

#include <cstdint>
#include <cstdio>

#include "zun_dyn_mem.h"
#include "zun_log.h"
#include "zun_model.h"

/* A POSIX key would cost a library call at every set and clear. */
__thread zun_t* zun_current_slot = nullptr;

namespace {

zun_t* read_slot() { return zun_current_slot; }

void write_slot(zun_t* zun) { zun_current_slot = zun; }

/* Frames from level 'from' on are no longer open. */
void close_frames_from(zun_t* zun, int from) {
    for (int i = from < 0 ? 0 : from; i <= ZUN_MAX_TRY_DEPTH; ++i) zun->try_location[i].open = 0;
}

}  // namespace

void zun_set_current(zun_t* zun) {
    if (zun && read_slot()) fprintf(stderr, "zun_set_current(): current is not NULL\n");
    write_slot(zun);
}

zun_t* zun_get_current(void) {
    zun_t* zun = read_slot();
    if (!zun) fprintf(stderr, "zun_get_current(): current is NULL\n");
    return zun;
}

int zun_current_is_set(void) { return read_slot() ? 1 : 0; }

int zun_prepare_nested_try(zun_t* zun) {
    if (!read_slot()) return zun_prepare_try(zun);
    const int d = zun->current_try_depth;
    if (d >= ZUN_MAX_TRY_DEPTH) {
        /* An eleventh nested trap is handed the spare frame without being counted: a
         * throw inside it goes to the tenth, and its closing resets the depth. */
        zun->try_location[ZUN_MAX_TRY_DEPTH].open = 1;
        return d;
    }
    zun->current_try_depth = d + 1;
    if (d >= 0) zun->try_location[d].open = 1;
    return d;
}

void zun_finalize_nested_try(zun_t* zun, int depth) {
    if (depth > ZUN_MAX_TRY_DEPTH - 1 || depth < 0) {
        fprintf(stderr, "zun_finalize_try(): Unexpected try depth=%d, resetting to 0\n", depth);
        zun->current_try_depth = 0;
        close_frames_from(zun, 0);
        zun_set_current(nullptr);
        return;
    }
    /* Levels from depth on are closed, including those a throw unwound past: those
     * are still counted, so only levels below the counted depth and the spare frame
     * can be open. */
    const int counted = zun->current_try_depth;
    zun->current_try_depth = depth;
    zun->try_location[depth].open = 0;
    for (int i = depth + 1; i < counted && i < ZUN_MAX_TRY_DEPTH; ++i)
        zun->try_location[i].open = 0;
    zun->try_location[ZUN_MAX_TRY_DEPTH].open = 0;
    if (depth == 0) write_slot(nullptr);
}

void zun_throw(void) {
    zun_t* zun = read_slot();
    if (zun && zun->current_try_depth > 0) throw zun_trap_unwind{zun->current_try_depth - 1};
}

void zun_trap_report_exception(zun_t* zun, const char* what) {
    if (!zun) zun = read_slot();
    if (!zun || !zun->log) return;
    zun_log_node(zun->log, logError, "Error", "Internal error <msg:%s>", what ? what : "");
}

void zun_internal_error(zun_t* zun, const char* msg) {
    if (!zun) zun = zun_get_current();
    if (zun && zun->log) zun_log_node(zun->log, logError, "Error", "Internal error <msg:%s>", msg);
    zun_throw();
    if (zun && zun->log)
        zun_log_node(zun->log, logError, "Error",
                     "Could not throw an exception after internal error");
}

void zun_assert_failed(const char* msg, int level) {
    zun_t* zun = zun_get_current();
    zun_log_t* log = zun ? zun->log : nullptr;
    if (level == 0) {
        if (log) zun_log_node(log, logWarning, "AssertionError", "<msg:%s>", msg);
        zun_throw();
        if (log)
            zun_log_node(log, logWarning, "Error", "<msg:%s>",
                         "Could not throw an exception from Assert call");
    } else if (level == 1) {
        if (log) zun_log_node(log, logWarning, "AssertionWarning", "<msg:%s>", msg);
    }
}

void zun_flag_termination(zun_t* zun, const char* msg) {
    if (!zun) zun = zun_get_current();
    if (!zun) return;
    zun->model_terminate = 1;
    if (zun->log) zun_log_node(zun->log, logWarning, "SimulationTerminated", "<msg:%s>", msg);
}

void zun_global_log(int warning, const char* name, const char* fmt, const char* value) {
    zun_t* zun = zun_get_current();
    if (!zun || !zun->log) return;
    zun_log_node(zun->log, warning ? logWarning : logInfo, name, fmt, value);
}

void* zun_global_calloc(size_t n, size_t size) {
    zun_t* zun = zun_get_current();
    if (!zun || !zun->dyn_fcn_mem) return nullptr;
    if (size != 0 && n > SIZE_MAX / size) return nullptr;
    return zun_dynamic_function_pool_direct_alloc(zun->dyn_fcn_mem, n * size, 1);
}

int zun_update_and_terminate(zun_t* zun) {
    if (zun->recomputeVariables == 1) {
        if (zun_ode_derivatives(zun) != 0) {
            zun_log_node(zun->log, logError, "DerivativeCalculationFailure",
                         "Evaluating the ode derivatives failed.");
            return -1;
        }
        zun->recomputeVariables = 0;
    }
    zun_destruct_external_objects(zun);
    zun->user_terminate = 1;
    return 0;
}
