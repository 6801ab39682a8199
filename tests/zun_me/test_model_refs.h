/* test_model_refs: value references of the test models' variables that the event
 * tests read and set (from each model's modelDescription.xml). */
#ifndef TEST_MODEL_REFS_H
#define TEST_MODEL_REFS_H

#include "fmi2_api.h"

/* Toggle */
constexpr fmi2ValueReference toggle_limit = 0x10000000;
constexpr fmi2ValueReference toggle_i = 0x10000004;
constexpr fmi2ValueReference toggle_count = 0x10000005;

/* TimeEvents */
constexpr fmi2ValueReference repeat_phase0 = 0x20000007;
constexpr fmi2ValueReference ticks = 0x1000000C;
constexpr fmi2ValueReference n_phase0 = 0x1000000D;
constexpr fmi2ValueReference n_phase1 = 0x1000000E;
constexpr fmi2ValueReference seen_phase0 = 0x1000000F;

/* BouncingBall */
constexpr fmi2ValueReference bounces = 0x1000000F;

/* Cascade */
constexpr fmi2ValueReference cascade_first = 0x10000006;
constexpr fmi2ValueReference cascade_second = 0x10000007;

#endif
