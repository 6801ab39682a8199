/* bench_runtime: a runtime instance of a linked test model for the benchmarks that
 * drive the runtime directly, built as the FMI layer builds it (zun_me_init) with a log
 * that shows only errors and sends nothing anywhere. */
#ifndef BENCH_RUNTIME_H
#define BENCH_RUNTIME_H

#include <cstdlib>

#include "zun_log.h"
#include "zun_me.h"

namespace bench_runtime_detail {
inline void no_emit(zun_callbacks_t*, zun_log_category_t, zun_log_category_t, const char*) {}
inline int only_errors(zun_callbacks_t*, zun_log_category_t c) { return c == logError; }
}  // namespace bench_runtime_detail

/* A built instance of the linked model named model_name; free it with
 * bench_delete_runtime. */
inline zun_t* bench_new_runtime(const char* model_name, const char* guid) {
    zun_t* zun = static_cast<zun_t*>(std::calloc(1, sizeof(zun_t)));
    zun->zun_callbacks.log_options.log_level = 5;
    zun->zun_callbacks.emit_log = bench_runtime_detail::no_emit;
    zun->zun_callbacks.is_log_category_emitted = bench_runtime_detail::only_errors;
    zun->zun_callbacks.allocate_memory = std::calloc;
    zun->zun_callbacks.free_memory = std::free;
    zun->zun_callbacks.model_name = model_name;
    zun->zun_callbacks.instance_name = "bench";
    zun_me_init(&zun->zun_callbacks, zun, guid, nullptr);
    return zun;
}

inline void bench_delete_runtime(zun_t* zun) {
    zun_delete(zun);
    std::free(zun);
}

#endif
