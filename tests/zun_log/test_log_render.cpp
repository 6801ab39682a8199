/* Rendering of the runtime log node tree: the XML text of nodes, values, vectors
 * and matrices, escaping, category attributes, filtering, severity propagation,
 * node ids, buffer and stack growth, and the repair of misuse. */
#include <climits>

#include "log_cases.h"

namespace {

// Drives the log through its own calls and compares each delivered line with an expected text and
// two categories. Tests share the fixture's callback settings, log and list of captured lines, so
// the level is set in the settings before the calls it should affect. Calls usually run in one
// order: enter a node, write values or comments into it, leave it with the handle that entering
// returned. Table-driven tests give a title, a level, an action and the expected lines, while
// others build their calls directly and also read the log's counters and capacities. The misuse
// cases break the call order on purpose and fix both the reports and the repaired tree.
TEST_F(LogTest, IterationExampleGivesFourLines) {
    zun_log_node_t it =
        zun_log_enter_fmt(log, logInfo, "Iteration", "Step <iter:%d> of <name:%s>", 3, "block_1");
    const int idx[] = {1, 2, 3};
    // The array call takes the parent handle explicitly, whereas the comment below has no such
    // argument and lands in whichever node is current.
    zun_log_ints(log, it, logInfo, "idx", idx, 3);
    zun_log_comment(log, logWarning, "x < 0 & y");
    zun_log_leave(log, it);

    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], info(header_line()));
    // The last expected line has two different categories: the first is the node's own, the second
    // the most severe one seen inside it. The warning comment therefore changes the end tag
    // although the node itself is information.
    std::vector<Line> expected = {
        info("<Iteration>Step <value name=\"iter\">3</value> of <value "
             "name=\"name\">block_1</value>"),
        info("  <vector name=\"idx\">1, 2, 3</vector>"),
        warn("  x &lt; 0 &amp; y"),
        Line{"</Iteration>", logInfo, logWarning},
    };
    EXPECT_EQ(shown(), expected);
}

TEST_F(LogTest, HeaderPrecedesFirstShownLineEvenAnError) {
    // At level 0 information and warnings are dropped, and a dropped line must not bring out the
    // header either.
    cb.log_options.log_level = 0;
    zun_log_node(log, logInfo, "Info", "hidden");
    zun_log_node(log, logWarning, "Warning", "hidden");
    EXPECT_TRUE(lines.empty());
    zun_log_node(log, logError, "Error", "failed at <t:%E>", 0.25);
    std::vector<Line> expected = {
        info(header_line()),
        err("<Error category=\"error\">failed at <value name=\"t\">" + r(0.25) +
            "</value></Error>"),
    };
    // This compares the raw list, header included, since the place of the header is what is
    // tested.
    EXPECT_EQ(lines, expected);
    zun_log_node(log, logError, "Error", "again");
    // Three lines are the header and two errors; a repeated header would make four.
    EXPECT_EQ(lines.size(), 3u) << "the header is written once";
}

TEST_F(LogTest, NothingIsShownWithTheLoggingSwitchOff) {
    cb.log_options.logging_on_flag = 0;
    // A high level shows that the switch wins over the level, even for errors, which pass at level
    // 0 when the switch is on.
    cb.log_options.log_level = 6;
    zun_log_node(log, logError, "Error", "not shown");
    zun_log_comment(log, logError, "not shown");
    const double x[] = {1.0};
    zun_log_reals(log, zun_log_get_current_node(log), logError, "x", x, 1);
    EXPECT_TRUE(lines.empty());
}

/* The combined filter: errors and category 3 always, warnings from level 3,
 * information from level 4, verbosity category c from level c. */
