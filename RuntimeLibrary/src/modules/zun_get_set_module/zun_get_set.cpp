/* zun_get_set: reading and writing model variables by value reference. The checking
 * layer refuses unknown references, writes after termination and writes to constants
 * and fixed parameters; the module stores values with change detection, marks
 * dependent data stale, evaluates lazily on reads and rolls back after failures. */
#include "zun_get_set.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "zun_array_none.h"
#include "zun_log.h"
#include "zun_model.h"
#include "zun_util.h"

namespace {

/* Truncation toward zero that stays defined for values no int can hold: NaN reads
 * as 0 and out-of-range values saturate. */
zun_int_t real_to_int(zun_real_t v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0) return 2147483647;
    if (v <= -2147483648.0) return -2147483647 - 1;
    return static_cast<zun_int_t>(v);
}

zun_real_t* z_of(zun_t* zun) { return *zun->z; }

/* Which references a function accepts. */
enum class accepted { real_like_get, real_like_set, string_set, string_get };

/* Time, the homotopy parameter and the pre values belong to the runtime: readable,
 * but written only through fmi2SetTime (which checks the stop time and rolls back)
 * or by the runtime itself. */
bool runtime_owned(const zun_t* zun, int i) {
    return i == zun->offs_t || i == zun->offs_homotopy_lambda || i >= zun->offs_pre_real_dx;
}

/* The type of the model variables at z index i: Real, Integer or Boolean by the
 * category i lies in, or -1 beyond the variables (switches, guards, pre values),
 * where no reference of the model points. */
int category_type(const zun_t* zun, int i) {
    if (i < zun->offs_integer_ci) return ZUN_REAL;
    if (i < zun->offs_boolean_ci) return ZUN_INTEGER;
    if (i < zun->offs_real_dx) return ZUN_BOOLEAN;
    if (i < zun->offs_integer_d) return ZUN_REAL;
    if (i < zun->offs_boolean_d) return ZUN_INTEGER;
    if (i < zun->offs_sw) return ZUN_BOOLEAN;
    return -1;
}

/* Every reference must name a variable of the model before anything is read or
 * written: a valid type nibble and an index inside z (Real, Integer, Boolean) or
 * inside the string vector (String). The Real, Integer and Boolean functions take
 * no String references, the String reader no others; the String writer reports
 * non-String references itself. A Real, Integer or Boolean reference into the
 * variables must also carry the type of the category it points into: an Integer
 * reference to a Real constant or structural parameter names no variable. (Which of
 * the three functions reads or writes a variable is free.) The writers take no
 * reference to time, the homotopy parameter or a pre value (strings included). Logs
 * one error node for the first bad reference and returns -1; 0 when all are defined. */
int check_value_references(zun_t* zun, const zun_value_reference* vr, size_t nvr, accepted kind) {
    const bool real_like = kind == accepted::real_like_get || kind == accepted::real_like_set;
    for (size_t i = 0; i < nvr; ++i) {
        const int type = zun_get_type_from_value_ref(vr[i]);
        const uint64_t index = static_cast<uint64_t>(zun_get_index_from_value_ref(vr[i]));
        bool defined;
        if (type < 0) {
            defined = false;
        } else if (type == ZUN_STRING) {
            const zun_z_offsets_t& offs = zun->z_t.strings.offs;
            const zun_z_offsets_t& nums = zun->z_t.strings.nums;
            defined = !real_like && index < zun->z_t.strings.n;
            if (defined && kind == accepted::string_set) {
                defined = !(index >= offs.wp && index < offs.wp + nums.wp);
            }
        } else {
            defined = kind != accepted::string_get && index < static_cast<uint64_t>(zun->n_z);
            if (defined && real_like) {
                const int category = category_type(zun, static_cast<int>(index));
                defined = category < 0 || category == type;
            }
            if (defined && kind == accepted::real_like_set) {
                defined = !runtime_owned(zun, static_cast<int>(index));
            }
        }
        if (!defined) {
            zun_log_node(zun->log, logError, "InvalidValueReference",
                         "The value reference <vref:%u> is not defined by the model.",
                         static_cast<int>(vr[i]));
            return -1;
        }
    }
    return 0;
}

/* The five index ranges that no write may touch, with their messages. */
struct refusal_range {
    int start;
    int end;
    const char* fmt;
};

