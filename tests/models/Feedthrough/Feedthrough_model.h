/* Feedthrough_model: the generated test model Feedthrough (a Real input passed
 * through to an output, and integrated while a Boolean input is on). The variables
 * of the vector z by name and index; the rest is declared in test_model.h. */
#ifndef FEEDTHROUGH_MODEL_H
#define FEEDTHROUGH_MODEL_H

#include "test_model.h"

#define __log_level_0 _z(0)
#define _der_x_1 _z(1)
#define _x_2 _z(2)
#define _u_3 _z(3)
#define _y_4 _z(4)
#define _switches_7 _z(7)
#define _on_8 _z(8)
#define _pre_switches_7 _pre_d(7)
#define _pre_on_8 _pre_d(8)

#endif
