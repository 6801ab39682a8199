/* DistrictHeating through fmi2sim: at every output instant the plant's flow and the
 * far end's head against the line solved by shooting at that instant's plant head,
 * and the delivered volume E against Simpson's rule on the shooting flows; on the
 * dense path, the sparse path and the automatic choice, for N = 50 and N = 800. The
 * runs with the sparse path logged say which path the block took. */
#include <cmath>
#include <string>
#include <vector>

#include "block_model_test.h"
#include "district_heating.h"

namespace {

const double Hmax = 100.0, period = 100.0;

double plant_head(double t) {
    return Hmax * (0.75 + 0.25 * std::sin(6.283185307179586 * t / period));
}

struct line_state {
    double q_plant;
    double p_end;
};

line_state shoot(int n, double t) {
    district_heating_network net(n);
    net.H0 = plant_head(t);
    const std::vector<double> p = net.solve_by_shooting();
    return {district_heating_network::flow(net.H0 - p[0], net.k(1)), p[n - 1]};
}

struct path_case {
    int n;
    const char* name;
    std::vector<std::string> settings;
    double stop_time;
    bool sparse;
};

class DistrictHeatingSimulation : public ::testing::TestWithParam<path_case> {};

TEST_P(DistrictHeatingSimulation, FlowsAndHeadsMatchTheShootingSolution) {
    const path_case c = GetParam();
    std::vector<std::string> args = {"--stop-time", std::to_string(c.stop_time),
                                     "--output-interval", "1", "--variables", "q_plant,p_end,E",
                                     "--log-level", "4"};
    for (const auto& s : c.settings) {
        args.push_back("--set");
        args.push_back(s);
    }
    const std::string model = "DistrictHeating" + std::to_string(c.n);
    const simulation sim = simulate(model, args);
    ASSERT_EQ(sim.result.exit_status, 0) << sim.result.err.substr(0, 2000);
    const auto t = sim.column("time"), q = sim.column("q_plant"), pe = sim.column("p_end"),
               E = sim.column("E");
    ASSERT_EQ(t.size(), static_cast<size_t>(c.stop_time) + 1);
    for (size_t row = 0; row < t.size(); ++row) {
        const line_state ref = shoot(c.n, t[row]);
        EXPECT_NEAR(q[row], ref.q_plant, 1e-5 * ref.q_plant) << t[row];
        EXPECT_NEAR(pe[row], ref.p_end, 1e-5 * Hmax) << t[row];
    }
    const int m = 100;  // Simpson's rule on [0, stop]
    const double h = c.stop_time / m;
    double volume = 0.0;
    for (int i = 0; i <= m; ++i)
        volume += (i == 0 || i == m ? 1 : (i % 2 ? 4 : 2)) * shoot(c.n, i * h).q_plant;
    volume *= h / 3;
    EXPECT_NEAR(E.back(), volume, 1e-4 * volume);
    const std::string marker = "<SparseJacobian>Sparse factorization of <value name=\"block\">heads";
    EXPECT_EQ(sim.result.out.find(marker) != std::string::npos ||
                  sim.result.err.find(marker) != std::string::npos,
              c.sparse);
}

const std::string dense = "_block_solver_experimental_mode=16384";
const std::string sparse = "_block_solver_experimental_mode=32768";
const std::string compressed = "_nle_jacobian_calculation_mode=9";

}  // namespace

/* The dense run at N = 800 is short: it needs a new Jacobian at almost every step,
 * each an LU of order 800. */
INSTANTIATE_TEST_SUITE_P(
    Paths, DistrictHeatingSimulation,
    ::testing::Values(path_case{50, "automatic", {}, 100, false},
                      path_case{50, "dense", {dense}, 100, false},
                      path_case{50, "sparse", {sparse}, 100, true},
                      path_case{800, "automatic", {}, 100, true},
                      path_case{800, "sparse", {sparse}, 100, true},
                      path_case{800, "dense", {dense, compressed}, 10, false}),
    [](const ::testing::TestParamInfo<path_case>& info) {
        return std::string(info.param.name) + std::to_string(info.param.n);
    });