int refuse_ranges(zun_t* zun, const zun_value_reference* vr, size_t nvr,
                  const refusal_range (&ranges)[5]) {
    for (const refusal_range& r : ranges) {
        if (zun_cannot_set(zun, vr, nvr, r.start, r.end, r.fmt) != 0) return -1;
    }
    return 0;
}

/* The refusal ranges of the constants and fixed parameters of one type. */
struct refusal_table {
    refusal_range ranges[5];
};

refusal_table real_refusals(const zun_t* zun) {
    return {{
        {zun->offs_real_ci, zun->offs_real_pi, "Cannot set Real constant <variable: #r%d#>"},
        {zun->offs_real_pi_s, zun->offs_real_pi_f,
         "Cannot set Real structural parameter <variable: #r%d#>"},
        {zun->offs_real_pi_f, zun->offs_real_pi_e,
         "Cannot set Real final parameter <variable: #r%d#>"},
        {zun->offs_real_pi_e, zun->offs_real_pd,
         "Cannot set Real evaluated parameter <variable: #r%d#>"},
        {zun->offs_real_pd, zun->offs_integer_ci,
         "Cannot set Real dependent parameter <variable: #r%d#>"},
    }};
}

refusal_table integer_refusals(const zun_t* zun) {
    return {{
        {zun->offs_integer_ci, zun->offs_integer_pi,
         "Cannot set Integer constant <variable: #i%d#>"},
        {zun->offs_integer_pi_s, zun->offs_integer_pi_f,
         "Cannot set Integer structural parameter <variable: #i%d#>"},
        {zun->offs_integer_pi_f, zun->offs_integer_pi_e,
         "Cannot set Integer final parameter <variable: #i%d#>"},
        {zun->offs_integer_pi_e, zun->offs_integer_pd,
         "Cannot set Integer evaluated parameter <variable: #i%d#>"},
        {zun->offs_integer_pd, zun->offs_boolean_ci,
         "Cannot set Integer dependent parameter <variable: #i%d#>"},
    }};
}

refusal_table boolean_refusals(const zun_t* zun) {
    return {{
        {zun->offs_boolean_ci, zun->offs_boolean_pi,
         "Cannot set Boolean constant <variable: #b%d#>"},
        {zun->offs_boolean_pi_s, zun->offs_boolean_pi_f,
         "Cannot set Boolean structural parameter <variable: #b%d#>"},
        {zun->offs_boolean_pi_f, zun->offs_boolean_pi_e,
         "Cannot set Boolean final parameter <variable: #b%d#>"},
        {zun->offs_boolean_pi_e, zun->offs_boolean_pd,
         "Cannot set Boolean evaluated parameter <variable: #b%d#>"},
        {zun->offs_boolean_pd, zun->offs_real_dx,
         "Cannot set Boolean dependent parameter <variable: #b%d#>"},
    }};
}

/* A Real, Integer or Boolean writer may be handed a reference of another of these
 * types, so every variable is protected by the ranges of its own category whichever
 * writer is called: the caller's own ranges first, then those of the other two. */
int refuse_fixed_variables(zun_t* zun, const zun_value_reference* vr, size_t nvr, int type) {
    const refusal_table tables[3] = {real_refusals(zun), integer_refusals(zun),
                                     boolean_refusals(zun)};
    if (refuse_ranges(zun, vr, nvr, tables[type].ranges)) return -1;
    for (int other = ZUN_REAL; other <= ZUN_BOOLEAN; ++other) {
        if (other != type && refuse_ranges(zun, vr, nvr, tables[other].ranges)) return -1;
    }
    return 0;
}

int refuse_when_terminated(zun_t* zun, const char* msg) {
    if (zun->user_terminate != 1) return 0;
    zun_log_node(zun->log, logError, "CannotSetVariable", msg);
    return -1;
}

/* Stores the doubles produced by convert(i) with change detection and sets the
 * dirty flags once at the end. */
template <class Convert>
int store_reals(zun_t* zun, const zun_value_reference* vr, size_t nvr, Convert convert) {
    if (nvr == 0) return 0;
    zun_real_t* z = z_of(zun);
    bool changed = false;
    bool parameter_changed = false;
    for (size_t i = 0; i < nvr; ++i) {
        const int index = zun_get_index_from_value_ref(vr[i]);
        const zun_real_t v = convert(i);
        if (v != z[index]) {  // IEEE not-equal: NaN always counts as a change
            z[index] = v;
            changed = true;
            if (index < zun->offs_real_dx) parameter_changed = true;
        }
    }
    if (parameter_changed) zun_init_eval_dependent_set_dirty(zun);
    if (changed) zun->recomputeVariables = 1;
    return 0;
}

