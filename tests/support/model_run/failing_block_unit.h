/* failing_block_unit: the fixture of the model runs that drive a block which cannot
 * converge through the FMI functions of its unit (HardBlocks with w_mean = 0.5, the
 * Newton solver; ColebrookPipe with Q_amp = 0.01499, the Brent method). The
 * derivative read reports the solver's failure, retries once from the last accepted
 * values, fails again and returns fmi2Error; the instance then solves at a point where
 * the root exists. */
#ifndef FAILING_BLOCK_UNIT_H
#define FAILING_BLOCK_UNIT_H

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "test_importer.h"

/* An instance of a unit with one parameter changed, initialized at t = 0, in
 * continuous-time mode with one accepted step at t_step. */
struct FailingBlockUnit : ::testing::Test {
    /* The unit of a model identifier, loaded at its first use and kept. */
    static fmu_library& library(const char* unit) {
        static std::map<std::string, std::unique_ptr<fmu_library>> units;
        std::unique_ptr<fmu_library>& u = units[unit];
        if (!u) u = std::make_unique<fmu_library>(unit);
        return *u;
    }
    fmu_library* lib = nullptr;
    test_importer importer;
    fmi2Component c = nullptr;
    size_t nx = 0;

    void start(const char* unit, fmi2ValueReference parameter, double value, size_t states,
               double t_step) {
        lib = &library(unit);
        nx = states;
        c = instantiate(*lib, importer);
        ASSERT_NE(c, nullptr);
        ASSERT_EQ(lib->fmi2SetReal(c, &parameter, 1, &value), fmi2OK);
        ASSERT_EQ(lib->fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
        ASSERT_EQ(lib->fmi2EnterInitializationMode(c), fmi2OK);
        ASSERT_EQ(lib->fmi2ExitInitializationMode(c), fmi2OK);
        fmi2EventInfo info{};
        do {
            ASSERT_EQ(lib->fmi2NewDiscreteStates(c, &info), fmi2OK);
        } while (info.newDiscreteStatesNeeded);
        ASSERT_EQ(lib->fmi2EnterContinuousTimeMode(c), fmi2OK);
        ASSERT_EQ(lib->fmi2SetTime(c, t_step), fmi2OK);
        std::vector<double> der(nx);
        ASSERT_EQ(lib->fmi2GetDerivatives(c, der.data(), nx), fmi2OK);
        fmi2Boolean enter = fmi2False, terminate = fmi2False;
        ASSERT_EQ(lib->fmi2CompletedIntegratorStep(c, fmi2True, &enter, &terminate), fmi2OK);
    }
    void TearDown() override {
        if (c != nullptr) lib->fmi2FreeInstance(c);
    }
    fmi2Status derivatives_at(double t) {
        std::vector<double> der(nx);
        EXPECT_EQ(lib->fmi2SetTime(c, t), fmi2OK);
        return lib->fmi2GetDerivatives(c, der.data(), nx);
    }
    /* The captured messages from line `from` on, without the reports of the iterates
     * the solver tried ("RangeError" of the checked square root and
     * "IllegalResidualOutput" with its vectors): those follow KINSOL's own path; nor
     * the runtime's header line, which comes with the first line shown. In
     * the norm line of a KINSOL report the residual norm and the step length, which
     * are KINSOL's too, read "x". */
    std::vector<std::string> messages_since(size_t from) const {
        std::vector<std::string> out;
        bool in_illegal = false;
        for (size_t i = from; i < importer.lines.size(); ++i) {
            const std::string& m = importer.lines[i].message;
            if (m.find("<IllegalResidualOutput ") != std::string::npos) in_illegal = true;
            const bool skip = in_illegal || m.find("<RangeError ") != std::string::npos ||
                              m.find("<ZUNRuntime>") != std::string::npos;
            if (m.find("</IllegalResidualOutput>") != std::string::npos) in_illegal = false;
            static const std::regex norms(
                "<value name=\"functionL2Norm\">[^<]*</value>, <value "
                "name=\"scaledStepLength\">[^<]*</value>");
            if (!skip)
                out.push_back(std::regex_replace(m, norms,
                                                 "<value name=\"functionL2Norm\">x</value>, <value "
                                                 "name=\"scaledStepLength\">x</value>"));
        }
        return out;
    }
};

#endif
