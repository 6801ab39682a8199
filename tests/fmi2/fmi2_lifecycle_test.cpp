/* The life of a Norvalde instance through the FMI functions: the full call sequence,
 * instantiation refusals, mode refusals, termination, reset, the information and
 * FMU-state functions, and the release of every importer allocation. */
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <string>

#include "fmi2_test_support.h"
#include "norvalde_reference.h"

namespace {

using namespace norvalde;

// Expected start states in state order, compared exactly. The full sequence test reads index 0
// back as Td, 1 as Tu1, 3 through reference 64 and 5 through reference 66.
const double start_states[nx] = {343.15, 293.15, -0.5, 293.15, -0.5, 293.15, -0.5};

TEST(Fmi2Info, PlatformAndVersion) {
    fmu_library& lib = norvalde_library();
    EXPECT_STREQ(lib.fmi2GetTypesPlatform(), "default");
    EXPECT_STREQ(lib.fmi2GetVersion(), "2.0");
}

// Integrates the same model twice, once through the library and once with the reference function,
// and compares the derivatives with exact equality. That works because both updates do the same
// floating-point operations in the same order; rewriting one of them alone could make the last
// bits differ.
TEST_F(NorvaldeTest, FullCallSequenceMatchesDirectEvaluation) {
    const size_t from = mark();
    ASSERT_EQ(lib.fmi2SetupExperiment(c, fmi2True, 1e-4, 0.0, fmi2True, 100.0), fmi2OK);
    ASSERT_EQ(lib.fmi2EnterInitializationMode(c), fmi2OK);
    ASSERT_EQ(lib.fmi2ExitInitializationMode(c), fmi2OK);
    fmi2EventInfo info{};
    // Preset to true so that the false values read below prove that fmi2NewDiscreteStates wrote
    // these fields.
    info.newDiscreteStatesNeeded = fmi2True;
    info.nextEventTimeDefined = fmi2True;
    ASSERT_EQ(lib.fmi2NewDiscreteStates(c, &info), fmi2OK);
    EXPECT_FALSE(info.newDiscreteStatesNeeded);
    EXPECT_FALSE(info.terminateSimulation);
    EXPECT_FALSE(info.nextEventTimeDefined);
    ASSERT_EQ(lib.fmi2EnterContinuousTimeMode(c), fmi2OK);

    double x[nx];
    ASSERT_EQ(lib.fmi2GetContinuousStates(c, x, nx), fmi2OK);
    for (size_t i = 0; i < nx; ++i) EXPECT_EQ(x[i], start_states[i]) << i;

    /* Explicit Euler over ten steps of 1 ms with the integrator on the importer side. */
    const norvalde_parameters p;
    // A second trajectory that is advanced with the reference derivatives alone. If it were
    // refreshed from x, an error of the library would feed both sides and later steps would hide
    // it.
    double ref[nx];
    std::memcpy(ref, x, sizeof x);
    double time = 0.0;
    for (int step = 0; step < 10; ++step) {
        double der[nx];
        double der_ref[nx];
        ASSERT_EQ(lib.fmi2SetTime(c, time), fmi2OK);
        ASSERT_EQ(lib.fmi2SetContinuousStates(c, x, nx), fmi2OK);
        ASSERT_EQ(lib.fmi2GetDerivatives(c, der, nx), fmi2OK);
        norvalde_reference_derivatives(p, time, ref, der_ref);
        for (size_t i = 0; i < nx; ++i) {
            ASSERT_EQ(der[i], der_ref[i]) << "step " << step << " derivative " << i;
        }
        // Both flags start as true for the same reason as the event info above: a call that left
        // them untouched would fail the checks.
        fmi2Boolean enter_event = fmi2True;
        fmi2Boolean terminate = fmi2True;
        ASSERT_EQ(lib.fmi2CompletedIntegratorStep(c, fmi2True, &enter_event, &terminate), fmi2OK);
        EXPECT_FALSE(enter_event);
        EXPECT_FALSE(terminate);
        for (size_t i = 0; i < nx; ++i) {
            x[i] += 1e-3 * der[i];
            ref[i] += 1e-3 * der_ref[i];
        }
        // The time is summed up rather than computed from the step. Its rounding does no harm to
        // the comparison, because the library and the reference get the same value.
        time += 1e-3;
    }
    // The last pass of the loop updated x after handing it over, so the final time and states must
    // be set once more before the outputs can be compared with x.
    ASSERT_EQ(lib.fmi2SetTime(c, time), fmi2OK);
    ASSERT_EQ(lib.fmi2SetContinuousStates(c, x, nx), fmi2OK);
    const fmi2ValueReference outputs[] = {Td, Tu1, 64, 66};
    double y[4];
    ASSERT_EQ(lib.fmi2GetReal(c, outputs, 4, y), fmi2OK);
    EXPECT_EQ(y[0], x[0]);
    EXPECT_EQ(y[1], x[1]);
    EXPECT_EQ(y[2], x[3]);
    EXPECT_EQ(y[3], x[5]);

    ASSERT_EQ(lib.fmi2Terminate(c), fmi2OK);
    ASSERT_EQ(lib.fmi2Reset(c), fmi2OK);
    // Read straight after the reset, without another initialization: fmi2Reset itself has to put
    // the start values back.
    ASSERT_EQ(lib.fmi2GetContinuousStates(c, x, nx), fmi2OK);
    for (size_t i = 0; i < nx; ++i) EXPECT_EQ(x[i], start_states[i]) << i;
    // The second life must get through initialization too. The three log checks below therefore
    // cover both lives.
    initialize();
    EXPECT_TRUE(importer.messages(fmi2Error).empty());
    EXPECT_TRUE(importer.messages(fmi2Warning).empty());
    EXPECT_EQ(mark(), from) << "no line at the default log level";
}

// Td starts from the parameter Td0. Writing 350 before the first initialization makes the reset
// visible, since Td must read 343.15 afterwards and not 350.
TEST_F(NorvaldeTest, ResetAfterTerminationStartsAgainFromGeneratedValues) {
    const double td0 = 350.0;
    ASSERT_EQ(lib.fmi2SetReal(c, &Td0, 1, &td0), fmi2OK);
    initialize();
    ASSERT_EQ(lib.fmi2Terminate(c), fmi2OK);
    const double te = 1.0;
    // A terminated instance refuses this write. The identical write is repeated after the reset,
    // where it has to succeed.
    EXPECT_EQ(lib.fmi2SetReal(c, &Te, 1, &te), fmi2Error);

    ASSERT_EQ(lib.fmi2Reset(c), fmi2OK);
    double td = 0.0;
    ASSERT_EQ(lib.fmi2GetReal(c, &Td, 1, &td), fmi2OK);
    EXPECT_EQ(td, 343.15) << "parameters return to their generated values";
    EXPECT_EQ(lib.fmi2SetReal(c, &Te, 1, &te), fmi2OK) << "writes are accepted again";
    // Td0 is not written again, so 343.15 must also survive the evaluation done by a new
    // initialization, not just the reset.
    initialize();
    ASSERT_EQ(lib.fmi2GetReal(c, &Td, 1, &td), fmi2OK);
    EXPECT_EQ(td, 343.15);
}

TEST_F(NorvaldeTest, ResetForgetsTheDebugLoggingLevel) {
    set_debug_logging({"logLevel6"});
    ASSERT_EQ(lib.fmi2Reset(c), fmi2OK);
    const double zero = 0.0;
    // A Cu1 of zero provokes warnings during initialization. It is written after the reset,
    // because the reset would return it to its generated value.
    ASSERT_EQ(lib.fmi2SetReal(c, &Cu1, 1, &zero), fmi2OK);
    const size_t from = mark();
    ASSERT_EQ(lib.fmi2EnterInitializationMode(c), fmi2OK);
    size_t warnings = 0;
    for (const logged_line& line : since(from)) {
        EXPECT_NE(line.status, fmi2OK) << "no information at _log_level 3: " << line.message;
        // The comparison adds 1 for a warning and 0 for other lines. Without the count the test
        // would also pass if the reset had silenced the log completely.
        warnings += line.status == fmi2Warning;
    }
    EXPECT_GT(warnings, 0u) << "warnings at _log_level 3";
}

// Termination blocks writes but is not a mode of its own. The test therefore checks the wording of
// the refused write first and then which mode the instance still reports.
TEST_F(NorvaldeTest, TerminatedWriteFailsWithTheTerminatedMessage) {
    initialize();
    ASSERT_EQ(lib.fmi2Terminate(c), fmi2OK);
    const size_t from = mark();
    const double value = 280.0;
    EXPECT_EQ(lib.fmi2SetReal(c, &Te, 1, &value), fmi2Error);
    ASSERT_EQ(messages_since(from),
              std::vector<std::string>{"<CannotSetVariable category=\"error\">Cannot set Real "
                                       "variables when the model is terminated"
                                       "</CannotSetVariable>"});
    /* The mode is unchanged: still continuous-time mode, which refuses itself. */
    EXPECT_EQ(lib.fmi2EnterContinuousTimeMode(c), fmi2Error);
    // The wording names the mode rule and not the termination, which shows which of the two checks
    // refused the call.
    EXPECT_EQ(count_lines(importer, "Can only enter continuous time mode from event mode."), 1u);
}

/* A call made in the wrong mode: one "FMIState" error line, nothing else changes. */
struct mode_case {
    // Becomes the last part of the test name, so it must be unique in the table and made of
    // letters, digits or underscores, as GoogleTest requires.
    const char* name;
    /* 0 instantiated, 1 after EnterInitializationMode, 2 after Exit (event mode), 3 after
     * the initial event in continuous-time mode */
    int steps_before;
    // A plain function pointer, so the lambdas in the table must not capture; the library and the
    // instance come in as arguments.
    fmi2Status (*call)(fmu_library&, fmi2Component);
    const char* line;
};

// The setup rows ask for a start time of 5.0 while the instance is still at 0. If a refused call
// applied it, the outdoor temperature read at the end of the test could give it away.
const mode_case mode_cases[] = {
    {"SetupAfterInitialization", 1,
     [](fmu_library& l, fmi2Component c) {
         return l.fmi2SetupExperiment(c, fmi2True, 1e-3, 5.0, fmi2False, 0.0);
     },
     "<FMIState category=\"error\">Can only set up an experiment right after the model is "
     "instantiated or has been reset.</FMIState>"},
    {"SetupInEventMode", 2,
     [](fmu_library& l, fmi2Component c) {
         return l.fmi2SetupExperiment(c, fmi2True, 1e-3, 5.0, fmi2False, 0.0);
     },
     "<FMIState category=\"error\">Can only set up an experiment right after the model is "
     "instantiated or has been reset.</FMIState>"},
    {"SetupInContinuousTimeMode", 3,
     [](fmu_library& l, fmi2Component c) {
         return l.fmi2SetupExperiment(c, fmi2True, 1e-3, 5.0, fmi2False, 0.0);
     },
     "<FMIState category=\"error\">Can only set up an experiment right after the model is "
     "instantiated or has been reset.</FMIState>"},
    {"EnterInitializationTwice", 1,
     [](fmu_library& l, fmi2Component c) { return l.fmi2EnterInitializationMode(c); },
     "<FMIState category=\"error\">Can only enter initialization mode after instantiating the "
     "model.</FMIState>"},
    {"ExitInitializationTwice", 2,
     [](fmu_library& l, fmi2Component c) { return l.fmi2ExitInitializationMode(c); },
     "<FMIState category=\"error\">Can only exit initialization mode when being in "
     "initialization mode.</FMIState>"},
    {"ExitWithoutInitialization", 0,
     [](fmu_library& l, fmi2Component c) { return l.fmi2ExitInitializationMode(c); },
     "<FMIState category=\"error\">Can only exit initialization mode when being in "
     "initialization mode.</FMIState>"},
    {"ContinuousTimeFromInitialization", 1,
     [](fmu_library& l, fmi2Component c) { return l.fmi2EnterContinuousTimeMode(c); },
     "<FMIState category=\"error\">Can only enter continuous time mode from event "
     "mode.</FMIState>"},
    {"EventModeWhileInEventMode", 2,
     [](fmu_library& l, fmi2Component c) { return l.fmi2EnterEventMode(c); },
     "<FMIState category=\"error\">Can only enter event mode from continuous time "
     "mode.</FMIState>"},
};

// The Norvalde fixture supplies the instance and WithParamInterface adds GetParam, so each table
// row runs as a test of its own with a new fixture object.
struct ModeRefusal : NorvaldeTest, ::testing::WithParamInterface<mode_case> {};

TEST_P(ModeRefusal, LogsOneFmiStateErrorAndKeepsTheMode) {
    const mode_case& m = GetParam();
    // The three blocks build on each other. A row with steps_before 2 runs the first two and stops
    // in event mode; a row with 3 runs all of them and ends in continuous-time mode.
    if (m.steps_before >= 1) {
        ASSERT_EQ(lib.fmi2EnterInitializationMode(c), fmi2OK);
    }
    if (m.steps_before >= 2) {
        ASSERT_EQ(lib.fmi2ExitInitializationMode(c), fmi2OK);
    }
    if (m.steps_before >= 3) {
        fmi2EventInfo info{};
        ASSERT_EQ(lib.fmi2NewDiscreteStates(c, &info), fmi2OK);
        ASSERT_EQ(lib.fmi2EnterContinuousTimeMode(c), fmi2OK);
    }
    // Taken after the preparation, so lines from reaching the mode do not count towards the single
    // line expected from the refused call.
    const size_t from = mark();
    EXPECT_EQ(m.call(lib, c), fmi2Error);
    const std::vector<logged_line> lines = since(from);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].message, m.line);
    EXPECT_EQ(lines[0].status, fmi2Error);
    EXPECT_EQ(lines[0].category, "ERROR");
    EXPECT_EQ(lines[0].instance_name, "inst");

    /* The legal continuation from the unchanged mode still works. */
    if (m.steps_before == 0) {
        // Each continuation is a call that is legal in the mode the row was brought to. For a row
        // with steps_before 1 it is fmi2ExitInitializationMode, which the table shows being
        // refused both before and after initialization mode, so its success proves the mode.
        EXPECT_EQ(lib.fmi2EnterInitializationMode(c), fmi2OK);
    }
    if (m.steps_before == 1) {
        EXPECT_EQ(lib.fmi2ExitInitializationMode(c), fmi2OK);
    }
    if (m.steps_before == 2) {
        // Accepted here straight from event mode, without a call of fmi2NewDiscreteStates in
        // between.
        EXPECT_EQ(lib.fmi2EnterContinuousTimeMode(c), fmi2OK);
    }
    if (m.steps_before == 3) {
        EXPECT_EQ(lib.fmi2EnterEventMode(c), fmi2OK);
    }
    /* A refused call moved no time: the outdoor temperature is still that of t = 0. */
    if (m.steps_before >= 1) {
        double te = 0.0;
        ASSERT_EQ(lib.fmi2GetReal(c, &Te, 1, &te), fmi2OK);
        EXPECT_EQ(te, 278.15);
    }
}

