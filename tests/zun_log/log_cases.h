/* Table-driven rendering cases: each case runs a sequence of log calls on a fresh
 * log at a given level and lists the exact lines (after the runtime header) that
 * reach emit_log. */
#ifndef ZUN_LOG_TEST_CASES_H
#define ZUN_LOG_TEST_CASES_H

#include <functional>

#include "log_fixture.h"

struct RenderCase {
    const char* title;
    int level;
    std::function<void(zun_log_t*)> act;
    std::vector<Line> expected;
};

class LogCaseTest : public LogTest {
  protected:
    void run_cases(const std::vector<RenderCase>& cases) {
        for (const RenderCase& k : cases) {
            SCOPED_TRACE(k.title);
            delete_log();
            lines.clear();
            cb.log_options.log_level = k.level;
            log = zun_log_init(&cb);
            k.act(log);
            EXPECT_EQ(shown(), k.expected);
        }
    }
};

#endif
