/* zun_math: checked elementary functions for generated code. Each computes the plain
 * IEEE result and, when the arguments leave the domain or the result overflows,
 * writes a warning node naming the expression text and the operands. Three forms:
 * plain (instance may be null: the current instance reports; func may be null),
 * _function (current instance, function name), _equation (given instance). */
#ifndef ZUN_MATH_H
#define ZUN_MATH_H

#include "zun.h"

zun_real_t zun_divide(zun_t* zun, const char* func, zun_real_t num, zun_real_t den,
                      const char* msg);
zun_real_t zun_divide_function(const char* func, zun_real_t num, zun_real_t den, const char* msg);
/* Every model division goes through this form: the zero test is inline and only a
 * zero denominator calls the reporting form. A NaN denominator is not reported. */
inline zun_real_t zun_divide_equation(zun_t* zun, zun_real_t num, zun_real_t den, const char* msg) {
    if (den == 0.0) return zun_divide(zun, nullptr, num, den, msg);
    return num / den;
}
zun_real_t zun_atan2(zun_t* zun, const char* func, zun_real_t x, zun_real_t y, const char* msg);
zun_real_t zun_atan2_function(const char* func, zun_real_t x, zun_real_t y, const char* msg);
zun_real_t zun_atan2_equation(zun_t* zun, zun_real_t x, zun_real_t y, const char* msg);
zun_real_t zun_pow(zun_t* zun, const char* func, zun_real_t x, zun_real_t y, const char* msg);
zun_real_t zun_pow_function(const char* func, zun_real_t x, zun_real_t y, const char* msg);
zun_real_t zun_pow_equation(zun_t* zun, zun_real_t x, zun_real_t y, const char* msg);
zun_real_t zun_sqrt(zun_t* zun, const char* func, zun_real_t x, const char* msg);
zun_real_t zun_sqrt_function(const char* func, zun_real_t x, const char* msg);
zun_real_t zun_sqrt_equation(zun_t* zun, zun_real_t x, const char* msg);
zun_real_t zun_asin(zun_t* zun, const char* func, zun_real_t x, const char* msg);
zun_real_t zun_asin_function(const char* func, zun_real_t x, const char* msg);
zun_real_t zun_asin_equation(zun_t* zun, zun_real_t x, const char* msg);
zun_real_t zun_acos(zun_t* zun, const char* func, zun_real_t x, const char* msg);
zun_real_t zun_acos_function(const char* func, zun_real_t x, const char* msg);
zun_real_t zun_acos_equation(zun_t* zun, zun_real_t x, const char* msg);
zun_real_t zun_atan(zun_t* zun, const char* func, zun_real_t x, const char* msg);
zun_real_t zun_atan_function(const char* func, zun_real_t x, const char* msg);
zun_real_t zun_atan_equation(zun_t* zun, zun_real_t x, const char* msg);
zun_real_t zun_exp(zun_t* zun, const char* func, zun_real_t x, const char* msg);
zun_real_t zun_exp_function(const char* func, zun_real_t x, const char* msg);
zun_real_t zun_exp_equation(zun_t* zun, zun_real_t x, const char* msg);
zun_real_t zun_log(zun_t* zun, const char* func, zun_real_t x, const char* msg);
zun_real_t zun_log_function(const char* func, zun_real_t x, const char* msg);
zun_real_t zun_log_equation(zun_t* zun, zun_real_t x, const char* msg);
zun_real_t zun_log10(zun_t* zun, const char* func, zun_real_t x, const char* msg);
zun_real_t zun_log10_function(const char* func, zun_real_t x, const char* msg);
zun_real_t zun_log10_equation(zun_t* zun, zun_real_t x, const char* msg);
zun_real_t zun_sin(zun_t* zun, const char* func, zun_real_t x, const char* msg);
zun_real_t zun_sin_function(const char* func, zun_real_t x, const char* msg);
zun_real_t zun_sin_equation(zun_t* zun, zun_real_t x, const char* msg);
zun_real_t zun_cos(zun_t* zun, const char* func, zun_real_t x, const char* msg);
zun_real_t zun_cos_function(const char* func, zun_real_t x, const char* msg);
zun_real_t zun_cos_equation(zun_t* zun, zun_real_t x, const char* msg);
zun_real_t zun_tan(zun_t* zun, const char* func, zun_real_t x, const char* msg);
zun_real_t zun_tan_function(const char* func, zun_real_t x, const char* msg);
zun_real_t zun_tan_equation(zun_t* zun, zun_real_t x, const char* msg);
zun_real_t zun_sinh(zun_t* zun, const char* func, zun_real_t x, const char* msg);
zun_real_t zun_sinh_function(const char* func, zun_real_t x, const char* msg);
zun_real_t zun_sinh_equation(zun_t* zun, zun_real_t x, const char* msg);
zun_real_t zun_cosh(zun_t* zun, const char* func, zun_real_t x, const char* msg);
zun_real_t zun_cosh_function(const char* func, zun_real_t x, const char* msg);
zun_real_t zun_cosh_equation(zun_t* zun, zun_real_t x, const char* msg);
zun_real_t zun_tanh(zun_t* zun, const char* func, zun_real_t x, const char* msg);
zun_real_t zun_tanh_function(const char* func, zun_real_t x, const char* msg);
zun_real_t zun_tanh_equation(zun_t* zun, zun_real_t x, const char* msg);

/* Writes the warning node of one checked-function report: node type category, or
 * category + "InFunc" when func is given. value_text holds the operands ("%.14E"
 * each, joined by ", "). A null zun reports through the current instance. */
void zun_log_func_or_eq(zun_t* zun, const char* category, const char* func, const char* msg,
                        const char* value_text);

zun_real_t zun_abs(zun_real_t v);
zun_real_t zun_sign(zun_real_t v);
zun_real_t zun_min(zun_real_t x, zun_real_t y);
zun_real_t zun_max(zun_real_t x, zun_real_t y);
zun_real_t zun_dround(zun_real_t x);
zun_real_t zun_dremainder(zun_t* zun, zun_real_t x, zun_real_t y);
zun_real_t zun_sample(zun_t* zun, zun_real_t offset, zun_real_t h);
/* 0 when all n values are finite, else -1 with *index the first non-finite one. */
int zun_check_nan(zun_t* zun, const zun_real_t* values, size_t n, size_t* index);

#endif
