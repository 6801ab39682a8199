/* Cascade_model: the generated test model Cascade (a sample clock whose when-clause
 * triggers a second one through a pre value, so that every event needs several
 * rounds of the event iteration). The variables of the vector z by name and index;
 * sizes, tables and model functions are declared in test_model.h. */
#ifndef CASCADE_MODEL_H
#define CASCADE_MODEL_H

#include "test_model.h"

#define _interval_0 _z(0)
#define __log_level_1 _z(1)
#define _der_x_2 _z(2)
#define _x_3 _z(3)
#define _first_6 _z(6)
#define _second_7 _z(7)
#define _tick_8 _z(8)
#define _echo_9 _z(9)
#define _pre_first_6 _pre_d(6)
#define _pre_second_7 _pre_d(7)
#define _pre_tick_8 _pre_d(8)
#define _pre_echo_9 _pre_d(9)

#endif
