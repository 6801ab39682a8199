/* Test fixture for the runtime log: a callbacks record whose emit_log records every
 * line (text, line category, severest category) and whose category test follows
 * the FMI layer's rule, plus helpers to compare the recorded lines. */
#ifndef ZUN_LOG_TEST_FIXTURE_H
#define ZUN_LOG_TEST_FIXTURE_H

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "zun_log.h"

struct Line {
    std::string text;
    int c;
    int severest;
    bool operator==(const Line& o) const {
        return text == o.text && c == o.c && severest == o.severest;
    }
};

inline std::ostream& operator<<(std::ostream& os, const Line& l) {
    return os << "{\"" << l.text << "\", c=" << l.c << ", severest=" << l.severest << "}";
}

inline Line info(const std::string& t) { return Line{t, logInfo, logInfo}; }
inline Line warn(const std::string& t) { return Line{t, logWarning, logWarning}; }
inline Line err(const std::string& t) { return Line{t, logError, logError}; }

/* The runtime header line, with the build stamps of the library under test. */
inline std::string header_line() {
    std::string stamp = zun_log_get_build_date();  // "Mmm dd yyyy hh:mm:ss"
    return "<ZUNRuntime><value name=\"build_date\">\"" + stamp.substr(0, 11) +
           "\"</value> <value name=\"build_time\">\"" + stamp.substr(12) +
           "\"</value></ZUNRuntime>";
}

/* The 30-character "%30.16E" rendering of a real value. */
inline std::string r(double x) {
    char text[64];
    std::snprintf(text, sizeof text, "%30.16E", x);
    return text;
}

class LogTest : public ::testing::Test {
  protected:
    zun_callbacks_t cb{};
    std::vector<Line> lines;
    zun_log_t* log = nullptr;

    static LogTest* self(zun_callbacks_t* c) { return static_cast<LogTest*>(c->model_data); }

    static void record(zun_callbacks_t* c, zun_log_category_t category, zun_log_category_t severest,
                       const char* message) {
        self(c)->lines.push_back(Line{message, category, severest});
    }

    /* The FMI layer's rule: switch off shows nothing; warnings need a level above 2,
     * information a level above 3; errors and category 3 always pass. */
    static int fmi_rule(zun_callbacks_t* c, zun_log_category_t category) {
        const zun_log_options_t& o = c->log_options;
        if (!o.logging_on_flag) return 0;
        if (category == logWarning) return o.log_level > 2;
        if (category == logInfo) return o.log_level > 3;
        return 1;
    }

    void SetUp() override {
        cb.log_options.logging_on_flag = 1;
        cb.log_options.log_level = 4;
        cb.log_options.copy_log_to_file_flag = 0;
        cb.emit_log = record;
        cb.is_log_category_emitted = fmi_rule;
        cb.model_name = "Norvalde";
        cb.instance_name = "inst1";
        cb.model_data = this;
        log = zun_log_init(&cb);
    }

    void TearDown() override { delete_log(); }

    void delete_log() {
        zun_log_delete(log);
        log = nullptr;
    }

    /* The lines after the runtime header, which must be the first line whenever
     * anything was shown (indented like any node at the depth it was written). */
    std::vector<Line> shown() {
        if (lines.empty()) return {};
        std::string first = lines[0].text;
        size_t start = first.find_first_not_of(' ');
        EXPECT_EQ(first.substr(start == std::string::npos ? 0 : start), header_line());
        EXPECT_EQ(lines[0].c, logInfo);
        return std::vector<Line>(lines.begin() + 1, lines.end());
    }
};

#endif
