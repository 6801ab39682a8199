/* zun_function_dir_der: forward differences of a model function along a seed, one
 * perturbed input at a time. Scratch vectors come from the instance's work arrays,
 * so an evaluation allocates nothing once the arrays have grown. */
#include "zun_function_dir_der.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "zun_block_log.h"
#include "zun_log.h"
#include "zun_work_array.h"

namespace {

/* 2^-26: the square root of machine epsilon, the usual forward-difference step. */
constexpr double relative_step = 1.4901161193847656e-8;

const char* const context = "function_finite_dir_der";

/* The scratch vectors of one evaluation, laid out in one real work array. */
struct scratch {
    // The pointers are borrowed from the instance's work arrays and are not freed here. The first
    // three vectors have one entry per input, the next two one per output.
    zun_real_t* max;
    zun_real_t* min;
    zun_real_t* input_nominal;
    zun_real_t* output_nominal;
    zun_real_t* perturbed_output;
    int* indicator;
};

bool get_scratch(zun_t* zun, size_t n_input, size_t n_output, scratch* s) {
    // One request covers all five real vectors. With 3 inputs and 2 outputs it asks for 13 reals:
    // max at 0, min at 3, input nominals at 6, output nominals at 9 and perturbed outputs at 11.
    zun_real_t* r = zun_get_real_work_array(zun->real_work, 3 * n_input + 2 * n_output);
    // The input check and the output checks use the same indicator vector one after the other, so
    // it must fit the longer of the two.
    int* i = zun_get_int_work_array(zun->int_work, std::max(n_input, n_output));
    if (r == nullptr || i == nullptr) return false;
    s->max = r;
    s->min = r + n_input;
    s->input_nominal = r + 2 * n_input;
    s->output_nominal = r + 3 * n_input;
    s->perturbed_output = r + 3 * n_input + n_output;
    s->indicator = i;
    return true;
}

/* NaN, infinite, or beyond 1e30 times the nominal: never a value to difference.
 * Illegal inputs of the function are reported as inputs, illegal perturbed outputs
 * as outputs, both with the function's label. */
bool illegal_inputs(zun_t* zun, int* indicator, zun_real_t* nominal, zun_real_t* input, int n,
                    const char* label) {
    int nans = 0, infs = 0, limits = 0;
    if (zun_check_illegal_values(indicator, nominal, input, n, &nans, &infs, &limits) == 0) {
        return false;
    }
    zun_log_illegal_input(zun->log, indicator, n, nans, infs, limits, input,
                          const_cast<char*>(label), 0, nullptr,
                          zun->zun_callbacks.log_options.log_level, context);
    return true;
}

// Also takes the inputs, so that the log shows the point at which the outputs became illegal.
bool illegal_outputs(zun_t* zun, int* indicator, zun_real_t* nominal, zun_real_t* output,
                     int n_output, zun_real_t* input, int n_input, const char* label) {
    int nans = 0, infs = 0, limits = 0;
    if (zun_check_illegal_values(indicator, nominal, output, n_output, &nans, &infs, &limits) ==
        0) {
        return false;
    }
    zun_log_illegal_output(zun->log, indicator, n_output, n_input, input, output, nans, infs,
                           limits, const_cast<char*>(label), 0,
                           zun->zun_callbacks.log_options.log_level, context);
    return true;
}

// The format must contain exactly one string placeholder, which receives the label.
void error(zun_t* zun, const char* fmt, const char* label) {
    zun_log_node(zun->log, logError, "DirectionalDerivative", fmt, label);
}

// Both bounds count as inside. A NaN in any argument makes the test false, so such a step is
// rejected.
bool inside(double v, double lo, double hi) { return v >= lo && v <= hi; }

}  // namespace

zun_directional_derivative_callbacks_t* zun_create_directional_derivative_callbacks(
    size_t n_input, size_t n_output) {
    auto* r = static_cast<zun_directional_derivative_callbacks_t*>(
        std::calloc(1, sizeof(zun_directional_derivative_callbacks_t)));
    if (r == nullptr) return nullptr;
    r->n_input = n_input;
    r->n_output = n_output;
    // One spare element per vector keeps the request nonzero for a function without inputs or
    // outputs, so a null result means that the allocation failed.
    r->input = static_cast<zun_real_t*>(std::calloc(n_input + 1, sizeof(zun_real_t)));
    r->d_input = static_cast<zun_real_t*>(std::calloc(n_input + 1, sizeof(zun_real_t)));
    r->output = static_cast<zun_real_t*>(std::calloc(n_output + 1, sizeof(zun_real_t)));
    r->d_output = static_cast<zun_real_t*>(std::calloc(n_output + 1, sizeof(zun_real_t)));
    if (r->input == nullptr || r->d_input == nullptr || r->output == nullptr ||
        r->d_output == nullptr) {
        // The record came from calloc, so vectors that could not be allocated are null and freeing
        // them does nothing.
        zun_free_directional_derivative_callbacks(r);
        return nullptr;
    }
    return r;
}

