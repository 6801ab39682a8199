/* ColebrookPipe_tables: the read-only data of the generated test model ColebrookPipe. Category
 * sizes, no relations, state nominals, the GUID and the table of
 * runtime-option parameters (names in ascending byte order for bisection). */
#include "ColebrookPipe_model.h"

// Describes the layout of z and the model's structure to the runtime as constants. The category
// sizes follow the order of the slots in ColebrookPipe_model.h, so a wrong count would no longer
// match the slots that the equations use. The option tables at the end lead from an option's name
// to its value reference, and so to its slot in z.
const int N_real_ci = 0;
const int N_real_cd = 0;
// Ten physical parameters in slots 0 to 9 plus fourteen real options in slots 10 to 23.
const int N_real_pi = 24;
const int N_real_pi_s = 0;
const int N_real_pi_f = 0;
const int N_real_pi_e = 0;
const int N_real_pd = 0;
const int N_integer_ci = 0;
const int N_integer_cd = 0;
// Integer options only, slots 24 to 35.
const int N_integer_pi = 12;
const int N_integer_pi_s = 0;
const int N_integer_pi_f = 0;
const int N_integer_pi_e = 0;
const int N_integer_pd = 0;
const int N_boolean_ci = 0;
const int N_boolean_cd = 0;
// Boolean options only, slots 36 to 48.
const int N_boolean_pi = 13;
const int N_boolean_pi_s = 0;
const int N_boolean_pi_f = 0;
const int N_boolean_pi_e = 0;
const int N_boolean_pd = 0;
// Must equal the number of states: slots 49 and 50 hold the derivatives of slots 51 and 52.
const int N_real_dx = 2;
const int N_real_x = 2;
const int N_real_u = 0;
// Q, Re, f, dp and H in slots 53 to 57. The sizes add up to 24 + 12 + 13 + 2 + 2 + 5 = 58, one
// more than the last index.
const int N_real_w = 5;
const int N_real_d = 0;
const int N_integer_d = 0;
const int N_integer_u = 0;
const int N_boolean_d = 0;
const int N_boolean_u = 0;
const int N_sw = 0;
const int N_sw_init = 0;
const int N_time_sw = 0;
const int N_state_sw = 0;
const int N_guards = 0;
const int N_guards_init = 0;
// Matches the single registration in model_add_blocks; the equations reach the block as
// dae_block_residuals[0].
const int N_dae_blocks = 1;
// The same friction block again, registered by model_init_add_blocks and solved through
// dae_init_block_residuals[0].
const int N_dae_init_blocks = 1;
const int N_initial_relations = 0;
const int N_relations = 0;
const int N_dynamic_state_sets = 0;
const int N_ext_objs = 0;
const int Scaling_method = 1;
const int Homotopy_block = -1;
const int N_delays = 0;
const int N_spatialdists = 0;
const int N_delay_switches = 0;
const size_t N_globals_size = 4;

/* No relations: one placeholder each, passed with count 0. */
const int DAE_initial_relations[] = {-1};
// Standard C++ has no arrays of length zero, hence the one element.
const int DAE_relations[] = {-1};

/* In state order h, E. */
const zun_real_t DAE_nominals[] = {1.0, 1000000.0};

const char* const C_GUID = "8e4b2d6f1a3c45b79d0e2f4a6c8b1d37";

// Returns a string literal, which lives as long as the program and must not be freed.
const char* zun_get_model_identifier(void) { return "ColebrookPipe"; }

