/* Failed evaluations through the FMI functions, on the BouncingBall test unit whose
 * assertions can fail: the derivative read rolls back to the last accepted values
 * and retries once; a failure that survives the rollback is an error, and the unit
 * recovers as soon as the cause is gone. */
#include "fmi2_test_support.h"

namespace {

// Brings the unit to one accepted step at t = 0.25, then breaks an assertion by writing a bad
// value and reads the derivatives. In the first test the bad value is the discrete bounces, which
// the rollback replaces, so the retry succeeds. In the second it is g, which the rollback leaves
// as it was set, so the second attempt fails as well. Both tests note the log length just before
// the failing read and compare only the messages that follow.
constexpr fmi2ValueReference g = 1, bounces = 0x1000000F;

struct BouncingBallTest : ::testing::Test {
    // The local static is built on the first call and shared by the tests, while the importer and
    // the instance are new for each test.
    static fmu_library& library() {
        static fmu_library lib("BouncingBall");
        return lib;
    }
    fmu_library& lib = library();
    test_importer importer;
    fmi2Component c = nullptr;

    /* Initialized, in continuous-time mode, with one accepted step at t = 0.25. */
    void SetUp() override {
        c = instantiate(lib, importer);
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(lib.fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
        ASSERT_EQ(lib.fmi2EnterInitializationMode(c), fmi2OK);
        ASSERT_EQ(lib.fmi2ExitInitializationMode(c), fmi2OK);
        fmi2EventInfo info{};
        ASSERT_EQ(lib.fmi2NewDiscreteStates(c, &info), fmi2OK);
        ASSERT_EQ(lib.fmi2EnterContinuousTimeMode(c), fmi2OK);
        const double x[2] = {0.7, -2.0};
        double der[2];
        ASSERT_EQ(lib.fmi2SetTime(c, 0.25), fmi2OK);
        ASSERT_EQ(lib.fmi2SetContinuousStates(c, x, 2), fmi2OK);
        ASSERT_EQ(lib.fmi2GetDerivatives(c, der, 2), fmi2OK);
        fmi2Boolean enter = fmi2False, terminate = fmi2False;
        // Accepting the step fixes the values a later rollback returns to, among them bounces = 0.
        // Without this call the tests would have no accepted step at 0.25 to fall back on.
        ASSERT_EQ(lib.fmi2CompletedIntegratorStep(c, fmi2True, &enter, &terminate), fmi2OK);
    }
    void TearDown() override {
        // TearDown also runs when an assertion in SetUp has stopped it, so c can still be null
        // here.
        if (c != nullptr) lib.fmi2FreeInstance(c);
    }
    std::vector<std::string> messages_since(size_t from) const {
        std::vector<std::string> out;
        for (size_t i = from; i < importer.lines.size(); ++i) {
            // rfind with position 0 matches only at the start of the message. Header lines are
            // dropped, so the expected lists hold whether or not a header was logged.
            if (importer.lines[i].message.rfind("<ZUNRuntime>", 0) != 0) {
                out.push_back(importer.lines[i].message);
            }
        }
        return out;
    }
};

TEST_F(BouncingBallTest, FailedEvaluationIsRetriedFromTheLastAcceptedValues) {
    const fmi2Integer minus_one = -1;
    ASSERT_EQ(lib.fmi2SetInteger(c, &bounces, 1, &minus_one), fmi2OK);
    const size_t from = importer.lines.size();
    double der[2] = {0.0, 0.0};
    ASSERT_EQ(lib.fmi2GetDerivatives(c, der, 2), fmi2OK);
    EXPECT_EQ(der[0], -2.0);
    EXPECT_EQ(der[1], -9.81);
    // The failed attempt logs the assertion and then the retry warning. No error line follows,
    // because the second attempt succeeds and the call returns fmi2OK.
    EXPECT_EQ(messages_since(from),
              (std::vector<std::string>{
                  "<AssertionError category=\"warning\"><value name=\"msg\">\"The bounce count "
                  "must not be negative\"</value></AssertionError>",
                  "<Warning category=\"warning\">Evaluating the derivatives failed at <value "
                  "name=\"t\">        2.5000000000000000E-01</value>, retrying with restored "
                  "values.</Warning>"}));
    // The start value -5 differs from both the -1 written above and the expected 0, so a read that
    // stored nothing would be noticed.
    fmi2Integer n = -5;
    ASSERT_EQ(lib.fmi2GetInteger(c, &bounces, 1, &n), fmi2OK);
    EXPECT_EQ(n, 0) << "the discrete variable came back from the last accepted step";
}

TEST_F(BouncingBallTest, PersistentFailureIsAnErrorAndTheUnitRecovers) {
    const double negative = -1.0;
    ASSERT_EQ(lib.fmi2SetReal(c, &g, 1, &negative), fmi2OK);
    const size_t from = importer.lines.size();
    // The 5.0 values are markers: a call that returns fmi2Error must leave the caller's array
    // untouched.
    double der[2] = {5.0, 5.0};
    EXPECT_EQ(lib.fmi2GetDerivatives(c, der, 2), fmi2Error);
    EXPECT_EQ(der[0], 5.0);
    EXPECT_EQ(der[1], 5.0);
    const std::string assertion =
        "<AssertionError category=\"warning\"><value name=\"msg\">\"Gravity g must be "
        "positive\"</value></AssertionError>";
    // The assertion appears twice, once for the first attempt and once for the retry, and only
    // then comes the error.
    EXPECT_EQ(messages_since(from),
              (std::vector<std::string>{
                  assertion,
                  "<Warning category=\"warning\">Evaluating the derivatives failed at <value "
                  "name=\"t\">        2.5000000000000000E-01</value>, retrying with restored "
                  "values.</Warning>",
                  assertion,
                  "<Error category=\"error\">Evaluating the derivatives failed at <value "
                  "name=\"t\">        2.5000000000000000E-01</value></Error>"}));

    // Setting g back is enough: the same instance evaluates again without a reset or a new
    // initialization.
    const double earth = 9.81;
    ASSERT_EQ(lib.fmi2SetReal(c, &g, 1, &earth), fmi2OK);
    ASSERT_EQ(lib.fmi2GetDerivatives(c, der, 2), fmi2OK);
    EXPECT_EQ(der[0], -2.0);
    EXPECT_EQ(der[1], -9.81);
}

}  // namespace