// The last argument names each test after its row instead of its index, for example
// Fmi2Modes/ModeRefusal.LogsOneFmiStateErrorAndKeepsTheMode/SetupInEventMode.
INSTANTIATE_TEST_SUITE_P(Fmi2Modes, ModeRefusal, ::testing::ValuesIn(mode_cases),
                         [](const ::testing::TestParamInfo<mode_case>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(NorvaldeTest, SetupExperimentPastStopTimeFailsAfterApplyingTheStopTime) {
    const size_t from = mark();
    // The stop time is applied before the start time is checked against it: 10 is taken over, then
    // 10.5 is refused for lying past it. The call fails, yet half of it has taken effect.
    EXPECT_EQ(lib.fmi2SetupExperiment(c, fmi2True, 1e-4, 10.5, fmi2True, 10.0), fmi2Error);
    ASSERT_EQ(messages_since(from),
              std::vector<std::string>{
                  "<Error category=\"error\">Cannot set a time past the <value "
                  "name=\"stop_time\">        1.0000000000000000E+01</value>. Asked <value "
                  "name=\"time\">        1.0500000000000000E+01</value></Error>"});
    /* The stop time of 10 already applies to later time changes. */
    EXPECT_EQ(lib.fmi2SetTime(c, 10.0 + 1e-12), fmi2Error);
    // The limit allows for rounding. Doubles just above 10 are about 1.8e-15 apart, so 10 + 1e-15
    // rounds up to the next double after 10 and is still accepted, while 10 + 1e-12 lies several
    // hundred doubles above and is refused.
    EXPECT_EQ(lib.fmi2SetTime(c, 10.0 + 1e-15), fmi2OK);
    EXPECT_EQ(lib.fmi2SetTime(c, 10.0), fmi2OK);
}

/* A start time, a defined stop time and a defined tolerance the runtime cannot work
 * with are refused with one error line before anything is applied; values that are
 * not defined are not looked at. */
TEST_F(NorvaldeTest, SetupExperimentRefusesNonFiniteOrNonPositiveValues) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // The expected lines are put together from a prefix that names the argument, the value
    // right-aligned in a fixed-width field and one of two endings. The padding is part of the
    // text, so -INF has one space fewer in front than INF.
    const std::string start_line =
        "<InvalidArgument category=\"error\">Cannot set up an experiment with the start time "
        "<value name=\"start_time\">";
    const std::string stop_line =
        "<InvalidArgument category=\"error\">Cannot set up an experiment with the stop time "
        "<value name=\"stop_time\">";
    const std::string tolerance_line =
        "<InvalidArgument category=\"error\">Cannot set up an experiment with the tolerance "
        "<value name=\"tolerance\">";
    const std::string finite = "</value>: it must be a finite number.</InvalidArgument>";
    // Used for the tolerance, which must also be greater than zero; start and stop times just have
    // to be finite.
    const std::string positive = "</value>: it must be a finite positive number.</InvalidArgument>";
    // The infinite start row carries a valid stop time of 10, which must not be applied either:
    // the later change to 99.0 would then be refused. The last row uses 5e-324, the smallest
    // positive double, to show that the tolerance has no lower limit other than zero.
    const struct {
        const char* name;
        fmi2Boolean tolerance_defined;
        double tolerance;
        double start;
        fmi2Boolean stop_defined;
        double stop;
        std::string line; /* empty: accepted */
    } cases[] = {
        {"NaN start", fmi2False, 0.0, nan, fmi2False, 0.0,
         start_line + "                           NAN" + finite},
        {"infinite start", fmi2False, 0.0, -inf, fmi2True, 10.0,
         start_line + "                          -INF" + finite},
        {"NaN stop", fmi2False, 0.0, 0.0, fmi2True, nan,
         stop_line + "                           NAN" + finite},
        {"infinite stop", fmi2False, 0.0, 0.0, fmi2True, inf,
         stop_line + "                           INF" + finite},
        {"NaN tolerance", fmi2True, nan, 0.0, fmi2False, 0.0,
         tolerance_line + "                           NAN" + positive},
        {"negative tolerance", fmi2True, -1.0, 0.0, fmi2False, 0.0,
         tolerance_line + "       -1.0000000000000000E+00" + positive},
        {"zero tolerance", fmi2True, 0.0, 0.0, fmi2False, 0.0,
         tolerance_line + "        0.0000000000000000E+00" + positive},
        {"infinite tolerance", fmi2True, inf, 0.0, fmi2False, 0.0,
         tolerance_line + "                           INF" + positive},
        {"undefined NaN stop", fmi2False, 0.0, 5.0, fmi2False, nan, ""},
        {"undefined NaN tolerance", fmi2False, nan, 5.0, fmi2False, 0.0, ""},
        {"smallest tolerance", fmi2True, 5e-324, 5.0, fmi2True, 10.0, ""},
    };
    // Each row starts from a reset and a good setup with start 3 and stop 100. The setup under
    // test follows in the same mode, where a second setup is legal, so a refusal is due to its
    // values and not to the mode.
    for (const auto& t : cases) {
        ASSERT_EQ(lib.fmi2Reset(c), fmi2OK);
        ASSERT_EQ(lib.fmi2SetupExperiment(c, fmi2True, 1e-4, 3.0, fmi2True, 100.0), fmi2OK);
        const size_t from = mark();
        const fmi2Status status = lib.fmi2SetupExperiment(c, t.tolerance_defined, t.tolerance,
                                                          t.start, t.stop_defined, t.stop);
        double time = 0.0;
        // Reference 79 reads the simulation time. It shows which setup holds: 5.0 if the second
        // one was accepted, 3.0 if it was refused.
        const fmi2ValueReference time_vr = 79;
        ASSERT_EQ(lib.fmi2GetReal(c, &time_vr, 1, &time), fmi2OK);
        if (t.line.empty()) {
            EXPECT_EQ(status, fmi2OK) << t.name;
            EXPECT_TRUE(messages_since(from).empty()) << t.name;
            // The accepted rows all use a start time of 5.0, so this one value fits them.
            EXPECT_EQ(time, 5.0) << t.name;
            continue;
        }
        EXPECT_EQ(status, fmi2Error) << t.name;
        EXPECT_EQ(messages_since(from), std::vector<std::string>{t.line}) << t.name;
        /* Nothing changed: the time and the stop time of the previous setup stay. */
        EXPECT_EQ(time, 3.0) << t.name;
        // The pair brackets the old stop time of 100: the first value must be past it and the
        // second within it.
        EXPECT_EQ(lib.fmi2SetTime(c, 100.5), fmi2Error) << t.name;
        EXPECT_EQ(lib.fmi2SetTime(c, 99.0), fmi2OK) << t.name;
    }
}

// Here the mode check comes before anything is applied, unlike the setup past its own stop time
// above, which keeps the new stop time although it fails.
TEST_F(NorvaldeTest, RefusedSetupExperimentLeavesTimeAndStopTime) {
    ASSERT_EQ(lib.fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2True, 100.0), fmi2OK);
    ASSERT_EQ(lib.fmi2EnterInitializationMode(c), fmi2OK);
    EXPECT_EQ(lib.fmi2SetupExperiment(c, fmi2True, 1e-3, 5.0, fmi2True, 1.0), fmi2Error);
    double te = 0.0;
    ASSERT_EQ(lib.fmi2GetReal(c, &Te, 1, &te), fmi2OK);
    EXPECT_EQ(te, 278.15) << "still the outdoor temperature of time 0";
    // If the refused stop time of 1.0 had been taken over, 50 would be past it and this call would
    // fail.
    EXPECT_EQ(lib.fmi2SetTime(c, 50.0), fmi2OK) << "the stop time is still 100";
    EXPECT_EQ(lib.fmi2SetTime(c, 101.0), fmi2Error);
}

