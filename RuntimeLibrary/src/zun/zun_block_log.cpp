/* zun_block_log: the illegal-value reports of the block solvers. */
#include "zun_block_log.h"

void zun_log_illegal_input(zun_log_t* log, int* error_indicator, int n, int nans_present,
                           int infs_present, int lim_vals_present, zun_real_t* inputs,
                           zun_string_t label, int is_iter_var_flag, int* value_references,
                           int log_level, const char* label_type) {
    (void)log;
    (void)error_indicator;
    (void)n;
    (void)nans_present;
    (void)infs_present;
    (void)lim_vals_present;
    (void)inputs;
    (void)label;
    (void)is_iter_var_flag;
    (void)value_references;
    (void)log_level;
    (void)label_type;
}

void zun_log_illegal_output(zun_log_t* log, int* error_indicator, int n_outputs, int n_inputs,
                            zun_real_t* inputs, zun_real_t* outputs, int nans_present,
                            int infs_present, int lim_vals_present, zun_string_t label,
                            int is_iter_var_flag, int log_level, const char* label_type) {
    (void)log;
    (void)error_indicator;
    (void)n_outputs;
    (void)n_inputs;
    (void)inputs;
    (void)outputs;
    (void)nans_present;
    (void)infs_present;
    (void)lim_vals_present;
    (void)label;
    (void)is_iter_var_flag;
    (void)log_level;
    (void)label_type;
}