// Upper case sorts before lower case in byte order, so _use_Brent_in_1d precedes
// _use_jacobian_equilibration, and a name precedes its own extensions, as _nle_solver_max_iter
// does. A new name has to go in at its sorted place, or bisection can miss entries.
const char* const fmi_runtime_options_map_names[] = {
    "_block_jacobian_check",
    "_block_jacobian_check_tol",
    "_block_solver_experimental_mode",
    "_block_solver_profiling",
    "_cs_experimental_mode",
    "_cs_rel_tol",
    "_cs_solver",
    "_cs_step_size",
    "_enforce_bounds",
    "_events_default_tol",
    "_events_tol_factor",
    "_iteration_variable_scaling",
    "_log_level",
    "_nle_active_bounds_mode",
    "_nle_brent_ignore_error",
    "_nle_jacobian_calculation_mode",
    "_nle_jacobian_finite_difference_delta",
    "_nle_jacobian_update_mode",
    "_nle_solver_check_jac_cond",
    "_nle_solver_default_tol",
    "_nle_solver_exit_criterion",
    "_nle_solver_max_iter",
    "_nle_solver_max_iter_no_jacobian",
    "_nle_solver_max_residual_scaling_factor",
    "_nle_solver_min_residual_scaling_factor",
    "_nle_solver_min_tol",
    "_nle_solver_regularization_tolerance",
    "_nle_solver_step_limit_factor",
    "_nle_solver_tol_factor",
    "_nle_solver_use_last_integrator_step",
    "_nle_solver_use_nominals_as_fallback",
    "_rescale_after_singular_jac",
    "_rescale_each_step",
    "_residual_equation_scaling",
    "_runtime_log_to_file",
    "_time_events_default_tol",
    "_use_Brent_in_1d",
    "_use_jacobian_equilibration",
    "_use_newton_for_brent",
};

// Entry i belongs to name i above, so both arrays change together. The low digits are the slot in
// z and the top digit gives the type: 0 for real, 1 for integer, 2 for boolean. For example,
// _log_level is integer slot 28, which is 0x1C, giving 0x1000001C.
const zun_value_reference fmi_runtime_options_map_vrefs[] = {
    0x20000024u, /* _block_jacobian_check */
    0x0000000Au, /* _block_jacobian_check_tol */
    0x10000018u, /* _block_solver_experimental_mode */
    0x20000025u, /* _block_solver_profiling */
    0x10000019u, /* _cs_experimental_mode */
    0x0000000Bu, /* _cs_rel_tol */
    0x1000001Au, /* _cs_solver */
    0x0000000Cu, /* _cs_step_size */
    0x20000026u, /* _enforce_bounds */
    0x0000000Du, /* _events_default_tol */
    0x0000000Eu, /* _events_tol_factor */
    0x1000001Bu, /* _iteration_variable_scaling */
    0x1000001Cu, /* _log_level */
    0x1000001Du, /* _nle_active_bounds_mode */
    0x20000027u, /* _nle_brent_ignore_error */
    0x1000001Eu, /* _nle_jacobian_calculation_mode */
    0x0000000Fu, /* _nle_jacobian_finite_difference_delta */
    0x1000001Fu, /* _nle_jacobian_update_mode */
    0x20000028u, /* _nle_solver_check_jac_cond */
    0x00000010u, /* _nle_solver_default_tol */
    0x10000020u, /* _nle_solver_exit_criterion */
    0x10000021u, /* _nle_solver_max_iter */
    0x10000022u, /* _nle_solver_max_iter_no_jacobian */
    0x00000011u, /* _nle_solver_max_residual_scaling_factor */
    0x00000012u, /* _nle_solver_min_residual_scaling_factor */
    0x00000013u, /* _nle_solver_min_tol */
    0x00000014u, /* _nle_solver_regularization_tolerance */
    0x00000015u, /* _nle_solver_step_limit_factor */
    0x00000016u, /* _nle_solver_tol_factor */
    0x20000029u, /* _nle_solver_use_last_integrator_step */
    0x2000002Au, /* _nle_solver_use_nominals_as_fallback */
    0x2000002Bu, /* _rescale_after_singular_jac */
    0x2000002Cu, /* _rescale_each_step */
    0x10000023u, /* _residual_equation_scaling */
    0x2000002Du, /* _runtime_log_to_file */
    0x00000017u, /* _time_events_default_tol */
    0x2000002Eu, /* _use_Brent_in_1d */
    0x2000002Fu, /* _use_jacobian_equilibration */
    0x20000030u, /* _use_newton_for_brent */
};

// Has to equal the length of both arrays: 14 real, 12 integer and 13 boolean options make 39. The
// arrays take their size from their initializers, so the compiler does not check this number
// against them.
const int fmi_runtime_options_map_length = 39;
