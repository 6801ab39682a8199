/* Toggle_tables: the read-only data of the generated test model Toggle. Category
 * sizes (no states, no relations), the GUID and the table of runtime-option
 * parameters (only the log level). */
#include "Toggle_model.h"

// [guide:sizes]
const int N_real_ci = 0;
const int N_real_cd = 0;
const int N_real_pi = 0;
const int N_real_pi_s = 0;
const int N_real_pi_f = 0;
const int N_real_pi_e = 0;
const int N_real_pd = 0;
const int N_integer_ci = 0;
const int N_integer_cd = 0;
const int N_integer_pi = 2;
const int N_integer_pi_s = 0;
const int N_integer_pi_f = 0;
const int N_integer_pi_e = 0;
const int N_integer_pd = 0;
const int N_boolean_ci = 0;
const int N_boolean_cd = 0;
const int N_boolean_pi = 0;
const int N_boolean_pi_s = 0;
const int N_boolean_pi_f = 0;
const int N_boolean_pi_e = 0;
const int N_boolean_pd = 0;
const int N_real_dx = 0;
const int N_real_x = 0;
const int N_real_u = 0;
const int N_real_w = 0;
const int N_real_d = 0;
const int N_integer_d = 2;
const int N_integer_u = 0;
const int N_boolean_d = 0;
const int N_boolean_u = 0;
const int N_sw = 0;
const int N_sw_init = 0;
const int N_time_sw = 0;
const int N_state_sw = 0;
const int N_guards = 0;
const int N_guards_init = 0;
const int N_dae_blocks = 0;
const int N_dae_init_blocks = 0;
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
// [guide:sizes]

// [guide:tables]
/* No relations: one placeholder each, passed with count 0. */
const int DAE_initial_relations[] = {-1};
const int DAE_relations[] = {-1};

/* No states: one placeholder. */
const zun_real_t DAE_nominals[] = {1.0};

const char* const C_GUID = "c3f1e9a7b5d24c8e8a6f0b1d2e3c4a59";

const char* zun_get_model_identifier(void) { return "Toggle"; }

const char* const fmi_runtime_options_map_names[] = {"_log_level"};

const zun_value_reference fmi_runtime_options_map_vrefs[] = {
    0x10000001u, /* _log_level */
};

const int fmi_runtime_options_map_length = 1;
// [guide:tables]