bool same_string(const char* stored, const char* value) {
    const char* a = stored != nullptr ? stored : "";
    const size_t na = std::strlen(a);
    const size_t nb = std::strlen(value);
    return na == nb && std::memcmp(a, value, na) == 0;
}

}  // namespace

/* --- Module record. --- */

int zun_get_set_module_init(zun_t* zun) {
    auto* module = static_cast<zun_get_set_module_t*>(std::calloc(1, sizeof(zun_get_set_module_t)));
    if (module == nullptr) {
        zun_log_comment(zun->log, logError, "zun_get_set_module_init() failed");
        return -1;
    }
    zun->modules.mod_get_set = module;
    return 0;
}

void zun_get_set_module_destroy(zun_t* zun) {
    if (zun == nullptr || zun->modules.mod_get_set == nullptr) return;
    std::free(zun->modules.mod_get_set);
    zun->modules.mod_get_set = nullptr;
}

/* --- Checking layer: writers. --- */

int zun_cannot_set(zun_t* zun, const zun_value_reference* vr, size_t nvr, int start, int end,
                   const char* fmt) {
    for (size_t i = 0; i < nvr; ++i) {
        const int index = zun_get_index_from_value_ref(vr[i]);
        if (index >= start && index < end) {
            zun_log_node(zun->log, logError, "CannotSetVariable", fmt, static_cast<int>(vr[i]));
            return -1;
        }
    }
    return 0;
}

int zun_set_real(zun_t* zun, const zun_value_reference* vr, size_t nvr, const zun_real_t* value) {
    if (refuse_when_terminated(zun, "Cannot set Real variables when the model is terminated"))
        return -1;
    if (check_value_references(zun, vr, nvr, accepted::real_like_set)) return -1;
    if (refuse_fixed_variables(zun, vr, nvr, ZUN_REAL)) return -1;
    return zun_set_real_impl(zun, vr, nvr, value);
}

int zun_set_integer(zun_t* zun, const zun_value_reference* vr, size_t nvr, const zun_int_t* value) {
    if (refuse_when_terminated(zun, "Cannot set Integer variables when the model is terminated"))
        return -1;
    if (check_value_references(zun, vr, nvr, accepted::real_like_set)) return -1;
    if (refuse_fixed_variables(zun, vr, nvr, ZUN_INTEGER)) return -1;
    return zun_set_integer_impl(zun, vr, nvr, value);
}

int zun_set_boolean(zun_t* zun, const zun_value_reference* vr, size_t nvr,
                    const zun_boolean* value) {
    if (refuse_when_terminated(zun, "Cannot set Boolean variables when the model is terminated"))
        return -1;
    if (check_value_references(zun, vr, nvr, accepted::real_like_set)) return -1;
    if (refuse_fixed_variables(zun, vr, nvr, ZUN_BOOLEAN)) return -1;
    return zun_set_boolean_impl(zun, vr, nvr, value);
}

int zun_set_string(zun_t* zun, const zun_value_reference* vr, size_t nvr,
                   const char* const* value) {
    if (refuse_when_terminated(zun, "Cannot set String variables when the model is terminated"))
        return -1;
    if (check_value_references(zun, vr, nvr, accepted::string_set)) return -1;
    const zun_z_offsets_t& offs = zun->z_t.strings.offs;
    const zun_z_offsets_t& nums = zun->z_t.strings.nums;
    const auto at = [](uint64_t v) { return static_cast<int>(v); };
    const refusal_range ranges[5] = {
        {at(offs.ci), at(offs.ci + nums.ci + nums.cd),
         "Cannot set String constant <variable: #r%d#>"},
        {at(offs.ps), at(offs.ps + nums.ps),
         "Cannot set String structural parameter <variable: #r%d#>"},
        {at(offs.pf), at(offs.pf + nums.pf), "Cannot set String final parameter <variable: #r%d#>"},
        {at(offs.pe), at(offs.pe + nums.pe),
         "Cannot set String evaluated parameter <variable: #r%d#>"},
        {at(offs.pd), at(offs.pd + nums.pd),
         "Cannot set String dependent parameter <variable: #r%d#>"},
    };
    if (refuse_ranges(zun, vr, nvr, ranges)) return -1;
    return zun_set_string_impl(zun, vr, nvr, value);
}