TEST_F(LogTest, CombinedFilterOverLevelsAndCategories) {
    for (int level = 0; level <= 6; ++level) {
        for (int c = 0; c <= 7; ++c) {
            // For example, at level 5 category 5 passes and category 6 does not. Category 7 is
            // filtered throughout, because the levels tried end at 6.
            bool expected = c == logError || c == 3 || (c == logWarning && level >= 3) ||
                            (c == logInfo && level >= 4) || (c >= 4 && level >= c);
            // The old log goes before the list is cleared, because deleting a log can itself write
            // end tags. Each pair of level and category thus starts with an empty list and a log
            // that still owes its header.
            delete_log();
            lines.clear();
            cb.log_options.log_level = level;
            log = zun_log_init(&cb);
            zun_log_comment(log, c, "x");
            // A passing comment gives two lines, the header and the text. A filtered one gives
            // none, as the header waits for a shown line.
            EXPECT_EQ(lines.size(), expected ? 2u : 0u) << "level " << level << " category " << c;
        }
    }
}

TEST_F(LogCaseTest, NodesValuesAndCategories) {
    run_cases({
        {"info node under the root has no category attribute",
         4,
         [](zun_log_t* l) { zun_log_node(l, logInfo, "Info", "text"); },
         {info("<Info>text</Info>")}},
        {"warning node under an info node",
         4,
         [](zun_log_t* l) {
             zun_log_node_t n = zun_log_enter(l, logInfo, "Outer");
             // The attribute appears because the node is more severe than its parent. The cases
             // below with equal categories, or with a verbose node under information, have none.
             zun_log_node(l, logWarning, "Warning", "w");
             zun_log_leave(l, n);
         },
         {info("<Outer>"), warn("  <Warning category=\"warning\">w</Warning>"),
          Line{"</Outer>", logInfo, logWarning}}},
        {"warning under warning carries no attribute",
         4,
         [](zun_log_t* l) {
             zun_log_node_t n = zun_log_enter(l, logWarning, "W1");
             zun_log_node(l, logWarning, "W2", "w");
             zun_log_leave(l, n);
         },
         {warn("<W1 category=\"warning\">"), warn("  <W2>w</W2>"), warn("</W1>")}},
        {"verbose node under an info node carries no attribute",
         5,
         [](zun_log_t* l) { zun_log_node(l, 5, "Trace", "t"); },
         {info("<Trace>t</Trace>")}},
        {"verbose category above the level is filtered",
         5,
         [](zun_log_t* l) { zun_log_node(l, 6, "Trace", "t"); },
         {}},
        {"category 3 is passed unchanged",
         0,
         [](zun_log_t* l) { zun_log_node(l, 3, "Three", "t"); },
         {Line{"<Three>t</Three>", logInfo, logInfo}}},
        {"filtered node writes no tags, a passing child keeps its depth",
         3,
         [](zun_log_t* l) {
             // Hidden nodes still go on the stack and count for indentation: two of them at two
             // spaces each put the warning four spaces in.
             zun_log_node_t a = zun_log_enter(l, logInfo, "Hidden");
             zun_log_node_t b = zun_log_enter_fmt(l, logInfo, "Hidden2", "<x:%d>", 1);
             zun_log_node(l, logWarning, "Warning", "w");
             zun_log_comment(l, logInfo, "hidden text");
             zun_log_leave(l, b);
             zun_log_leave(l, a);
         },
         {warn("    <Warning category=\"warning\">w</Warning>")}},
        {"level 3 shows warnings, not information",
         3,
         [](zun_log_t* l) {
             zun_log_comment(l, logInfo, "i");
             zun_log_comment(l, logWarning, "w");
         },
         {warn("w")}},
        {"element names are sanitized",
         4,
         [](zun_log_t* l) {
             // Forbidden characters are replaced one for one, not prefixed: the leading digit and
             // the space each become an underscore. An empty name becomes a single underscore, and
             // a colon may come first.
             zun_log_node(l, logInfo, "1a b-c.d:e_f", "");
             zun_log_node(l, logInfo, "", "");
             zun_log_node(l, logInfo, ":ok", "");
         },
         {info("<_a_b-c.d:e_f></_a_b-c.d:e_f>"), info("<_></_>"), info("<:ok></:ok>")}},
        {"name attribute escapes quotes and markup",
         4,
         [](zun_log_t* l) {
             // A literal hash mark is doubled, which keeps it apart from the single marks around a
             // reference such as #r42#.
             zun_log_label_(l, zun_log_get_current_node(l), "a\"b<c>&#");
             zun_log_node(l, logInfo, "N", "");
         },
         {info("<N name=\"a&quot;b&lt;c&gt;&amp;##\"></N>")}},
        {"text escaping, hash marks and newlines",
         4,
         [](zun_log_t* l) { zun_log_comment(l, logInfo, "a<b>c&d #1\nnext"); },
         {info("a&lt;b&gt;c&amp;d ##1&##10;next")}},
        {"values in one node are separated, nodes cancel the separator",
         4,
         [](zun_log_t* l) {
             // Calls with a trailing underscore only add to the current line, so the whole node
             // stays on one line until the plain leave call ends it.
             zun_log_node_t n = zun_log_enter_(l, logInfo, "V");
             zun_log_int_(l, -7);
             zun_log_real_(l, 1.5);
             zun_log_string_(l, "abc");
             // The reference is written as its letter and number between single hash marks, inside
             // quotes.
             zun_log_vref_(l, 'r', 42);
             zun_log_leave(l, n);
         },
         {info("<V>-7, " + r(1.5) + ", abc, \"#r42#\"</V>")}},
        {"values of a filtered node are not written",
         3,
         [](zun_log_t* l) {
             zun_log_node_t n = zun_log_enter_(l, logInfo, "V");
             zun_log_int_(l, 1);
             // This variant does not end the line, so a value leaked from the hidden node would
             // show up in front of the warning that follows.
             zun_log_leave_(l, n);
             zun_log_comment(l, logWarning, "w");
         },
         {warn("w")}},
        {"an emit between values ends the line with the separator",
         4,
         [](zun_log_t* l) {
             zun_log_node_t n = zun_log_enter_(l, logInfo, "V");
             zun_log_int_(l, 1);
             // The separator is still pending after a value. An emit writes it out at the end of
             // the line, whereas an end tag cancels it. The next line starts with the indentation
             // of the open node, hence the two spaces before 2.
             zun_log_emit(l);
             zun_log_int_(l, 2);
             zun_log_leave(l, n);
         },
         {info("<V>1, "), info("  2</V>")}},
        {"vectors of reals, strings, references, index vectors",
         4,
         [](zun_log_t* l) {
             zun_log_node_t root = zun_log_get_current_node(l);
             const double x[] = {1.0, -2.0};
             // The three strings cover a bare word, one quoted for its space, and the empty
             // string, which needs quotes to be visible at all.
             const char* const s[] = {"ok", "not ok", ""};
             const int v[] = {3, 4};
             zun_log_reals(l, root, logInfo, "x", x, 2);
             zun_log_strings(l, root, logInfo, "s", s, 3);
             zun_log_vrefs(l, root, logInfo, "v", 'i', v, 2);
             // A length of zero still writes the start and end tags, so an empty vector can be
             // told from a missing one.
             zun_log_reals(l, root, logInfo, "none", x, 0);
             // The last argument selects the flags attribute: 'I' gives index and 'R' gives
             // residual_index.
             zun_log_node_t iv = zun_log_enter_index_vector_(l, root, logInfo, "iv", 'I');
             zun_log_int_(l, 1);
             zun_log_leave(l, iv);
             zun_log_node_t rv = zun_log_enter_index_vector_(l, root, logInfo, "rv", 'R');
             zun_log_int_(l, 2);
             zun_log_leave(l, rv);
         },
         {info("<vector name=\"x\">" + r(1.0) + ", " + r(-2.0) + "</vector>"),
          info("<vector name=\"s\">ok, \"not ok\", \"\"</vector>"),
          info("<vector name=\"v\">\"#i3#\", \"#i4#\"</vector>"),
          info("<vector name=\"none\"></vector>"),
          info("<vector name=\"iv\" flags=\"index\">1</vector>"),
          info("<vector name=\"rv\" flags=\"residual_index\">2</vector>")}},
        {"warning vector inside an info node",
         4,
         [](zun_log_t* l) {
             zun_log_node_t n = zun_log_enter(l, logInfo, "N");
             const int v[] = {5};
             // The array carries a name, so it may not be more severe than its parent. It is
             // lowered to information, and the report is written inside the parent just before it.
             zun_log_ints(l, n, logWarning, "bad", v, 1);
             zun_log_leave(l, n);
         },
         {info("<N>"), info("  Logger error: A named node may be no more severe than its parent."),
          info("  <vector name=\"bad\">5</vector>"), info("</N>")}},
        {"filtered vectors and matrices write nothing",
         3,
         [](zun_log_t* l) {
             zun_log_node_t root = zun_log_get_current_node(l);
             const double x[] = {1.0, 2.0};
             zun_log_reals(l, root, logInfo, "x", x, 2);
             zun_log_real_matrix(l, root, logInfo, "A", x, 1, 2);
             // Id 0 is the root: a filtered array must not leave its node open on the stack.
             EXPECT_EQ(zun_log_get_current_node(l).inner_id, 0);
         },
         {}},
        {"a named leaf that took a hidden parent's category writes no values",
         3,
         [](zun_log_t* l) {
             zun_log_comment(l, logWarning, "before");
             zun_log_node_t n = zun_log_enter(l, logInfo, "Hidden");
             const int v[] = {5, 6};
             const double a[] = {1, 2};
             // Both named leaves are lowered to the information category of their parent, which
             // level 3 hides. Their values have to vanish with their tags; the comments before and
             // after would reveal any stray text.
             zun_log_ints(l, n, logWarning, "bad", v, 2);
             zun_log_real_matrix(l, n, logWarning, "A", a, 2, 1);
             zun_log_leave(l, n);
             zun_log_comment(l, logWarning, "after");
         },
         {warn("before"), warn("after")}},
        {"2x3 matrix gives four lines",
         4,
         [](zun_log_t* l) {
             const double a[] = {1, 2, 3, 4, 5, 6};  // column-major
             // With two rows, row i and column j are found at a[i + 2 * j], so the first row reads
             // 1, 3, 5 and the second 2, 4, 6. Each row takes a line of its own, closed by a
             // semicolon.
             zun_log_real_matrix(l, zun_log_get_current_node(l), logInfo, "A", a, 2, 3);
         },
         {info("<matrix name=\"A\">"), info("  " + r(1) + ", " + r(3) + ", " + r(5) + ";"),
          info("  " + r(2) + ", " + r(4) + ", " + r(6) + ";"), info("</matrix>")}},
        {"an error deep inside reaches every enclosing end tag",
         4,
         [](zun_log_t* l) {
             zun_log_node_t a = zun_log_enter(l, logInfo, "A");
             zun_log_node_t b = zun_log_enter(l, logInfo, "B");
             zun_log_comment(l, logError, "boom");
             zun_log_leave(l, b);
             // The raised severity belongs to the enclosing nodes, not to later lines: this
             // comment stays plain information, while both end tags report the error.
             zun_log_comment(l, logInfo, "after");
             zun_log_leave(l, a);
         },
         {info("<A>"), info("  <B>"), err("    boom"), Line{"  </B>", logInfo, logError},
          info("  after"), Line{"</A>", logInfo, logError}}},
    });
}

