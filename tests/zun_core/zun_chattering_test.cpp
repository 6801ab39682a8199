/* Chattering detection over event clusters. */
#include "zun_chattering.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core_instance.h"
#include "zun_util.h"

namespace {

using lines_t = std::vector<std::string>;

// Gives each test a model with one state and two state switches and no other variables. Sizes must
// be set before core_instance is built, since construction lays out the variables from them.
class Chattering : public ::testing::Test {
  protected:
    void SetUp() override {
        fake_model_reset();
        fake_model_sizes& s = fake_model().sizes;
        s = fake_model_sizes{};
        s.n_real_dx = 1;
        s.n_real_x = 1;
        s.n_sw = 2;
        s.n_state_sw = 2;
    }
    /* An event that flips switch 0, after 'steps' completed integrator steps. */
    static void flip_after(zun_t* zun, int steps) {
        // The steps come before the event, so 'steps' is the gap between this event and the
        // previous one. The switch must change before the check, which looks for a difference from
        // the switches it saw last.
        for (int i = 0; i < steps; ++i) zun_chattering_completed_integrator_step(zun);
        zun_real_t* sw = zun_get_sw(zun);
        sw[0] = sw[0] == 1.0 ? 0.0 : 1.0;
        zun_chattering_check(zun);
    }
    static int count_prefix(const lines_t& lines, const std::string& prefix) {
        int n = 0;
        for (const auto& l : lines) n += l.rfind(prefix, 0) == 0;
        return n;
    }
};

// Stops just before the time value, so it matches the opening line of a report at any time.
const char* const possible = "<Chattering category=\"warning\">Possible chattering detected at ";

TEST_F(Chattering, SixChangesInAClusterWarnAtMostFiveTimesAndOnceAtTheEnd) {
    core_instance inst(3);
    ASSERT_EQ(inst.built, 0);
    zun_t* zun = inst.zun;
    zun_chattering_init(zun);
    // A gap of two steps is one short of the three that end a cluster, so all these events count
    // together. Five changes are still below the reporting limit.
    for (int k = 1; k <= 5; ++k) flip_after(zun, 2);
    EXPECT_TRUE(inst.texts().empty());
    flip_after(zun, 2);
    // Switch 0 starts at 0 and is 1 after five flips, so the sixth flip takes it from 1 back to 0,
    // as the pre and post vectors show.
    const lines_t first = {
        "<Chattering category=\"warning\">Possible chattering detected at <value name=\"t\">"
        "        0.0000000000000000E+00</value>",
        "  <vector name=\"pre-switches \">        1.0000000000000000E+00,         "
        "0.0000000000000000E+00</vector>",
        "  <vector name=\"post-switches\">        0.0000000000000000E+00,         "
        "0.0000000000000000E+00</vector>",
        "  <vector name=\"states\">        0.0000000000000000E+00</vector>", "</Chattering>"};
    EXPECT_EQ(inst.texts(), first);
    EXPECT_EQ(inst.lines.back().category, logWarning);

    // Six more changes would bring the reports to seven, but they stop at five while the change
    // count goes on to 12.
    for (int k = 7; k <= 12; ++k) flip_after(zun, 1);
    EXPECT_EQ(count_prefix(inst.texts(), possible), 5);
    EXPECT_EQ(zun->chattering->max_chattering, 12);

    *zun_get_t(zun) = 2.0;
    zun_chattering_completed_integrator_step(zun);
    zun_chattering_completed_integrator_step(zun);
    // The size is taken after the second event-free step, which ties the one added line to the
    // third step.
    const size_t before_end = inst.texts().size();
    zun_chattering_completed_integrator_step(zun);
    lines_t texts = inst.texts();
    ASSERT_EQ(texts.size(), before_end + 1);
    EXPECT_EQ(texts.back(),
              "<Chattering category=\"warning\">Leaving event cluster at <value name=\"t\">        "
              "2.0000000000000000E+00</value>, have taken <value name=\"n_steps\">3</value> "
              "integrator steps without detecting any events.</Chattering>");
    EXPECT_EQ(zun->chattering->chattering_detection_mode, 0);
    EXPECT_EQ(zun->chattering->max_chattering, 0);
    EXPECT_EQ(zun->chattering->chattering[0], 0);

    /* Further steps outside a cluster do nothing; a new cluster counts from zero. */
    for (int i = 0; i < 5; ++i) zun_chattering_completed_integrator_step(zun);
    // Five changes stay below the limit, which also shows that the earlier twelve were forgotten.
    // Since this cluster reported nothing, its end is not reported either.
    for (int k = 1; k <= 5; ++k) flip_after(zun, 0);
    for (int i = 0; i < 3; ++i) zun_chattering_completed_integrator_step(zun);
    EXPECT_EQ(inst.texts().size(), before_end + 1);
}

TEST_F(Chattering, ThreeStepsBetweenEventsEndTheCluster) {
    core_instance inst(3);
    zun_t* zun = inst.zun;
    zun_chattering_init(zun);
    // Each gap of three steps closes the cluster before the next event, so the count restarts and
    // never gets past 1.
    for (int k = 1; k <= 12; ++k) flip_after(zun, 3);
    EXPECT_TRUE(inst.texts().empty());
    EXPECT_EQ(zun->chattering->max_chattering, 1);
}

TEST_F(Chattering, AModelWithoutSwitchesNeverWarns) {
    fake_model().sizes.n_sw = 0;
    fake_model().sizes.n_state_sw = 0;
    core_instance inst(3);
    zun_t* zun = inst.zun;
    zun_chattering_init(zun);
    for (int k = 0; k < 20; ++k) {
        zun_chattering_check(zun);
        zun_chattering_completed_integrator_step(zun);
    }
    for (int k = 0; k < 3; ++k) zun_chattering_completed_integrator_step(zun);
    EXPECT_TRUE(inst.texts().empty());
    // Deleting a null detector must be accepted.
    zun_chattering_delete(nullptr);
}

}  // namespace
