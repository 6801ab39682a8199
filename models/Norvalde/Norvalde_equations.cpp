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
    var_Qd_75 =
        4500.0 +
        zun_divide_equation(
            zun,
            9000.0 * std::tanh(zun_divide_equation(zun, ((var_Td0_7 - var_Td_61) * 2250.0) * 2,
                                                   9000.0, "2 * (2250.0 * (Td0 - Td)) / 9000.0") -
                               1.0),
            2.0, "tanh(2 * (2250.0 * (Td0 - Td)) / 9000.0 - 1) * 9000.0 / 2");
    /* equation 2: op[1] */
    var_op_1_76 =
        0.5 + zun_divide_equation(zun, std::tanh(((var_x_1_63 * var_b_10) + 0.5) * 2 - 1.0), 2.0,
                                  "tanh(2 * (b * x[1] - -0.5) - 1) / 2");
    /* equation 3: Qh[1] */
    var_Qh_1_72 = ((var_Td_61 - var_Tu_1_62) * var_Gh_4) * var_op_1_76;
    /* equation 4: op[2] */
    var_op_2_77 =
        0.5 + zun_divide_equation(zun, std::tanh(((var_x_2_65 * var_b_10) + 0.5) * 2 - 1.0), 2.0,
                                  "tanh(2 * (b * x[2] - -0.5) - 1) / 2");
    /* equation 5: Qh[2] */
    var_Qh_2_73 = ((var_Td_61 - var_Tu_2_64) * var_Gh_4) * var_op_2_77;
    /* equation 6: op[3] */
    var_op_3_78 =
        0.5 + zun_divide_equation(zun, std::tanh(((var_x_3_67 * var_b_10) + 0.5) * 2 - 1.0), 2.0,
                                  "tanh(2 * (b * x[3] - -0.5) - 1) / 2");
    /* equation 7: Qh[3] */
    var_Qh_3_74 = ((var_Td_61 - var_Tu_3_66) * var_Gh_4) * var_op_3_78;
    /* equation 8: der(Td) */
    var_der_Td_54 =
        zun_divide_equation(zun, (-var_Qh_2_73 - var_Qh_3_74) + (var_Qd_75 - var_Qh_1_72),
                            6000000.0, "(Qd + (- Qh[1]) + (- Qh[2] + (- Qh[3]))) / 6000000.0");
    /* equation 9: Te */
    var_Te_68 = 8.0 * std::sin(zun_divide_equation(zun, 6.283185307179586 * var_time, 86400.0,
                                                   "6.283185307179586 * time / 86400")) +
                278.15;
    /* equation 10: Que[1] */
    var_Que_1_69 = (var_Tu_1_62 - var_Te_68) * var_Gue_5;
    /* equation 11: der(Tu[1]) */
    var_der_Tu_1_55 = zun_divide_equation(zun, var_Qh_1_72 - var_Que_1_69, var_Cu_1_1,
                                          "(Qh[1] + (- Que[1])) / Cu[1]");
    /* equation 12: der(x[1]) */
    var_der_x_1_56 =
        ((var_Tu0_8 - var_Tu_1_62) +
         zun_divide_equation(zun, ((var_x_1_63 - 0.5) * (-var_x_1_63 - 0.5)) * var_x_1_63, 0.0474,
                             "(- x[1] - 0.5) * (x[1] - 0.5) * x[1] / 0.0474") *
             var_Kh_6) *
        var_Kc_9;
    /* equation 13: Que[2] */
    var_Que_2_70 = (var_Tu_2_64 - var_Te_68) * var_Gue_5;
    /* equation 14: der(Tu[2]) */
    var_der_Tu_2_57 = zun_divide_equation(zun, var_Qh_2_73 - var_Que_2_70, var_Cu_2_2,
                                          "(Qh[2] + (- Que[2])) / Cu[2]");
    /* equation 15: der(x[2]) */
    var_der_x_2_58 =
        ((var_Tu0_8 - var_Tu_2_64) +
         zun_divide_equation(zun, ((var_x_2_65 - 0.5) * (-var_x_2_65 - 0.5)) * var_x_2_65, 0.0474,
                             "(- x[2] - 0.5) * (x[2] - 0.5) * x[2] / 0.0474") *
             var_Kh_6) *
        var_Kc_9;
    /* equation 16: Que[3] */
    var_Que_3_71 = (var_Tu_3_66 - var_Te_68) * var_Gue_5;
    /* equation 17: der(Tu[3]) */
    var_der_Tu_3_59 = zun_divide_equation(zun, var_Qh_3_74 - var_Que_3_71, var_Cu_3_3,
                                          "(Qh[3] + (- Que[3])) / Cu[3]");
    /* equation 18: der(x[3]) */
    var_der_x_3_60 =
        ((var_Tu0_8 - var_Tu_3_66) +
         zun_divide_equation(zun, ((var_x_3_67 - 0.5) * (-var_x_3_67 - 0.5)) * var_x_3_67, 0.0474,
                             "(- x[3] - 0.5) * (x[3] - 0.5) * x[3] / 0.0474") *
             var_Kh_6) *
        var_Kc_9;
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
