/* fmi2sim on SupplyPipe (a fixed transport delay), against closed forms: the delayed
 * sine, and the inlet step reappearing as a time event one delay later. */
#include <gtest/gtest.h>

#include <cmath>

#include "event_rows.h"

namespace {

const double pi = 3.141592653589793;

/* --- SupplyPipe: T_out = delay(T_in, 2), a step of 15 K at t = 5. --- */

double supply_inlet(double s) {
    return 80.0 + 10.0 * std::sin(2.0 * pi * s / 20.0) + (s >= 5.0 ? 15.0 : 0.0);
}

TEST(DelayModels, SupplyPipeOutletIsTheDelayedInletAndTheStepReappearsOneDelayLater) {
    const double tau = 2.0;
    for (const char* solver : {"euler", "cvode"}) {
        SCOPED_TRACE(solver);
        const sim_run run = run_unit(
            "SupplyPipe", {"--solver", solver, "--step", "0.001", "--output-interval", "0.05"});
        const csv_table& t = run.table;
        /* Time events at the end of the start history, at the step and one delay after
         * it, at exactly these instants. */
        EXPECT_EQ(event_times(t), (std::vector<double>{tau, 5.0, 5.0 + tau}));
        const size_t c_in = t.column("T_in"), c_out = t.column("T_out");
        /* The outlet at the step's return: the value before the step, then after it. */
        const around step = at_event(t, 5.0 + tau, "T_out");
        EXPECT_NEAR(step.before, 90.0, 1e-12);
        EXPECT_NEAR(step.after, 105.0, 1e-12);
        const around inlet = at_event(t, 5.0, "T_in");
        EXPECT_NEAR(inlet.before, 90.0, 1e-12);
        EXPECT_NEAR(inlet.after, 105.0, 1e-12);
        EXPECT_EQ(at_event(t, 5.0, "T_out").after, at_event(t, 5.0, "T_out").before);
        if (std::string(solver) != "euler") continue;
        /* Exact after the first delay interval (samples every millisecond, read on
         * their own keys): the closed form sin(t - tau). Before, the start value. */
        int checked = 0;
        for_rows(t, 0.0, [&](const std::vector<double>& row) {
            const double time = row[0];
            EXPECT_NEAR(row[c_in], supply_inlet(time), 1e-12) << time;
            const double expected = time < tau ? 80.0 : supply_inlet(time - tau);
            EXPECT_NEAR(row[c_out], expected, 1e-9) << time;
            ++checked;
        });
        EXPECT_GT(checked, 200);
    }
}

/* fmi2sim's defaults (CVODE, the description's tolerance, 500 output intervals, no
 * step longer than one): the history is sampled at completed steps, so steps much
 * longer than the output interval would blur it. Events are located to the tolerance. */
TEST(DelayModels, SupplyPipeAtTheDefaultSettingsIsTheDelayedInlet) {
    const sim_run run = run_unit("SupplyPipe", {});
    const deviation d = worst_deviation(
        run.table, "T_out", 1e-3, [](double t) { return t < 2.0 ? 80.0 : supply_inlet(t - 2.0); });
    EXPECT_LT(d.worst, 2e-4) << "at t = " << d.time;
}

}  // namespace
