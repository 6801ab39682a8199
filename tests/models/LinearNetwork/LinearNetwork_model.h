/* LinearNetwork_model: the generated test model LinearNetwork, a resistor bridge fed
 * by a constant source V0 whose node a charges a capacitor through R6. The node
 * voltages form an algebraic loop, solved twice: by a dense linear block (va, vb) and
 * by the same network in torn form (va_t, vb_t with the inner currents i1, i5, i2 and
 * the node current j). The variables of the vector z by name and index. */
#ifndef LINEARNETWORK_MODEL_H
#define LINEARNETWORK_MODEL_H

#include "test_model.h"

#define _V0_0 _z(0)
#define _R1_1 _z(1)
#define _R2_2 _z(2)
#define _R3_3 _z(3)
#define _R4_4 _z(4)
#define _R5_5 _z(5)
#define _R6_6 _z(6)
#define _C_7 _z(7)
#define _vC0_8 _z(8)
#define _fault_time_9 _z(9)
#define __log_level_10 _z(10)
#define _fault_count_11 _z(11)
#define _der_vC_12 _z(12)
#define _vC_13 _z(13)
#define _va_14 _z(14)
#define _vb_15 _z(15)
#define _va_t_16 _z(16)
#define _vb_t_17 _z(17)
#define _i1_18 _z(18)
#define _i5_19 _z(19)
#define _i2_20 _z(20)
#define _j_21 _z(21)
#define _dense_matrix_requests_24 _z(24)
#define _torn_matrix_requests_25 _z(25)

/* Model globals: request counters and the faults still to inject (not rolled back). */
typedef struct linear_network_globals_t {
    int dense_matrix_requests;
    int torn_matrix_requests;
    int faults_left;
} linear_network_globals_t;

#define _globals (static_cast<linear_network_globals_t*>(zun->globals))

#endif
