/* OutdoorTable_equations: start values and equations of the generated test model
 * OutdoorTable:
 *   Te = interpolate(outdoor_temperature.txt, time);  der(H) = Tb - Te;  H(0) = 0
 * The table is a resource of the unit: it is looked up through the runtime's
 * resource location and read at the first evaluation that needs it. */
#include <cstdio>

#include "OutdoorTable_model.h"
#include "zun_dyn_mem.h"
#include "zun_log.h"
#include "zun_resource.h"

namespace {

const char table_file[] = "/outdoor_temperature.txt";

/* Reads rows of "time temperature" (lines starting with '#' are comments) with
 * strictly increasing times. 0 on success. */
int read_table(const char* path, outdoor_table_t* table) {
    FILE* f = std::fopen(path, "r");
    if (f == nullptr) return -1;
    int rows = 0;
    int ok = 1;
    char line[256];
    while (ok && std::fgets(line, sizeof line, f) != nullptr) {
        if (line[0] == '#' || line[0] == '\n') continue;
        double t = 0.0, temperature = 0.0;
        if (rows == OUTDOOR_TABLE_MAX_ROWS || std::sscanf(line, "%lf %lf", &t, &temperature) != 2 ||
            (rows > 0 && !(t > table->time[rows - 1]))) {
            ok = 0;
            break;
        }
        table->time[rows] = t;
        table->temperature[rows] = temperature;
        ++rows;
    }
    std::fclose(f);
    if (!ok || rows == 0) return -1;
    table->rows = rows;
    table->loaded = 1;
    return 0;
}

/* The table, loaded on first use; null when it cannot be had (the resource lookup
 * or the reader has said why). */
const outdoor_table_t* outdoor_table(zun_t* zun) {
    auto* table = static_cast<outdoor_table_t*>(zun->globals);
    if (table->loaded) return table;
    char path[ZUN_RESOURCE_PATH_MAX];
    zun_load_resource(zun, path, table_file);
    if (!zun_file_exists(path)) return nullptr;
    if (read_table(path, table) != 0) {
        zun_log_node(zun->log, logError, "Error", "Could not read the table <File:%s>", path);
        return nullptr;
    }
    return table;
}

/* Linear between the rows, constant outside them. */
double interpolate(const outdoor_table_t* table, double t) {
    if (t <= table->time[0]) return table->temperature[0];
    for (int i = 1; i < table->rows; ++i) {
        if (t <= table->time[i]) {
            const double w = (t - table->time[i - 1]) / (table->time[i] - table->time[i - 1]);
            return table->temperature[i - 1] +
                   w * (table->temperature[i] - table->temperature[i - 1]);
        }
    }
    return table->temperature[table->rows - 1];
}

int evaluate(zun_t* zun) {
    const outdoor_table_t* table = outdoor_table(zun);
    if (table == nullptr) return -1;
    /* equation 1: Te */
    _Te_4 = interpolate(table, _time);
    /* equation 2: der(H) */
    _der_H_2 = _Tb_0 - _Te_4;
    return 0;
}

}  // namespace

int model_init_eval_independent(zun_t* zun) {
    zun_local_dynamic_function_memory_t dyn_mem = {};
    _Tb_0 = 291.15;
    __log_level_1 = 3;
    _H_3 = 0.0;
    zun_dynamic_function_free(&dyn_mem);
    return 0;
}

/* The model has no dependent parameters or start values. */
int model_init_eval_dependent(zun_t* zun) {
    (void)zun;
    return 0;
}

int model_ode_initialize(zun_t* zun) {
    zun_local_dynamic_function_memory_t dyn_mem = {};
    const int rc = evaluate(zun);
    zun_dynamic_function_free(&dyn_mem);
    return rc;
}

int model_ode_derivatives(zun_t* zun) {
    zun_local_dynamic_function_memory_t dyn_mem = {};
    const int rc = evaluate(zun);
    zun_dynamic_function_free(&dyn_mem);
    return rc;
}

/* The model has no relations. */
int model_ode_event_indicators(zun_t* zun, zun_real_t** res) {
    (void)zun;
    (void)res;
    return 0;
}

/* No time events: the record stays as the runtime cleared it. */
int model_ode_next_time_event(zun_t* zun, zun_time_event_t* next_time_event) {
    (void)zun;
    (void)next_time_event;
    return 0;
}
