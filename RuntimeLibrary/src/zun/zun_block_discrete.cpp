/* zun_block_discrete: the discrete side of a block's local event iteration: one
 * update step with its convergence, loop and iteration-count rules, the
 * side-effect-free check whether an iterate changes anything discrete, the pre
 * update and the copies of the block's discrete values. */
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "zun_block_log.h"
#include "zun_block_residual.h"
#include "zun_me.h"
#include "zun_util.h"

namespace {

/* Update steps of one local iteration before it gives up (the histories have 32
 * rows). */
constexpr int max_update_steps = 29;

zun_real_t* z_of(zun_block_residual_t* b) { return *b->zun->z; }
// String variables live in their own pointer array, not in the vector z_of returns, so any save or
// restore of discrete values has to treat them separately from the numbers.
zun_string_t* strings_of(zun_block_residual_t* b) { return b->zun->z_t.strings.values; }

// The history helpers return a pointer to row r of a flat array whose row width is the block's own
// count: with n_sw = 3, row 2 starts at element 6. They do no range check, so callers must keep r
// within the 32 rows.
zun_real_t* sw_row(zun_block_residual_t* b, int r) {
    return b->sw_old + static_cast<long>(r) * b->n_sw;
}
zun_real_t* nr_row(zun_block_residual_t* b, int r) {
    return b->nr_old + static_cast<long>(r) * b->n_nr;
}
zun_real_t* dr_row(zun_block_residual_t* b, int r) {
    return b->dr_old + static_cast<long>(r) * b->n_dr;
}
// A string row holds owned heap pointers, filled through assign_text. Overwriting an entry
// directly would leak its old text.
zun_string_t* str_row(zun_block_residual_t* b, int r) {
    return b->str_old + static_cast<long>(r) * b->n_str;
}
zun_real_t* x_row(zun_block_residual_t* b, int r) { return b->x_old + static_cast<long>(r) * b->n; }

/* Replaces *dest by an owned copy of src; keeps the old text when out of memory. */
void assign_text(zun_string_t* dest, const char* src) {
    const char* text = src ? src : "";
    // Equal text keeps the existing buffer and allocates nothing. A null *dest skips this test, so
    // even an empty src gives it an owned, terminated string.
    if (*dest && std::strcmp(*dest, text) == 0) return;
    const size_t len = std::strlen(text);
    // The copy is complete before the old text is freed, so src may point into *dest. *dest must
    // be null or come from malloc, because it is passed to free below.
    zun_string_t copy = static_cast<zun_string_t>(std::malloc(len + 1));
    if (copy == nullptr) return;
    std::memcpy(copy, text, len + 1);
    std::free(*dest);
    *dest = copy;
}

// Null and the empty string count as the same text.
bool texts_differ(const char* a, const char* b) { return std::strcmp(a ? a : "", b ? b : "") != 0; }

/* Reads the model's discrete values into row r of the histories. */
void read_row(zun_block_residual_t* b, int r) {
    // Numbers are copied and strings duplicated, so a row keeps its contents when the model's
    // variables change later.
    zun_block_get_sw_nr_dr(b, sw_row(b, r), nr_row(b, r), dr_row(b, r), str_row(b, r));
}

// Logs the entries that differ between history rows pre and post. Both rows must already be
// filled, and nothing but the log is written.
void log_changes(zun_block_residual_t* b, int pre, int post) {
    zun_t* zun = b->zun;
    zun_log_t* log = zun->log;
    zun_log_node_t node = zun_log_enter_fmt(log, logInfo, "BlockUpdateOfDiscreteVariables",
                                            "Block updating of discrete variables");
    for (int i = 0; i < b->n_sw; ++i) {
        const double now = sw_row(b, post)[i];
        // Switches are logged by their position among the switches, not by their index in the
        // variable vector: sw_index 57 with offs_sw 50 is printed as 7.
        if (sw_row(b, pre)[i] != now)
            zun_log_node(log, logInfo, "Info", " <switch: %I> <value: %d> ",
                         b->sw_index[i] - zun->offs_sw, static_cast<int>(now));
    }
    for (int i = 0; i < b->n_nr; ++i) {
        const double from = nr_row(b, pre)[i], to = nr_row(b, post)[i];
        if (from == to) continue;
        const int vref = b->nr_vref[i];
        // The variable type is derived from the value reference and selects the message format.
        // The stored value is a real in each case, hence the casts for integers and booleans.
        switch (zun_get_type_from_value_ref(static_cast<zun_value_reference>(vref))) {
            case ZUN_INTEGER:
                zun_log_node(log, logInfo, "Info", " <integer: #i%d#> <from: %d> <to: %d> ", vref,
                             static_cast<int>(from), static_cast<int>(to));
                break;
            case ZUN_BOOLEAN:
                zun_log_node(log, logInfo, "Info", " <boolean: #b%d#> <from: %d> <to: %d> ", vref,
                             static_cast<int>(from), static_cast<int>(to));
                break;
            default:
                zun_log_node(log, logInfo, "Info", " <real: #r%d#> <from: %E> <to: %E> ", vref,
                             from, to);
                break;
        }
    }
    for (int i = 0; i < b->n_str; ++i) {
        const char* from = str_row(b, pre)[i];
        const char* to = str_row(b, post)[i];
        if (texts_differ(from, to))
            zun_log_node(log, logInfo, "Info", " <string: #s%d#> <from: %s> <to: %s> ",
                         b->str_vref[i], from, to);
    }
    for (int i = 0; i < b->n_dr; ++i) {
        const double from = dr_row(b, pre)[i], to = dr_row(b, post)[i];
        // Uses the same nominal-scaled comparison as the convergence test, so a discrete real that
        // counts as unchanged there is not reported as a change here.
        if (!zun_compare_discrete_reals(&from, &to, &b->discrete_nominals[i], 1))
            zun_log_node(log, logInfo, "Info", " <discrete_real: #r%d#> <from: %g> <to: %g>  ",
                         b->dr_vref[i], from, to);
    }
    zun_log_leave(log, node);
}

/* Two rows of the histories hold the same non-reals, strings and discrete reals. */
bool same_discrete(zun_block_residual_t* b, int r1, int r2) {
    // Switches are left out on purpose of this comparison: two_cycle compares them itself, for one
    // of its two row pairs.
    return zun_compare_switches(nr_row(b, r1), nr_row(b, r2), b->n_nr) &&
           zun_compare_strings(str_row(b, r1), str_row(b, r2), b->n_str) &&
           zun_compare_discrete_reals(dr_row(b, r1), dr_row(b, r2), b->discrete_nominals, b->n_dr);
}

/* The iteration alternates between two discrete states: rows iter-2 and iter agree,
 * and so do rows iter-3 and iter-1. */
bool two_cycle(zun_block_residual_t* b, int iter) {
    // Needs iter >= 3, since row iter - 3 is read. At iter 3 it compares rows 1 and 3, then 0 and
    // 2; row 1 holds the result of step 1 by then, no longer the starting values. Switches and
    // iteration variables are compared for the newer pair alone.
    return zun_compare_switches(sw_row(b, iter - 2), sw_row(b, iter), b->n_sw) &&
           same_discrete(b, iter - 2, iter) && same_discrete(b, iter - 3, iter - 1) &&
           zun_block_solver_compare_iter_vars(b->block_solver, x_row(b, iter - 2), x_row(b, iter));
}

}  // namespace

