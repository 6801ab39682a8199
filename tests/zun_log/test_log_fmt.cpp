/* The log format language: text and attributes, value specifiers and references,
 * every format error sequence, naming errors per attribute, and the filter that
 * skips all formatting work. */
#include <cstddef>
#include <cstdint>

#include "log_cases.h"

namespace {

// Follows each format error, because the scan stops there with the bracket still open. The two
// blanks are the indentation inside one open node.
const std::string in_brackets =
    "  Logger error: zun_log_fmt: format string ended while inside angle brackets.";

// Each case gets a fresh log, so nodes, labels or half-written lines cannot leak from one to the
// next. The expected lists leave out the runtime header, which is checked separately.
TEST_F(LogCaseTest, FormatRendering) {
    run_cases({
        {"two real attributes in one bracket pair",
         4,
         [](zun_log_t* l) {
             // The letter after the percent sign only tells that a double must be read. The output
             // always has the fixed 30-character form built by r().
             zun_log_node(l, logInfo, "Info", "Trying to bracket the root with <iv: %g, f: %g>",
                          1.5, -2.0);
         },
         {info("<Info>Trying to bracket the root with <value name=\"iv\">" + r(1.5) +
               "</value>, <value name=\"f\">" + r(-2.0) + "</value></Info>")}},
        {"index attribute",
         4,
         [](zun_log_t* l) { zun_log_node(l, logInfo, "Info", "Iteration <iter:%I>", 3); },
         {info("<Info>Iteration <value name=\"iter\" flags=\"index\">3</value></Info>")}},
        {"residual index attribute",
         4,
         [](zun_log_t* l) { zun_log_node(l, logInfo, "Info", "<res:%R>", 2); },
         {info("<Info><value name=\"res\" flags=\"residual_index\">2</value></Info>")}},
        {"real variable reference",
         4,
         [](zun_log_t* l) { zun_log_node(l, logInfo, "Info", "<var:#r%d#>", 17); },
         {info("<Info><value name=\"var\">\"#r17#\"</value></Info>")}},
        {"integer, boolean and string references",
         4,
         [](zun_log_t* l) {
             // A reference is written in quotes with its hash marks single, unlike hash marks in
             // ordinary text, which are doubled on their way to the callback.
             zun_log_node(l, logInfo, "Info", "<a:#i%d#, b:#b%d#, c:#s%d#>", 1, 2, 3);
         },
         {info("<Info><value name=\"a\">\"#i1#\"</value>, <value name=\"b\">\"#b2#\"</value>, "
               "<value name=\"c\">\"#s3#\"</value></Info>")}},
        {"integer specifiers and every real letter",
         4,
         [](zun_log_t* l) {
             zun_log_node(l, logInfo, "Info", "<d:%d i:%i u:%u>", -1, 2, 3);
             // 0xF0000000 is 4026531840, above the largest 32-bit int, so it would come out
             // negative if %u were read and printed as signed.
             zun_log_node(l, logInfo, "Info", "<vref:%u>", 0xF0000000u);
             zun_log_node(l, logInfo, "Info", "<a:%e><b:%E><c:%f><d:%F><e:%g><f:%G>", 1.0, 2.0, 3.0,
                          4.0, 5.0, 6.0);
         },
         {info("<Info><value name=\"d\">-1</value> <value name=\"i\">2</value> <value "
               "name=\"u\">3</value></Info>"),
          info("<Info><value name=\"vref\">4026531840</value></Info>"),
          info("<Info><value name=\"a\">" + r(1) + "</value><value name=\"b\">" + r(2) +
               "</value><value name=\"c\">" + r(3) + "</value><value name=\"d\">" + r(4) +
               "</value><value name=\"e\">" + r(5) + "</value><value name=\"f\">" + r(6) +
               "</value></Info>")}},
        {"size_t specifier, beyond every int",
         4,
         [](zun_log_t* l) {
             // The %d at the end guards the argument order: if %zu took the wrong width from the
             // argument list, the 7 could be lost. The expected 18446744073709551615 is 2^64 - 1,
             // so the case assumes a 64-bit size_t.
             zun_log_node(l, logInfo, "Info", "<n:%zu> <m:%zu> <k:%d>", SIZE_MAX, size_t{0}, 7);
         },
         {info("<Info><value name=\"n\">18446744073709551615</value> <value "
               "name=\"m\">0</value> <value name=\"k\">7</value></Info>")}},
        {"blanks around the colon, string attributes",
         4,
         [](zun_log_t* l) { zun_log_node(l, logInfo, "Info", "<a :  %s>,<b:%s>", "x y", "id_2"); },
         {info("<Info><value name=\"a\">\"x y\"</value>,<value name=\"b\">id_2</value></Info>")}},
        {"the header format",
         4,
         [](zun_log_t* l) {
             // The time holds no blank and is still quoted, while id_2 in the case above stays
             // bare, so a blank is not the only thing that calls for quotes.
             zun_log_node(l, logInfo, "H", "<build_date:%s> <build_time:%s>", "Dec 22 2026",
                          "00:26:22");
         },
         {info("<H><value name=\"build_date\">\"Dec 22 2026\"</value> <value "
               "name=\"build_time\">\"00:26:22\"</value></H>")}},
        {"text outside brackets is literal, percent signs included",
         4,
         [](zun_log_t* l) { zun_log_node(l, logInfo, "Info", "value %d & 100%% > x"); },
         {info("<Info>value %d &amp; 100%% &gt; x</Info>")}},
        {"brackets holding only blanks and commas",
         4,
         [](zun_log_t* l) { zun_log_node(l, logInfo, "Info", "a< , >b"); },
         {info("<Info>a , b</Info>")}},
        {"empty format",
         4,
         [](zun_log_t* l) { zun_log_node(l, logInfo, "Info", ""); },
         {info("<Info></Info>")}},
        {"an empty format still switches category and marks the node",
         4,
         [](zun_log_t* l) {
             // The empty text still moves the log from information to warning, which starts a line
             // holding only the indentation. The closing line is information again but carries
             // warning as the severest category seen in the node.
             zun_log_node_t n = zun_log_enter(l, logInfo, "N");
             zun_log_fmt(l, n, logWarning, "");
             zun_log_leave(l, n);
         },
         {info("<N>"), warn("  "), Line{"</N>", logInfo, logWarning}}},
        {"enter_fmt, fmt lines and leave",
         4,
         [](zun_log_t* l) {
             zun_log_node_t n = zun_log_enter_fmt(
                 l, logInfo, "EquationSolve", "Model equations evaluation invoked at <t:%E>", 0.25);
             // zun_log_fmt ends its line, whereas zun_log_fmt_ leaves it open. That is why the
             // value, the word "more" and the closing tag share the last line while this text
             // stands alone.
             zun_log_fmt(l, n, logInfo, "Model equations evaluation finished");
             zun_log_fmt_(l, n, logInfo, "<n:%d>", 4);
             zun_log_fmt_(l, n, logInfo, " more");
             zun_log_leave(l, n);
         },
         {info("<EquationSolve>Model equations evaluation invoked at <value name=\"t\">" + r(0.25) +
               "</value>"),
          info("  Model equations evaluation finished"),
          info("  <value name=\"n\">4</value> more</EquationSolve>")}},
        {"warning node with a value",
         4,
         [](zun_log_t* l) { zun_log_node(l, logWarning, "Warning", "bad <x:%d>", 5); },
         {warn("<Warning category=\"warning\">bad <value name=\"x\">5</value></Warning>")}},
        {"a pending label names the one-shot node",
         4,
         [](zun_log_t* l) {
             // The label waits in the current node and is taken by the next child opened there,
             // here the one-shot node.
             zun_log_label_(l, zun_log_get_current_node(l), "lbl");
             zun_log_node(l, logInfo, "Info", "t");
         },
         {info("<Info name=\"lbl\">t</Info>")}},
    });
}

// An error never loses the node: its opening and closing tags are still written, on lines of their
// own, with the logger errors between them. Those errors are information lines, so they need level
// 4 to be seen.
TEST_F(LogCaseTest, FormatErrorSequences) {
    struct E {
        const char* fmt;
        const char* message;  // as rendered: '#' doubled, markup escaped
    };
    // Each entry breaks the format at a different point. For instance %z must be followed by u, so
    // both "%z>" and "%zd" fail, and a reference needs its closing hash mark, so "#r%d>" fails
    // although its type and number are right.
    const E table[] = {
        {"<x:%q>", "zun_log_fmt: unknown format specifier"},
        {"<x:%", "zun_log_fmt: unknown format specifier"},
        {"<x:%z>", "zun_log_fmt: unknown format specifier"},
        {"<x:%zd>", "zun_log_fmt: unknown format specifier"},
        {"<x;%d>", "zun_log_fmt: expected ':'"},
        {"<x>", "zun_log_fmt: expected ':'"},
        {"<x: 5>", "zun_log_fmt: expected '%' or '##'"},
        {"<x:#q%d#>", "zun_log_fmt: unknown vref type"},
        {"<x:#r%x#>", "zun_log_fmt: expected '##&lt;type&gt;%d##'"},
        {"<x:#r%d>", "zun_log_fmt: expected '##&lt;type&gt;%d##'"},
        {"<x:#r", "zun_log_fmt: expected '##&lt;type&gt;%d##'"},
        {"<$>", "zun_log_fmt: unknown format character"},
        {"<-x>", "zun_log_fmt: unknown format character"},
    };
    for (const E& e : table) {
        /* No argument is passed: an error must stop the scan before any is read. */
        run_cases({{e.fmt,
                    4,
                    [&](zun_log_t* l) { zun_log_node(l, logInfo, "Info", e.fmt); },
                    {info("<Info>"), info(std::string("  Logger error: ") + e.message),
                     info(in_brackets), info("</Info>")}}});
    }
    // An error ends the scan but does not undo it. In the first case the 7 has been read and
    // written, and the comma and blank after it remain, while " rest" is dropped.
    run_cases({
        {"text and values before the error stay",
         4,
         [](zun_log_t* l) { zun_log_node(l, logInfo, "Info", "Step <a:%d, b:%q> rest", 7); },
         {info("<Info>Step <value name=\"a\">7</value>, "),
          info("  Logger error: zun_log_fmt: unknown format specifier"), info(in_brackets),
          info("</Info>")}},
        {"format ending inside brackets after a value",
         4,
         [](zun_log_t* l) { zun_log_node(l, logInfo, "Info", "<x:%d", 5); },
         {info("<Info><value name=\"x\">5</value>"), info(in_brackets), info("</Info>")}},
        {"errors inside an entered node leave it open",
         4,
         [](zun_log_t* l) {
             // The returned node is valid in spite of the format error and has to be left as
             // usual. Its own lines are warnings, while the logger errors between them keep the
             // information category.
             zun_log_node_t n = zun_log_enter_fmt(l, logWarning, "W", "<x:%z>");
             zun_log_comment(l, logWarning, "still inside");
             zun_log_leave(l, n);
         },
         {warn("<W category=\"warning\">"),
          info("  Logger error: zun_log_fmt: unknown format specifier"), info(in_brackets),
          warn("  still inside"), warn("</W>")}},
        {"logger errors are not shown where information is not",
         3,
         [](zun_log_t* l) { zun_log_node(l, logWarning, "W", "<x:%q>"); },
         {warn("<W category=\"warning\">"), warn("</W>")}},
    });
}

TEST_F(LogCaseTest, NamingErrorsPerAttribute) {
    // Indented by two blanks, for one open node; the other message has four because it appears
    // with both A and B open.
    const std::string severe =
        "  Logger error: A named node may be no more severe than its parent.";
    const std::string not_current =
        "    Logger error: zun_log_label_: trying to name a child not of the current node.";
    run_cases({
        {"fmt more severe than its node: values take the node's category",
         4,
         [](zun_log_t* l) {
             // N is an information node, so a value named inside it cannot be a warning. Each
             // attribute first reports this, then is written with its name at the node's own
             // category. The line already begun as a warning is emitted holding only its
             // indentation.
             zun_log_node_t n = zun_log_enter(l, logInfo, "N");
             zun_log_fmt(l, n, logWarning, "<x:%d><y:%d>", 1, 2);
             zun_log_leave(l, n);
         },
         {info("<N>"), warn("  "), info(severe), info("  <value name=\"x\">1</value>"),
          info(severe), info("  <value name=\"y\">2</value>"), Line{"</N>", logInfo, logWarning}}},
        {"fmt into a node that is not current: values unnamed",
         4,
         [&](zun_log_t* l) {
             zun_log_node_t a = zun_log_enter(l, logInfo, "A");
             zun_log_node_t b = zun_log_enter(l, logInfo, "B");
             // Only a child of the current node can be named, and here that is B, not A. The
             // values are kept but lose their names, and the text lands at the depth of B.
             zun_log_fmt(l, a, logInfo, "p <x:%d> q <y:%s>", 1, "s");
             zun_log_leave(l, b);
             zun_log_leave(l, a);
         },
         {info("<A>"), info("  <B>"), info("    p "), info(not_current),
          info("    <value>1</value> q "), info(not_current), info("    <value>s</value>"),
          info("  </B>"), info("</A>")}},
    });
}

// The filter has to act before the format is scanned, because the arguments here do not match
// their specifiers or are missing altogether. Reading even one would be undefined behaviour.
TEST_F(LogCaseTest, FilteredFormatsReadNoArgumentAndWriteNothing) {
    run_cases({
        {"filtered one-shot node and fmt",
         3,
         [](zun_log_t* l) {
             /* Integers for %s: reading them as strings would crash. */
             zun_log_node(l, logInfo, "Info", "<s:%s> <x:%s>", 1, 2);
             // No node has been entered, so the current node is the root, whose inner_id is 0.
             zun_log_fmt(l, zun_log_get_current_node(l), logInfo, "<s:%s>", 1);
             zun_log_node(l, 4, "Verbose", "<s:%s>");
         },
         {}},
        {"filtered enter_fmt pushes a frame that is left silently",
         3,
         [](zun_log_t* l) {
             // A hidden node still takes its place on the stack, so callers can pair enter and
             // leave without knowing the log level. Its inner_id is nonzero while it is open, and
             // leaving it must bring the current node back to the root.
             zun_log_node_t n = zun_log_enter_fmt(l, logInfo, "Hidden", "<s:%s>");
             EXPECT_EQ(zun_log_get_current_node(l).inner_id, n.inner_id);
             EXPECT_NE(n.inner_id, 0);
             zun_log_leave(l, n);
             EXPECT_EQ(zun_log_get_current_node(l).inner_id, 0);
         },
         {}},
    });
}

}  // namespace