// The other arguments are valid or harmless, so that the fatal status can be put down to the null
// component.
TEST_F(NorvaldeTest, NullComponentIsFatal) {
    double value = 0.0;
    fmi2EventInfo info{};
    EXPECT_EQ(lib.fmi2SetupExperiment(nullptr, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2Fatal);
    EXPECT_EQ(lib.fmi2EnterInitializationMode(nullptr), fmi2Fatal);
    EXPECT_EQ(lib.fmi2ExitInitializationMode(nullptr), fmi2Fatal);
    EXPECT_EQ(lib.fmi2EnterEventMode(nullptr), fmi2Fatal);
    EXPECT_EQ(lib.fmi2NewDiscreteStates(nullptr, &info), fmi2Fatal);
    EXPECT_EQ(lib.fmi2EnterContinuousTimeMode(nullptr), fmi2Fatal);
    EXPECT_EQ(lib.fmi2Terminate(nullptr), fmi2Fatal);
    EXPECT_EQ(lib.fmi2Reset(nullptr), fmi2Fatal);
    EXPECT_EQ(lib.fmi2SetDebugLogging(nullptr, fmi2True, 0, nullptr), fmi2Fatal);
    EXPECT_EQ(lib.fmi2GetReal(nullptr, &Td, 1, &value), fmi2Fatal);
    EXPECT_EQ(lib.fmi2SetTime(nullptr, 0.0), fmi2Fatal);
    EXPECT_EQ(lib.fmi2GetDerivatives(nullptr, &value, 1), fmi2Fatal);
    // Has no status to check. Returning normally is the whole expectation: freeing a null instance
    // does nothing harmful.
    lib.fmi2FreeInstance(nullptr);
}

TEST_F(NorvaldeTest, FmuStateFunctionsFailAndWriteNothing) {
    int sentinel = 0;
    // The state handle points at a local variable, so a function that stored or cleared a handle
    // would change a value the test can compare afterwards.
    fmi2FMUstate state = &sentinel;
    size_t size = 12345;
    fmi2Byte bytes[4] = {'a', 'b', 'c', 'd'};
    const size_t from = mark();
    // These functions answer fmi2Error for a null component as well, where the calls of the
    // previous test answer fmi2Fatal. The cast gives both list elements the same type, which the
    // braced list needs.
    for (fmi2Component comp : {c, static_cast<fmi2Component>(nullptr)}) {
        EXPECT_EQ(lib.fmi2GetFMUstate(comp, &state), fmi2Error);
        EXPECT_EQ(lib.fmi2SetFMUstate(comp, state), fmi2Error);
        EXPECT_EQ(lib.fmi2FreeFMUstate(comp, &state), fmi2Error);
        EXPECT_EQ(lib.fmi2SerializedFMUstateSize(comp, state, &size), fmi2Error);
        EXPECT_EQ(lib.fmi2SerializeFMUstate(comp, state, bytes, sizeof bytes), fmi2Error);
        EXPECT_EQ(lib.fmi2DeSerializeFMUstate(comp, bytes, sizeof bytes, &state), fmi2Error);
    }
    EXPECT_EQ(state, &sentinel);
    EXPECT_EQ(size, 12345u);
    // The length is given because the four bytes have no terminating zero.
    EXPECT_EQ(std::string(bytes, 4), "abcd");
    EXPECT_EQ(mark(), from) << "nothing is logged";
}

/* --- Instantiation refusals. --- */

struct InstantiateTest : ::testing::Test {
    fmu_library& lib = norvalde_library();
    test_importer importer;
    // Taken when the fixture is built, before the test body runs, as the baseline for TearDown. A
    // test that instantiates must free the instance itself, because this fixture keeps no handle
    // to release.
    long allocations_before = live_importer_allocations();

    // Fixes the instance name and the callbacks, so that a test varies just the arguments it is
    // about. Logging is on by default, and the wrong GUID test turns it off.
    fmi2Component try_instantiate(fmi2Type type, const char* guid, const char* uri,
                                  fmi2Boolean logging_on = fmi2True) {
        return lib.fmi2Instantiate("inst", type, guid, uri, &importer.functions, fmi2False,
                                   logging_on);
    }
    void TearDown() override { EXPECT_EQ(live_importer_allocations(), allocations_before); }
};

// The size is asserted first because the checks below index the first line. ASSERT_EQ leaves just
// this helper, so the calling test carries on after a failure here.
void expect_single_error(const test_importer& importer, const std::string& message) {
    ASSERT_EQ(importer.lines.size(), 1u);
    EXPECT_EQ(importer.lines[0].message, message);
    EXPECT_EQ(importer.lines[0].status, fmi2Error);
    EXPECT_EQ(importer.lines[0].category, "ERROR");
    EXPECT_EQ(importer.lines[0].instance_name, "inst");
    EXPECT_EQ(importer.lines[0].environment, &importer);
}

TEST_F(InstantiateTest, CoSimulationIsRefusedWithOneMessage) {
    EXPECT_EQ(try_instantiate(fmi2CoSimulation, lib.guid.c_str(), lib.resource_uri.c_str()),
              nullptr);
    expect_single_error(importer, "The model is not compiled as a Co-Simulation FMU.");

    // The same request without memory functions must give the same message: the FMU type is
    // checked before the callbacks, and a refusal of this kind needs no allocation.
    importer.lines.clear();
    importer.functions.allocateMemory = nullptr;
    importer.functions.freeMemory = nullptr;
    EXPECT_EQ(try_instantiate(fmi2CoSimulation, lib.guid.c_str(), lib.resource_uri.c_str()),
              nullptr);
    expect_single_error(importer, "The model is not compiled as a Co-Simulation FMU.");
}

TEST_F(InstantiateTest, MissingMemoryFunctionsOrLoggerAreRefused) {
    // One missing function is enough for the refusal; allocateMemory is still set.
    importer.functions.freeMemory = nullptr;
    EXPECT_EQ(try_instantiate(fmi2ModelExchange, lib.guid.c_str(), lib.resource_uri.c_str()),
              nullptr);
    expect_single_error(importer,
                        "Memory management functions allocateMemory/freeMemory are required.");

    // Without a logger nobody can be told the reason, so the null result is all there is to check.
    // A separate importer is used because the first one has already lost its freeMemory.
    test_importer silent;
    silent.functions.logger = nullptr;
    EXPECT_EQ(lib.fmi2Instantiate("inst", fmi2ModelExchange, lib.guid.c_str(),
                                  lib.resource_uri.c_str(), &silent.functions, fmi2False, fmi2True),
              nullptr);
    EXPECT_EQ(lib.fmi2Instantiate("inst", fmi2ModelExchange, lib.guid.c_str(),
                                  lib.resource_uri.c_str(), nullptr, fmi2False, fmi2True),
              nullptr);
}

TEST_F(InstantiateTest, UnknownFmuTypeIsRefused) {
    EXPECT_EQ(try_instantiate(static_cast<fmi2Type>(2), lib.guid.c_str(), lib.resource_uri.c_str()),
              nullptr);
    // The text is compared character by character, so its spelling here has to match the message
    // in the library.
    expect_single_error(importer,
                        "Valid choises for fmuType are fmi2ModelExchange and fmi2CoSimulation");
}

TEST_F(InstantiateTest, WrongGuidIsRefused) {
    EXPECT_EQ(try_instantiate(fmi2ModelExchange, "00000000000000000000000000000000",
                              lib.resource_uri.c_str()),
              nullptr);
    // Only messages with error status are compared here, so lines of another status would not fail
    // the test. The refusal must still be the last line received, as the category check below
    // relies on it.
    ASSERT_EQ(importer.messages(fmi2Error),
              std::vector<std::string>{
                  "<ModelDescriptionFileInconsistency category=\"error\">The model and the "
                  "description file are not consistent to each other."
                  "</ModelDescriptionFileInconsistency>"});
    EXPECT_EQ(importer.lines.back().category, "ERROR");

    importer.lines.clear();
    // With logging off the GUID is still checked and the instance still refused, but the runtime's
    // message is held back.
    EXPECT_EQ(try_instantiate(fmi2ModelExchange, "", lib.resource_uri.c_str(), fmi2False), nullptr);
    EXPECT_TRUE(importer.lines.empty()) << "logging off: the runtime's message is not shown";
}

TEST_F(InstantiateTest, InvalidResourceLocationsAreRefused) {
    for (const char* uri : {"file://C:/x", "file:///", "file:///a%2", "file:///a%g0/b",
                            "http:///tmp/resources", "file:/tmp/resources", ""}) {
        importer.lines.clear();
        EXPECT_EQ(try_instantiate(fmi2ModelExchange, lib.guid.c_str(), uri), nullptr) << uri;
        expect_single_error(importer, std::string("Invalid fmuResourceLocation <URI:") + uri +
                                          ">. Expected format: "
                                          "'file:///absolute/path/resources'");
    }
}

/* The URI is the importer's text: the refusal shows it as every log line shows text,
 * markup escaped, hash marks doubled, control characters and invalid UTF-8 replaced by
 * U+FFFD, so that the logger never receives bytes an XML or UTF-8 reader rejects. */
TEST_F(InstantiateTest, RefusedResourceLocationIsShownEscaped) {
    // Each pair is the URI and its form in the log. A carriage return becomes the character
    // reference for 13, whose own hash mark is doubled as well, while a tab stays as it is. Two
    // control characters or two invalid bytes give two replacement characters, EF BF BD each, and
    // valid two-byte UTF-8 passes through unchanged.
    const std::pair<const char*, const char*> cases[] = {
        {"http://a<b>&c#d", "http://a&lt;b&gt;&amp;c##d"},
        {"file:/x\ry\nz\tq", "file:/x&##13;y&##10;z\tq"},
        {"file:/\x01\x1f", "file:/\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"file:/\xCA\xFE", "file:/\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"file:/gr\xC3\xBC\xC3\x9F", "file:/gr\xC3\xBC\xC3\x9F"},
    };
    for (const auto& c : cases) {
        importer.lines.clear();
        EXPECT_EQ(try_instantiate(fmi2ModelExchange, lib.guid.c_str(), c.first), nullptr);
        expect_single_error(importer, std::string("Invalid fmuResourceLocation <URI:") + c.second +
                                          ">. Expected format: "
                                          "'file:///absolute/path/resources'");
    }
}

TEST_F(InstantiateTest, ValidResourceLocationsAreAccepted) {
    // The accepted forms include an escaped slash, a path with a drive letter and, once the C++
    // escape is resolved, two slashes followed by a single backslash.
    for (const char* uri :
         {"file:///a%2Fb/", "file:///tmp", "file:///C:/models/unit/resources/", "file://\\x"}) {
        fmi2Component c = try_instantiate(fmi2ModelExchange, lib.guid.c_str(), uri);
        EXPECT_NE(c, nullptr) << uri;
        // Also reached with a null instance if the check above failed; the null component test
        // shows that this is accepted.
        lib.fmi2FreeInstance(c);
    }
    // Logging is on for these instances, so an empty log means that creating and freeing them
    // reports nothing.
    EXPECT_TRUE(importer.lines.empty());
}

/* Every logger call carries the importer's componentEnvironment: while
 * fmi2Instantiate refuses, while it builds the runtime, and afterwards. */
TEST_F(InstantiateTest, LoggerGetsTheComponentEnvironmentOnEveryCall) {
    const std::string uri = lib.resource_uri;
    // The rows refuse at different stages of fmi2Instantiate, so each place that calls the logger
    // there has to pass the environment on; the last row covers a finished instance.
    const struct {
        const char* name;
        int type; /* an int: 2 is no fmi2Type */
        std::string guid;
        std::string uri;
        bool without_memory_functions;
        bool instantiated;
    } cases[] = {
        {"co-simulation", fmi2CoSimulation, lib.guid, uri, false, false},
        {"no memory functions", fmi2ModelExchange, lib.guid, uri, true, false},
        {"unknown type", 2, lib.guid, uri, false, false},
        {"invalid resource location", fmi2ModelExchange, lib.guid, "file:/x", false, false},
        {"wrong GUID", fmi2ModelExchange, "00000000000000000000000000000000", uri, false, false},
        {"instantiated", fmi2ModelExchange, lib.guid, uri, false, true},
    };
    for (const auto& t : cases) {
        // A new importer for each row, so that the expected environment is the address of this
        // object and not that of the fixture's importer.
        test_importer own;
        if (t.without_memory_functions) own.functions.freeMemory = nullptr;
        fmi2Component c = lib.fmi2Instantiate("inst", static_cast<fmi2Type>(t.type), t.guid.c_str(),
                                              t.uri.c_str(), &own.functions, fmi2False, fmi2True);
        EXPECT_EQ(c != nullptr, t.instantiated) << t.name;
        if (c != nullptr) {
            // A successful instantiation logs nothing by itself. This refused mode change produces
            // a line to check; without it the assertion below on a non-empty log would fail for
            // the last row.
            EXPECT_EQ(lib.fmi2ExitInitializationMode(c), fmi2Error);
            lib.fmi2FreeInstance(c);
        }
        ASSERT_FALSE(own.lines.empty()) << t.name;
        for (const logged_line& line : own.lines) {
            EXPECT_EQ(line.environment, &own) << t.name << ": " << line.message;
        }
    }
}

TEST_F(InstantiateTest, FreeInstanceReleasesEveryImporterAllocation) {
    fmi2Component c =
        try_instantiate(fmi2ModelExchange, lib.guid.c_str(), lib.resource_uri.c_str());
    ASSERT_NE(c, nullptr);
    // Proves that the instance does allocate through the importer; otherwise the check in TearDown
    // would pass without showing anything.
    EXPECT_GT(live_importer_allocations(), allocations_before);
    ASSERT_EQ(lib.fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
    ASSERT_EQ(lib.fmi2EnterInitializationMode(c), fmi2OK);
    // Resetting in the middle of initialization replaces the runtime, so the final count covers
    // both what the reset gave up and what it built anew.
    ASSERT_EQ(lib.fmi2Reset(c), fmi2OK);
    lib.fmi2FreeInstance(c);
    /* TearDown checks the count is back where it was. */
}

}  // namespace

/* --- The exception firewall. --- */

/* An importer logger that fails with a C++ exception on its first call. */
int logger_calls = 0;
void throwing_logger(fmi2ComponentEnvironment env, fmi2String instance_name, fmi2Status status,
                     fmi2String category, fmi2String message, ...) {
    // Throws before va_start, so no argument list is left open, and before the line is stored, so
    // the message that caused the exception never reaches the importer's list.
    if (logger_calls++ == 0) throw std::runtime_error("importer logger failed");
    va_list args;
    va_start(args, message);
    char text[1024];
    // Longer messages are cut to 1023 characters plus the terminating zero.
    std::vsnprintf(text, sizeof text, message, args);
    va_end(args);
    // The environment can be cast back because the test importer passes its own address as
    // componentEnvironment.
    static_cast<test_importer*>(env)->lines.push_back({instance_name, status, category, text});
}

TEST_F(NorvaldeTest, ExceptionsStopAtTheBoundaryAndTheInstanceStaysUsable) {
    set_debug_logging({"logLevel3"});
    // The logger is exchanged on a live instance, so the test depends on the instance fetching it
    // from this structure when it logs and not keeping the earlier pointer.
    importer.functions.logger = throwing_logger;
    logger_calls = 0;
    const size_t from = mark();
    // An illegal mode change, used to make the runtime log. The logger throws on that first line,
    // the exception is caught at the FMI boundary, and the report about it is the second call,
    // which is recorded. Hence exactly one line below.
    EXPECT_EQ(lib.fmi2EnterContinuousTimeMode(c), fmi2Error);
    const std::vector<logged_line> lines = since(from);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].status, fmi2Error);
    EXPECT_NE(lines[0].message.find("<Error category=\"error\">Unexpected exception in <value "
                                    "name=\"function\">fmi2EnterContinuousTimeMode</value>: "
                                    "<value name=\"reason\">\"importer logger failed\"</value>"
                                    "</Error>"),
              std::string::npos)
        << lines[0].message;

    /* Traps and the current-instance slot were given back: evaluation works. */
    initialize();
    double der[nx];
    ASSERT_EQ(lib.fmi2SetTime(c, 0.5), fmi2OK);
    ASSERT_EQ(lib.fmi2GetDerivatives(c, der, nx), fmi2OK);
    // A refusal on purpose: its message must arrive in the usual way, which shows that logging
    // works again after the exception.
    EXPECT_EQ(lib.fmi2EnterInitializationMode(c), fmi2Error);
    ASSERT_FALSE(importer.lines.empty());
    EXPECT_EQ(importer.lines.back().message,
              "<FMIState category=\"error\">Can only enter initialization mode after "
              "instantiating the model.</FMIState>");
}

