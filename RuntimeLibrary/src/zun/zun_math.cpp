/* zun_math: the checked elementary functions (plain IEEE result plus a warning when
 * the arguments leave the domain or the result overflows), and the unchecked
 * helpers for sign, min, max, rounding, relative remainder and sample. */
#include "zun_math.h"

#include <cmath>
#include <cstdint>
#include <cstdio>

#include "zun_global.h"
#include "zun_util.h"

namespace {

/* Per-function report rules: each returns the category name of the report, or
 * null when the call is not reported. A NaN operand is never reported: it comes
 * from an earlier step that already went wrong, and the NaN result is caught by the
 * runtime's later checks of derivatives and outputs. The rules that look at the
 * result (asin, acos, pow) therefore test their operands for NaN first; the others
 * compare operands, which a NaN fails anyway. A zero denominator is the one report
 * that stays whatever the numerator holds: the zero is a fault of its own. */

const char* check_divide(zun_real_t, zun_real_t, zun_real_t den) {
    return den == 0.0 ? "DivideByZero" : nullptr;
}

const char* check_sqrt(zun_real_t, zun_real_t x) { return x < 0.0 ? "RangeError" : nullptr; }

const char* check_not_finite(zun_real_t r, zun_real_t x) {
    return std::isfinite(r) || std::isnan(x) ? nullptr : "RangeError";
}

/* A NaN result is left to the runtime's later NaN checks. */
const char* check_infinite(zun_real_t r, zun_real_t) {
    return std::isinf(r) ? "RangeError" : nullptr;
}

const char* check_atan2(zun_real_t, zun_real_t x, zun_real_t y) {
    return x == 0.0 && y == 0.0 ? "IllegalAtan2Input" : nullptr;
}

/* y equals its truncation to a 32-bit integer; y outside that range never does. */
bool is_int32_valued(zun_real_t y) {
    return y >= -2147483648.0 && y < 2147483648.0 &&
           y == static_cast<zun_real_t>(static_cast<int32_t>(y));
}

/* A negative base with a non-integral exponent gives NaN by definition and is
 * not reported. */
const char* check_pow(zun_real_t r, zun_real_t x, zun_real_t y) {
    if (std::isfinite(r) || std::isnan(x) || std::isnan(y)) return nullptr;
    if (x > 0.0 || (x < 0.0 && is_int32_valued(y))) return "RangeError";
    if (x == 0.0 && y < 0.0) return "DivideByZero";
    return nullptr;
}

/* The logarithm of a negative number or of NaN is NaN and not reported. */
const char* check_log(zun_real_t r, zun_real_t x) {
    if (std::isfinite(r)) return nullptr;
    if (x == 0.0) return "LogarithmOfZero";
    if (x > 0.0) return "LogarithmOfInf";
    return nullptr;
}

void report_1(zun_t* zun, const char* category, const char* func, const char* msg, zun_real_t x) {
    char value_text[48];
    std::snprintf(value_text, sizeof value_text, "%.14E", x);
    zun_log_func_or_eq(zun, category, func, msg, value_text);
}

void report_2(zun_t* zun, const char* category, const char* func, const char* msg, zun_real_t x,
              zun_real_t y) {
    char value_text[96];
    std::snprintf(value_text, sizeof value_text, "%.14E, %.14E", x, y);
    zun_log_func_or_eq(zun, category, func, msg, value_text);
}

}  // namespace

/* Each table line below defines the three forms of one checked function: the plain form
 * computes, checks and reports; _function reports through the current instance
 * with a function name, _equation through the given instance without one. */

#define ZUN_CHECKED_1(NAME, RESULT, CHECK)                                               \
    zun_real_t zun_##NAME(zun_t* zun, const char* func, zun_real_t x, const char* msg) { \
        const zun_real_t r = RESULT;                                                     \
        if (const char* category = CHECK(r, x)) report_1(zun, category, func, msg, x);   \
        return r;                                                                        \
    }                                                                                    \
    zun_real_t zun_##NAME##_function(const char* func, zun_real_t x, const char* msg) {  \
        return zun_##NAME(nullptr, func, x, msg);                                        \
    }                                                                                    \
    zun_real_t zun_##NAME##_equation(zun_t* zun, zun_real_t x, const char* msg) {        \
        return zun_##NAME(zun, nullptr, x, msg);                                         \
    }

/* The division's _equation form is inline in the header (the check is on every
 * model's hot path), so its table line generates only the other two forms. */