// Copies the block's discrete values out of the model into caller buffers sized n_sw, n_nr, n_dr
// and n_str. Each strings entry must be null or heap owned on entry, because assign_text may free
// it.
int zun_block_get_sw_nr_dr(zun_block_residual_t* b, zun_real_t* switches, zun_real_t* non_reals,
                           zun_real_t* discrete_reals, zun_string_t* strings) {
    const zun_real_t* z = z_of(b);
    for (int i = 0; i < b->n_sw; ++i) switches[i] = z[b->sw_index[i]];
    for (int i = 0; i < b->n_nr; ++i) non_reals[i] = z[b->nr_index[i]];
    for (int i = 0; i < b->n_dr; ++i) discrete_reals[i] = z[b->dr_index[i]];
    zun_string_t* s = strings_of(b);
    for (int i = 0; i < b->n_str; ++i) assign_text(&strings[i], s[b->str_index[i]]);
    return 0;
}

// The inverse of zun_block_get_sw_nr_dr. The model receives its own copies of the texts, so the
// caller keeps ownership of strings.
int zun_block_set_sw_nr_dr(zun_block_residual_t* b, zun_real_t* switches, zun_real_t* non_reals,
                           zun_real_t* discrete_reals, zun_string_t* strings) {
    zun_real_t* z = z_of(b);
    for (int i = 0; i < b->n_sw; ++i) z[b->sw_index[i]] = switches[i];
    for (int i = 0; i < b->n_nr; ++i) z[b->nr_index[i]] = non_reals[i];
    for (int i = 0; i < b->n_dr; ++i) z[b->dr_index[i]] = discrete_reals[i];
    zun_string_t* s = strings_of(b);
    for (int i = 0; i < b->n_str; ++i) assign_text(&s[b->str_index[i]], strings[i]);
    return 0;
}

