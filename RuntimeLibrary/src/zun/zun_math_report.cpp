/* zun_math_report: the one warning node through which every checked elementary
 * function reports an argument outside its domain or an overflowing result. */
#include <cstdio>

#include "zun_global.h"
#include "zun_log.h"
#include "zun_math.h"

void zun_log_func_or_eq(zun_t* zun, const char* category, const char* func, const char* msg,
                        const char* value_text) {
    /* Reports are rare, so the current instance is looked up only here and not on
     * every call of a checked function. */
    if (zun == nullptr) zun = zun_get_current();
    if (zun == nullptr || zun->log == nullptr) return;
    if (msg == nullptr) msg = "";
    if (func != nullptr) {
        char type[64];
        std::snprintf(type, sizeof type, "%sInFunc", category);
        zun_log_node(zun->log, logWarning, type, "<func: %s, exp: %s, val:%s>", func, msg,
                     value_text);
    } else {
        zun_log_node(zun->log, logWarning, category, "<exp:%s, val: %s>", msg, value_text);
    }
}
