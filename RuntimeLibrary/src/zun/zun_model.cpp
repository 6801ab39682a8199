/* zun_model: registration of the generated model's function table and the runtime
 * wrappers through which every model function is called inside a trap, with the
 * per-evaluation trace, the hysteresis shift of the event indicators and the dirty
 * flags of the parameter functions. Also the delay interface set-up. */
#include "zun_model.h"

#include <cstdlib>

#include "zun_block_residual.h"
#include "zun_delay.h"
#include "zun_global.h"
#include "zun_log.h"
#include "zun_util.h"

namespace {

/* Relation codes of the event indicators. */
enum { relation_greater = 0, relation_greater_eq = 2, relation_less = 4, relation_less_eq = 8 };

/* A missing function is a fault of the generated code: report it instead of calling
 * through a null pointer. */
int missing_model_function(zun_t* zun) {
    if (zun->log)
        zun_log_node(zun->log, logError, "Error", "Internal error <msg:%s>",
                     "The model function table is incomplete.");
    return -1;
}

/* Closes every node opened above 'node'. A model function that threw from inside
 * nodes of its own (or failed without closing them) leaves them open; the caller's
 * later lines then land where they belong. */
void close_nodes_above(zun_log_t* log, zun_log_node_t node) {
    int depth = -1;
    for (int i = log->topindex; i >= 0 && depth < 0; --i)
        if (log->frames[i].id == node.inner_id) depth = i;
    while (depth >= 0 && log->topindex > depth) zun_log_leave(log, zun_log_get_current_node(log));
}

/* Runs a model call inside a trap and closes the log nodes it left open. Inlined
 * into every wrapper, so that an evaluation costs one call into the model. */
template <class Call>
__attribute__((always_inline)) inline int call_model(zun_t* zun, Call&& call) {
    zun_log_t* log = zun->log;
    const zun_log_node_t before = zun_log_get_current_node(log);
    const int result = zun_try(zun, call);
    if (zun_log_get_current_node(log).inner_id != before.inner_id) close_nodes_above(log, before);
    return result;
}

}  // namespace

int zun_model_init(zun_t* zun, zun_generic_func_t ode_derivatives_dir_der,
                   zun_generic_func_t ode_derivatives, zun_residual_func_t ode_event_indicators,
                   zun_generic_func_t ode_initialize, zun_generic_func_t init_eval_independent,
                   zun_generic_func_t init_eval_dependent,
                   zun_next_time_event_func_t ode_next_time_event) {
    free(zun->model);
    zun->model = static_cast<zun_model_t*>(calloc(1, sizeof(zun_model_t)));
    if (!zun->model) return -1;
    zun->model->ode_event_indicators = ode_event_indicators;
    zun->model->ode_derivatives = ode_derivatives;
    zun->model->ode_derivatives_dir_der = ode_derivatives_dir_der;
    zun->model->ode_initialize = ode_initialize;
    zun->model->init_eval_independent = init_eval_independent;
    zun->model->init_eval_dependent = init_eval_dependent;
    zun->model->ode_next_time_event = ode_next_time_event;
    return 0;
}

void zun_z_offset_strings(zun_z_t* z_t, const zun_z_offsets_t* offs, const zun_z_offsets_t* nums,
                          uint64_t n) {
    z_t->strings.offs = offs ? *offs : zun_z_offsets_t{};
    z_t->strings.nums = nums ? *nums : zun_z_offsets_t{};
    z_t->strings.n = n;
}