TEST_F(LogCaseTest, StringValueQuoting) {
    struct Q {
        const char* in;
        const char* out;
    };
    // A letter or underscore followed by letters, digits or underscores stays bare; the other
    // inputs here get quotes. Within them a quote is doubled rather than turned into an entity,
    // and a newline becomes a character reference whose own hash mark is doubled.
    const Q table[] = {
        {"abc_1", "abc_1"},
        {"_x", "_x"},
        {"1abc", "\"1abc\""},
        {"-x", "\"-x\""},
        {"+x", "\"+x\""},
        {"a b", "\"a b\""},
        {"", "\"\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"a<b&c", "\"a&lt;b&amp;c\""},
        {"x#y", "\"x##y\""},
        {"l1\nl2", "\"l1&##10;l2\""},
    };
    for (const Q& q : table) {
        // The action holds the row by reference, so it has to run within this pass of the loop.
        run_cases({{q.in,
                    4,
                    [&](zun_log_t* l) { zun_log_node(l, logInfo, "S", "<s:%s>", q.in); },
                    {info(std::string("<S><value name=\"s\">") + q.out + "</value></S>")}}});
    }
}

TEST_F(LogCaseTest, MisuseIsReportedAndRepaired) {
    // Several cases expect this report. A vector is a leaf that takes values only, so other
    // content closes it first.
    const std::string leaf_error =
        "Logger error: trying to enter a comment or subnode within a leaf node; closing it "
        "first.";
    run_cases({
        {"leaving the grandparent closes three nodes",
         4,
         [](zun_log_t* l) {
             zun_log_node_t a = zun_log_enter(l, logInfo, "A");
             zun_log_enter(l, logInfo, "B");
             zun_log_enter(l, logInfo, "C");
             // The report is written while C is still current, hence its six spaces. The three end
             // tags then share one line at the indentation of C, the innermost node.
             zun_log_leave(l, a);
             zun_log_comment(l, logInfo, "at root");
         },
         {info("<A>"), info("  <B>"), info("    <C>"),
          info("      Logger error: leave_: trying to leave another node than the current "
               "one."),
          info("    </C></B></A>"), info("at root")}},
        {"unwinding a closed node closes nothing",
         4,
         [](zun_log_t* l) {
             zun_log_node_t a = zun_log_enter(l, logInfo, "A");
             zun_log_leave(l, a);
             zun_log_node_t b = zun_log_enter(l, logInfo, "B");
             // Nodes a and b have the same depth, but the counter part of their ids differs. The
             // old handle therefore does not match B, which stays open until its own leave.
             zun_log_unwind(l, a);
             zun_log_leave(l, b);
         },
         {info("<A>"), info("</A>"), info("<B>"),
          info("  Logger error: leave_: trying to leave a node not on the stack."), info("</B>")}},
        {"leaving a closed node reports both errors",
         4,
         [](zun_log_t* l) {
             zun_log_node_t a = zun_log_enter(l, logInfo, "A");
             zun_log_leave(l, a);
             zun_log_node_t b = zun_log_enter(l, logInfo, "B");
             // The handle first fails the comparison with the current node and is then not found
             // on the stack, which gives two reports. B is untouched.
             zun_log_leave(l, a);
             zun_log_leave(l, b);
         },
         {info("<A>"), info("</A>"), info("<B>"),
          info("  Logger error: leave_: trying to leave another node than the current one."),
          info("  Logger error: leave_: trying to leave a node not on the stack."), info("</B>")}},
        {"the root cannot be left",
         4,
         [](zun_log_t* l) { zun_log_leave(l, zun_log_get_current_node(l)); },
         {info("Logger error: leave_: trying to leave a node not on the stack.")}},
        {"unwind closes the node and everything above it silently",
         4,
         [](zun_log_t* l) {
             zun_log_node_t a = zun_log_enter(l, logInfo, "A");
             zun_log_enter(l, logInfo, "B");
             // Unlike leave, unwind expects nodes above the given one, so closing B on the way is
             // not reported.
             zun_log_unwind(l, a);
         },
         {info("<A>"), info("  <B>"), info("  </B></A>")}},
        {"entering a node while a vector is open closes the vector",
         4,
         [&](zun_log_t* l) {
             zun_log_node_t v = zun_log_enter_vector_(l, zun_log_get_current_node(l), logInfo, "v");
             zun_log_int_(l, 1);
             zun_log_int_(l, 2);
             // Entering N ends the vector's line and closes it before the report is written, so N
             // becomes its sibling. The handle v is stale from here on, and leaving it below draws
             // two reports.
             zun_log_node_t n = zun_log_enter(l, logInfo, "N");
             zun_log_leave(l, n);
             zun_log_leave(l, v);
         },
         {info("<vector name=\"v\">1, 2</vector>"), info(leaf_error), info("<N>"), info("</N>"),
          info("Logger error: leave_: trying to leave another node than the current one."),
          info("Logger error: leave_: trying to leave a node not on the stack.")}},
        {"a comment in a vector closes it",
         4,
         [&](zun_log_t* l) {
             zun_log_enter_vector_(l, zun_log_get_current_node(l), logInfo, "v");
             zun_log_int_(l, 1);
             zun_log_comment(l, logInfo, "text");
         },
         {info("<vector name=\"v\">1</vector>"), info(leaf_error), info("text")}},
        {"naming a child of another node drops the name",
         4,
         [](zun_log_t* l) {
             zun_log_node_t root = zun_log_get_current_node(l);
             zun_log_node_t a = zun_log_enter(l, logInfo, "A");
             // The root is not the current node while A is open. The name is discarded rather than
             // kept for later, so B comes out without one.
             zun_log_label_(l, root, "lost");
             zun_log_node(l, logInfo, "B", "");
             const int v[] = {1};
             // The array is still written, but without its name and under A, the current node, not
             // under the root that was passed.
             zun_log_ints(l, root, logInfo, "lost", v, 1);
             zun_log_leave(l, a);
         },
         {info("<A>"),
          info("  Logger error: zun_log_label_: trying to name a child not of the current "
               "node."),
          info("  <B></B>"),
          info("  Logger error: zun_log_label_: trying to name a child not of the current "
               "node."),
          info("  <vector>1</vector>"), info("</A>")}},
        {"naming a child of a leaf drops the name; the error text closes the leaf",
         4,
         [&](zun_log_t* l) {
             zun_log_node_t v = zun_log_enter_vector_(l, zun_log_get_current_node(l), logInfo, "v");
             // The report is itself a comment, so writing it into the open vector triggers the
             // leaf repair first. That is why the leaf report precedes the label report, and why
             // the handle is already stale at the leave below.
             zun_log_label_(l, v, "lost");
             zun_log_leave(l, v);
         },
         {info("<vector name=\"v\">"), info("</vector>"), info(leaf_error),
          info("Logger error: zun_log_label_: trying to name a child of a leaf node."),
          info("Logger error: leave_: trying to leave another node than the current one."),
          info("Logger error: leave_: trying to leave a node not on the stack.")}},
        {"a named node takes its parent's category",
         4,
         [](zun_log_t* l) {
             zun_log_node_t a = zun_log_enter(l, logInfo, "A");
             zun_log_label_(l, a, "w");
             // Only the node's category is lowered: its start tag is information and has no
             // category attribute. The text inside keeps the warning, which shows again as the
             // second category of both end tags.
             zun_log_node(l, logWarning, "W", "text");
             zun_log_leave(l, a);
         },
         {info("<A>"), info("  Logger error: A named node may be no more severe than its parent."),
          info("  <W name=\"w\">"), warn("    text"), Line{"  </W>", logInfo, logWarning},
          Line{"</A>", logInfo, logWarning}}},
        {"the label is used by the next entered node only",
         4,
         [](zun_log_t* l) {
             zun_log_label_(l, zun_log_get_current_node(l), "first");
             zun_log_node_t a = zun_log_enter(l, logInfo, "A");
             zun_log_leave(l, a);
             zun_log_node(l, logInfo, "B", "");
         },
         {info("<A name=\"first\">"), info("</A>"), info("<B></B>")}},
    });
}

