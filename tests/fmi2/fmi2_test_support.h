/* fmi2_test_support: the fixture shared by the FMI tests: the Norvalde unit loaded
 * once per process, one importer and one instance per test, the model's value
 * references and small helpers for captured logger lines. */
#ifndef FMI2_TEST_SUPPORT_H
#define FMI2_TEST_SUPPORT_H

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "test_importer.h"

namespace norvalde {
constexpr fmi2ValueReference pi = 0, Cu1 = 1, Td0 = 7, Tu0 = 8, Cd = 25;
constexpr fmi2ValueReference der_Td = 54, Td = 61, Tu1 = 62, x1 = 63, Te = 68, Qd = 75;
constexpr fmi2ValueReference log_level = 0x10000020, N = 0x10000028;
constexpr fmi2ValueReference enforce_bounds = 0x2000002B, runtime_log_to_file = 0x20000032;
constexpr fmi2ValueReference negated = 0x08000000;
constexpr size_t nx = 7;
constexpr int n_z = 106;
}  // namespace norvalde

inline fmu_library& norvalde_library() {
    static fmu_library lib("Norvalde");
    return lib;
}

/* Lines whose message contains text. */
inline size_t count_lines(const test_importer& importer, const std::string& text) {
    size_t n = 0;
    for (const logged_line& line : importer.lines) {
        if (line.message.find(text) != std::string::npos) ++n;
    }
    return n;
}

struct NorvaldeTest : ::testing::Test {
    fmu_library& lib = norvalde_library();
    test_importer importer;
    fmi2Component c = nullptr;

    void SetUp() override {
        c = instantiate(lib, importer);
        ASSERT_NE(c, nullptr);
    }
    void TearDown() override {
        if (c != nullptr) lib.fmi2FreeInstance(c);
    }

    /* Setup (no tolerance, start 0, stop time if given), initialization and the
     * initial event, ending in continuous-time mode. */
    void initialize(double stop_time = 0.0) {
        ASSERT_EQ(lib.fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, stop_time > 0.0, stop_time),
                  fmi2OK);
        ASSERT_EQ(lib.fmi2EnterInitializationMode(c), fmi2OK);
        ASSERT_EQ(lib.fmi2ExitInitializationMode(c), fmi2OK);
        fmi2EventInfo info{};
        ASSERT_EQ(lib.fmi2NewDiscreteStates(c, &info), fmi2OK);
        ASSERT_FALSE(info.newDiscreteStatesNeeded);
        ASSERT_EQ(lib.fmi2EnterContinuousTimeMode(c), fmi2OK);
    }

    /* The lines received from here on, without the runtime header line that precedes
     * the first shown line of a log. */
    size_t mark() const { return importer.lines.size(); }
    std::vector<logged_line> since(size_t from) const {
        std::vector<logged_line> out;
        for (size_t i = from; i < importer.lines.size(); ++i) {
            if (importer.lines[i].message.rfind("<ZUNRuntime>", 0) != 0) {
                out.push_back(importer.lines[i]);
            }
        }
        return out;
    }
    std::vector<std::string> messages_since(size_t from) const {
        std::vector<std::string> out;
        for (const logged_line& line : since(from)) out.push_back(line.message);
        return out;
    }

    void set_debug_logging(std::vector<fmi2String> categories, fmi2Boolean on = fmi2True) {
        ASSERT_EQ(lib.fmi2SetDebugLogging(c, on, categories.size(), categories.data()), fmi2OK);
    }
};

#endif
