/* HardBlocks driven call by call through the FMI functions: the block without a root
 * after time 4 gives fmi2Error at 4.5 after the runtime's retry, and the same
 * instance evaluates again, correctly, at a point where every block has its root. */
#include <cmath>
#include <vector>

#include "block_model_test.h"

namespace {

constexpr fmi2ValueReference x = 3, a = 5, u = 7, w = 10;

struct HardBlocksTest : BlockModelTest {
    const char* model() const override { return "HardBlocks"; }
};

TEST_F(HardBlocksTest, FailedSolveGivesErrorAndTheInstanceStaysUsable) {
    initialize();
    std::vector<double> der;
    ASSERT_EQ(derivatives_at(1.0, {0.0}, &der), fmi2OK);
    EXPECT_NEAR(real(w), std::sqrt(3.0), 1e-9);
    fmi2Boolean enter = fmi2False, terminate = fmi2False;
    ASSERT_EQ(lib->fmi2CompletedIntegratorStep(c, fmi2True, &enter, &terminate), fmi2OK);
    const size_t from = importer.lines.size();
    EXPECT_EQ(derivatives_at(4.5, {0.0}, &der), fmi2Error);
    const std::vector<std::string> m = messages_since(from);
    ASSERT_FALSE(m.empty());
    EXPECT_EQ(m.back(),
              "<Error category=\"error\">Evaluating the derivatives failed at <value "
              "name=\"t\">        4.5000000000000000E+00</value></Error>");
    ASSERT_EQ(derivatives_at(2.0, {0.0}, &der), fmi2OK);
    EXPECT_NEAR(real(w), std::sqrt(2.0), 1e-9);
    EXPECT_NEAR(real(x), 1.0, 1e-9);
    EXPECT_NEAR(real(a), 1.0, 1e-9);
    const double g = 2.0 + 0.5 * std::sin(2.0);
    EXPECT_NEAR(real(u), g * g, 1e-8);
}

}  // namespace
