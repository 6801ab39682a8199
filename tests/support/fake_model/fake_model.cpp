/* fake_model: model symbols for runtime unit tests, steered by fake_model(). */
#include "fake_model.h"

#include <cstdlib>

#include "zun_dyn_mem.h"
#include "zun_model.h"

namespace {

// Stands in for a generated model so that runtime unit tests can decide sizes, hooks and return
// codes. A test calls fake_model_reset, edits the configuration through fake_model(), and then
// creates an instance; zun_new reads the sizes and tables and registers the model functions. When
// the runtime calls one of these, it raises its counter and forwards to the hook, if set. The
// configuration is one shared global, so a hook left from an earlier test stays active until the
// next reset.
fake_model_config the_config;

/* Every model function marks its function memory as generated code does. */
struct function_memory_mark {
    // Zero-initialized and released in the destructor, so the memory is freed on each way out of a
    // model function, including an exception thrown by a hook.
    zun_local_dynamic_function_memory_t mark{};
    ~function_memory_mark() { zun_dynamic_function_free(&mark); }
};

// Counts before calling, so a failing hook is counted too. An empty hook means success, and a
// hook's return code goes to the runtime unchanged.
int run(const std::function<int(zun_t*)>& hook, int& counter, zun_t* zun) {
    ++counter;
    function_memory_mark mark;
    return hook ? hook(zun) : 0;
}

int model_ode_derivatives(zun_t* zun) {
    return run(the_config.ode_derivatives, the_config.calls.ode_derivatives, zun);
}

int model_ode_derivatives_dir_der(zun_t* zun) {
    return run(the_config.ode_derivatives_dir_der, the_config.calls.ode_derivatives_dir_der, zun);
}

// Does not go through run() because its hook takes a second argument: the array behind res, with
// one level of indirection removed.
int model_ode_event_indicators(zun_t* zun, zun_real_t** res) {
    ++the_config.calls.ode_event_indicators;
    function_memory_mark mark;
    return the_config.ode_event_indicators ? the_config.ode_event_indicators(zun, *res) : 0;
}

int model_ode_initialize(zun_t* zun) {
    return run(the_config.ode_initialize, the_config.calls.ode_initialize, zun);
}

int model_init_eval_independent(zun_t* zun) {
    return run(the_config.init_eval_independent, the_config.calls.init_eval_independent, zun);
}

int model_init_eval_dependent(zun_t* zun) {
    return run(the_config.init_eval_dependent, the_config.calls.init_eval_dependent, zun);
}

// Without a hook it returns 0 and leaves event as the caller passed it.
int model_ode_next_time_event(zun_t* zun, zun_time_event_t* event) {
    ++the_config.calls.ode_next_time_event;
    return the_config.ode_next_time_event ? the_config.ode_next_time_event(zun, event) : 0;
}

int model_init_delay(zun_t*) {
    ++the_config.calls.init_delay;
    return 0;
}

int model_sample_delay(zun_t*) {
    ++the_config.calls.sample_delay;
    return 0;
}

}  // namespace

// Value initialization sets the counts not named here to 0, so only the non-zero ones are listed.
// homotopy_block is -1 because 0 would be a valid block index.
fake_model_sizes fake_model_norvalde_sizes() {
    fake_model_sizes s{};
    s.n_real_ci = 1;
    s.n_real_pi = 27;
    s.n_real_pi_s = 3;
    s.n_integer_pi = 13;
    s.n_integer_pi_s = 1;
    s.n_boolean_pi = 13;
    s.n_real_dx = 7;
    s.n_real_x = 7;
    s.n_real_w = 11;
    s.scaling_method = 1;
    s.homotopy_block = -1;
    return s;
}

fake_model_config& fake_model() { return the_config; }

// Replaces the whole configuration, which drops hooks and zeroes call counters together. It has to
// run before a test's own settings, or it would wipe them.
void fake_model_reset() {
    the_config = fake_model_config{};
    the_config.sizes = fake_model_norvalde_sizes();
    /* The generated tables hold one placeholder entry even when the count is 0. */
    the_config.initial_relations = {-1};
    the_config.relations = {-1};
    // Seven entries, one for each of the n_real_x = 7 states set above.
    the_config.nominals = {300.0, 300.0, 1.0, 300.0, 1.0, 300.0, 1.0};
}

/* --- Symbols the runtime expects from a generated model. --- */