int zun_init_delay_if(zun_t* zun, int n_delays, int n_spatialdists, zun_generic_func_t init,
                      zun_generic_func_t sample, int n_delay_switches) {
    zun->init_delay = init;
    zun->sample_delay = sample;
    zun->delay_event_mode = 0;
    zun->n_delays = n_delays > 0 ? n_delays : 0;
    zun->n_spatialdists = n_spatialdists > 0 ? n_spatialdists : 0;
    zun->delays = static_cast<zun_delay_t*>(
        calloc(zun->n_delays > 0 ? zun->n_delays : 1, sizeof(zun_delay_t)));
    zun->spatialdists = static_cast<zun_spatialdist_t*>(
        calloc(zun->n_spatialdists > 0 ? zun->n_spatialdists : 1, sizeof(zun_spatialdist_t)));
    for (int i = 0; i < zun->n_delays; ++i) zun_delay_new(zun, i);
    for (int i = 0; i < zun->n_spatialdists; ++i) zun_spatialdist_new(zun, i);

    /* The operators start with their event switches on: the last state switches,
     * those just before the time switches. */
    int n_on = zun->n_spatialdists + (n_delay_switches > 0 ? n_delay_switches : 0);
    if (n_on > zun->n_state_sw) n_on = zun->n_state_sw;
    zun_real_t* sw = zun_get_state_sw(zun);
    for (int i = zun->n_state_sw - n_on; i < zun->n_state_sw; ++i) sw[i] = 1.0;
    return 0;
}

int zun_destroy_delay_if(zun_t* zun) {
    if (zun->delays) {
        for (int i = 0; i < zun->n_delays; ++i) zun_delay_delete(zun, i);
    }
    if (zun->spatialdists) {
        for (int i = 0; i < zun->n_spatialdists; ++i) zun_spatialdist_delete(zun, i);
    }
    free(zun->delays);
    free(zun->spatialdists);
    zun->delays = nullptr;
    zun->spatialdists = nullptr;
    zun->n_delays = 0;
    zun->n_spatialdists = 0;
    return 0;
}

int zun_generic_func(zun_t* zun, zun_generic_func_t func) {
    if (!func) return missing_model_function(zun);
    return call_model(zun, [&] { return func(zun); });
}

namespace {

/* zun_ode_derivatives with the level-5 trace around the evaluation. */
__attribute__((noinline)) int ode_derivatives_traced(zun_t* zun) {
    zun_log_t* log = zun->log;
    const zun_log_node_t node =
        zun_log_enter_fmt(log, logInfo, "EquationSolve",
                          "Model equations evaluation invoked at <t:%E>", *zun_get_t(zun));
    zun_log_reals(log, node, logInfo, "States", zun_get_real_x(zun), zun->n_real_x);
    zun_log_reals(log, node, logInfo, "Inputs", zun_get_real_u(zun), zun->n_real_u);
    zun->block_level = 0;
    const int result = zun_generic_func(zun, zun->model->ode_derivatives);
    zun_log_reals(log, node, logInfo, "Derivatives", zun_get_real_dx(zun), zun->n_real_x);
    zun_log_fmt(log, node, logInfo, "Model equations evaluation finished");
    zun_log_unwind(log, node);
    return result;
}

}  // namespace

/* Runs on every integrator stage: without the trace it is one trap around the model
 * function and nothing else. */
int zun_ode_derivatives(zun_t* zun) {
    if (!zun->model) return missing_model_function(zun);
    if (zun->zun_callbacks.log_options.log_level > 4) return ode_derivatives_traced(zun);
    zun_generic_func_t f = zun->model->ode_derivatives;
    if (!f) return missing_model_function(zun);
    zun->block_level = 0;
    return call_model(zun, [&] { return f(zun); });
}

int zun_ode_derivatives_dir_der(zun_t* zun) {
    if (!zun->model) return missing_model_function(zun);
    zun->block_level = 0;
    return zun_generic_func(zun, zun->model->ode_derivatives_dir_der);
}

int zun_ode_initialize(zun_t* zun) {
    if (!zun->model) return missing_model_function(zun);
    zun_log_t* log = zun->log;
    const bool trace = zun->zun_callbacks.log_options.log_level > 4;
    zun_log_node_t node{};
    if (trace)
        node = zun_log_enter_fmt(log, logInfo, "EquationSolve",
                                 "Model equations evaluation invoked at <t:%E>", *zun_get_t(zun));
    const int result = zun_generic_func(zun, zun->model->ode_initialize);
    if (trace) {
        zun_log_fmt(log, node, logInfo, "Model equations evaluation finished");
        zun_log_unwind(log, node);
    }
    return result;
}

