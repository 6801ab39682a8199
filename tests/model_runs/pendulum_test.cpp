/* fmi2sim on Pendulum (Cartesian coordinates, one dynamic state set over x and y)
 * against the same pendulum written in its angle, integrated here by a fine RK4: the
 * constraint holds, the motion agrees over several full swings, and the choice of
 * the state coordinate switches through events where the constraint coefficient of
 * the computed coordinate gets small. */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sim_process.h"

namespace {

const double g = 9.81, L = 1.0, phi0 = 1.55;

/* phi'' = -(g / L) sin(phi), released at rest at phi0. */
struct angle_state {
    double phi, omega;
};

angle_state rk4_step(const angle_state& s, double h) {
    auto f = [](const angle_state& a) { return angle_state{a.omega, -g / L * std::sin(a.phi)}; };
    const angle_state k1 = f(s);
    const angle_state k2 = f({s.phi + 0.5 * h * k1.phi, s.omega + 0.5 * h * k1.omega});
    const angle_state k3 = f({s.phi + 0.5 * h * k2.phi, s.omega + 0.5 * h * k2.omega});
    const angle_state k4 = f({s.phi + h * k3.phi, s.omega + h * k3.omega});
    return {s.phi + h / 6.0 * (k1.phi + 2.0 * k2.phi + 2.0 * k3.phi + k4.phi),
            s.omega + h / 6.0 * (k1.omega + 2.0 * k2.omega + 2.0 * k3.omega + k4.omega)};
}

/* The reference on a grid of `every`, and at any time by RK4 from the grid point
 * before it. */
struct angle_reference {
    double every;
    std::vector<angle_state> grid;
    angle_reference(double every_, double stop, int steps_per_point) : every(every_) {
        angle_state s{phi0, 0.0};
        grid.push_back(s);
        const double h = every / steps_per_point;
        for (long k = 0; k * every < stop + every; ++k) {
            for (int j = 0; j < steps_per_point; ++j) s = rk4_step(s, h);
            grid.push_back(s);
        }
    }
    double phi(double t) const {
        const long k = static_cast<long>(std::floor(t / every));
        angle_state s = grid.at(static_cast<size_t>(k));
        const double rest = t - static_cast<double>(k) * every;
        const int n = 20;
        for (int j = 0; j < n; ++j) s = rk4_step(s, rest / n);
        return s.phi;
    }
};

TEST(DynamicStateModels, PendulumKeepsItsConstraintAndFollowsTheAngleForm) {
    scratch_dir dir;
    const double stop = 10.0;
    const sim_result r = run_fmi2sim(
        {built_fmu("Pendulum"), "--tolerance", "1e-12", "--stop-time", "10", "--output-interval",
         "0.01", "--variables", "x,y,vx,vy,x_is_state", "--output", dir.file("out.csv")},
        dir);
    ASSERT_EQ(r.exit_status, 0) << r.err;
    const csv_table t = parse_csv(read_file(dir.file("out.csv")));
    const size_t cx = t.column("x"), cy = t.column("y"), cs = t.column("x_is_state");
    const size_t cvx = t.column("vx"), cvy = t.column("vy");
    const angle_reference ref(0.01, stop, 100);
    /* A maximum that a NaN row turns into NaN, so that such a row fails the checks. */
    auto worst_of = [](double& worst, double d) {
        if (!(d <= worst)) worst = d;
    };
    /* The rod and its velocity constraints, and the energy of the release at rest, which
     * nothing in the model imposes: a coordinate computed from the wrong side or a state
     * copied wrongly at a switch shows here. */
    const double energy0 = -g * L * std::cos(phi0);
    double worst_constraint = 0.0, worst_energy = 0.0, worst_motion = 0.0;
    for (const auto& row : t.rows) {
        const double phi = ref.phi(row[0]);
        const double x = row[cx], y = row[cy], vx = row[cvx], vy = row[cvy];
        worst_of(worst_constraint, std::fabs(x * x + y * y - L * L));
        worst_of(worst_constraint, std::fabs(x * vx + y * vy));
        worst_of(worst_energy, std::fabs(0.5 * (vx * vx + vy * vy) + g * y - energy0));
        worst_of(worst_motion, std::fabs(x - L * std::sin(phi)));
        worst_of(worst_motion, std::fabs(y + L * std::cos(phi)));
    }
    EXPECT_LT(worst_constraint, 1e-6);
    EXPECT_LT(worst_energy, 1e-6);
    EXPECT_LT(worst_motion, 1e-5);
    /* Several full swings: the angle passes through the bottom at least eight times. */
    int bottom_passes = 0;
    for (size_t i = 1; i < t.rows.size(); ++i) {
        bottom_passes += (t.rows[i - 1][cx] < 0.0) != (t.rows[i][cx] < 0.0);
    }
    EXPECT_GE(bottom_passes, 8);
    /* Released near the horizontal, the pendulum starts with y as its state. */
    EXPECT_EQ(t.rows.front()[cs], 0.0);
    /* Every event switches the choice: to y where the coefficient y / L of the
     * computed coordinate fell below 0.1 (near the horizontal positions), back to x
     * where x / L did (near the bottom). */
    int to_y = 0, to_x = 0;
    for (size_t i = 1; i < t.rows.size(); ++i) {
        if (t.rows[i][0] != t.rows[i - 1][0]) {
            EXPECT_EQ(t.rows[i][cs], t.rows[i - 1][cs])
                << "switch without an event at " << t.rows[i][0];
            continue;
        }
        const auto& before = t.rows[i - 1];
        SCOPED_TRACE(before[0]);
        ASSERT_NE(t.rows[i][cs], before[cs]);
        if (before[cs] == 1.0) {
            ++to_y;
            EXPECT_LT(std::fabs(before[cy] / L), 0.1);
            EXPECT_GT(std::fabs(before[cx]), 0.99);
        } else {
            ++to_x;
            EXPECT_LT(std::fabs(before[cx] / L), 0.1);
        }
    }
    EXPECT_GE(to_y, 7);
    EXPECT_GE(to_x, 8);
}

}  // namespace