const char* const C_GUID = "0123456789abcdef0123456789abcdef";
// Kept in ascending strcmp order and parallel to the references below. A new option needs its name
// and reference at the same position, and the length raised.
const char* const fmi_runtime_options_map_names[] = {"_events_default_tol", "_log_level",
                                                     "_time_events_default_tol"};
const zun_value_reference fmi_runtime_options_map_vrefs[] = {14u, 0x10000020u, 24u};
const int fmi_runtime_options_map_length = 3;

const char* zun_get_model_identifier(void) { return "FakeModel"; }

int zun_destruct_external_objs(zun_t* zun) {
    ++the_config.calls.destruct_external_objs;
    return the_config.destruct_external_objs ? the_config.destruct_external_objs(zun) : 0;
}

// Builds the instance in a fixed order: string offsets, zun_init with the sizes, optional blocks,
// model functions, delays, globals. A non-zero code from a step is returned at once and the later
// steps are skipped.
int zun_new(zun_t** zun, zun_callbacks_t* callbacks) {
    const fake_model_config& c = the_config;
    const fake_model_sizes& s = c.sizes;
    zun_z_offset_strings(&(*zun)->z_t, &c.string_offs, &c.string_nums, c.n_strings);

    // Starts from 1.0 and overwrites as far as both lists reach. With 7 states and 3 configured
    // nominals the last four stay 1.0; with 2 states the third nominal is ignored. A negative
    // state count gives an empty list instead of a huge size.
    std::vector<zun_real_t> nominals(static_cast<size_t>(s.n_real_x > 0 ? s.n_real_x : 0), 1.0);
    for (size_t i = 0; i < nominals.size() && i < c.nominals.size(); ++i)
        nominals[i] = c.nominals[i];
    // Counts the placeholder as well: {-1} gives 1 here and is passed as 0 below, while {0, 1} is
    // passed as 2.
    const int n_initial_relations = static_cast<int>(c.initial_relations.size());
    const int n_relations = static_cast<int>(c.relations.size());
    int ef = zun_init(
        zun, s.n_real_ci, s.n_real_cd, s.n_real_pi, s.n_real_pi_s, s.n_real_pi_f, s.n_real_pi_e,
        s.n_real_pd, s.n_integer_ci, s.n_integer_cd, s.n_integer_pi, s.n_integer_pi_s,
        s.n_integer_pi_f, s.n_integer_pi_e, s.n_integer_pd, s.n_boolean_ci, s.n_boolean_cd,
        s.n_boolean_pi, s.n_boolean_pi_s, s.n_boolean_pi_f, s.n_boolean_pi_e, s.n_boolean_pd,
        s.n_real_dx, s.n_real_x, s.n_real_u, s.n_real_w, s.n_real_d, s.n_integer_d, s.n_integer_u,
        s.n_boolean_d, s.n_boolean_u, s.n_sw, s.n_sw_init, s.n_time_sw, s.n_state_sw, s.n_guards,
        s.n_guards_init, s.n_dae_blocks, s.n_dae_init_blocks,
        /* the placeholder -1 stands for "no relation" */
        n_initial_relations == 1 && c.initial_relations[0] == -1 ? 0 : n_initial_relations,
        c.initial_relations.data(), n_relations == 1 && c.relations[0] == -1 ? 0 : n_relations,
        c.relations.data(), s.n_dynamic_state_sets, nominals.data(), s.scaling_method, s.n_ext_objs,
        s.homotopy_block, callbacks);
    if (ef != 0) return ef;
    // Blocks are added once zun_init has set up the instance and before the model functions are
    // registered.
    if (c.add_blocks) {
        ef = c.add_blocks(*zun);
        if (ef != 0) return ef;
    }
    ef = zun_model_init(*zun, model_ode_derivatives_dir_der, model_ode_derivatives,
                        model_ode_event_indicators, model_ode_initialize,
                        model_init_eval_independent, model_init_eval_dependent,
                        model_ode_next_time_event);
    if (ef != 0) return ef;
    ef = zun_init_delay_if(*zun, s.n_delays, s.n_spatialdists, model_init_delay, model_sample_delay,
                           s.n_delay_switches);
    if (ef != 0) return ef;
    (*zun)->globals = calloc(1, 4);
    // A failed allocation is reported as -1, like a failed step above.
    return (*zun)->globals ? 0 : -1;
}
