/* Enumeration options set out of their range map as the runtime's option copy says,
 * seen where the Newton solver reports the options it runs with ("SolverOptions" at
 * the first solve, log level 4), on PumpNetwork through fmi2sim. Values inside the
 * range are kept; values outside fall back to the defaults, so such a run is the
 * default run byte for byte. */
#include <gtest/gtest.h>

#include <algorithm>

#include "sim_process.h"

namespace {

struct option_case {
    const char* parameter;
    const char* shown; /* name in the SolverOptions node */
    const char* outside;
    const char* outside_maps_to;
    const char* inside;
};

const option_case cases[] = {
    {"_nle_solver_exit_criterion", "solver_exit_criterion", "7", "3", "2"},
    {"_residual_equation_scaling", "residual_equation_scaling", "-1", "1", "4"},
    {"_nle_jacobian_calculation_mode", "jacobian_calculation_mode", "42", "0", "9"},
    {"_nle_jacobian_update_mode", "jacobian_update_mode", "5", "2", "1"},
    {"_iteration_variable_scaling", "iteration_variable_scaling", "9", "1", "2"},
    {"_nle_active_bounds_mode", "active_bounds_mode", "3", "0", "1"},
};

std::string shown_line(const char* name, const char* value) {
    return std::string("[fmi2OK] INFO PumpNetwork:            <value name=\"") + name + "\">" +
           value + "</value>";
}

sim_result run(const scratch_dir& dir, const std::string& csv, bool outside) {
    std::vector<std::string> args = {
        built_fmu("PumpNetwork"), "--stop-time", "3600", "--log-level", "4", "--output", csv};
    for (const option_case& c : cases) {
        args.push_back("--set");
        args.push_back(std::string(c.parameter) + "=" + (outside ? c.outside : c.inside));
    }
    return run_fmi2sim(args, dir);
}

TEST(OptionMapping, OutOfRangeEnumerationsFallBackToTheirDefaults) {
    scratch_dir dir;
    const sim_result r = run(dir, dir.file("outside.csv"), true);
    ASSERT_EQ(r.exit_status, 0) << r.err.substr(0, 4000);
    const std::vector<std::string> err = split_lines(r.err);
    for (const option_case& c : cases) {
        const std::string line = shown_line(c.shown, c.outside_maps_to);
        EXPECT_NE(std::find(err.begin(), err.end(), line), err.end()) << line;
    }
    /* The defaults: the same simulation as without the options. */
    const sim_result d = run_fmi2sim(
        {built_fmu("PumpNetwork"), "--stop-time", "3600", "--output", dir.file("default.csv")},
        dir);
    ASSERT_EQ(d.exit_status, 0) << d.err;
    EXPECT_EQ(read_file(dir.file("outside.csv")), read_file(dir.file("default.csv")));
}

TEST(OptionMapping, InRangeEnumerationsAreKept) {
    scratch_dir dir;
    const sim_result r = run(dir, dir.file("inside.csv"), false);
    ASSERT_EQ(r.exit_status, 0) << r.err.substr(0, 4000);
    const std::vector<std::string> err = split_lines(r.err);
    for (const option_case& c : cases) {
        const std::string line = shown_line(c.shown, c.inside);
        EXPECT_NE(std::find(err.begin(), err.end(), line), err.end()) << line;
    }
}

}  // namespace
