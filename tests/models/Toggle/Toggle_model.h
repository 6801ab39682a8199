/* Toggle_model: the generated test model Toggle (an Integer that flips at every
 * evaluation during events, so the event iteration never settles). The variables
 * of the vector z by name and index; the rest is declared in test_model.h. */
#ifndef TOGGLE_MODEL_H
#define TOGGLE_MODEL_H

#include "test_model.h"

// [guide:variables]
#define _toggle_limit_0 _z(0)
#define __log_level_1 _z(1)
#define _i_4 _z(4)
#define _count_5 _z(5)
#define _pre_i_4 _pre_d(4)
#define _pre_count_5 _pre_d(5)
// [guide:variables]

#endif