#define ZUN_CHECKED_2_PLAIN_AND_FUNCTION(NAME, A, B, RESULT, CHECK)                          \
    zun_real_t zun_##NAME(zun_t* zun, const char* func, zun_real_t A, zun_real_t B,          \
                          const char* msg) {                                                 \
        const zun_real_t r = RESULT;                                                         \
        if (const char* category = CHECK(r, A, B)) report_2(zun, category, func, msg, A, B); \
        return r;                                                                            \
    }                                                                                        \
    zun_real_t zun_##NAME##_function(const char* func, zun_real_t A, zun_real_t B,           \
                                     const char* msg) {                                      \
        return zun_##NAME(nullptr, func, A, B, msg);                                         \
    }

#define ZUN_CHECKED_2(NAME, A, B, RESULT, CHECK)                                                \
    ZUN_CHECKED_2_PLAIN_AND_FUNCTION(NAME, A, B, RESULT, CHECK)                                 \
    zun_real_t zun_##NAME##_equation(zun_t* zun, zun_real_t A, zun_real_t B, const char* msg) { \
        return zun_##NAME(zun, nullptr, A, B, msg);                                             \
    }

/* clang-format off */
ZUN_CHECKED_2_PLAIN_AND_FUNCTION(divide, num, den, num / den, check_divide)
ZUN_CHECKED_2(atan2,  x, y,     std::atan2(x, y),  check_atan2)
ZUN_CHECKED_2(pow,    x, y,     std::pow(x, y),    check_pow)
ZUN_CHECKED_1(sqrt,             std::sqrt(x),      check_sqrt)
ZUN_CHECKED_1(asin,             std::asin(x),      check_not_finite)
ZUN_CHECKED_1(acos,             std::acos(x),      check_not_finite)
ZUN_CHECKED_1(atan,             std::atan(x),      check_infinite)
ZUN_CHECKED_1(exp,              std::exp(x),       check_infinite)
ZUN_CHECKED_1(log,              std::log(x),       check_log)
ZUN_CHECKED_1(log10,            std::log10(x),     check_log)
ZUN_CHECKED_1(sin,              std::sin(x),       check_infinite)
ZUN_CHECKED_1(cos,              std::cos(x),       check_infinite)
ZUN_CHECKED_1(tan,              std::tan(x),       check_infinite)
ZUN_CHECKED_1(sinh,             std::sinh(x),      check_infinite)
ZUN_CHECKED_1(cosh,             std::cosh(x),      check_infinite)
ZUN_CHECKED_1(tanh,             std::tanh(x),      check_infinite)
/* clang-format on */

#undef ZUN_CHECKED_1
#undef ZUN_CHECKED_2
#undef ZUN_CHECKED_2_PLAIN_AND_FUNCTION

zun_real_t zun_abs(zun_real_t v) { return v < 0.0 ? -v : v; }

zun_real_t zun_sign(zun_real_t v) {
    if (v > 0.0) return 1.0;
    if (v < 0.0) return -1.0;
    return 0.0;
}

zun_real_t zun_min(zun_real_t x, zun_real_t y) { return x < y ? x : y; }

zun_real_t zun_max(zun_real_t x, zun_real_t y) { return x > y ? x : y; }

/* Halves round away from zero on both sides: 2.5 -> 3, -2.5 -> -3, -1.2 -> -1, so
 * that dround(-x) == -dround(x). std::round is exact; adding 0.5 first is not: it
 * rounds 0.49999999999999994 up to 1 and 2^52 + 1 up to 2^52 + 2. */
zun_real_t zun_dround(zun_real_t x) { return std::round(x); }

zun_real_t zun_dremainder(zun_t* zun, zun_real_t x, zun_real_t y) {
    if (zun == nullptr) zun = zun_get_current();
    const zun_real_t eps = zun != nullptr ? zun->time_events_epsilon : 0.0;
    const zun_real_t r = std::fmod(x, y);
    const zun_real_t d = r - y;
    zun_real_t s = x > y ? x : y;
    if (s < 1.0) s = 1.0;
    /* A remainder just below one full period is a small negative remainder. */
    if (std::fabs(d) / s < eps) return d / s;
    return r / s;
}

zun_real_t zun_sample(zun_t* zun, zun_real_t offset, zun_real_t h) {
    if (zun == nullptr) zun = zun_get_current();
    if (zun == nullptr || zun->atEvent == 0.0) return 0.0;
    const zun_real_t elapsed = *zun_get_t(zun) - offset;
    if (elapsed < -2.220446049250313e-14) return 0.0; /* -100 times 2^-52 */
    if (zun->atInitial != 0.0) return 0.0;
    const zun_real_t q = zun_dremainder(zun, elapsed, h);
    return std::fabs(q) < zun->time_events_epsilon ? 1.0 : 0.0;
}

int zun_check_nan(zun_t*, const zun_real_t* values, size_t n, size_t* index) {
    for (size_t i = 0; i < n; ++i) {
        const zun_real_t v = values[i];
        if (v - v != 0.0) { /* NaN or infinite */
            if (index != nullptr) *index = i;
            return -1;
        }
    }
    return 0;
}