// Brings the pre values up to the current values and returns 1 if any of them moved, else 0. The
// update step uses that result: a step whose pre values moved cannot count as converged.
int zun_block_update_pre(zun_block_residual_t* b) {
    zun_t* zun = b->zun;
    zun_log_t* log = zun->log;
    zun_real_t* z = z_of(b);
    int changed = 0;
    zun_log_node_t node = zun_log_enter_fmt(log, logInfo, "BlockUpdateOfPreVariables",
                                            "Block updating of pre variables");
    // Discrete reals and their pre values lie a constant distance apart: with offs_real_d 40 and
    // offs_pre_real_d 100 the shift is 60, so the pre value of z[42] is z[102]. Non-reals and
    // strings use explicit pre index tables instead.
    const int dr_shift = zun->offs_pre_real_d - zun->offs_real_d;
    for (int i = 0; i < b->n_dr; ++i) {
        const double value = z[b->dr_index[i]];
        double& pre = z[b->dr_index[i] + dr_shift];
        if (value == pre) continue; /* a NaN counts as a change */
        zun_log_node(log, logInfo, "Info", " <dr: #r%d#> <from: %E> <to: %E> ", b->dr_vref[i], pre,
                     value);
        pre = value;
        changed = 1;
    }
    for (int i = 0; i < b->n_nr; ++i) {
        const double value = z[b->nr_index[i]];
        double& pre = z[b->nr_pre_index[i]];
        if (value == pre) continue;
        const int vref = b->nr_vref[i];
        // The type decides just the log message; the pre value is updated below whatever the type
        // is.
        const int type = zun_get_type_from_value_ref(static_cast<zun_value_reference>(vref));
        if (type == ZUN_INTEGER)
            zun_log_node(log, logInfo, "Info", " <integer: #i%d#> <from: %d> <to: %d> ", vref,
                         static_cast<int>(pre), static_cast<int>(value));
        if (type == ZUN_BOOLEAN)
            zun_log_node(log, logInfo, "Info", " <boolean: #b%d#> <from: %d> <to: %d> ", vref,
                         static_cast<int>(pre), static_cast<int>(value));
        pre = value;
        changed = 1;
    }
    zun_string_t* s = strings_of(b);
    for (int i = 0; i < b->n_str; ++i) {
        zun_string_t& pre = s[b->str_pre_index[i]];
        const char* value = s[b->str_index[i]];
        if (!texts_differ(pre, value)) continue;
        // Logged before the assignment, which frees the text pre points to.
        zun_log_node(log, logInfo, "Info", " <string: #s%d#> <from: %s> <to: %s> ", b->str_vref[i],
                     pre ? pre : "", value ? value : "");
        assign_text(&pre, value);
        changed = 1;
    }
    zun_log_leave(log, node);
    return changed;
}

// Returns 1 if an earlier row has both the same switches and matching iteration variables. Rows 0
// to iter - 1 are scanned; row iter is excluded because the caller passes that row itself, which
// would match at once.
zun_int_t zun_block_check_infinite_loop(zun_block_residual_t* b, zun_real_t* sw, zun_real_t* x,
                                        int iter) {
    for (int r = 0; r < iter; ++r) {
        if (zun_compare_switches(sw_row(b, r), sw, b->n_sw) &&
            zun_block_solver_compare_iter_vars(b->block_solver, x_row(b, r), x))
            return 1;
    }
    return 0;
}