TEST_F(LogTest, NodeIdsAreDepthPlusCounter) {
    cb.log_options.log_level = 0;  // nothing shown: no header node takes an id
    EXPECT_EQ(zun_log_get_current_node(log).inner_id, 0);
    zun_log_node_t a = zun_log_enter(log, logInfo, "A");
    // The id is the depth plus a counter that moves on by 256 for each entered node, hidden ones
    // included. The low part thus holds the depth, and the rest tells apart nodes of equal depth.
    EXPECT_EQ(a.inner_id, 1 + 256);
    zun_log_node_t b = zun_log_enter_(log, logInfo, "B");
    EXPECT_EQ(b.inner_id, 2 + 512);
    EXPECT_EQ(zun_log_get_current_node(log).inner_id, b.inner_id);
    zun_log_leave(log, b);
    zun_log_node_t c = zun_log_enter_fmt(log, logInfo, "C", "");
    // C has the depth B had, but the counter did not go back when B was left: 2 + 3 * 256.
    EXPECT_EQ(c.inner_id, 2 + 768);
    zun_log_leave(log, c);
    zun_log_leave(log, a);
    EXPECT_EQ(zun_log_get_current_node(log).inner_id, 0);
    EXPECT_TRUE(lines.empty());
}

TEST_F(LogTest, IdCounterWrapsAround) {
    zun_log_comment(log, logInfo, "start");  // the header node is written first
    // This is the largest multiple of 256 an int can hold. A uses it as it stands and adds its
    // depth of 1, giving INT_MAX - 254.
    log->id_counter = INT_MAX - 255;
    zun_log_node_t a = zun_log_enter(log, logInfo, "A");
    zun_log_node_t b = zun_log_enter(log, logInfo, "B");
    EXPECT_EQ(a.inner_id, INT_MAX - 254);
    // Another 256 wraps the counter to INT_MIN, and the depth of 2 is added to that. Negative ids
    // must still match on leaving, or reports would appear among the expected lines.
    EXPECT_EQ(b.inner_id, INT_MIN + 2);
    zun_log_leave(log, b);
    zun_log_leave(log, a);
    std::vector<Line> expected = {info("start"), info("<A>"), info("  <B>"), info("  </B>"),
                                  info("</A>")};
    EXPECT_EQ(shown(), expected);
}

