/* SwitchedBlocks_model: the generated test model SwitchedBlocks, two linear blocks
 * that decide switches inside their loops:
 *   block 0, an ideal diode between a sine source and an RC load: s with
 *     vd = s*(if off then 1 else Ron), id = s*(if off then Goff else 1), off = s < 0,
 *     V - R1*id - vd - vC = 0;  der(vC) = (id - vC/R2)/C;
 *   block 1, two switches that inhibit each other, driven by u = 1 while the diode
 *     conducts and u = -1 while it is off:
 *     x1 = u - 2*(if x2 > 0 then 1 else 0),  x2 = u - 3*(if x1 > 0 then 1 else 0).
 *     When u turns to 1 both switches flip together and back again, so the plain
 *     fixed-point iteration loops; taking the changes one at a time finds the
 *     consistent x1 = 1 > 0, x2 = -2 < 0. With u = -1, x1 = x2 = -1.
 * The variables of the vector z by name and index. */
#ifndef SWITCHEDBLOCKS_MODEL_H
#define SWITCHEDBLOCKS_MODEL_H

#include "test_model.h"

#define _V0_0 _z(0)
#define _f_1 _z(1)
#define _R1_2 _z(2)
#define _R2_3 _z(3)
#define _C_4 _z(4)
#define _Ron_5 _z(5)
#define _Goff_6 _z(6)
#define __log_level_7 _z(7)
#define _der_vC_8 _z(8)
#define _vC_9 _z(9)
#define _V_10 _z(10)
#define _s_11 _z(11)
#define _vd_12 _z(12)
#define _id_13 _z(13)
#define _u_14 _z(14)
#define _x1_15 _z(15)
#define _x2_16 _z(16)
/* switches: relation 0 s < 0 (the diode is off), relation 1 x1 > 0, relation 2 x2 > 0 */
#define _sw_0_19 _z(19)
#define _sw_1_20 _z(20)
#define _sw_2_21 _z(21)

#endif