// Performs one step per call and keeps its position in event_iter, so the caller repeats it while
// the status is success and the flag is 1. Success alone does not mean convergence; the flag drops
// to 0 for that.
zun_block_solver_status_t zun_block_update_discrete_variables(void* problem_data,
                                                              int* non_reals_changed_flag) {
    zun_block_residual_t* b = static_cast<zun_block_residual_t*>(problem_data);
    zun_t* zun = b->zun;
    zun_log_t* log = zun->log;
    const int iter = b->event_iter;
    const double t = (*zun->z)[zun->offs_t];
    *non_reals_changed_flag = 1;

    /* Row 1 holds the pre values of the first step, row iter - 1 those of later ones. */
    const int pre = iter == 0 ? 1 : iter - 1;
    // Must run before the evaluation overwrites the starting values. Row 1 is free to hold them,
    // since step 0 writes its result to row 0 and step 1 replaces row 1 after this use.
    if (iter == 0) read_row(b, 1);
    // Has to precede the evaluation, which then runs with pre values equal to the latest discrete
    // values. A result of 0 on a later step means they match those used by the step before.
    const int changed_pre = zun_block_update_pre(b);

    if (zun_block_residual(b, b->x, b->res, ZUN_BLOCK_UPDATE_DISCRETE | ZUN_BLOCK_RESIDUALS) != 0) {
        zun_log_node(log, zun_block_log_failure_category(b->init),
                     zun_block_log_failure_type(b->init, "Error", "Warning"),
                     "Error updating discrete variables <block:%s, iter:%I> at <t:%E>", b->label,
                     iter, t);
        return zun_block_solver_status_err_f_eval;
    }
    // Discrete values and iteration variables go into the same row number, so that the loop checks
    // compare complete states of one step.
    read_row(b, iter);
    zun_block_residual(b, x_row(b, iter), b->res, ZUN_BLOCK_READ_IVS);

    if (zun->zun_callbacks.log_options.log_level > 4 &&
        (b->n_sw > 0 || b->n_nr > 0 || b->n_str > 0))
        log_changes(b, pre, iter);

    // Steps 0 to 29 may continue; step 30 gives up even if it would have converged. Its row is
    // already written at this point, so row 30 is the highest used, within the 32 available.
    // Raising the limit requires more rows.
    if (iter > max_update_steps) {
        zun_log_node(log, logWarning, "TooManyEventIterations",
                     "Failed to converge during switches iteration due to too many iterations in "
                     "<block:%s, iter:%I> at <t:%E>",
                     b->label, iter, t);
        b->event_iter = 0;
        return zun_block_solver_status_event_non_converge;
    }
    // Step 0 has no earlier result to compare with and leaves the flag at 1, so convergence takes
    // at least two steps.
    if (iter > 0) {
        bool loop = false;
        if (!changed_pre && zun_compare_switches(sw_row(b, pre), sw_row(b, iter), b->n_sw) &&
            zun_compare_switches(nr_row(b, pre), nr_row(b, iter), b->n_nr) &&
            zun_compare_discrete_reals(dr_row(b, pre), dr_row(b, iter), b->discrete_nominals,
                                       b->n_dr)) {
            *non_reals_changed_flag = 0;
        } else if (b->n_nr > 0 || b->n_dr > 0 || b->n_str > 0) {
            // With non-reals, discrete reals or strings present, a loop is reported for an
            // alternation between two states, and not before step 3, when four rows exist.
            loop = iter > 2 && two_cycle(b, iter);
        } else {
            // With switches alone, a return to any earlier state is a loop. An unchanged switch
            // vector never gets here, because it was taken as convergence above.
            loop = zun_block_check_infinite_loop(b, sw_row(b, iter), x_row(b, iter), iter) != 0;
        }
        if (loop) {
            zun_log_node(log, logInfo, "Info",
                         "Detected infinite loop in fixed point iteration in <block:%s, iter:%I> "
                         "at <t:%E>",
                         b->label, iter, t);
            // Resetting the count makes the next call start a new iteration at step 0, as after
            // too many steps.
            b->event_iter = 0;
            return zun_block_solver_status_inf_event_loop;
        }
    }
    // The count advances on convergence too; in this function it returns to 0 just on the loop and
    // too-many-steps exits.
    b->event_iter += 1;
    return zun_block_solver_status_success;
}