int zun_ode_next_time_event(zun_t* zun, zun_time_event_t* event) {
    if (!zun->model || !zun->model->ode_next_time_event) return missing_model_function(zun);
    zun_next_time_event_func_t f = zun->model->ode_next_time_event;
    return call_model(zun, [&] { return f(zun, event); });
}

int zun_dae_R(zun_t* zun, zun_real_t* res) {
    if (!zun->model || !zun->model->ode_event_indicators) return missing_model_function(zun);
    zun_residual_func_t f = zun->model->ode_event_indicators;
    return call_model(zun, [&] { return f(zun, &res); });
}

int zun_dae_R_perturbed(zun_t* zun, zun_real_t* res) {
    if (zun_dae_R(zun, res) != 0) return -1;
    const zun_real_t* sw = zun_get_sw(zun);
    const zun_real_t eps = zun->events_epsilon;
    for (int i = 0; i < zun->n_relations; ++i) {
        /* A relation without a switch of its own counts as off. */
        const bool on = i < zun->n_sw && sw[i] == 1.0;
        const int code = zun->relations[i];
        if (!on) {
            if (code == relation_greater) res[i] -= eps;
            if (code == relation_less) res[i] += eps;
        } else {
            if (code == relation_greater_eq) res[i] += eps;
            if (code == relation_less_eq) res[i] -= eps;
        }
    }
    return 0;
}

int zun_init_eval_independent(zun_t* zun) {
    if (zun->recompute_init_independent != 1 || zun->is_initialized != 0) return 0;
    if (!zun->model) return missing_model_function(zun);
    const int result = zun_generic_func(zun, zun->model->init_eval_independent);
    if (result != 0) {
        zun_log_node(zun->log, logError, "SetStartValuesFailed",
                     "Error evaluating independent parameters and start values");
        return result;
    }
    zun->recompute_init_independent = 0;
    return 0;
}

int zun_init_eval_dependent(zun_t* zun) {
    return zun_init_eval_generic(zun, zun_init_eval_independent, &zun->recompute_init_dependent,
                                 zun->model ? zun->model->init_eval_dependent : nullptr,
                                 "DependentParametersEvaluationFailed",
                                 "Error evaluating dependent parameters and start values");
}

int zun_init_eval_generic(zun_t* zun, int (*prerequisite)(zun_t*), int* dirty_flag,
                          zun_generic_func_t eval_function, const char* error_log_item,
                          const char* error_log_message) {
    if (prerequisite) {
        const int r = prerequisite(zun);
        if (r != 0) return r;
    }
    if (*dirty_flag != 1 || zun->is_initialized != 0) return 0;
    const int result = zun_generic_func(zun, eval_function);
    if (result != 0) {
        zun_log_node(zun->log, logError, error_log_item, error_log_message);
        return result;
    }
    *dirty_flag = 0;
    return 0;
}

void zun_init_eval_independent_set_dirty(zun_t* zun) { zun->recompute_init_independent = 1; }

void zun_init_eval_dependent_set_dirty(zun_t* zun) { zun->recompute_init_dependent = 1; }

/* The external objects are destroyed once per runtime: at termination, or when the
 * runtime is deleted without one. */
int zun_destruct_external_objects(zun_t* zun) {
    if (zun->ext_objs_destructed) return 0;
    zun->ext_objs_destructed = 1;
    return zun_generic_func(zun, zun_destruct_external_objs);
}

int zun_init_delay_blocks(zun_t* zun) {
    if (!zun->init_delay) return 0; /* a model without delay blocks */
    return zun_generic_func(zun, zun->init_delay);
}

int zun_sample_delay_blocks(zun_t* zun) {
    if (!zun->sample_delay) return 0;
    return zun_generic_func(zun, zun->sample_delay);
}

int zun_block_completed_integrator_step(zun_t* zun) {
    if (!zun->dae_block_residuals) return 0;
    for (int i = 0; i < zun->n_dae_blocks; ++i) {
        zun_block_residual_t* block = zun->dae_block_residuals[i];
        if (!block) continue;
        const int r = zun_block_residual_completed_integrator_step(block);
        if (r != 0) return r;
    }
    return 0;
}

zun_real_t zun_in_stream_eps(void) { return 1e-8; }