TEST_F(LogTest, DeepNestingAndLongLinesGrow) {
    std::vector<zun_log_node_t> nodes;
    // Seventy nodes and the 3000 characters below exceed the first capacities of 32 frames and 512
    // characters, so both grow while a line is being built.
    for (int i = 0; i < 70; ++i) nodes.push_back(zun_log_enter_(log, logInfo, "N"));
    std::string text(3000, 'x');
    zun_log_comment_(log, logInfo, text.c_str());
    // Leaving runs from the innermost node outwards; another order would put mismatch reports into
    // the line.
    for (int i = 69; i >= 0; --i) zun_log_leave_(log, nodes[i]);
    zun_log_emit(log);
    std::vector<Line> got = shown();
    ASSERT_EQ(got.size(), 1u);
    std::string open, close;
    for (int i = 0; i < 70; ++i) open += "<N>";
    for (int i = 0; i < 70; ++i) close += "</N>";
    EXPECT_EQ(got[0].text, open + text + close);
    EXPECT_EQ(zun_log_get_current_node(log).inner_id, 0);

    lines.clear();
    zun_log_node_t first = zun_log_enter(log, logInfo, "D");
    // The inner handles can be dropped because the unwind below closes everything above the first
    // node.
    for (int i = 1; i < 40; ++i) zun_log_enter(log, logInfo, "D");
    zun_log_comment(log, logInfo, "deep");
    // Forty open nodes at two spaces each give 80 spaces.
    EXPECT_EQ(lines.back().text, std::string(80, ' ') + "deep");
    zun_log_unwind(log, first);
    EXPECT_EQ(zun_log_get_current_node(log).inner_id, 0);
    std::string ends;
    for (int i = 0; i < 40; ++i) ends += "</D>";
    // The line of end tags is indented like the innermost node, which has 39 nodes around it: 2 *
    // 39 = 78.
    EXPECT_EQ(lines.back().text, std::string(78, ' ') + ends);
}

