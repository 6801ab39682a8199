/* HardBlocks_tables: the read-only data of the generated test model HardBlocks. Category
 * sizes, no relations, state nominals, the GUID and the table of
 * runtime-option parameters (names in ascending byte order for bisection). */
#include "HardBlocks_model.h"

// The counts from here on have to agree with the index macros in HardBlocks_model.h, because z is
// laid out category by category: 21 real parameters at 0 to 20, 12 integers at 21 to 32, 13
// Booleans at 33 to 45, then der(y) at 46, y at 47 and nine further reals at 48 to 56. A new
// variable shifts the indices behind it, and with them the value references.
const int N_real_ci = 0;
const int N_real_cd = 0;
// Seven model parameters (p_mean to period, indices 0 to 6) plus the 14 real runtime options at 7
// to 20.
const int N_real_pi = 21;
const int N_real_pi_s = 0;
const int N_real_pi_f = 0;
const int N_real_pi_e = 0;
const int N_real_pd = 0;
const int N_integer_ci = 0;
const int N_integer_cd = 0;
const int N_integer_pi = 12;
const int N_integer_pi_s = 0;
const int N_integer_pi_f = 0;
const int N_integer_pi_e = 0;
const int N_integer_pd = 0;
const int N_boolean_ci = 0;
const int N_boolean_cd = 0;
const int N_boolean_pi = 13;
const int N_boolean_pi_s = 0;
const int N_boolean_pi_f = 0;
const int N_boolean_pi_e = 0;
const int N_boolean_pd = 0;
const int N_real_dx = 1;
const int N_real_x = 1;
const int N_real_u = 0;
// The inputs p, q, w of the blocks and their six iteration variables a[1] to c[2].
const int N_real_w = 9;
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
// Must equal the number of entries in the table that add_blocks walks in HardBlocks_blocks.cpp.
// The same three blocks are registered once more for initialization, hence the equal count below.
const int N_dae_blocks = 3;
const int N_dae_init_blocks = 3;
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
const int DAE_relations[] = {-1};

/* In state order y. */
const zun_real_t DAE_nominals[] = {1.0};

// In FMI 2.0 this string ties the binary to its modelDescription.xml, so the two have to change
// together.
const char* const C_GUID = "2f7c9e1b4d6a48c3b5e7a9d1c3f5b802";

const char* zun_get_model_identifier(void) { return "HardBlocks"; }

// Entry i belongs to entry i of fmi_runtime_options_map_vrefs, so a new option goes into both
// arrays at the same position. Byte order puts capitals before small letters, which is why
// _use_Brent_in_1d precedes _use_jacobian_equilibration, and a name precedes its own extensions,
// as _block_jacobian_check does _block_jacobian_check_tol.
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

// The low bits hold the index in z and the high hex digit the type: 0 for real, 1 for integer, 2
// for Boolean. For example 0x20000021 is the Boolean at index 0x21 = 33, which is
// __block_jacobian_check_33 in the header.
const zun_value_reference fmi_runtime_options_map_vrefs[] = {
    0x20000021u, /* _block_jacobian_check */
    0x00000007u, /* _block_jacobian_check_tol */
    0x10000015u, /* _block_solver_experimental_mode */
    0x20000022u, /* _block_solver_profiling */
    0x10000016u, /* _cs_experimental_mode */
    0x00000008u, /* _cs_rel_tol */
    0x10000017u, /* _cs_solver */
    0x00000009u, /* _cs_step_size */
    0x20000023u, /* _enforce_bounds */
    0x0000000Au, /* _events_default_tol */
    0x0000000Bu, /* _events_tol_factor */
    0x10000018u, /* _iteration_variable_scaling */
    0x10000019u, /* _log_level */
    0x1000001Au, /* _nle_active_bounds_mode */
    0x20000024u, /* _nle_brent_ignore_error */
    0x1000001Bu, /* _nle_jacobian_calculation_mode */
    0x0000000Cu, /* _nle_jacobian_finite_difference_delta */
    0x1000001Cu, /* _nle_jacobian_update_mode */
    0x20000025u, /* _nle_solver_check_jac_cond */
    0x0000000Du, /* _nle_solver_default_tol */
    0x1000001Du, /* _nle_solver_exit_criterion */
    0x1000001Eu, /* _nle_solver_max_iter */
    0x1000001Fu, /* _nle_solver_max_iter_no_jacobian */
    0x0000000Eu, /* _nle_solver_max_residual_scaling_factor */
    0x0000000Fu, /* _nle_solver_min_residual_scaling_factor */
    0x00000010u, /* _nle_solver_min_tol */
    0x00000011u, /* _nle_solver_regularization_tolerance */
    0x00000012u, /* _nle_solver_step_limit_factor */
    0x00000013u, /* _nle_solver_tol_factor */
    0x20000026u, /* _nle_solver_use_last_integrator_step */
    0x20000027u, /* _nle_solver_use_nominals_as_fallback */
    0x20000028u, /* _rescale_after_singular_jac */
    0x20000029u, /* _rescale_each_step */
    0x10000020u, /* _residual_equation_scaling */
    0x2000002Au, /* _runtime_log_to_file */
    0x00000014u, /* _time_events_default_tol */
    0x2000002Bu, /* _use_Brent_in_1d */
    0x2000002Cu, /* _use_jacobian_equilibration */
    0x2000002Du, /* _use_newton_for_brent */
};

// Length of both arrays: 14 real, 12 integer and 13 Boolean options. A larger value would let a
// search run past their ends.
const int fmi_runtime_options_map_length = 39;
