/* Text that XML cannot hold as it is: control characters, carriage returns and
 * invalid UTF-8 in comments, string values and names, the same escaping for
 * messages outside a log, and the cap on the length of one line. */
#include <string>
#include <vector>

#include "log_cases.h"

namespace {

const std::string R = "\xEF\xBF\xBD"; /* U+FFFD, the replacement character */

struct text_case {
    const char* in;
    std::string out; /* as the line shows it (hash marks doubled) */
};

/* Each ill-formed sequence becomes one replacement character per maximal prefix of
 * a well-formed sequence (the Unicode practice), everything valid stays. */
const std::vector<text_case> unsafe_texts = {
    {"a\x01"
     "b",
     "a" + R + "b"},
    {"\x1f", R},
    {"a\rb", "a&##13;b"},
    {"tab\there", "tab\there"},
    {"del\x7f", "del\x7f"},
    {"\xCA", R},
    {"x\xCAy", "x" + R + "y"},
    {"\x80", R},
    {"\xC0\x80", R + R},
    {"\xED\xA0\x80", R + R + R},
    {"\xF4\x90\x80\x80", R + R + R + R},
    {"\xE2\x82x", R + "x"},
    {"end\xF0\x9F\x98", "end" + R},
    {"\xEF\xBF\xBE|\xEF\xBF\xBF", R + "|" + R},
    {"\xC3\xBC\xE2\x82\xAC\xF0\x9D\x84\x9E", "\xC3\xBC\xE2\x82\xAC\xF0\x9D\x84\x9E"},
    {"\xEF\xBF\xBD", R},
    {"<&>#\n", "&lt;&amp;&gt;##&##10;"},
};

TEST_F(LogCaseTest, UnsafeTextIsReplacedInCommentsValuesAndNames) {
    for (const text_case& t : unsafe_texts) {
        SCOPED_TRACE(t.in);
        /* In a format, '<' opens an attribute: that text is no plain text there. */
        const bool plain_format_text = std::string(t.in).find('<') == std::string::npos;
        if (plain_format_text)
            run_cases({{"format text",
                        4,
                        [&](zun_log_t* l) {
                            const std::string fmt = std::string("f ") + t.in;
                            zun_log_node(l, logInfo, "F", fmt.c_str());
                        },
                        {info("<F>f " + t.out + "</F>")}}});
        run_cases({{"comment",
                    4,
                    [&](zun_log_t* l) { zun_log_comment(l, logInfo, t.in); },
                    {info(t.out)}},
                   {"string value",
                    4,
                    [&](zun_log_t* l) { zun_log_node(l, logInfo, "S", "<s:%s>", t.in); },
                    {info("<S><value name=\"s\">\"" + t.out + "\"</value></S>")}},
                   {"name attribute",
                    4,
                    [&](zun_log_t* l) {
                        zun_log_label_(l, zun_log_get_current_node(l), t.in);
                        zun_log_node(l, logInfo, "N", "");
                    },
                    {info("<N name=\"" + t.out + "\"></N>")}}});
    }
}

TEST(LogEscapeText, EscapesAsTheLogDoesAndReportsTheFullLength) {
    for (const text_case& t : unsafe_texts) {
        SCOPED_TRACE(t.in);
        const size_t n = zun_log_escape_text(t.in, nullptr, 0);
        EXPECT_EQ(n, t.out.size());
        std::string out(n, '?');
        EXPECT_EQ(zun_log_escape_text(t.in, &out[0], n + 1), n);
        EXPECT_EQ(out, t.out);
    }
    char small[4] = {'x', 'x', 'x', 'x'};
    EXPECT_EQ(zun_log_escape_text("a<b", small, sizeof small), 6u);
    EXPECT_STREQ(small, "a&l") << "cut like snprintf, always terminated";
    EXPECT_EQ(zun_log_escape_text(nullptr, small, sizeof small), 0u);
    EXPECT_STREQ(small, "");
}

/* The cap on one line: text and values past it are dropped in whole characters and
 * values, markup stays so that the line remains well-formed, and each cut line is
 * followed by one report in its own category. */
struct cut_case {
    const char* title;
    size_t limit;
    std::function<void(zun_log_t*)> act;
    std::vector<Line> expected;
};

TEST_F(LogTest, LongLinesAreCutAndTheCutReportedOnce) {
    const std::string a30(30, 'a');
    const std::string a18(18, 'a');
    auto report = [](zun_log_category_t c, size_t limit) {
        return Line{"Logger error: line cut at " + std::to_string(limit) +
                        " characters; the rest of it was dropped.",
                    c, c};
    };
    const double values[] = {1.0, 2.0};
    const std::vector<cut_case> cases = {
        {"a line of exactly the limit is not cut",
         30,
         [&](zun_log_t* l) { zun_log_comment(l, logInfo, a30.c_str()); },
         {info(a30)}},
        {"one character more is",
         29,
         [&](zun_log_t* l) { zun_log_comment(l, logInfo, a30.c_str()); },
         {info(a30.substr(0, 29)), report(logInfo, 29)}},
        {"the end tag stays",
         20,
         [&](zun_log_t* l) { zun_log_node(l, logInfo, "N", a30.c_str()); },
         {info("<N>" + std::string(17, 'a') + "</N>"), report(logInfo, 20)}},
        {"an entity is not split",
         20,
         [&](zun_log_t* l) { zun_log_comment(l, logInfo, (a18 + "<b").c_str()); },
         {info(a18), report(logInfo, 20)}},
        {"a multi-byte character is not split",
         20,
         [&](zun_log_t* l) { zun_log_comment(l, logInfo, (a18 + "\xE2\x82\xAC").c_str()); },
         {info(a18), report(logInfo, 20)}},
        {"values are dropped whole, the vector's tags stay",
         60,
         [&](zun_log_t* l) {
             zun_log_reals(l, zun_log_get_current_node(l), logInfo, "v", values, 2);
         },
         {info("<vector name=\"v\">" + r(1.0) + "</vector>"), report(logInfo, 60)}},
        {"a string value keeps its quotes",
         24,
         [&](zun_log_t* l) { zun_log_node(l, logInfo, "S", "<s:%s>", "a b c d e f g h i"); },
         {info("<S><value name=\"s\">\"a b \"</value></S>"), report(logInfo, 24)}},
        {"each cut line is reported once, the lines after it are whole",
         20,
         [&](zun_log_t* l) {
             zun_log_comment(l, logInfo, (a30 + a30 + a30).c_str());
             zun_log_comment(l, logWarning, "short");
             zun_log_comment(l, logError, a30.c_str());
         },
         {info(std::string(20, 'a')), report(logInfo, 20), warn("short"), err(std::string(20, 'a')),
          report(logError, 20)}},
    };
    cb.log_options.log_level = 4;
    for (const cut_case& k : cases) {
        SCOPED_TRACE(k.title);
        delete_log();
        lines.clear();
        log = zun_log_init(&cb);
        EXPECT_EQ(log->max_line_length, size_t{1} << 30) << "the default";
        zun_log_comment(log, logInfo, ""); /* the header line, written at full length */
        log->max_line_length = k.limit;
        k.act(log);
        EXPECT_EQ(shown(), k.expected);
    }
}

}  // namespace
