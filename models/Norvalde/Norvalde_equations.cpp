/* Norvalde_equations: the continuous-time equations of the generated model Norvalde
 * (18 explicit assignments) and the functions the model leaves empty: no event
 * indicators, no time events, no directional derivatives, no external objects. */
#include <cmath>

#include "Norvalde_model.h"
#include "zun_dyn_mem.h"
#include "zun_math.h"

/* Evaluates algebraic variables and derivatives from time, states and parameters.
 * Each division is checked and carries the text of its source expression. */
int model_ode_derivatives_base(zun_t* zun) {
    zun_local_dynamic_function_memory_t dyn_mem = {};
    /* equation 1: Qd */
    _Qd_75 =
        4500.0 +
        zun_divide_equation(
            zun,
            9000.0 * std::tanh(zun_divide_equation(zun, ((_Td0_7 - _Td_61) * 2250.0) * 2, 9000.0,
                                                   "2 * (2250.0 * (Td0 - Td)) / 9000.0") -
                               1.0),
            2.0, "tanh(2 * (2250.0 * (Td0 - Td)) / 9000.0 - 1) * 9000.0 / 2");
    /* equation 2: op[1] */
    _op_1_76 = 0.5 + zun_divide_equation(zun, std::tanh(((_x_1_63 * _b_10) + 0.5) * 2 - 1.0), 2.0,
                                         "tanh(2 * (b * x[1] - -0.5) - 1) / 2");
    /* equation 3: Qh[1] */
    _Qh_1_72 = ((_Td_61 - _Tu_1_62) * _Gh_4) * _op_1_76;
    /* equation 4: op[2] */
    _op_2_77 = 0.5 + zun_divide_equation(zun, std::tanh(((_x_2_65 * _b_10) + 0.5) * 2 - 1.0), 2.0,
                                         "tanh(2 * (b * x[2] - -0.5) - 1) / 2");
    /* equation 5: Qh[2] */
    _Qh_2_73 = ((_Td_61 - _Tu_2_64) * _Gh_4) * _op_2_77;
    /* equation 6: op[3] */
    _op_3_78 = 0.5 + zun_divide_equation(zun, std::tanh(((_x_3_67 * _b_10) + 0.5) * 2 - 1.0), 2.0,
                                         "tanh(2 * (b * x[3] - -0.5) - 1) / 2");
    /* equation 7: Qh[3] */
    _Qh_3_74 = ((_Td_61 - _Tu_3_66) * _Gh_4) * _op_3_78;
    /* equation 8: der(Td) */
    _der_Td_54 = zun_divide_equation(zun, (-_Qh_2_73 - _Qh_3_74) + (_Qd_75 - _Qh_1_72), 6000000.0,
                                     "(Qd + (- Qh[1]) + (- Qh[2] + (- Qh[3]))) / 6000000.0");
    /* equation 9: Te */
    _Te_68 = 8.0 * std::sin(zun_divide_equation(zun, 6.283185307179586 * _time, 86400.0,
                                                "6.283185307179586 * time / 86400")) +
             278.15;
    /* equation 10: Que[1] */
    _Que_1_69 = (_Tu_1_62 - _Te_68) * _Gue_5;
    /* equation 11: der(Tu[1]) */
    _der_Tu_1_55 =
        zun_divide_equation(zun, _Qh_1_72 - _Que_1_69, _Cu_1_1, "(Qh[1] + (- Que[1])) / Cu[1]");
    /* equation 12: der(x[1]) */
    _der_x_1_56 = ((_Tu0_8 - _Tu_1_62) +
                   zun_divide_equation(zun, ((_x_1_63 - 0.5) * (-_x_1_63 - 0.5)) * _x_1_63, 0.0474,
                                       "(- x[1] - 0.5) * (x[1] - 0.5) * x[1] / 0.0474") *
                       _Kh_6) *
                  _Kc_9;
    /* equation 13: Que[2] */
    _Que_2_70 = (_Tu_2_64 - _Te_68) * _Gue_5;
    /* equation 14: der(Tu[2]) */
    _der_Tu_2_57 =
        zun_divide_equation(zun, _Qh_2_73 - _Que_2_70, _Cu_2_2, "(Qh[2] + (- Que[2])) / Cu[2]");
    /* equation 15: der(x[2]) */
    _der_x_2_58 = ((_Tu0_8 - _Tu_2_64) +
                   zun_divide_equation(zun, ((_x_2_65 - 0.5) * (-_x_2_65 - 0.5)) * _x_2_65, 0.0474,
                                       "(- x[2] - 0.5) * (x[2] - 0.5) * x[2] / 0.0474") *
                       _Kh_6) *
                  _Kc_9;
    /* equation 16: Que[3] */
    _Que_3_71 = (_Tu_3_66 - _Te_68) * _Gue_5;
    /* equation 17: der(Tu[3]) */
    _der_Tu_3_59 =
        zun_divide_equation(zun, _Qh_3_74 - _Que_3_71, _Cu_3_3, "(Qh[3] + (- Que[3])) / Cu[3]");
    /* equation 18: der(x[3]) */
    _der_x_3_60 = ((_Tu0_8 - _Tu_3_66) +
                   zun_divide_equation(zun, ((_x_3_67 - 0.5) * (-_x_3_67 - 0.5)) * _x_3_67, 0.0474,
                                       "(- x[3] - 0.5) * (x[3] - 0.5) * x[3] / 0.0474") *
                       _Kh_6) *
                  _Kc_9;
    zun_dynamic_function_free(&dyn_mem);
    return 0;
}

int model_ode_derivatives(zun_t* zun) {
    zun_local_dynamic_function_memory_t dyn_mem = {};
    int ef = model_ode_derivatives_base(zun);
    zun_dynamic_function_free(&dyn_mem);
    return ef;
}

/* The model has no event indicators. */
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

/* No directional-derivative code: the seeds stay as they are. */
int model_ode_derivatives_dir_der(zun_t* zun) {
    (void)zun;
    return 0;
}

int model_init_delay(zun_t* zun) {
    (void)zun;
    return 0;
}

int model_sample_delay(zun_t* zun) {
    (void)zun;
    return 0;
}

int zun_destruct_external_objs(zun_t* zun) {
    (void)zun;
    return 0;
}