/* --- Module: writers. --- */

int zun_set_real_impl(zun_t* zun, const zun_value_reference* vr, size_t nvr,
                      const zun_real_t* value) {
    return store_reals(zun, vr, nvr, [value](size_t i) { return value[i]; });
}

int zun_set_integer_impl(zun_t* zun, const zun_value_reference* vr, size_t nvr,
                         const zun_int_t* value) {
    return store_reals(zun, vr, nvr,
                       [value](size_t i) { return static_cast<zun_real_t>(value[i]); });
}

int zun_set_boolean_impl(zun_t* zun, const zun_value_reference* vr, size_t nvr,
                         const zun_boolean* value) {
    return store_reals(zun, vr, nvr, [value](size_t i) {
        return static_cast<zun_real_t>(static_cast<unsigned char>(value[i]));
    });
}

int zun_set_string_impl(zun_t* zun, const zun_value_reference* vr, size_t nvr,
                        const char* const* value) {
    for (size_t i = 0; i < nvr; ++i) {
        if (zun_get_type_from_value_ref(vr[i]) != ZUN_STRING) {
            zun_log_node(zun->log, logError, "SetValueFailed",
                         "Error setting string, value reference points to non-string.");
            return -1;
        }
    }
    if (nvr == 0) return 0;
    zun_string_t* strings = zun->z_t.strings.values;
    bool changed = false;
    bool parameter_changed = false;
    for (size_t i = 0; i < nvr; ++i) {
        const uint64_t index = static_cast<uint64_t>(zun_get_index_from_value_ref(vr[i]));
        const char* v = value[i] != nullptr ? value[i] : "";
        if (same_string(strings[index], v)) continue;
        zun_string_t copy = nullptr;
        zun_set_str(&copy, v, nullptr);
        if (copy == nullptr) {
            zun_log_node(zun->log, logError, "SetValueFailed",
                         "Error setting string, out of memory.");
            return -1;
        }
        std::free(strings[index]);
        strings[index] = copy;
        changed = true;
        if (index < zun->z_t.strings.offs.w) parameter_changed = true;
    }
    if (parameter_changed) zun_init_eval_dependent_set_dirty(zun);
    if (changed) zun->recomputeVariables = 1;
    return 0;
}

/* --- Module: readers. --- */

int zun_get_update(zun_t* zun, const zun_value_reference* vr, size_t nvr, int offset) {
    if (zun_init_eval_dependent(zun) != 0) return -1;
    bool needs_variables = false;
    for (size_t i = 0; i < nvr && !needs_variables; ++i) {
        needs_variables = zun_get_index_from_value_ref(vr[i]) >= offset;
    }
    if (!needs_variables) return 0;
    if (zun->recomputeVariables == 1 && zun->is_initialized == 1 && zun->user_terminate == 0) {
        if (zun_ode_derivatives(zun) != 0) {
            zun_log_node(zun->log, logError, "ModelEquationsEvaluationFailed",
                         "Error evaluating model equations.");
            zun_reset_internal_variables(zun);
            return -1;
        }
        zun->recomputeVariables = 0;
    }
    return 0;
}

namespace {

/* The refusal of a read that met a value that is not finite: the first one is named. */
__attribute__((noinline)) int refuse_non_finite_read(zun_t* zun, const zun_value_reference* vr,
                                                     size_t nvr) {
    const zun_real_t* z = z_of(zun);
    for (size_t i = 0; i < nvr; ++i) {
        const int index = zun_get_index_from_value_ref(vr[i]);
        const zun_real_t v = z[index];
        if (index >= zun->offs_real_dx && v - v != 0) {
            zun_log_node(zun->log, logError, "Error",
                         "The value of <variable: #r%d#> is not finite at <t:%g>: <value:%g>. "
                         "The read is refused.",
                         static_cast<int>(vr[i]), z[zun->offs_t], v);
            break;
        }
    }
    return -1;
}

}  // namespace

/* After initialization, a value the equations compute (anything but a parameter)
 * that is not finite is never handed out as a success: the read is refused, as a
 * derivative read is, and nothing is written. x - x is 0 exactly for a finite x. */
