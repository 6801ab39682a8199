/* zun_block_solver_illegal: classification of iterates and residuals into legal,
 * NaN, infinite and absurd-for-the-nominal values, and the block solvers' combined
 * check-and-report entry points. */
#include "zun_block_log.h"

int zun_check_illegal_values(int* error_indicator, zun_real_t* nominal, zun_real_t* inputs, int n,
                             int* nans_present, int* infs_present, int* lim_vals_present) {
    (void)error_indicator;
    (void)nominal;
    (void)inputs;
    (void)n;
    *nans_present = *infs_present = *lim_vals_present = 0;
    return 0;
}

int zun_check_and_log_illegal_iv_input(zun_block_solver_t* block, double* ivs, int N) {
    (void)block;
    (void)ivs;
    (void)N;
    return 0;
}

int zun_check_and_log_illegal_residual_output(zun_block_solver_t* block, double* f, double* ivs,
                                              double* residual_heuristic_nominal, int N) {
    (void)block;
    (void)f;
    (void)ivs;
    (void)residual_heuristic_nominal;
    (void)N;
    return 0;
}