int zun_block_check_discrete_variables_change(void* problem_data, double* x) {
    zun_block_residual_t* b = static_cast<zun_block_residual_t*>(problem_data);
    zun_t* zun = b->zun;
    /* The whole variable vector is restored afterwards, not just the iteration and
     * discrete variables: the evaluation also writes the block's inner variables,
     * and the check must leave no trace. */
    zun_real_t* z = z_of(b);
    const size_t z_bytes = static_cast<size_t>(zun->n_z) * sizeof(zun_real_t);
    std::memcpy(b->z_snapshot, z, z_bytes);
    // The current iteration variables and discrete values are saved before x is stored, as the
    // restore and the final comparison both need them.
    zun_block_residual(b, b->work_ivs, b->res, ZUN_BLOCK_READ_IVS);
    zun_block_get_sw_nr_dr(b, b->work_switches, b->work_non_reals, b->work_discrete_reals,
                           b->work_strings);

    zun_block_residual(b, x, nullptr, ZUN_BLOCK_STORE_IVS);
    zun_block_residual(b, x, b->res, ZUN_BLOCK_UPDATE_DISCRETE | ZUN_BLOCK_RESIDUALS);
    // The row at event_iter serves as scratch space. The next update step writes that row anyway
    // and compares with the one before it, so no history still in use is lost.
    const int row = b->event_iter;
    read_row(b, row);

    zun_block_residual(b, b->work_ivs, nullptr, ZUN_BLOCK_STORE_IVS);
    // Needed besides the memcpy below because strings lie outside the numeric vector. The memcpy
    // comes last, so it overrides whatever the two store calls left in the other variables.
    zun_block_set_sw_nr_dr(b, b->work_switches, b->work_non_reals, b->work_discrete_reals,
                           b->work_strings);
    std::memcpy(z, b->z_snapshot, z_bytes);

    const bool S = !zun_compare_switches(sw_row(b, row), b->work_switches, b->n_sw);
    const bool N = !zun_compare_switches(nr_row(b, row), b->work_non_reals, b->n_nr) ||
                   !zun_compare_strings(str_row(b, row), b->work_strings, b->n_str);
    const bool D = !zun_compare_discrete_reals(dr_row(b, row), b->work_discrete_reals,
                                               b->discrete_nominals, b->n_dr);
    // 1 means nothing changed; each combination of changes has its own negative code. A changed
    // switch together with a changed integer or string gives -1, and all three kinds together give
    // -6. Since every result is nonzero, callers must compare with 1 or test the sign.
    if (!S && !N && !D) return 1;
    if (S && !N && !D) return -3;
    if (!S && N && !D) return -2;
    if (!S && !N && D) return -4;
    if (S && N && !D) return -1;
    if (S && !N && D) return -5;
    if (!S && N && D) return -7;
    return -6;
}

int zun_block_log_discrete_variables(void* problem_data, zun_log_node_t node) {
    zun_block_residual_t* b = static_cast<zun_block_residual_t*>(problem_data);
    zun_log_t* log = b->zun->log;
    const int row = b->event_iter;
    // Refreshes the row at event_iter with the current values, so the log shows the present state
    // and not an earlier step. Values and value references are logged as parallel lists, paired by
    // position.
    read_row(b, row);
    zun_log_reals(log, node, logInfo, "active switches", sw_row(b, row), b->n_sw);
    zun_log_reals(log, node, logInfo, "non-reals", nr_row(b, row), b->n_nr);
    zun_log_ints(log, node, logInfo, "valuereference of non-reals", b->nr_vref, b->n_nr);
    zun_log_reals(log, node, logInfo, "discrete-reals", dr_row(b, row), b->n_dr);
    zun_log_ints(log, node, logInfo, "valuereference of discrete-reals", b->dr_vref, b->n_dr);
    zun_log_strings(log, node, logInfo, "strings", str_row(b, row), b->n_str);
    zun_log_ints(log, node, logInfo, "valuereference of strings", b->str_vref, b->n_str);
    return 0;
}
