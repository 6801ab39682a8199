/* zun_block_log: reports shared by the block solvers. The severity rule of block
 * failures (errors during a block's first solve, warnings later, when the runtime
 * still retries from the last accepted point) and the illegal-value reports. */
#ifndef ZUN_BLOCK_LOG_H
#define ZUN_BLOCK_LOG_H

#include "zun_block_solver.h"

/* logError while first_solve is non-zero, else logWarning. */
inline zun_log_category_t zun_block_log_failure_category(int first_solve) {
    return first_solve ? logError : logWarning;
}
/* The node type that goes with that category: error_type or warning_type. */
inline const char* zun_block_log_failure_type(int first_solve, const char* error_type,
                                              const char* warning_type) {
    return first_solve ? error_type : warning_type;
}

/* Reports illegal inputs classified by zun_check_illegal_values (nothing when no
 * flag is set). is_iter_var_flag: iteration-variable flavour, entries named by the
 * Real references value_references; label_type names the label attribute ("block"). */
void zun_log_illegal_input(zun_log_t* log, int* error_indicator, int n, int nans_present,
                           int infs_present, int lim_vals_present, zun_real_t* inputs,
                           zun_string_t label, int is_iter_var_flag, int* value_references,
                           int log_level, const char* label_type);
/* Reports illegal outputs; is_iter_var_flag: residual flavour. */
void zun_log_illegal_output(zun_log_t* log, int* error_indicator, int n_outputs, int n_inputs,
                            zun_real_t* inputs, zun_real_t* outputs, int nans_present,
                            int infs_present, int lim_vals_present, zun_string_t label,
                            int is_iter_var_flag, int log_level, const char* label_type);

#endif