// Must run before the first evaluation, which calls the five functions without testing them. A
// null label is accepted and logged as empty text.
void zun_init_directional_derivative_callbacks(
    zun_directional_derivative_callbacks_t* record,
    zun_directional_derivative_attribute_func_t F_max,
    zun_directional_derivative_attribute_func_t F_min,
    zun_directional_derivative_attribute_func_t F_input_nominal,
    zun_directional_derivative_attribute_func_t F_output_nominal,
    zun_directional_derivative_func_t F, zun_string_t label) {
    record->F_max = F_max;
    record->F_min = F_min;
    record->F_input_nominal = F_input_nominal;
    record->F_output_nominal = F_output_nominal;
    record->F = F;
    record->label = label;
}

void zun_free_directional_derivative_callbacks(zun_directional_derivative_callbacks_t* record) {
    if (record == nullptr) return;
    std::free(record->input);
    std::free(record->d_input);
    std::free(record->output);
    std::free(record->d_output);
    std::free(record);
}

// The caller fills input and d_input; the function value is left in output and the derivative
// along the seed in d_output. A nonzero code from a callback is returned unchanged, while failures
// detected here give -1. F runs once at the start, once per input with a nonzero seed, once more
// for each retry, and once at the end.
int zun_evaluate_directional_derivative(zun_t* zun, zun_directional_derivative_callbacks_t* rec,
                                        void* args) {
    const char* label = rec->label != nullptr ? rec->label : "";
    const size_t n_in = rec->n_input;
    const size_t n_out = rec->n_output;
    const int ni = static_cast<int>(n_in);
    const int no = static_cast<int>(n_out);
    scratch s;
    if (!get_scratch(zun, n_in, n_out, &s)) {
        error(zun, "Could not allocate work memory in <function_finite_dir_der: %s>.", label);
        return -1;
    }
    int rc = rec->F_max(args, s.max);
    if (rc != 0) {
        error(zun, "Could not retrieve max values for inputs in <function_finite_dir_der: %s>.",
              label);
        return rc;
    }
    rc = rec->F_min(args, s.min);
    if (rc != 0) {
        error(zun, "Could not retrieve min values for inputs in <function_finite_dir_der: %s>.",
              label);
        return rc;
    }
    rc = rec->F_input_nominal(args, s.input_nominal);
    if (rc != 0) {
        error(zun, "Could not retrieve nominal values for inputs in <function_finite_dir_der: %s>.",
              label);
        return rc;
    }
    // The nominals have to be fetched first, because they set the scale for the magnitude limit of
    // this check.
    if (illegal_inputs(zun, s.indicator, s.input_nominal, rec->input, ni, label)) {
        error(zun,
              "Cannot evaluate directional derivatives with illegal input in "
              "<function_finite_dir_der: %s>.",
              label);
        return -1;
    }
    // This output is the base value that every difference below subtracts.
    rc = rec->F(args, rec->input, rec->output);
    if (rc != 0) {
        error(zun,
              "Could not evaluate callback function for inputs given in "
              "<function_finite_dir_der: %s>",
              label);
        return rc;
    }
    rc = rec->F_output_nominal(args, s.output_nominal);
    if (rc != 0) {
        error(zun,
              "Could not retrieve nominal values for outputs in <function_finite_dir_der: %s>.",
              label);
        return rc;
    }

    // Kept in a variable so that entering and leaving the trace node follow the same decision.
    const bool trace = zun->zun_callbacks.log_options.log_level >= 5;
    zun_log_node_t node{};
    if (trace) {
        node =
            zun_log_enter_fmt(zun->log, logInfo, "FiniteDifferenceFunction",
                              "Finite difference invoked for <function_finite_dir_der: %s>", label);
        zun_log_reals(zun->log, node, logInfo, "d_input", rec->d_input, ni);
        zun_log_reals(zun->log, node, logInfo, "input", rec->input, ni);
        zun_log_reals(zun->log, node, logInfo, "output", rec->output, no);
        zun_log_reals(zun->log, node, logInfo, "max", s.max, ni);
        zun_log_reals(zun->log, node, logInfo, "min", s.min, ni);
        zun_log_reals(zun->log, node, logInfo, "nominal", s.input_nominal, ni);
    }
    /* A failure inside the loop closes the trace node before its error is logged. */
    auto fail = [&](int code) {
        if (trace) zun_log_leave(zun->log, node);
        return code;
    };
    // Contributions of the inputs are summed into d_output, so it must start at zero; with an
    // all-zero seed it stays zero.
    std::fill(rec->d_output, rec->d_output + n_out, 0.0);
    std::fill(s.perturbed_output, s.perturbed_output + n_out, 0.0);

    for (size_t j = 0; j < n_in; ++j) {
        // A zero seed contributes nothing, so the call of F is saved, and an input fixed by equal
        // bounds causes no failure as long as it is not seeded.
        if (rec->d_input[j] == 0.0) continue;
        const double x = rec->input[j];
        /* A zero nominal at a zero input would give no step at all: use unit scale. */
        double scale = std::max(std::fabs(x), std::fabs(s.input_nominal[j]));
        if (scale == 0.0) scale = 1.0;
        // The step points away from zero and scales with the larger of value and nominal. For x =
        // 2 and nominal 1 it is about 2.98e-8; for x = -4 it is about -5.96e-8. A tiny x with
        // nominal 1 still gets about 1.49e-8.
        double h = (x >= 0.0 ? 1.0 : -1.0) * scale * relative_step;
        /* Both bounds are respected: at either bound the step goes inwards (for a
         * negative input the natural step points down, towards its minimum). */
        if (!inside(x + h, s.min[j], s.max[j])) h = -h;
        // Fails only if neither direction fits. At x = 5 with bounds 0 and 5 the upward step
        // leaves the range and the downward one is used; with both bounds at 5 no step is
        // possible.
        if (!inside(x + h, s.min[j], s.max[j])) {
            const int code = fail(-1);
            zun_log_node(zun->log, logError, "DirectionalDerivative",
                         "No perturbation within the bounds found for <input: %I> with "
                         "<value: %g>, <max: %g> and <min: %g> in "
                         "<function_finite_dir_der: %s>.",
                         static_cast<int>(j), x, s.max[j], s.min[j], label);
            return code;
        }
        rec->input[j] = x + h;
        rc = rec->F(args, rec->input, s.perturbed_output);
        // Only a positive code is retried, and only if the opposite point lies within the bounds;
        // a negative code ends the evaluation at once.
        if (rc > 0 && inside(x - h, s.min[j], s.max[j])) {
            zun_log_node(zun->log, logWarning, "DirectionalDerivative",
                         "Could not evaluate callback function in <function_finite_dir_der: "
                         "%s>. Trying other direction. ",
                         label);
            // The sign of h itself is changed, so the division below matches the direction really
            // taken.
            h = -h;
            rec->input[j] = x + h;
            rc = rec->F(args, rec->input, s.perturbed_output);
        }
        if (rc != 0) {
            const int code = fail(rc);
            error(zun, "Could not evaluate callback in <function_finite_dir_der: %s>.", label);
            return code;
        }
        // Runs while the input still holds the perturbed value, so the log shows the point that
        // produced these outputs.
        if (illegal_outputs(zun, s.indicator, s.output_nominal, s.perturbed_output, no, rec->input,
                            ni, label)) {
            const int code = fail(-1);
            error(zun, "Illegal output from <function_finite_dir_der: %s>.", label);
            return code;
        }
        // Puts back the saved value instead of subtracting h, which could leave a rounding error.
        // The next input is thus perturbed around the original point.
        rec->input[j] = x;
        for (size_t i = 0; i < n_out; ++i) {
            // Because h is signed, forward and backward steps use the same formula. For an output
            // a * b at (2, 3) with seed (1, 1), the first input adds about 3 and the second about
            // 2, giving 5.
            rec->d_output[i] += (s.perturbed_output[i] - rec->output[i]) / h * rec->d_input[j];
        }
    }
    if (trace) {
        zun_log_reals(zun->log, node, logInfo, "d_output", rec->d_output, no);
        zun_log_leave(zun->log, node);
    }
    // All inputs are back at their original values, so this last call refreshes output there, and
    // anything F stores through args no longer stems from a perturbed point. Its code becomes the
    // result of the whole evaluation.
    return rec->F(args, rec->input, rec->output);
}