/* Line buffer: twice the required length when a character does not fit (the
 * terminator byte comes on top). Node stack: twice the old top index plus 4. */
TEST_F(LogTest, BufferAndStackGrowthRules) {
    zun_log_comment(log, logInfo, "x");  // header out of the way
    lines.clear();
    EXPECT_EQ(log->buf.alloced, 512u);
    zun_log_comment_(log, logInfo, std::string(512, 'a').c_str());
    // Exactly 512 characters still fit, since the terminator is not part of the counted capacity.
    EXPECT_EQ(log->buf.alloced, 512u);
    zun_log_comment_(log, logInfo, "b");
    // Character 513 does not fit, so the new capacity is 2 * 513 = 1026.
    EXPECT_EQ(log->buf.alloced, 2u * 513);
    zun_log_emit(log);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].text, std::string(512, 'a') + "b");

    EXPECT_EQ(log->alloced_frames, 32);
    std::vector<zun_log_node_t> nodes;
    // The root has index 0, so 31 nodes fill indices 1 to 31 and the 32 frames are just used up.
    for (int i = 0; i < 31; ++i) nodes.push_back(zun_log_enter_(log, 5, "N"));
    EXPECT_EQ(log->alloced_frames, 32);
    nodes.push_back(zun_log_enter_(log, 5, "N"));  // index 32 reaches the capacity
    // The top index was 31 when the stack grew, which gives 66 frames.
    EXPECT_EQ(log->alloced_frames, 2 * 31 + 4);
    // These 34 nodes take the top index from 32 to 66. The last one reaches the capacity of 66
    // with an old top of 65, so the stack grows to 134.
    for (int i = 32; i < 66; ++i) nodes.push_back(zun_log_enter_(log, 5, "N"));
    EXPECT_EQ(log->alloced_frames, 2 * 65 + 4);
    zun_log_unwind(log, nodes[0]);
    EXPECT_EQ(log->topindex, 0);
    EXPECT_EQ(log->alloced_frames, 2 * 65 + 4) << "nothing shrinks";
}

TEST_F(LogTest, DeleteClosesOpenNodes) {
    zun_log_enter(log, logInfo, "A");
    zun_log_enter(log, logWarning, "B");
    // Deleting closes B before A, each end tag on its own line. The captured lines belong to the
    // fixture and can still be read after the log is gone.
    delete_log();
    std::vector<Line> expected = {info("<A>"), warn("  <B category=\"warning\">"), warn("  </B>"),
                                  Line{"</A>", logInfo, logWarning}};
    EXPECT_EQ(shown(), expected);
    // Deleting a null log has to be accepted.
    zun_log_delete(nullptr);
}

TEST(LogCategoryNames, MapEachCategory) {
    EXPECT_STREQ(zun_callback_log_category_to_string(logError), "ERROR");
    EXPECT_STREQ(zun_callback_log_category_to_string(logWarning), "WARNING");
    EXPECT_STREQ(zun_callback_log_category_to_string(logInfo), "INFO");
    // Both 3 and a negative number map to the same name.
    EXPECT_STREQ(zun_callback_log_category_to_string(3), "FATAL");
    EXPECT_STREQ(zun_callback_log_category_to_string(-1), "FATAL");
}

}  // namespace
