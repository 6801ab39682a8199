/* zun_block_solver_illegal: classification of iterates and residuals into legal,
 * NaN, infinite and absurd-for-the-nominal values, and the block solvers' combined
 * check-and-report entry points. */
#include "zun_block_log.h"

namespace {

/* Magnitude beyond which a value is absurd for its nominal. */
constexpr double limiting_factor = 1e30;

}  // namespace

// Each entry gets its own code in error_indicator: 0 legal, 1 NaN, 2 infinite, 3 too large. The
// scan goes on after a hit so that the report can cover all bad entries. The limit test expects
// positive nominals: with nominal 2.0, finite values above 2e30 or below -2e30 get code 3.
int zun_check_illegal_values(int* error_indicator, zun_real_t* nominal, zun_real_t* inputs, int n,
                             int* nans_present, int* infs_present, int* lim_vals_present) {
    *nans_present = *infs_present = *lim_vals_present = 0;
    int illegal = 0;
    for (int i = 0; i < n; ++i) {
        const double v = inputs[i];
        int code = 0;
        // NaN alone differs from itself. This test has to come first, since NaN - NaN is unequal
        // to 0 too and would be filed as infinite.
        if (v != v) {
            code = 1;
            *nans_present = 1;
        } else if (v - v != 0) {
            // Infinity minus itself is NaN, hence not 0; a finite v gives exactly 0.
            code = 2;
            *infs_present = 1;
        } else if (v > nominal[i] * limiting_factor || v < nominal[i] * -limiting_factor) {
            code = 3;
            *lim_vals_present = 1;
        }
        error_indicator[i] = code;
        illegal |= code != 0;
    }
    return illegal ? -1 : 0;
}

int zun_check_and_log_illegal_iv_input(zun_block_solver_t* block, double* ivs, int N) {
    int nans = 0, infs = 0, limits = 0;
    if (zun_check_illegal_values(block->residual_error_indicator, block->nominal, ivs, N, &nans,
                                 &infs, &limits) == 0)
        return 0;
    zun_log_illegal_input(block->log, block->residual_error_indicator, N, nans, infs, limits, ivs,
                          block->label, 1, block->value_references,
                          block->callbacks->log_options.log_level, "block");
    return -1;
}

// Residuals are judged against the nominals passed in, not block->nominal, and a hit returns 1
// where the input check returns -1. Both checks overwrite block->residual_error_indicator, so its
// codes belong to the latest call.
int zun_check_and_log_illegal_residual_output(zun_block_solver_t* block, double* f, double* ivs,
                                              double* residual_heuristic_nominal, int N) {
    int nans = 0, infs = 0, limits = 0;
    if (zun_check_illegal_values(block->residual_error_indicator, residual_heuristic_nominal, f, N,
                                 &nans, &infs, &limits) == 0)
        return 0;
    zun_log_illegal_output(block->log, block->residual_error_indicator, N, N, ivs, f, nans, infs,
                           limits, block->label, 1, block->callbacks->log_options.log_level,
                           "block");
    return 1;
}
