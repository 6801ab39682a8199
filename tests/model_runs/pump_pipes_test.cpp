/* PumpPipes through fmi2sim over two fill-and-drain cycles: at every output instant
 * the flows and the pump head against the network solved independently here (each
 * pipe's flow in closed form for a given head, the head by bisection), the check
 * valves opening and closing, and the tank level against a reference integration
 * (classical Runge-Kutta on the same independent network). */
#include <cmath>
#include <string>
#include <vector>

#include "reference_integration.h"
#include "block_model_test.h"

namespace {

const double kp = 50.0, k[3] = {100.0, 150.0, 200.0}, c_leak = 0.01, rise[3] = {1.0, 3.0, 4.0};
const double area = 5.0, c_out = 0.05, Hmax = 12.0, period = 200.0;

struct network {
    double q[3];
    double H;
};

/* k q^2 + c q = max(H - h - z, 0) for q >= 0. */
double pipe_flow(int i, double H, double h) {
    const double m = std::fmax(H - h - rise[i], 0.0);
    return (-c_leak + std::sqrt(c_leak * c_leak + 4.0 * k[i] * m)) / (2.0 * k[i]);
}

network solve_network(double t, double h) {
    const double H0 = Hmax * (0.5 + 0.5 * std::sin(6.283185307179586 * t / period));
    double lo = 0.0, hi = 100.0;  // g(H) = H - H0 + kp Q(H)^2 increases with H
    for (int it = 0; it < 200; ++it) {
        const double mid = 0.5 * (lo + hi);
        double Q = 0.0;
        for (int i = 0; i < 3; ++i) Q += pipe_flow(i, mid, h);
        (mid - H0 + kp * Q * Q > 0 ? hi : lo) = mid;
    }
    network n;
    n.H = 0.5 * (lo + hi);
    for (int i = 0; i < 3; ++i) n.q[i] = pipe_flow(i, n.H, h);
    return n;
}

double dhdt(double t, double h) {
    const network n = solve_network(t, h);
    return (n.q[0] + n.q[1] + n.q[2] - c_out * std::sqrt(std::fmax(h, 0.0))) / area;
}

}  // namespace

TEST(PumpPipesSimulation, FlowsHeadAndLevelMatchTheIndependentNetwork) {
    const simulation sim = simulate("PumpPipes", {"--stop-time", "400",
                                      "--output-interval", "5", "--tolerance", "1e-9",
                                      "--variables", "h,q1,q2,q3,H"});
    const sim_result& r = sim.result;
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const csv_table& tab = sim.table;
    const auto t = tab.values("time"), h = tab.values("h"), H = tab.values("H");
    const std::vector<double> q[3] = {tab.values("q1"), tab.values("q2"), tab.values("q3")};
    ASSERT_EQ(t.size(), 81u);
    int closed[3] = {0, 0, 0}, open[3] = {0, 0, 0};
    double href = 2.0, tref = 0.0;
    const double step = 0.05;
    for (size_t row = 0; row < t.size(); ++row) {
        const network n = solve_network(t[row], h[row]);
        EXPECT_NEAR(H[row], n.H, 1e-6) << t[row];
        for (int i = 0; i < 3; ++i) {
            EXPECT_NEAR(q[i][row], n.q[i], 1e-7) << "pipe " << i + 1 << " at " << t[row];
            EXPECT_GE(q[i][row], 0.0);
            (n.q[i] < 1e-12 ? closed[i] : open[i]) += 1;
        }
        rk4_until(dhdt, &tref, &href, t[row], step);  // on the independent network
        EXPECT_NEAR(h[row], href, 1e-5) << t[row];
    }
    for (int i = 0; i < 3; ++i) {  // every check valve opens and closes in the cycle
        EXPECT_GT(open[i], 0) << "pipe " << i + 1;
        EXPECT_GT(closed[i], 0) << "pipe " << i + 1;
    }
}
