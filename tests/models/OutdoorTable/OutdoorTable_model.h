/* OutdoorTable_model: the generated test model OutdoorTable (the heating degree
 * integral of a building over an outdoor-temperature profile read from the unit's
 * resources). The variables of the vector z by name and index, and the model's
 * global data block; the rest is declared in test_model.h. */
#ifndef OUTDOORTABLE_MODEL_H
#define OUTDOORTABLE_MODEL_H

#include "test_model.h"

#define _Tb_0 _z(0)
#define __log_level_1 _z(1)
#define _der_H_2 _z(2)
#define _H_3 _z(3)
#define _Te_4 _z(4)

/* The outdoor-temperature table, read once from resources/outdoor_temperature.txt
 * into the global data block (zero-filled: not loaded). */
enum { OUTDOOR_TABLE_MAX_ROWS = 64 };
typedef struct outdoor_table_t {
    int loaded;
    int rows;
    double time[OUTDOOR_TABLE_MAX_ROWS];
    double temperature[OUTDOOR_TABLE_MAX_ROWS];
} outdoor_table_t;

#endif