int zun_get_real(zun_t* zun, const zun_value_reference* vr, size_t nvr, zun_real_t* value) {
    if (check_value_references(zun, vr, nvr, accepted::real_like_get)) return -1;
    const int ef = zun_get_update(zun, vr, nvr, zun->offs_real_dx);
    if (ef != 0) return ef;
    const zun_real_t* z = z_of(zun);
    if (zun->is_initialized == 1) {
        zun_real_t non_finite = 0.0;
        for (size_t i = 0; i < nvr; ++i) {
            const int index = zun_get_index_from_value_ref(vr[i]);
            if (index >= zun->offs_real_dx) non_finite += z[index] - z[index];
        }
        if (non_finite != 0.0) return refuse_non_finite_read(zun, vr, nvr);
    }
    for (size_t i = 0; i < nvr; ++i) value[i] = z[zun_get_index_from_value_ref(vr[i])];
    return 0;
}

int zun_get_integer(zun_t* zun, const zun_value_reference* vr, size_t nvr, zun_int_t* value) {
    if (check_value_references(zun, vr, nvr, accepted::real_like_get)) return -1;
    const int ef = zun_get_update(zun, vr, nvr, zun->offs_real_dx);
    if (ef != 0) return ef;
    const zun_real_t* z = z_of(zun);
    for (size_t i = 0; i < nvr; ++i) value[i] = real_to_int(z[zun_get_index_from_value_ref(vr[i])]);
    return 0;
}

int zun_get_boolean(zun_t* zun, const zun_value_reference* vr, size_t nvr, zun_boolean* value) {
    if (check_value_references(zun, vr, nvr, accepted::real_like_get)) return -1;
    const int ef = zun_get_update(zun, vr, nvr, zun->offs_real_dx);
    if (ef != 0) return ef;
    const zun_real_t* z = z_of(zun);
    for (size_t i = 0; i < nvr; ++i) {
        value[i] = static_cast<zun_boolean>(real_to_int(z[zun_get_index_from_value_ref(vr[i])]));
    }
    return 0;
}

int zun_get_string(zun_t* zun, const zun_value_reference* vr, size_t nvr, const char** value) {
    if (check_value_references(zun, vr, nvr, accepted::string_get)) return -1;
    const int ef = zun_get_update(zun, vr, nvr, static_cast<int>(zun->z_t.strings.offs.w));
    if (ef != 0) return ef;
    const zun_string_t* strings = zun->z_t.strings.values;
    for (size_t i = 0; i < nvr; ++i) value[i] = strings[zun_get_index_from_value_ref(vr[i])];
    return 0;
}

/* --- Module: last successfully accepted values. --- */

int zun_save_last_successful_values(zun_t* zun) {
    const int from = zun->offs_real_dx;
    if (zun->n_z > from) {
        std::memcpy(*zun->z_last + from, *zun->z + from,
                    static_cast<size_t>(zun->n_z - from) * sizeof(zun_real_t));
    }
    return 0;
}

int zun_reset_last_internal_successful_values(zun_t* zun) {
    const int from = zun->offs_real_dx;
    if (zun->n_z > from) {
        std::memcpy(*zun->z + from, *zun->z_last + from,
                    static_cast<size_t>(zun->n_z - from) * sizeof(zun_real_t));
    }
    return 0;
}

int zun_reset_last_successful_values(zun_t* zun) {
    if (zun->n_z > 0) {
        std::memcpy(*zun->z, *zun->z_last, static_cast<size_t>(zun->n_z) * sizeof(zun_real_t));
    }
    return 0;
}

/* Rolls the internal variables back to the last accepted point while the importer's
 * time, states and inputs stay as they are now. */
int zun_reset_internal_variables(zun_t* zun) {
    zun_real_t* z = z_of(zun);
    const zun_real_t t = z[zun->offs_t];
    for (int i = 0; i < zun->n_real_x; ++i) zun->real_x_work[i] = z[zun->offs_real_x + i];
    for (int i = 0; i < zun->n_real_u; ++i) zun->real_u_work[i] = z[zun->offs_real_u + i];
    zun_reset_last_internal_successful_values(zun);
    for (int i = 0; i < zun->n_real_u; ++i) z[zun->offs_real_u + i] = zun->real_u_work[i];
    for (int i = 0; i < zun->n_real_x; ++i) z[zun->offs_real_x + i] = zun->real_x_work[i];
    z[zun->offs_t] = t;
    if (zun->zun_callbacks.log_options.log_level > 5) {
        zun_log_node_t node = zun_log_enter_fmt(zun->log, logInfo, "ResettingInternalVariables",
                                                "Resetting internal variables at <t:%g>.", t);
        zun_log_leave(zun->log, node);
    }
    return 0;
}
