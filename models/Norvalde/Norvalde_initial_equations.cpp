/* Norvalde_initial_equations: the initial equations of the generated model Norvalde
 * (25 explicit assignments): the states from their start parameters, then the
 * algebraic variables and derivatives at the start time. */
#include <cmath>

#include "Norvalde_model.h"
#include "zun_dyn_mem.h"
#include "zun_math.h"

/* Evaluates states, algebraic variables and derivatives at the start time. */
int model_ode_initialize_base(zun_t* zun) {
    zun_local_dynamic_function_memory_t dyn_mem = {};
    /* equation 1: Te */
    var_Te_68 = 8.0 * std::sin(zun_divide_equation(zun, 6.283185307179586 * var_time, 86400.0,
                                                   "6.283185307179586 * time / 86400")) +
                278.15;
    /* equation 2: Td */
    var_Td_61 = var_Td0_7;
    /* equation 3: Qd */
    var_Qd_75 =
        4500.0 +
        zun_divide_equation(
            zun,
            9000.0 * std::tanh(zun_divide_equation(zun, ((var_Td0_7 - var_Td_61) * 2250.0) * 2,
                                                   9000.0, "2 * (2250.0 * (Td0 - Td)) / 9000.0") -
                               1.0),
            2.0, "tanh(2 * (2250.0 * (Td0 - Td)) / 9000.0 - 1) * 9000.0 / 2");
    /* equation 4: x[1] */
    var_x_1_63 = -0.5;
    /* equation 5: op[1] */
    var_op_1_76 =
        0.5 + zun_divide_equation(zun, std::tanh(((var_x_1_63 * var_b_10) + 0.5) * 2 - 1.0), 2.0,
                                  "tanh(2 * (b * x[1] - -0.5) - 1) / 2");
    /* equation 6: Tu[1] */
    var_Tu_1_62 = var_Tu0_8;
    /* equation 7: Qh[1] */
    var_Qh_1_72 = ((var_Td_61 - var_Tu_1_62) * var_Gh_4) * var_op_1_76;
    /* equation 8: x[2] */
    var_x_2_65 = -0.5;
    /* equation 9: op[2] */
    var_op_2_77 =
        0.5 + zun_divide_equation(zun, std::tanh(((var_x_2_65 * var_b_10) + 0.5) * 2 - 1.0), 2.0,
                                  "tanh(2 * (b * x[2] - -0.5) - 1) / 2");
    /* equation 10: Tu[2] */
    var_Tu_2_64 = var_Tu0_8;
    /* equation 11: Qh[2] */
    var_Qh_2_73 = ((var_Td_61 - var_Tu_2_64) * var_Gh_4) * var_op_2_77;
    /* equation 12: x[3] */
    var_x_3_67 = -0.5;
    /* equation 13: op[3] */
    var_op_3_78 =
        0.5 + zun_divide_equation(zun, std::tanh(((var_x_3_67 * var_b_10) + 0.5) * 2 - 1.0), 2.0,
                                  "tanh(2 * (b * x[3] - -0.5) - 1) / 2");
    /* equation 14: Tu[3] */
    var_Tu_3_66 = var_Tu0_8;
    /* equation 15: Qh[3] */
    var_Qh_3_74 = ((var_Td_61 - var_Tu_3_66) * var_Gh_4) * var_op_3_78;
    /* equation 16: der(Td) */
    var_der_Td_54 =
        zun_divide_equation(zun, (-var_Qh_2_73 - var_Qh_3_74) + (var_Qd_75 - var_Qh_1_72),
                            6000000.0, "(Qd + (- Qh[1]) + (- Qh[2] + (- Qh[3]))) / 6000000.0");
    /* equation 17: Que[1] */
    var_Que_1_69 = (var_Tu_1_62 - var_Te_68) * var_Gue_5;
    /* equation 18: der(Tu[1]) */
    var_der_Tu_1_55 = zun_divide_equation(zun, var_Qh_1_72 - var_Que_1_69, var_Cu_1_1,
                                          "(Qh[1] + (- Que[1])) / Cu[1]");
    /* equation 19: der(x[1]) */
    var_der_x_1_56 =
        ((var_Tu0_8 - var_Tu_1_62) +
         zun_divide_equation(zun, ((var_x_1_63 - 0.5) * (-var_x_1_63 - 0.5)) * var_x_1_63, 0.0474,
                             "(- x[1] - 0.5) * (x[1] - 0.5) * x[1] / 0.0474") *
             var_Kh_6) *
        var_Kc_9;
    /* equation 20: Que[2] */
    var_Que_2_70 = (var_Tu_2_64 - var_Te_68) * var_Gue_5;
    /* equation 21: der(Tu[2]) */
    var_der_Tu_2_57 = zun_divide_equation(zun, var_Qh_2_73 - var_Que_2_70, var_Cu_2_2,
                                          "(Qh[2] + (- Que[2])) / Cu[2]");
    /* equation 22: der(x[2]) */
    var_der_x_2_58 =
        ((var_Tu0_8 - var_Tu_2_64) +
         zun_divide_equation(zun, ((var_x_2_65 - 0.5) * (-var_x_2_65 - 0.5)) * var_x_2_65, 0.0474,
                             "(- x[2] - 0.5) * (x[2] - 0.5) * x[2] / 0.0474") *
             var_Kh_6) *
        var_Kc_9;
    /* equation 23: Que[3] */
    var_Que_3_71 = (var_Tu_3_66 - var_Te_68) * var_Gue_5;
    /* equation 24: der(Tu[3]) */
    var_der_Tu_3_59 = zun_divide_equation(zun, var_Qh_3_74 - var_Que_3_71, var_Cu_3_3,
                                          "(Qh[3] + (- Que[3])) / Cu[3]");
    /* equation 25: der(x[3]) */
    var_der_x_3_60 =
        ((var_Tu0_8 - var_Tu_3_66) +
         zun_divide_equation(zun, ((var_x_3_67 - 0.5) * (-var_x_3_67 - 0.5)) * var_x_3_67, 0.0474,
                             "(- x[3] - 0.5) * (x[3] - 0.5) * x[3] / 0.0474") *
             var_Kh_6) *
        var_Kc_9;
    zun_dynamic_function_free(&dyn_mem);
    return 0;
}

int model_ode_initialize(zun_t* zun) {
    zun_local_dynamic_function_memory_t dyn_mem = {};
    int ef = model_ode_initialize_base(zun);
    zun_dynamic_function_free(&dyn_mem);
    return ef;
}