/* An importer logger that fails with a C++ exception on its first warning line. */
void logger_throwing_on_warning(fmi2ComponentEnvironment env, fmi2String instance_name,
                                fmi2Status status, fmi2String category, fmi2String message, ...) {
    // The status is tested first, so logger_calls counts warnings alone and lines of another
    // status are recorded without using up the one throw.
    if (status == fmi2Warning && logger_calls++ == 0) {
        throw std::runtime_error("importer logger failed");
    }
    va_list args;
    va_start(args, message);
    char text[1024];
    std::vsnprintf(text, sizeof text, message, args);
    va_end(args);
    static_cast<test_importer*>(env)->lines.push_back({instance_name, status, category, text});
}

TEST_F(NorvaldeTest, ExceptionInsideAnEvaluationLeavesNoTrapOpen) {
    initialize();
    const double zero = 0.0;
    // The zero is the source of the warning that makes the logger throw in the middle of the
    // derivative evaluation. It is written before the logger is exchanged, so the write itself
    // runs with the normal one.
    ASSERT_EQ(lib.fmi2SetReal(c, &Cu1, 1, &zero), fmi2OK);
    importer.functions.logger = logger_throwing_on_warning;
    logger_calls = 0;
    double der[nx];
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(lib.fmi2GetDerivatives(c, der, nx), fmi2Error);
    // Makes sure that the error came with a warning that reached the logger, and so with the
    // exception, and not from an unrelated failure.
    EXPECT_GE(logger_calls, 1);

    // Puts back the value that the reference parameters use. The derivatives are compared exactly,
    // so a different capacity here would break the match.
    const double capacity = 1.0e7;
    ASSERT_EQ(lib.fmi2SetReal(c, &Cu1, 1, &capacity), fmi2OK);
    ASSERT_EQ(lib.fmi2SetTime(c, 0.125), fmi2OK);
    ASSERT_EQ(lib.fmi2GetDerivatives(c, der, nx), fmi2OK);
    double ref[nx];
    // The start states again, because initialization does not advance them and this test never
    // sets any.
    const double states[nx] = {343.15, 293.15, -0.5, 293.15, -0.5, 293.15, -0.5};
    norvalde_reference_derivatives(norvalde_parameters{}, 0.125, states, ref);
    for (size_t i = 0; i < nx; ++i) EXPECT_EQ(der[i], ref[i]) << i;
    // Standard error was captured before the failing call, so a complaint from that call or from
    // the good evaluation after it would show up here.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "no trap or slot was left behind";
}
