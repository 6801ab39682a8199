/* Value and state access of Norvalde through the FMI functions: start values,
 * negated aliases, Boolean bytes, refused writes, bad input, lazy evaluation, NaN
 * derivatives and recovery, nominals, directional derivatives. */
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "fmi2_test_support.h"
#include "norvalde_reference.h"

namespace {

using namespace norvalde;

// The component is read without initialize(), so the values come from the start value functions
// and not from the initial equations. The states are the model's variables 61 to 67 in that order:
// Td first, then Tu[i] and x[i] in pairs.
TEST_F(NorvaldeTest, StartValuesAfterInstantiation) {
    double x[nx];
    ASSERT_EQ(lib.fmi2GetContinuousStates(c, x, nx), fmi2OK);
    const double expected[nx] = {343.15, 293.15, -0.5, 293.15, -0.5, 293.15, -0.5};
    for (size_t i = 0; i < nx; ++i) EXPECT_EQ(x[i], expected[i]) << i;

    const fmi2ValueReference reals[] = {Td, x1, Te, pi};
    double r[4];
    ASSERT_EQ(lib.fmi2GetReal(c, reals, 4, r), fmi2OK);
    EXPECT_EQ(r[0], 343.15);
    EXPECT_EQ(r[1], -0.5);
    // Te still holds its independent start value here. Initial equation 1 replaces it at time 0 by
    // 8.0 * sin(0) + 278.15 = 278.15, which is why tests that call initialize() expect a different
    // number.
    EXPECT_EQ(r[2], 288.15);
    EXPECT_EQ(r[3], 3.141592653589793);
    fmi2Integer level = 0;
    ASSERT_EQ(lib.fmi2GetInteger(c, &log_level, 1, &level), fmi2OK);
    EXPECT_EQ(level, 3);
    fmi2Boolean flag = fmi2False;
    ASSERT_EQ(lib.fmi2GetBoolean(c, &enforce_bounds, 1, &flag), fmi2OK);
    EXPECT_EQ(flag, fmi2True);
}

TEST_F(NorvaldeTest, NegatedAliasesFlipTheSignBothWays) {
    // The negation flag is bit 27 of a reference, between the type in the top four bits and the
    // index in the bits below. pi has index 0, so its negated reference is 134217728.
    const fmi2ValueReference neg_te = negated | Te;
    const double five = 5.0;
    ASSERT_EQ(lib.fmi2SetReal(c, &neg_te, 1, &five), fmi2OK);
    double plain = 0.0;
    double through_alias = 0.0;
    ASSERT_EQ(lib.fmi2GetReal(c, &Te, 1, &plain), fmi2OK);
    ASSERT_EQ(lib.fmi2GetReal(c, &neg_te, 1, &through_alias), fmi2OK);
    // The set call negates before it stores and the get call negates after it loads: 5.0 written
    // through the alias is stored as -5.0, and reading through the alias gives 5.0 again.
    EXPECT_EQ(plain, -5.0);
    EXPECT_EQ(through_alias, 5.0);

    /* The sign change is exact: zero and NaN change their sign bit too. */
    const fmi2ValueReference both[] = {Te, neg_te};
    for (double v :
         {0.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity()}) {
        ASSERT_EQ(lib.fmi2SetReal(c, &Te, 1, &v), fmi2OK);
        double out[2];
        ASSERT_EQ(lib.fmi2GetReal(c, both, 2, out), fmi2OK);
        // The sign bit is tested because a comparison cannot show the change here: 0.0 equals
        // -0.0, and a NaN is unequal even to itself.
        EXPECT_FALSE(std::signbit(out[0]));
        EXPECT_TRUE(std::signbit(out[1]));
    }

    const fmi2ValueReference neg_level = negated | log_level;
    fmi2Integer level = 0;
    ASSERT_EQ(lib.fmi2GetInteger(c, &neg_level, 1, &level), fmi2OK);
    EXPECT_EQ(level, -3);
    const fmi2Integer minus_four = -4;
    // Negation applies to Integers in the same way, so -4 written through the alias becomes a
    // stored log level of 4.
    ASSERT_EQ(lib.fmi2SetInteger(c, &neg_level, 1, &minus_four), fmi2OK);
    ASSERT_EQ(lib.fmi2GetInteger(c, &log_level, 1, &level), fmi2OK);
    EXPECT_EQ(level, 4);
}

TEST_F(NorvaldeTest, BooleansUseTheLowByteAndIgnoreNegation) {
    // 256 is 0x100 and its low byte is 0, so a value that C would treat as true is stored as
    // false.
    const fmi2Boolean two_five_six = 256;
    ASSERT_EQ(lib.fmi2SetBoolean(c, &enforce_bounds, 1, &two_five_six), fmi2OK);
    fmi2Boolean flag = fmi2True;
    ASSERT_EQ(lib.fmi2GetBoolean(c, &enforce_bounds, 1, &flag), fmi2OK);
    EXPECT_EQ(flag, fmi2False);

    // A Boolean has no negative, so the flag in the reference has no effect: 1 written through it
    // is stored as 1 and is read back as 1 through either reference.
    const fmi2ValueReference neg = negated | enforce_bounds;
    const fmi2Boolean one = fmi2True;
    ASSERT_EQ(lib.fmi2SetBoolean(c, &neg, 1, &one), fmi2OK);
    ASSERT_EQ(lib.fmi2GetBoolean(c, &enforce_bounds, 1, &flag), fmi2OK);
    EXPECT_EQ(flag, fmi2True);
    ASSERT_EQ(lib.fmi2GetBoolean(c, &neg, 1, &flag), fmi2OK);
    EXPECT_EQ(flag, fmi2True);
}

/* A refused write logs one CannotSetVariable line and writes nothing at all. */
struct refused_write {
    // The first reference is writable and the second is the one refused. A set call that wrote
    // while it was still checking would therefore leave its mark on the first.
    fmi2ValueReference vr[2];
    const char* line;
};

TEST_F(NorvaldeTest, RefusedWritesLogOneLineAndWriteNothing) {
    const refused_write cases[] = {
        {{Td, Cd},
         "<CannotSetVariable category=\"error\">Cannot set Real structural parameter <value "
         "name=\"variable\">\"#r25#\"</value></CannotSetVariable>"},
        {{Td, pi},
         "<CannotSetVariable category=\"error\">Cannot set Real constant <value "
         "name=\"variable\">\"#r0#\"</value></CannotSetVariable>"},
    };
    for (const refused_write& w : cases) {
        // 400.0 goes to Td, which would accept it alone. Td still reading 343.15 afterwards shows
        // that the whole list is checked before the first value is stored.
        const double values[2] = {400.0, 1.0};
        const size_t from = mark();
        EXPECT_EQ(lib.fmi2SetReal(c, w.vr, 2, values), fmi2Error);
        EXPECT_EQ(messages_since(from), std::vector<std::string>{w.line});
        double td = 0.0;
        ASSERT_EQ(lib.fmi2GetReal(c, &Td, 1, &td), fmi2OK);
        EXPECT_EQ(td, 343.15);
    }
    const size_t from = mark();
    const fmi2Integer four = 4;
    // The number in the expected line is the whole reference, type included: 268435496 is
    // 0x10000028, that is type 1 (Integer) and index 40.
    EXPECT_EQ(lib.fmi2SetInteger(c, &N, 1, &four), fmi2Error);
    EXPECT_EQ(messages_since(from),
              std::vector<std::string>{"<CannotSetVariable category=\"error\">Cannot set Integer "
                                       "structural parameter <value name=\"variable\">"
                                       "\"#i268435496#\"</value></CannotSetVariable>"});
}

/* Every variable keeps the refusal ranges of its own category whichever set function
 * is called, and time, the homotopy parameter and the pre values are written by the
 * runtime only; every other write stays allowed and reads see every variable. */
TEST_F(NorvaldeTest, WritesFollowTheRulesOfTheVariablesOwnCategory) {
    // The indices follow the last algebraic variable, op[3], which has index 78. Pre values run
    // from 81 to 105, the end of the value array.
    const fmi2ValueReference time_vr = 79, homotopy = 80, pre_der_Td = 81;
    // The type bits differ but the indices count through one common array: 0x10000051 is index 81
    // seen as an Integer, and 0x20000069 is index 105, the last one, seen as a Boolean.
    const fmi2ValueReference pre_integer = 0x10000051, pre_boolean = 0x20000069;
    /* The stored value of the variable a reference points to, read through its type. */
    const auto stored = [&](fmi2ValueReference vr) {
        // Clearing the negation flag makes the result the stored value itself, not its negative,
        // whichever reference the case writes through.
        const fmi2ValueReference plain = vr & ~negated;
        if (plain >> 28 == 1) {
            fmi2Integer v = 0;
            EXPECT_EQ(lib.fmi2GetInteger(c, &plain, 1, &v), fmi2OK) << vr;
            return static_cast<double>(v);
        }
        if (plain >> 28 == 2) {
            fmi2Boolean v = 0;
            EXPECT_EQ(lib.fmi2GetBoolean(c, &plain, 1, &v), fmi2OK) << vr;
            return static_cast<double>(v);
        }
        double v = 0.0;
        EXPECT_EQ(lib.fmi2GetReal(c, &plain, 1, &v), fmi2OK) << vr;
        return v;
    };
    // The log names a variable by its reference, with a letter for its type: #r25# is the Real
    // with index 25. A negated reference is shown with its flag, so negated pi appears as
    // #r134217728#.
    const auto cannot_set = [](const char* what, const char* variable) {
        return std::string("<CannotSetVariable category=\"error\">Cannot set ") + what +
               " <value name=\"variable\">\"" + variable + "\"</value></CannotSetVariable>";
    };
    const auto undefined = [](const char* vref) {
        return std::string(
                   "<InvalidValueReference category=\"error\">The value reference <value "
                   "name=\"vref\">") +
               vref + "</value> is not defined by the model.</InvalidValueReference>";
    };
    // The setter is chosen apart from the type of the reference, so a case can send a value
    // through the function of another type.
    enum setter { real, integer, boolean };
    // Rows run in order on one component without a reset, so a later row starts from what an
    // earlier one stored. The test does not call initialize(), and values written to Te and der_Td
    // are expected back as written. For refused rows the last field is not used.
    const struct {
        const char* name;
        setter with;
        fmi2ValueReference vr;
        double value;
        std::string line;   /* empty: accepted */
        double stored_then; /* the stored value after an accepted write */
    } cases[] = {
        {"Boolean write to the constant pi", boolean, pi, 1, cannot_set("Real constant", "#r0#"),
         0},
        {"Integer write to negated pi", integer, negated | pi, 7,
         cannot_set("Real constant", "#r134217728#"), 0},
        {"Integer write to Cd", integer, Cd, 7, cannot_set("Real structural parameter", "#r25#"),
         0},
        {"Real write to N", real, N, 2.0,
         cannot_set("Integer structural parameter", "#i268435496#"), 0},
        {"Boolean write to N", boolean, N, 1,
         cannot_set("Integer structural parameter", "#i268435496#"), 0},
        {"Real write to time", real, time_vr, 1e30, undefined("79"), 0},
        {"Real write to the homotopy parameter", real, homotopy, 0.5, undefined("80"), 0},
        {"Real write to a pre value", real, pre_der_Td, 1.0, undefined("81"), 0},
        {"Integer write to a pre value", integer, pre_integer, 1, undefined("268435537"), 0},
        {"Boolean write to the last pre value", boolean, pre_boolean, 1, undefined("536871017"), 0},
        {"Real write to Td0", real, Td0, 350.0, "", 350.0},
        {"Integer write to Td0", integer, Td0, 351, "", 351.0},
        {"Boolean write to Td0", boolean, Td0, 1, "", 1.0},
        {"Integer write to the log level", integer, log_level, 4, "", 4.0},
        {"Real write to the log level", real, log_level, 2.0, "", 2.0},
        {"Boolean write to enforce_bounds", boolean, enforce_bounds, 0, "", 0.0},
        {"Real write to a state", real, Td, 340.0, "", 340.0},
        {"Real write to a derivative", real, der_Td, 1.5, "", 1.5},
        {"Real write to an algebraic variable", real, Te, 280.0, "", 280.0},
    };
    for (const auto& t : cases) {
        // The value is taken before the log position, so that anything the read itself might log
        // is not counted as output of the write.
        const double before = stored(t.vr);
        const size_t from = mark();
        fmi2Status status = fmi2Error;
        if (t.with == real) {
            status = lib.fmi2SetReal(c, &t.vr, 1, &t.value);
        } else if (t.with == integer) {
            // The cast gives the set function a value of its own type. The variable's type then
            // decides how it is kept: the Integer 351 written to Td0 reads back as the Real 351.0.
            const fmi2Integer v = static_cast<fmi2Integer>(t.value);
            status = lib.fmi2SetInteger(c, &t.vr, 1, &v);
        } else {
            const fmi2Boolean v = static_cast<fmi2Boolean>(t.value);
            status = lib.fmi2SetBoolean(c, &t.vr, 1, &v);
        }
        if (t.line.empty()) {
            EXPECT_EQ(status, fmi2OK) << t.name;
            EXPECT_TRUE(messages_since(from).empty()) << t.name;
            EXPECT_EQ(stored(t.vr), t.stored_then) << t.name;
        } else {
            EXPECT_EQ(status, fmi2Error) << t.name;
            EXPECT_EQ(messages_since(from), std::vector<std::string>{t.line}) << t.name;
            // The comparison is with the value from just before this write, not with a start
            // value, because earlier rows have already changed some variables.
            EXPECT_EQ(stored(t.vr), before) << t.name << ": nothing written";
        }
    }
    /* Reads are unchanged: time, pre values and the constant are readable. */
    EXPECT_EQ(stored(time_vr), 0.0);
    EXPECT_EQ(stored(pi), 3.141592653589793);
    EXPECT_EQ(stored(pre_integer), 0.0);
    // 5 is a value the read cannot produce from pi, so finding 3 proves that the output was
    // written.
    fmi2Boolean flag = 5;
    ASSERT_EQ(lib.fmi2GetBoolean(c, &pi, 1, &flag), fmi2OK);
    // The result is not reduced to fmi2True: 3.14159 is cut to 3, and callers that compare with
    // fmi2True would not match it.
    EXPECT_EQ(flag, 3) << "a Boolean read of a Real truncates, as before";
}

/* One set call passes at most n_z values, through the component's work arrays:
 * exactly n_z are accepted, one more is refused, for every type. */
TEST_F(NorvaldeTest, SetCallsTakeUpToNzValues) {
    static fmi2ValueReference reals[n_z + 1], integers[n_z + 1], booleans[n_z + 1];
    static double real_values[n_z + 1];
    static fmi2Integer integer_values[n_z + 1];
    static fmi2Boolean boolean_values[n_z + 1];
    // All entries of an array point to one variable, so the value left at the end tells how far
    // the writing went. With n_z = 106, the accepted call ends at entry 105 and the refused one
    // would have ended at entry 106.
    for (int i = 0; i <= n_z; ++i) {
        reals[i] = Te;
        integers[i] = log_level;
        booleans[i] = enforce_bounds;
        real_values[i] = 280.0 + i;
        integer_values[i] = i % 5;
        boolean_values[i] = i % 2;
    }
    const std::string too_many =
        "<InvalidArraySize category=\"error\">Cannot set <value name=\"nvr\">107</value> values "
        "in one call: at most <value name=\"max\">106</value> are accepted.</InvalidArraySize>";
    const struct {
        const char* name;
        std::function<fmi2Status(size_t)> set;
    } calls[] = {
        {"fmi2SetReal", [&](size_t n) { return lib.fmi2SetReal(c, reals, n, real_values); }},
        {"fmi2SetInteger",
         [&](size_t n) { return lib.fmi2SetInteger(c, integers, n, integer_values); }},
        {"fmi2SetBoolean",
         [&](size_t n) { return lib.fmi2SetBoolean(c, booleans, n, boolean_values); }},
    };
    for (const auto& call : calls) {
        size_t from = mark();
        EXPECT_EQ(call.set(n_z), fmi2OK) << call.name;
        EXPECT_TRUE(messages_since(from).empty()) << call.name;
        from = mark();
        // By the time the Boolean call is refused, the Integer call has left log_level at 0. The
        // error line is still expected, so it must not depend on that variable.
        EXPECT_EQ(call.set(n_z + 1), fmi2Error) << call.name;
        EXPECT_EQ(messages_since(from), std::vector<std::string>{too_many}) << call.name;
    }
    /* The last of the n_z values won, and the refused call wrote nothing. */
    double te = 0.0;
    ASSERT_EQ(lib.fmi2GetReal(c, &Te, 1, &te), fmi2OK);
    // Entry 105 holds 385.0. Had the refused call stored its values, entry 106 would have left
    // 386.0.
    EXPECT_EQ(te, 280.0 + (n_z - 1));
    fmi2Integer level = -1;
    ASSERT_EQ(lib.fmi2GetInteger(c, &log_level, 1, &level), fmi2OK);
    // 105 % 5 is 0, while the refused call would have left 106 % 5 = 1 and the start value is 3,
    // so the three outcomes can be told apart.
    EXPECT_EQ(level, (n_z - 1) % 5);
    fmi2Boolean flag = -1;
    ASSERT_EQ(lib.fmi2GetBoolean(c, &enforce_bounds, 1, &flag), fmi2OK);
    // 105 % 2 is 1, and the refused call would have left 0.
    EXPECT_EQ(flag, (n_z - 1) % 2);
}

/* Sizes are reported as the 64-bit values they are, and a size no array can have is
 * refused before anything is read or allocated. */
TEST_F(NorvaldeTest, SizesAboveIntMaxAreReportedAsTheyAre) {
    initialize();
    // The arrays hold a single element although the calls claim billions. The size has to be
    // refused before the arrays are touched, or the call reads past their end.
    static const fmi2ValueReference refs[] = {Td};
    static const double values[] = {1.0};
    const auto size_line = [](const char* what, const char* given, const char* name,
                              const char* actual) {
        // name + 6 skips the prefix "given_", so "given_nx" yields "actual_nx" and "given_ni"
        // yields "actual_ni" for the second value of the line.
        return std::string("<Error category=\"error\">Wrong size of array when ") + what +
               ": size is <value name=\"" + name + "\">" + given +
               "</value>, should be <value name=\"actual_" + (name + 6) + "\">" + actual +
               "</value></Error>";
    };
    const struct {
        const char* name;
        // Several sizes are picked for what a cut to 32 bits would make of them. 2^32 + 7 becomes
        // 7, the correct number of states, and 2^40 becomes 0, the correct number of event
        // indicators, so both would pass a narrowed check. 2^32 + 5 becomes 5, and 2^31 + 1 turns
        // negative as a signed int.
        std::function<fmi2Status(double*)> call;
        std::string line;
    } cases[] = {
        {"GetBoolean SIZE_MAX",
         [&](double* out) {
             return lib.fmi2GetBoolean(c, refs, SIZE_MAX, reinterpret_cast<fmi2Boolean*>(out));
         },
         "<InvalidArraySize category=\"error\">Cannot get <value "
         "name=\"nvr\">18446744073709551615</value> values in one call: no array holds that "
         "many.</InvalidArraySize>"},
        {"GetReal half of SIZE_MAX",
         [&](double* out) { return lib.fmi2GetReal(c, refs, SIZE_MAX / 2, out); },
         "<InvalidArraySize category=\"error\">Cannot get <value "
         "name=\"nvr\">9223372036854775807</value> values in one call: no array holds that "
         "many.</InvalidArraySize>"},
        {"SetReal 2^31 + 1",
         [&](double*) { return lib.fmi2SetReal(c, refs, (size_t{1} << 31) + 1, values); },
         "<InvalidArraySize category=\"error\">Cannot set <value name=\"nvr\">2147483649</value> "
         "values in one call: at most <value name=\"max\">106</value> are "
         "accepted.</InvalidArraySize>"},
        {"GetReal null references",
         [&](double* out) { return lib.fmi2GetReal(c, nullptr, (size_t{1} << 32) + 5, out); },
         "<InvalidArgument category=\"error\">A null array was passed for <value "
         "name=\"n\">4294967301</value> values.</InvalidArgument>"},
        {"GetContinuousStates 2^32 + 7",
         [&](double* out) { return lib.fmi2GetContinuousStates(c, out, (size_t{1} << 32) + 7); },
         size_line("getting continuous states", "4294967303", "given_nx", "7")},
        {"SetContinuousStates 2^31",
         [&](double* out) { return lib.fmi2SetContinuousStates(c, out, size_t{1} << 31); },
         size_line("setting continuous states", "2147483648", "given_nx", "7")},
        {"GetDerivatives SIZE_MAX",
         [&](double* out) { return lib.fmi2GetDerivatives(c, out, SIZE_MAX); },
         size_line("getting derivatives", "18446744073709551615", "given_nx", "7")},
        {"GetEventIndicators 2^40",
         [&](double* out) { return lib.fmi2GetEventIndicators(c, out, size_t{1} << 40); },
         size_line("getting event indicators", "1099511627776", "given_ni", "0")},
        {"GetNominals 2^33",
         [&](double* out) {
             return lib.fmi2GetNominalsOfContinuousStates(c, out, size_t{1} << 33);
         },
         size_line("getting nominal values", "8589934592", "given_nx", "7")},
    };
    for (const auto& t : cases) {
        // Two elements are less than even a correct call for the states would fill, so a call that
        // is wrongly accepted writes out of bounds. The value -1.25 is no result of the model's
        // reads here and marks untouched memory.
        double out[2] = {-1.25, -1.25};
        const size_t from = mark();
        EXPECT_EQ(t.call(out), fmi2Error) << t.name;
        EXPECT_EQ(messages_since(from), std::vector<std::string>{t.line}) << t.name;
        EXPECT_EQ(out[0], -1.25) << t.name;
        EXPECT_EQ(out[1], -1.25) << t.name;
    }
}

/* fmi2GetBoolean widens the bytes inside the caller's array: a long read of
 * alternating values comes back intact, and a failed one writes nothing. */
TEST_F(NorvaldeTest, LongBooleanReadsComeBackIntact) {
    // The values alternate so that a shifted or overwritten element shows. If narrow values are
    // packed in the array that also receives the wide ones, widening from the front destroys
    // values not yet read, and a long array makes this visible. The odd length puts enforce_bounds
    // at the last index, 1000.
    std::vector<fmi2ValueReference> refs(1001);
    for (size_t i = 0; i < refs.size(); ++i) {
        // The expected pattern rests on the start values: enforce_bounds starts as 1 and
        // runtime_log_to_file as 0.
        refs[i] = i % 2 == 0 ? enforce_bounds : runtime_log_to_file;
    }
    // 7 is neither fmi2True nor fmi2False, so an element that was skipped cannot pass for a
    // result.
    std::vector<fmi2Boolean> out(refs.size(), 7);
    ASSERT_EQ(lib.fmi2GetBoolean(c, refs.data(), refs.size(), out.data()), fmi2OK);
    for (size_t i = 0; i < out.size(); ++i) {
        ASSERT_EQ(out[i], i % 2 == 0 ? fmi2True : fmi2False) << i;
    }
    refs.back() = 0x2000006A; /* past the end of z */
    std::fill(out.begin(), out.end(), 7);
    // The bad reference comes last, after 1000 good ones. All 1001 elements must still be 7, so
    // the references have to be checked to the end before the output array is used.
    EXPECT_EQ(lib.fmi2GetBoolean(c, refs.data(), refs.size(), out.data()), fmi2Error);
    EXPECT_EQ(std::count(out.begin(), out.end(), 7), static_cast<long>(out.size()));
}

/* Bad input: fmi2Error, exactly one error line, no output written. */
TEST_F(NorvaldeTest, BadInputGivesOneErrorAndWritesNothing) {
    // The component is initialized first, so the directional-derivative cases are refused for
    // their arguments, and Te has the known value 278.15 for the check at the end.
    initialize();
    struct bad_call {
        const char* name;
        std::function<fmi2Status(double*)> call;
        const char* line;
    };
    // A valid reference precedes the undefined one, so a call that handles elements one at a time
    // would read or write Td before it fails. 106 is the first index past the end.
    static const fmi2ValueReference undefined[] = {Td, 106};
    // This is the largest index that fits below the negation flag, and it is reported as
    // 134217727.
    static const fmi2ValueReference far_away[] = {0x07FFFFFF};
    // Index 5 is a valid one, so the refusal has to come from the type bits, which hold 15 here.
    static const fmi2ValueReference bad_type[] = {0xF0000005};
    static fmi2ValueReference too_many[n_z + 1];
    static double values[n_z + 1];
    for (int i = 0; i <= n_z; ++i) {
        too_many[i] = Te;
        values[i] = 280.0;
    }
    static const fmi2ValueReference known_td[] = {Td};
    // Td0 exists and can be read as a Real, but parameters carry no seed. Its reference, 7, is
    // therefore refused as an unknown even though fmi2GetReal accepts it.
    static const fmi2ValueReference parameter[] = {Td0};
    // 0x1000001C is index 28 with the Integer type. It is decimal 268435484 in the expected line.
    static const fmi2ValueReference integer[] = {0x1000001C};
    static const fmi2ValueReference pre_value[] = {81};
    static const double seed[] = {1.0};
    const bad_call calls[] = {
        {"GetRealUndefined", [&](double* out) { return lib.fmi2GetReal(c, undefined, 2, out); },
         "<InvalidValueReference category=\"error\">The value reference <value "
         "name=\"vref\">106</value> is not defined by the model.</InvalidValueReference>"},
        {"SetRealUndefined", [&](double*) { return lib.fmi2SetReal(c, undefined, 2, values); },
         "<InvalidValueReference category=\"error\">The value reference <value "
         "name=\"vref\">106</value> is not defined by the model.</InvalidValueReference>"},
        {"GetRealFarAway", [&](double* out) { return lib.fmi2GetReal(c, far_away, 1, out); },
         "<InvalidValueReference category=\"error\">The value reference <value "
         "name=\"vref\">134217727</value> is not defined by the model.</InvalidValueReference>"},
        {"GetRealBadTypeNibble", [&](double* out) { return lib.fmi2GetReal(c, bad_type, 1, out); },
         "<InvalidValueReference category=\"error\">The value reference <value "
         "name=\"vref\">4026531845</value> is not defined by the model.</InvalidValueReference>"},
        {"SetRealTooMany", [&](double*) { return lib.fmi2SetReal(c, too_many, n_z + 1, values); },
         "<InvalidArraySize category=\"error\">Cannot set <value name=\"nvr\">107</value> values "
         "in one call: at most <value name=\"max\">106</value> are accepted.</InvalidArraySize>"},
        {"GetRealNullReferences", [&](double* out) { return lib.fmi2GetReal(c, nullptr, 2, out); },
         "<InvalidArgument category=\"error\">A null array was passed for <value "
         "name=\"n\">2</value> values.</InvalidArgument>"},
        {"SetStatesNullArray", [&](double*) { return lib.fmi2SetContinuousStates(c, nullptr, nx); },
         "<InvalidArgument category=\"error\">A null array was passed for <value "
         "name=\"n\">7</value> values.</InvalidArgument>"},
        {"DirectionalUnknownParameter",
         [&](double* out) {
             return lib.fmi2GetDirectionalDerivative(c, parameter, 1, known_td, 1, seed, out);
         },
         "<InvalidValueReference category=\"error\">The value reference <value "
         "name=\"vref\">7</value> is not a Real variable with a directional-derivative "
         "seed.</InvalidValueReference>"},
        {"DirectionalKnownInteger",
         [&](double* out) {
             return lib.fmi2GetDirectionalDerivative(c, known_td, 1, integer, 1, seed, out);
         },
         "<InvalidValueReference category=\"error\">The value reference <value "
         "name=\"vref\">268435484</value> is not a Real variable with a directional-derivative "
         "seed.</InvalidValueReference>"},
        {"DirectionalPastTheSeeds",
         [&](double* out) {
             return lib.fmi2GetDirectionalDerivative(c, pre_value, 1, known_td, 1, seed, out);
         },
         "<InvalidValueReference category=\"error\">The value reference <value "
         "name=\"vref\">81</value> is not a Real variable with a directional-derivative "
         "seed.</InvalidValueReference>"},
    };
    for (const bad_call& b : calls) {
        double out[2] = {-1.25, -1.25};
        const size_t from = mark();
        EXPECT_EQ(b.call(out), fmi2Error) << b.name;
        const std::vector<logged_line> lines = since(from);
        // This check ends the test on failure, because the lines below index the first element and
        // an empty list has none.
        ASSERT_EQ(lines.size(), 1u) << b.name;
        EXPECT_EQ(lines[0].message, b.line) << b.name;
        EXPECT_EQ(lines[0].status, fmi2Error);
        EXPECT_EQ(out[0], -1.25) << b.name;
        EXPECT_EQ(out[1], -1.25) << b.name;
    }
    double te = 0.0;
    ASSERT_EQ(lib.fmi2GetReal(c, &Te, 1, &te), fmi2OK);
    // The call with too many values would have stored 280.0 in Te. The number expected here is
    // initial equation 1 at time 0: 8.0 * sin(0) + 278.15.
    EXPECT_EQ(te, 278.15) << "no refused set wrote anything";
    double x[nx - 1];
    EXPECT_EQ(lib.fmi2GetContinuousStates(c, x, nx - 1), fmi2Error);
}

TEST_F(NorvaldeTest, RepeatedReadsEvaluateOnce) {
    initialize();
    // At this level an evaluation of the equations logs an EquationSolve node, and counting those
    // nodes is how the test sees whether a read computed anything.
    set_debug_logging({"logLevel5"});
    const double states[nx] = {340.0, 294.0, -0.4, 293.0, -0.5, 292.0, 0.5};
    size_t from = mark();
    ASSERT_EQ(lib.fmi2SetTime(c, 5.0), fmi2OK);
    // Time and states are each written twice with equal values, and all of this happens before the
    // first read. Writes only mark what is out of date, so the four calls may lead to one
    // evaluation at most.
    ASSERT_EQ(lib.fmi2SetTime(c, 5.0), fmi2OK);
    ASSERT_EQ(lib.fmi2SetContinuousStates(c, states, nx), fmi2OK);
    ASSERT_EQ(lib.fmi2SetContinuousStates(c, states, nx), fmi2OK);
    double der[nx];
    double again[nx];
    double qd = 0.0;
    ASSERT_EQ(lib.fmi2GetDerivatives(c, der, nx), fmi2OK);
    // Qd is an algebraic variable, yet reading it must not evaluate again, since the derivatives
    // read before it has already brought it up to date.
    ASSERT_EQ(lib.fmi2GetReal(c, &Qd, 1, &qd), fmi2OK);
    ASSERT_EQ(lib.fmi2GetDerivatives(c, again, nx), fmi2OK);
    size_t evaluations = 0;
    for (const std::string& m : messages_since(from)) {
        if (m.find("<EquationSolve") != std::string::npos) ++evaluations;
    }
    EXPECT_EQ(evaluations, 1u);
    // The bytes are compared, which is stricter than comparing values: the second read has to
    // return the same stored results, down to the sign of a zero.
    EXPECT_EQ(std::memcmp(der, again, sizeof der), 0);

    /* An unchanged state written again changes nothing; a changed one evaluates anew. */
    from = mark();
    double changed[nx];
    std::memcpy(changed, states, sizeof changed);
    // Only x[3] changes, from 0.5 to 0.25. With Tu[3] = 292.0, the formula of equation 25 gives
    // ((293.15 - 292.0) + 0.046875 / 0.0474 * 0.5) * 50, about 82.22, where the old state gave
    // 57.5.
    changed[6] = 0.25;
    ASSERT_EQ(lib.fmi2SetContinuousStates(c, changed, nx), fmi2OK);
    ASSERT_EQ(lib.fmi2GetDerivatives(c, der, nx), fmi2OK);
    ASSERT_EQ(lib.fmi2GetDerivatives(c, der, nx), fmi2OK);
    evaluations = 0;
    for (const std::string& m : messages_since(from)) {
        if (m.find("<EquationSolve") != std::string::npos) ++evaluations;
    }
    EXPECT_EQ(evaluations, 1u);
    double ref[nx];
    norvalde_reference_derivatives(norvalde_parameters{}, 5.0, changed, ref);
    // There is no tolerance, so the reference has to round exactly as the model does. Reordering a
    // sum or product in either of them can break this test without changing the mathematics.
    for (size_t i = 0; i < nx; ++i) EXPECT_EQ(der[i], ref[i]) << i;
}

TEST_F(NorvaldeTest, ZeroCapacityGivesTheNanErrorAtEveryRead) {
    const double zero = 0.0;
    // The capacity is set before initialization. It divides the heat balance of Tu[1], which is
    // state 1 when counted from 0, and that is the index the error line names.
    ASSERT_EQ(lib.fmi2SetReal(c, &Cu1, 1, &zero), fmi2OK);
    initialize();
    // The second pass shows that a failed evaluation is not kept as a finished one. Otherwise the
    // second read would return the bad derivatives with fmi2OK.
    for (int read = 0; read < 2; ++read) {
        const size_t from = mark();
        double der[nx];
        std::fill(der, der + nx, 7.0);
        EXPECT_EQ(lib.fmi2GetDerivatives(c, der, nx), fmi2Error);
        ASSERT_FALSE(importer.messages(fmi2Error).empty());
        EXPECT_EQ(importer.messages(fmi2Error).back(),
                  "<Error category=\"error\">Evaluating the derivatives failed at <value "
                  "name=\"t\">        0.0000000000000000E+00</value>. Produced NaN in <value "
                  "name=\"index\" flags=\"index\">1</value></Error>");
        size_t errors = 0;
        // Lines with another status are left out of the count, so the failing division may log
        // more than this error without breaking the test.
        for (const logged_line& line : since(from)) errors += line.status == fmi2Error;
        EXPECT_EQ(errors, 1u);
    }
}

TEST_F(NorvaldeTest, NanStateIsAnErrorAndGoodStatesRecover) {
    initialize();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double bad[nx] = {nan, 293.15, -0.5, 293.15, -0.5, 293.15, -0.5};
    const double good[nx] = {343.0, 293.5, -0.45, 293.0, -0.5, 293.2, -0.55};
    double der[nx];
    ASSERT_EQ(lib.fmi2SetTime(c, 1.0), fmi2OK);
    // Writing the NaN succeeds, because states are not checked when set. The error comes with the
    // first read that needs the equations.
    ASSERT_EQ(lib.fmi2SetContinuousStates(c, bad, nx), fmi2OK);
    size_t from = mark();
    // Td also enters the heat flows Qh[i], so the derivatives of the Tu[i] become NaN as well. A
    // single line naming index 0 is expected, not one per bad derivative.
    EXPECT_EQ(lib.fmi2GetDerivatives(c, der, nx), fmi2Error);
    EXPECT_EQ(messages_since(from),
              std::vector<std::string>{
                  "<Error category=\"error\">Evaluating the derivatives failed at <value "
                  "name=\"t\">        1.0000000000000000E+00</value>. Produced NaN in <value "
                  "name=\"index\" flags=\"index\">0</value></Error>"});

    from = mark();
    ASSERT_EQ(lib.fmi2SetContinuousStates(c, good, nx), fmi2OK);
    ASSERT_EQ(lib.fmi2GetDerivatives(c, der, nx), fmi2OK);
    // Recovery is silent and needs no reset: writing good states is enough to make the next read
    // evaluate again.
    EXPECT_EQ(mark(), from);
    double ref[nx];
    norvalde_reference_derivatives(norvalde_parameters{}, 1.0, good, ref);
    for (size_t i = 0; i < nx; ++i) EXPECT_EQ(der[i], ref[i]) << i;
}

TEST_F(NorvaldeTest, NominalsOfContinuousStates) {
    double nominal[nx];
    ASSERT_EQ(lib.fmi2GetNominalsOfContinuousStates(c, nominal, nx), fmi2OK);
    // The order is that of the states, so the temperatures Td and Tu[i] have 300.0 and the x[i]
    // have 1.0.
    const double expected[nx] = {300.0, 300.0, 1.0, 300.0, 1.0, 300.0, 1.0};
    for (size_t i = 0; i < nx; ++i) EXPECT_EQ(nominal[i], expected[i]);

    const size_t from = mark();
    EXPECT_EQ(lib.fmi2GetNominalsOfContinuousStates(c, nominal, 6), fmi2Error);
    EXPECT_EQ(messages_since(from),
              std::vector<std::string>{
                  "<Error category=\"error\">Wrong size of array when getting nominal values: "
                  "size is <value name=\"given_nx\">6</value>, should be <value "
                  "name=\"actual_nx\">7</value></Error>"});
}

TEST_F(NorvaldeTest, DirectionalDerivativeReturnsTheSeedOfKnowns) {
    initialize();
    const fmi2ValueReference known[] = {Td};
    const fmi2ValueReference unknown[] = {der_Td, Td};
    const double seed[] = {1.0};
    double out[2] = {-1.0, -1.0};
    const size_t from = mark();
    ASSERT_EQ(lib.fmi2GetDirectionalDerivative(c, unknown, 2, known, 1, seed, out), fmi2OK);
    // The result for der_Td is 0 although Td appears in its equation. Callers get back seeds here
    // and not a Jacobian of the model.
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(out[1], 1.0);
    EXPECT_EQ(mark(), from);

    /* The seeds of one call do not leak into the next. */
    const fmi2ValueReference other_known[] = {Te};
    // The unknowns stay the same while the known changes to Te. A seed left over from the first
    // call would make the second result 1.0 again.
    ASSERT_EQ(lib.fmi2GetDirectionalDerivative(c, unknown, 2, other_known, 1, seed, out), fmi2OK);
    EXPECT_EQ(out[0], 0.0);
    EXPECT_EQ(out[1], 0.0);
}

/* The trace of a directional-derivative call: none up to level 4, the node at level
 * 5, the references and vectors inside it from level 6 on. */
struct dir_der_trace {
    const char* category;
    std::vector<std::string> lines;
};

TEST_F(NorvaldeTest, DirectionalDerivativeTraceFollowsTheLevel) {
    initialize();
    // Reals are printed right-aligned in 30 characters with 16 decimals, so the leading spaces
    // belong to the expected text. The time is 0 because nothing has advanced it since
    // initialization.
    const std::string open =
        "<GetDirectionalDerivatives>Call to get directional derivatives at <value "
        "name=\"t\">        0.0000000000000000E+00</value>.";
    const std::string close = "</GetDirectionalDerivatives>";
    // In the level 6 lines, #r61# is Td and #r54# is der_Td. The vectors are indented by two
    // spaces as children of the node, and the derivative vector comes last because it holds the
    // results.
    const dir_der_trace cases[] = {
        {"logLevel4", {}},
        {"logLevel5", {open, close}},
        {"logLevel6",
         {open, "  <vector name=\"known\">\"#r61#\"</vector>",
          "  <vector name=\"unknown\">\"#r54#\", \"#r61#\"</vector>",
          "  <vector name=\"direction\">        1.0000000000000000E+00</vector>",
          "  <vector name=\"derivative\">        0.0000000000000000E+00,         "
          "1.0000000000000000E+00</vector>",
          close}},
    };
    const fmi2ValueReference known[] = {Td};
    const fmi2ValueReference unknown[] = {der_Td, Td};
    const double seed[] = {1.0};
    for (const dir_der_trace& t : cases) {
        set_debug_logging({t.category});
        double out[2] = {-1.0, -1.0};
        const size_t from = mark();
        ASSERT_EQ(lib.fmi2GetDirectionalDerivative(c, unknown, 2, known, 1, seed, out), fmi2OK);
        EXPECT_EQ(messages_since(from), t.lines) << t.category;
        EXPECT_EQ(out[0], 0.0);
        EXPECT_EQ(out[1], 1.0);
    }
}

/* A negated reference is the negative of its variable for directional derivatives
 * too: its seed and its result change sign, as its value does in fmi2GetReal and
 * fmi2SetReal. Norvalde's model adds no derivative of its own, so every unknown is
 * the seed of its own variable, or 0. */
TEST_F(NorvaldeTest, DirectionalDerivativesNegateThroughNegatedReferences) {
    initialize();
    const fmi2ValueReference neg_Td = negated | Td;
    // The two sign changes are independent and cancel each other. A seed of 1.0 given through
    // negated Td becomes -1.0 for Td itself, and asking through negated Td turns it back into 1.0.
    // An unseeded variable gives 0.0, or -0.0 through its negated reference.
    const struct {
        const char* name;
        fmi2ValueReference known;
        double seed;
        std::vector<fmi2ValueReference> unknown;
        std::vector<double> expected;
    } cases[] = {
        {"plain seed, plain and negated results", Td, 2.0, {Td, neg_Td, der_Td}, {2.0, -2.0, 0.0}},
        {"negated seed, plain and negated results",
         neg_Td,
         1.0,
         {Td, neg_Td, der_Td},
         {-1.0, 1.0, 0.0}},
        {"negated seed of zero", neg_Td, 0.0, {Td}, {-0.0}},
        {"negated seed, other variable", neg_Td, 3.0, {negated | Tu1, Tu1}, {-0.0, 0.0}},
    };
    for (const auto& t : cases) {
        std::vector<double> out(t.unknown.size(), 99.0);
        ASSERT_EQ(lib.fmi2GetDirectionalDerivative(c, t.unknown.data(), t.unknown.size(), &t.known,
                                                   1, &t.seed, out.data()),
                  fmi2OK)
            << t.name;
        for (size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(out[i], t.expected[i]) << t.name << ", unknown " << i;
            // The comparison above accepts 0.0 for -0.0, so the sign bit is checked separately.
            // The cases with zero results depend on it.
            EXPECT_EQ(std::signbit(out[i]), std::signbit(t.expected[i]))
                << t.name << ", unknown " << i;
        }
    }
}

/* A time above stopTime + 100 eps max(1, |stopTime|) is refused, the limit itself is
 * accepted: relative for large stop times, absolute near zero, and the right way
 * round for negative ones. fmi2SetupExperiment checks its start time the same way. */
TEST_F(NorvaldeTest, SetTimeChecksTheStopTime) {
    // This is the margin for stop times of magnitude up to 1, about 2.2e-14. For 10 and -10 it
    // grows tenfold to about 2.2e-13, so adding 1e-12 is refused. For 1e-3 it stays at 2.2e-14, so
    // adding 1e-13 is refused and adding 1e-15 is accepted.
    const double eps100 = 100.0 * 2.220446049250313e-16;
    // The limit is written as a product rather than 10.0 plus a margin, because the next
    // representable number above it must already be refused and the rounding has to match.
    const double limit_10 = 10.0 * 1.0000000000000222;
    const struct {
        double stop;
        double time;
        fmi2Status status;
    } cases[] = {
        {10.0, 10.0 + 1e-12, fmi2Error},
        {10.0, 10.0 + 1e-15, fmi2OK},
        {10.0, limit_10, fmi2OK},
        {10.0, std::nextafter(limit_10, 20.0), fmi2Error},
        {10.0, 10.0, fmi2OK},
        {-10.0, -10.0, fmi2OK},
        {-10.0, -10.0 + 1e-15, fmi2OK},
        {-10.0, -10.0 + 10.0 * eps100, fmi2OK},
        {-10.0, std::nextafter(-10.0 + 10.0 * eps100, 0.0), fmi2Error},
        {-10.0, -10.0 + 1e-12, fmi2Error},
        {-10.0, -9.0, fmi2Error},
        {-10.0, -20.0, fmi2OK},
        {0.0, 0.0, fmi2OK},
        {0.0, 1e-300, fmi2OK},
        {0.0, eps100, fmi2OK},
        {0.0, std::nextafter(eps100, 1.0), fmi2Error},
        {0.0, 1e-13, fmi2Error},
        {0.0, -5.0, fmi2OK},
        {1e-3, 1e-3 + 1e-15, fmi2OK},
        {1e-3, 1e-3 + 1e-13, fmi2Error},
    };
    for (const auto& t : cases) {
        // Each case sets up the experiment twice, once to test fmi2SetTime and once to test the
        // start time, and both need a component that has been reset. The reset also clears the
        // refusal left by the case before.
        ASSERT_EQ(lib.fmi2Reset(c), fmi2OK);
        // Start and stop are the same time here, which is valid for every stop time in the table,
        // negative ones included.
        ASSERT_EQ(lib.fmi2SetupExperiment(c, fmi2False, 0.0, t.stop, fmi2True, t.stop), fmi2OK)
            << t.stop;
        const size_t from = mark();
        EXPECT_EQ(lib.fmi2SetTime(c, t.time), t.status) << t.stop << " " << t.time;
        EXPECT_EQ(messages_since(from).size(), t.status == fmi2OK ? 0u : 1u) << t.time;
        ASSERT_EQ(lib.fmi2Reset(c), fmi2OK);
        EXPECT_EQ(lib.fmi2SetupExperiment(c, fmi2False, 0.0, t.time, fmi2True, t.stop), t.status)
            << "start " << t.time << ", stop " << t.stop;
    }

    ASSERT_EQ(lib.fmi2Reset(c), fmi2OK);
    initialize(10.0);
    size_t from = mark();
    EXPECT_EQ(lib.fmi2SetTime(c, 10.0 + 1e-12), fmi2Error);
    /* A refused time changes nothing: the outdoor temperature is still that of t = 0. */
    double te = 0.0;
    ASSERT_EQ(lib.fmi2GetReal(c, &Te, 1, &te), fmi2OK);
    EXPECT_EQ(te, 278.15);

    ASSERT_EQ(lib.fmi2Reset(c), fmi2OK);
    ASSERT_EQ(lib.fmi2SetupExperiment(c, fmi2False, 0.0, -20.0, fmi2True, -10.0), fmi2OK);
    from = mark();
    // The time -9.0 is smaller than the stop time in magnitude but later than it, so a check that
    // compared absolute values would let it through.
    EXPECT_EQ(lib.fmi2SetTime(c, -9.0), fmi2Error);
    EXPECT_EQ(messages_since(from),
              std::vector<std::string>{
                  "<Error category=\"error\">Cannot set a time past the <value "
                  "name=\"stop_time\">       -1.0000000000000000E+01</value>. Asked <value "
                  "name=\"time\">       -9.0000000000000000E+00</value></Error>"});
}

/* A time that is not a number, or infinite, is refused with one error node whatever
 * the stop time, and nothing changes: the model does not compute with it. The largest
 * finite times below the limit stay accepted. */
TEST_F(NorvaldeTest, SetTimeRefusesNonFiniteTimes) {
    const double inf = std::numeric_limits<double>::infinity();
    // Positive infinity is above every finite limit, so the ordinary stop time check reports it.
    // The 1e20 in the line is the stop time in force when initialize() is called without an
    // argument.
    const std::string past_default =
        "<Error category=\"error\">Cannot set a time past the <value name=\"stop_time\">"
        "        1.0000000000000000E+20</value>. Asked <value name=\"time\">"
        "                           INF</value></Error>";
    // NaN and negative infinity need a check of their own, because neither compares greater than a
    // stop time. The text is passed with its padding, and a NaN keeps its sign in it.
    auto not_finite = [](const char* shown) {
        return std::string(
                   "<Error category=\"error\">Cannot set a time that is not a finite "
                   "number. Asked <value name=\"time\">") +
               shown + "</value></Error>";
    };
    const struct {
        double time;
        fmi2Status status;
        std::string message; /* empty: accepted */
    } cases[] = {
        {std::nan(""), fmi2Error, not_finite("                           NAN")},
        {-std::nan(""), fmi2Error, not_finite("                          -NAN")},
        {inf, fmi2Error, past_default},
        {-inf, fmi2Error, not_finite("                          -INF")},
        {-std::numeric_limits<double>::max(), fmi2OK, ""},
        {1e19, fmi2OK, ""},
    };
    initialize();
    double te0 = 0.0;
    // This reading at time 0 is the value each refused time must leave in place.
    ASSERT_EQ(lib.fmi2GetReal(c, &Te, 1, &te0), fmi2OK);
    for (const auto& t : cases) {
        const size_t from = mark();
        EXPECT_EQ(lib.fmi2SetTime(c, t.time), t.status) << t.time;
        const std::vector<std::string> expected =
            t.message.empty() ? std::vector<std::string>{} : std::vector<std::string>{t.message};
        EXPECT_EQ(messages_since(from), expected) << t.time;
        if (t.status == fmi2Error) {
            double te = 0.0;
            // The read would evaluate the equations at a new time if one had been taken over, and
            // a NaN or infinite time would turn Te into NaN through the sine in its equation.
            ASSERT_EQ(lib.fmi2GetReal(c, &Te, 1, &te), fmi2OK);
            EXPECT_EQ(te, te0) << t.time;
        }
        // Accepted cases move the time, so it is put back to where te0 was read. Without this, a
        // refused case placed after an accepted one would be compared with the wrong temperature.
        ASSERT_EQ(lib.fmi2SetTime(c, 0.0), fmi2OK);
    }
}

TEST_F(NorvaldeTest, ContinuousStatesBeforeInitializationFollowTheirParameters) {
    const double td0 = 350.0;
    // Td has no independent start value; it is copied from Td0 when the dependent start values are
    // evaluated. Changing the parameter before initialization must therefore show up in the state.
    ASSERT_EQ(lib.fmi2SetReal(c, &Td0, 1, &td0), fmi2OK);
    double x[nx];
    ASSERT_EQ(lib.fmi2GetContinuousStates(c, x, nx), fmi2OK);
    EXPECT_EQ(x[0], 350.0);
    // Tu[1] follows Tu0, which was not changed, so it keeps 293.15 while Td moves to 350.0.
    EXPECT_EQ(x[1], 293.15);
    const size_t from = mark();
    // The buffer has room for nx values only, so the wrong size has to be refused before anything
    // is copied.
    EXPECT_EQ(lib.fmi2GetContinuousStates(c, x, nx + 1), fmi2Error);
    EXPECT_EQ(messages_since(from),
              std::vector<std::string>{
                  "<Error category=\"error\">Wrong size of array when getting continuous states: "
                  "size is <value name=\"given_nx\">8</value>, should be <value "
                  "name=\"actual_nx\">7</value></Error>"});
}

}  // namespace
