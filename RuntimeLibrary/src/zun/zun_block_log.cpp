/* zun_block_log: the illegal-value reports of the block solvers: one compact line
 * for a scalar, a node with vectors of the offending entries otherwise. */
#include "zun_block_log.h"

#include <cstdio>

namespace {

// Turns the result of an illegal-value check into warnings in the log. Both report functions
// return at once when no flag is set, write compact nodes for the scalar case, and otherwise open
// a node holding one vector of offending entries per raised flag. The flags choose which vectors
// appear, while the per-entry indicator array, compared with the codes below, chooses what goes
// into them. Full value vectors follow at higher log levels, and the enclosing node is closed
// last.
enum { code_nan = 1, code_inf = 2, code_limit = 3 };

/* A format whose first %s is replaced by the label type; the label fills the rest. */
struct typed_format {
    // Fixed storage, so a longer result is cut at 255 characters plus the terminator. In a
    // pattern, %%s and %%g come out as %s and %g for the logger: with label type "block", "<%s:
    // %%s>" becomes "<block: %s>".
    char text[256];
    typed_format(const char* pattern, const char* label_type) {
        std::snprintf(text, sizeof text, pattern, label_type);
    }
};

/* The offending entries of one kind: Real references, residual indices or plain
 * indices. */
void log_offending(zun_log_t* log, zun_log_node_t node, const char* name, const int* indicator,
                   int n, int code, const int* value_references, char index_type) {
    // A non-zero index_type opens a typed index vector, zero a plain one. Whichever is opened must
    // be closed by the leave call after the loop.
    zun_log_node_t v = index_type
                           ? zun_log_enter_index_vector_(log, node, logWarning, name, index_type)
                           : zun_log_enter_vector_(log, node, logWarning, name);
    for (int i = 0; i < n; ++i) {
        // Entries with another code are skipped. With indicator {0, 1, 2, 1} and code 1, the
        // vector receives positions 1 and 3, counted from zero.
        if (indicator[i] != code) continue;
        if (value_references) {
            zun_log_vref_(log, 'r', value_references[i]);
        } else {
            zun_log_int_(log, i);
        }
    }
    zun_log_leave(log, v);
}

}  // namespace

void zun_log_illegal_input(zun_log_t* log, int* error_indicator, int n, int nans_present,
                           int infs_present, int lim_vals_present, zun_real_t* inputs,
                           zun_string_t label, int is_iter_var_flag, int* value_references,
                           int log_level, const char* label_type) {
    if (!nans_present && !infs_present && !lim_vals_present) return;
    const char* type = is_iter_var_flag ? "IllegalIterationVariableInput" : "IllegalVariableInput";
    if (n == 1) {
        // A scalar gets one message even if several flags are set: the limit flag wins over
        // infinity, and infinity over not-a-number.
        const char* pattern = lim_vals_present ? "Absolute value of input too big in <%s: %%s>"
                              : infs_present   ? "INF as input to <%s: %%s>"
                                               : "Not a number as input to <%s: %%s>";
        // The typed_format temporary lives until the end of the full expression, so its text stays
        // valid during the call. Keeping the pointer beyond this statement would leave it
        // dangling.
        zun_log_node(log, logWarning, type, typed_format(pattern, label_type).text, label);
        return;
    }
    zun_log_node_t node = zun_log_enter_fmt(
        log, logWarning, type,
        typed_format("The iteration variable input is illegal in <%s: %%s>", label_type).text,
        label);
    // Null makes log_offending write positions instead of Real references, so value_references is
    // not read for ordinary inputs.
    const int* refs = is_iter_var_flag ? value_references : nullptr;
    if (nans_present)
        log_offending(log, node,
                      is_iter_var_flag ? "NaNIterationVariableIndices" : "NaNVariableIndices",
                      error_indicator, n, code_nan, refs, 0);
    if (infs_present)
        log_offending(log, node,
                      is_iter_var_flag ? "INFIterationVariableIndices" : "INFVariableIndices",
                      error_indicator, n, code_inf, refs, 0);
    if (lim_vals_present)
        log_offending(log, node, "LimitingValueIndices", error_indicator, n, code_limit, refs, 0);
    if (log_level > 2)
        zun_log_reals(log, node, logWarning, is_iter_var_flag ? "illegal_ivs" : "inputs", inputs,
                      n);
    zun_log_leave(log, node);
}

void zun_log_illegal_output(zun_log_t* log, int* error_indicator, int n_outputs, int n_inputs,
                            zun_real_t* inputs, zun_real_t* outputs, int nans_present,
                            int infs_present, int lim_vals_present, zun_string_t label,
                            int is_iter_var_flag, int log_level, const char* label_type) {
    if (!nans_present && !infs_present && !lim_vals_present) return;
    const char* type = is_iter_var_flag ? "IllegalResidualOutput" : "IllegalOutput";
    // The compact form needs a single output and a single input, because its messages quote both
    // values. One output with three inputs takes the vector form below.
    if (n_outputs == 1 && n_inputs == 1) {
        if (nans_present)
            zun_log_node(
                log, logWarning, type,
                typed_format("Not a number as output from <%s: %%s> with <input: %%g>", label_type)
                    .text,
                label, inputs[0]);
        if (infs_present)
            zun_log_node(
                log, logWarning, type,
                typed_format("INF as output from <%s: %%s> with <input: %%g>", label_type).text,
                label, inputs[0]);
        if (lim_vals_present)
            zun_log_node(log, logWarning, type,
                         typed_format("Absolute value of <output: %%g> too big in <%s: %%s> with "
                                      "<input: %%g>",
                                      label_type)
                             .text,
                         outputs[0], label, inputs[0]);
        return;
    }
    zun_log_node_t node = zun_log_enter_fmt(
        log, logWarning, type, typed_format("The output is illegal in <%s: %%s>", label_type).text,
        label);
    // 'R' marks the entries as residual indices; zero selects the plain vector in log_offending.
    const char index_type = is_iter_var_flag ? 'R' : 0;
    if (nans_present)
        log_offending(log, node, is_iter_var_flag ? "NaNResidualIndices" : "NaNOutputIndices",
                      error_indicator, n_outputs, code_nan, nullptr, index_type);
    if (infs_present)
        log_offending(log, node, is_iter_var_flag ? "INFResidualIndices" : "INFOutputIndices",
                      error_indicator, n_outputs, code_inf, nullptr, index_type);
    if (lim_vals_present)
        log_offending(log, node,
                      is_iter_var_flag ? "LimitingValueIndices" : "LimitingValueIndicess",
                      error_indicator, n_outputs, code_limit, nullptr, index_type);
    // The inputs are written with n_inputs entries and the outputs with n_outputs, as the two
    // lengths may differ.
    if (log_level > 2) {
        zun_log_reals(log, node, logWarning, is_iter_var_flag ? "illegal_ivs" : "inputs", inputs,
                      n_inputs);
        zun_log_reals(log, node, logWarning, is_iter_var_flag ? "illegal_residuals" : "outputs",
                      outputs, n_outputs);
    }
    zun_log_leave(log, node);
}
