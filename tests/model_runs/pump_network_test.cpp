/* PumpNetwork through fmi2sim over one day of its fill-and-drain cycle, against the
 * network solved independently: the pump and pipe laws inverted in closed form, the
 * header head found by bisection (the pump flow falls and the pipe flows rise with
 * it), ideal check valves, and the tank level integrated by classical RK4.
 *
 * Enumeration options set out of their range map as the runtime's option copy says,
 * seen where the Newton solver reports the options it runs with ("SolverOptions" at
 * the first solve, log level 4). Values inside the range are kept; values outside fall
 * back to the defaults, so such a run is the default run byte for byte. */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "sim_process.h"

namespace {

/* The model's parameter values. */
constexpr double H0 = 40.0, k_p = 2000.0, k_lin = 10.0, A = 50.0, C_d = 0.02;
constexpr double k[3] = {20000.0, 40000.0, 80000.0}, c[3] = {2.0, 8.0, 14.0};
constexpr double s_mean = 0.85, s_amp = 0.15, period = 21600.0;
constexpr double two_pi = 6.283185307179586;

double speed(double t) { return s_mean + s_amp * std::sin(two_pi * t / period); }

struct network {
    double H = 0.0, Q_p = 0.0, Q[3] = {0.0, 0.0, 0.0};
};

/* Pipe i carries nothing while its valve is closed (head below the cracking head),
 * else the positive root of (k |Q| + k_lin) Q = H - h - c. */
double pipe_flow(int i, double H, double h) {
    const double d = H - h - c[i];
    if (d <= 0.0) return 0.0;
    return (-k_lin + std::sqrt(k_lin * k_lin + 4.0 * k[i] * d)) / (2.0 * k[i]);
}

/* The network at level h and speed s: bisection on H in [h, s^2 H0] of
 * Q_p(H) - sum Q[i](H), which falls strictly, to the last representable step.
 * Without pipe 3 when with_pipe3 is false. */
network solve(double h, double s, bool with_pipe3 = true) {
    auto pump_flow = [&](double H) { return std::sqrt(std::fmax(0.0, s * s * H0 - H) / k_p); };
    double lo = h, hi = s * s * H0;
    for (int it = 0; it < 200; ++it) {
        const double mid = 0.5 * (lo + hi);
        if (mid == lo || mid == hi) break;
        double q = 0.0;
        for (int i = 0; i < (with_pipe3 ? 3 : 2); ++i) q += pipe_flow(i, mid, h);
        (pump_flow(mid) - q > 0.0 ? lo : hi) = mid;
    }
    network n;
    n.H = 0.5 * (lo + hi);
    n.Q_p = pump_flow(n.H);
    for (int i = 0; i < 3; ++i) n.Q[i] = pipe_flow(i, n.H, h);
    return n;
}

double level_rate(double t, double h) {
    const network n = solve(h, speed(t));
    return (n.Q[0] + n.Q[1] + n.Q[2] - C_d * std::sqrt(h)) / A;
}

/* Level h and pumped volume V every `every` seconds from h = 5, V = 0, with RK4 of
 * step dt, and the instants valve 3 opens or closes. The head margin of valve 3 has
 * a kink where the valve opens; its crossing is interpolated linearly on the smooth
 * margin of the network without pipe 3, which has the same root. */
struct reference {
    std::vector<double> h, V, valve3_switches;
};

reference integrate(double dt, double every, double stop) {
    reference r;
    double h = 5.0, V = 0.0, t = 0.0;
    r.h.push_back(h);
    r.V.push_back(V);
    const long per_sample = std::lround(every / dt), samples = std::lround(stop / every);
    auto margin_without_pipe3 = [](double t, double h) {
        return solve(h, speed(t), false).H - h - c[2];
    };
    double margin = margin_without_pipe3(0.0, h);
    for (long s = 1; s <= samples; ++s) {
        for (long j = 0; j < per_sample; ++j) {
            const double k1 = level_rate(t, h);
            const double k2 = level_rate(t + 0.5 * dt, h + 0.5 * dt * k1);
            const double k3 = level_rate(t + 0.5 * dt, h + 0.5 * dt * k2);
            const double k4 = level_rate(t + dt, h + dt * k3);
            /* V' = Q_p with the stage levels of h */
            const double q1 = solve(h, speed(t)).Q_p;
            const double q2 = solve(h + 0.5 * dt * k1, speed(t + 0.5 * dt)).Q_p;
            const double q3 = solve(h + 0.5 * dt * k2, speed(t + 0.5 * dt)).Q_p;
            const double q4 = solve(h + dt * k3, speed(t + dt)).Q_p;
            h += dt / 6.0 * (k1 + 2.0 * k2 + 2.0 * k3 + k4);
            V += dt / 6.0 * (q1 + 2.0 * q2 + 2.0 * q3 + q4);
            t += dt;
            const double m = margin_without_pipe3(t, h);
            if ((m > 0.0) != (margin > 0.0)) r.valve3_switches.push_back(t - dt * m / (m - margin));
            margin = m;
        }
        r.h.push_back(h);
        r.V.push_back(V);
    }
    return r;
}

/* One day with RK4 of step 2 s: halving the step changes h by less than 1e-9 m. */
const reference& day() {
    static const reference r = integrate(2.0, 600.0, 86400.0);
    return r;
}

TEST(PumpNetwork, OneDayOfFillAndDrainAgainstTheNetworkSolvedByBisection) {
    scratch_dir dir;
    const std::string csv = dir.file("pump.csv");
    const sim_result r = run_fmi2sim(
        {built_fmu("PumpNetwork"), "--stop-time", "86400", "--output-interval", "600",
         "--tolerance", "1e-8", "--variables", "h,V,Q_p,Q[1],Q[2],Q[3],H,s", "--output", csv},
        dir);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const csv_table t = parse_csv(read_file(csv));
    const reference& ref = day();

    /* The block at every row: the flows and the head of the network at the level and
     * speed of that row, except within 1e-6 m of a cracking head where the model's
     * valve may still hold its state until the event. */
    size_t grid_rows = 0, solved_rows = 0;
    double max_h_error = 0.0;
    for (const auto& row : t.rows) {
        const double time = row[0], h = row[1], V = row[2];
        EXPECT_NEAR(row[8], speed(time), 1e-15);
        const network n = solve(h, speed(time));
        bool near_crack = false;
        for (int i = 0; i < 3; ++i) near_crack |= std::fabs(n.H - h - c[i]) < 1e-6;
        if (!near_crack) {
            ++solved_rows;
            EXPECT_NEAR(row[3], n.Q_p, 1e-10) << "t = " << time;
            for (int i = 0; i < 3; ++i) EXPECT_NEAR(row[4 + i], n.Q[i], 1e-10) << "t = " << time;
            EXPECT_NEAR(row[7], n.H, 1e-7) << "t = " << time;
        }
        /* the integration at the output instants */
        const double sample = time / 600.0;
        if (sample == std::round(sample)) {
            const size_t s = static_cast<size_t>(sample);
            ++grid_rows;
            max_h_error = std::fmax(max_h_error, std::fabs(h - ref.h[s]));
            EXPECT_NEAR(h, ref.h[s], 2e-5) << "t = " << time;
            EXPECT_NEAR(V, ref.V[s], 1e-6 * ref.V[s] + 1e-9) << "t = " << time;
        }
    }
    EXPECT_GE(grid_rows, 145u);
    EXPECT_GE(solved_rows, 145u);
    RecordProperty("max_level_error_m", std::to_string(max_h_error));

    /* A fill-and-drain cycle: the level rises above 7 m and falls back below 5.2 m. */
    const auto levels = t.values("h");
    EXPECT_GT(*std::max_element(levels.begin(), levels.end()), 7.0);
    EXPECT_LT(*std::min_element(levels.begin() + 1, levels.end()), 5.2);

    /* Valve 3 closes and opens twice in each of the four pump cycles: those are the
     * unit's events, at the instants of the reference. A closing valve can be
     * followed within a microsecond by a second event at which nothing changes (the
     * restarted integrator sees the indicator of the closed valve at its root); such
     * a pair counts once. */
    std::vector<double> events;
    for (double e : event_times(t))
        if (events.empty() || e - events.back() > 1e-6) events.push_back(e);
    ASSERT_EQ(ref.valve3_switches.size(), 8u);
    ASSERT_EQ(events.size(), ref.valve3_switches.size());
    for (size_t i = 0; i < events.size(); ++i)
        EXPECT_NEAR(events[i], ref.valve3_switches[i], 0.01) << "event " << i;
}

/* The flows stay inside their declared bounds, and a closed valve carries nothing. */
TEST(PumpNetwork, FlowsStayInsideTheirBoundsAndClosedValvesCarryNothing) {
    scratch_dir dir;
    const std::string csv = dir.file("pump.csv");
    const sim_result r =
        run_fmi2sim({built_fmu("PumpNetwork"), "--stop-time", "86400", "--output-interval", "60",
                     "--variables", "h,Q_p,Q[1],Q[2],Q[3],H", "--output", csv},
                    dir);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const csv_table t = parse_csv(read_file(csv));
    size_t closed_rows = 0;
    for (const auto& row : t.rows) {
        EXPECT_GE(row[2], 0.0);
        EXPECT_LE(row[2], 0.5);
        for (int i = 0; i < 3; ++i) {
            EXPECT_GE(row[3 + i], -0.05);
            EXPECT_LE(row[3 + i], 0.5);
            if (row[6] - row[1] - c[i] < -1e-6) {
                ++closed_rows;
                EXPECT_NEAR(row[3 + i], 0.0, 1e-12) << "t = " << row[0] << ", pipe " << i + 1;
            }
        }
    }
    EXPECT_GT(closed_rows, 100u);
}

/* The block's flows at every row of a day, against the network solved at that row's
 * level and time, with the solver's strategies changed through its option
 * parameters. */
struct strategy {
    const char* name;
    std::vector<std::string> sets;
};

class PumpNetworkStrategies : public ::testing::TestWithParam<strategy> {};

TEST_P(PumpNetworkStrategies, EveryRowHoldsTheNetworkSolution) {
    scratch_dir dir;
    const std::string csv = dir.file("pump.csv");
    std::vector<std::string> args = {built_fmu("PumpNetwork"), "--stop-time", "86400",
                                     "--output-interval", "300", "--variables",
                                     "h,Q_p,Q[1],Q[2],Q[3],H", "--output", csv};
    for (const std::string& set : GetParam().sets) {
        args.push_back("--set");
        args.push_back(set);
    }
    const sim_result r = run_fmi2sim(args, dir);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const csv_table t = parse_csv(read_file(csv));
    ASSERT_GE(t.rows.size(), 289u);
    size_t checked = 0;
    for (const auto& row : t.rows) {
        const network n = solve(row[1], speed(row[0]));
        bool near_crack = false;
        for (int i = 0; i < 3; ++i) near_crack |= std::fabs(n.H - row[1] - c[i]) < 1e-6;
        if (near_crack) continue;
        ++checked;
        EXPECT_NEAR(row[2], n.Q_p, 1e-10) << "t = " << row[0];
        for (int i = 0; i < 3; ++i) EXPECT_NEAR(row[3 + i], n.Q[i], 1e-10) << "t = " << row[0];
    }
    EXPECT_GE(checked, 280u);
}

INSTANTIATE_TEST_SUITE_P(
    Options, PumpNetworkStrategies,
    ::testing::Values(
        strategy{"FullJacobianEveryIteration", {"_nle_jacobian_update_mode=0"}},
        strategy{"Broyden", {"_nle_jacobian_update_mode=1"}},
        strategy{"CentralDifferences", {"_nle_jacobian_calculation_mode=1"}},
        strategy{"CompressedDifferences", {"_nle_jacobian_calculation_mode=9"}},
        strategy{"NoResidualScaling", {"_residual_equation_scaling=0"}},
        strategy{"Equilibration", {"_use_jacobian_equilibration=true"}},
        strategy{"HeuristicVariableScaling", {"_iteration_variable_scaling=2"}},
        strategy{"ResidualExitCriterion", {"_nle_solver_exit_criterion=2"}},
        strategy{"NoRestartFromLastStep", {"_nle_solver_use_last_integrator_step=false"}},
        strategy{"SteepestDescentAtActiveBounds", {"_nle_active_bounds_mode=1"}}),
    [](const ::testing::TestParamInfo<strategy>& info) { return info.param.name; });


/* --- Options of the Newton solver set as parameters. --- */

struct option_case {
    const char* parameter;
    const char* shown; /* name in the SolverOptions node */
    const char* outside;
    const char* outside_maps_to;
    const char* inside;
};

const option_case option_cases[] = {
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

sim_result run_with_options(const scratch_dir& dir, const std::string& csv, bool outside) {
    std::vector<std::string> args = {
        built_fmu("PumpNetwork"), "--stop-time", "3600", "--log-level", "4", "--output", csv};
    for (const option_case& c : option_cases) {
        args.push_back("--set");
        args.push_back(std::string(c.parameter) + "=" + (outside ? c.outside : c.inside));
    }
    return run_fmi2sim(args, dir);
}

TEST(OptionMapping, OutOfRangeEnumerationsFallBackToTheirDefaults) {
    scratch_dir dir;
    const sim_result r = run_with_options(dir, dir.file("outside.csv"), true);
    ASSERT_EQ(r.exit_status, 0) << r.err.substr(0, 4000);
    const std::vector<std::string> err = split_lines(r.err);
    for (const option_case& c : option_cases) {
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
    const sim_result r = run_with_options(dir, dir.file("inside.csv"), false);
    ASSERT_EQ(r.exit_status, 0) << r.err.substr(0, 4000);
    const std::vector<std::string> err = split_lines(r.err);
    for (const option_case& c : option_cases) {
        const std::string line = shown_line(c.shown, c.inside);
        EXPECT_NE(std::find(err.begin(), err.end(), line), err.end()) << line;
    }
}

}  // namespace
