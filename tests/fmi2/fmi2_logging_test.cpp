/* Logging of Norvalde as an importer sees it: debug-logging categories and levels,
 * the lines the logger receives with their status and category, and the runtime log
 * file next to the process. */
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "fmi2_test_support.h"

namespace {

using namespace norvalde;

/* Runs initialization with a zero capacity (division warnings), then a derivative read
 * (an error: non-finite derivative), after fmi2SetDebugLogging(on, categories). */
struct level_case {
    // Becomes the suffix of the generated test name, so each entry needs its own, made only of
    // letters, digits and underscores.
    const char* name;
    std::vector<fmi2String> categories;
    fmi2Boolean on;
    // Which kinds of line must show up. Warnings and errors are recognised by the status the
    // logger receives, the other three by a text that occurs in the message.
    bool warnings, information, traces, detailed_traces, errors;
};

// With the switch on, the highest level in the list decides and its place in the list does not
// matter: logLevel2 with logLevel4 behaves as 4, giving warnings and information but no traces.
// Errors appear even with an empty list. With the switch off even logLevel6 shows nothing.
const level_case level_cases[] = {
    {"NoCategoriesErrorsOnly", {}, fmi2True, false, false, false, false, true},
    {"Level3AddsWarnings", {"logLevel3"}, fmi2True, true, false, false, false, true},
    {"HighestOfTwoAndFour", {"logLevel2", "logLevel4"}, fmi2True, true, true, false, false, true},
    {"Level5AddsTraces", {"logLevel5"}, fmi2True, true, true, true, false, true},
    {"HighestWinsWhateverTheOrder",
     {"logLevel6", "logLevel1"},
     fmi2True,
     true,
     true,
     true,
     true,
     true},
    {"SwitchOffShowsNothing", {"logLevel6"}, fmi2False, false, false, false, false, false},
};

// Each table entry runs on a fresh fixture, so a level set by one case cannot leak into the next.
struct DebugLogging : NorvaldeTest, ::testing::WithParamInterface<level_case> {};

TEST_P(DebugLogging, CategoriesSetTheLevel) {
    const level_case& l = GetParam();
    // The setup has to come before set_debug_logging, because fmi2SetupExperiment puts the level
    // back to the option's value and would undo the categories of the case.
    ASSERT_EQ(lib.fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
    set_debug_logging(l.categories, l.on);
    const double zero = 0.0;
    ASSERT_EQ(lib.fmi2SetReal(c, &Cu1, 1, &zero), fmi2OK);
    // Taken after the setup and the zero capacity, so that the status flags below judge only lines
    // from initialization and the derivative read.
    const size_t from = mark();
    ASSERT_EQ(lib.fmi2EnterInitializationMode(c), fmi2OK);
    ASSERT_EQ(lib.fmi2ExitInitializationMode(c), fmi2OK);
    double der[nx];
    // The call fails in every case, also with logging off. The errors column of the table is only
    // about whether the failure is logged.
    EXPECT_EQ(lib.fmi2GetDerivatives(c, der, nx), fmi2Error);

    bool warnings = false, errors = false;
    for (const logged_line& line : since(from)) {
        warnings |= line.status == fmi2Warning;
        errors |= line.status == fmi2Error;
    }
    EXPECT_EQ(warnings, l.warnings);
    EXPECT_EQ(errors, l.errors);
    // These three checks get the importer and not the mark. Each compares mere presence with the
    // table, so the number of matching lines is free to change.
    EXPECT_EQ(count_lines(importer, "<Initialization>") > 0, l.information);
    EXPECT_EQ(count_lines(importer, "<EquationSolve") > 0, l.traces);
    EXPECT_EQ(count_lines(importer, "name=\"switches\"") > 0, l.detailed_traces);
    if (!l.on) {
        // The flags above look for particular kinds of line. An unchanged mark is stronger: with
        // the switch off no line of whatever kind reached the logger.
        EXPECT_EQ(mark(), from);
    }
}

INSTANTIATE_TEST_SUITE_P(Fmi2Logging, DebugLogging, ::testing::ValuesIn(level_cases),
                         [](const ::testing::TestParamInfo<level_case>& info) {
                             // Gives names such as CategoriesSetTheLevel/Level5AddsTraces in place
                             // of a running number, which keeps test filters valid when the table
                             // is reordered.
                             return std::string(info.param.name);
                         });

TEST_F(NorvaldeTest, RejectedCategoryIsQuotedLiterallyAndChangesNothing) {
    // Each pair holds the category passed in and the exact message expected. The text is first
    // escaped for XML and then has its hash marks doubled: a line feed becomes &#10; and reaches
    // the logger as &##10;. The percent sign stays single. The first entry differs from a valid
    // name only by its trailing space, so names are matched exactly.
    const std::vector<std::pair<fmi2String, std::string>> rejected = {
        {"logLevel3 ",
         "<Error category=\"error\">The log category 'logLevel3 ' is not allowed</Error>"},
        {"a<b>%s#",
         "<Error category=\"error\">The log category 'a&lt;b&gt;%s##' is not "
         "allowed</Error>"},
        {"", "<Error category=\"error\">The log category '' is not allowed</Error>"},
        {"a\nb", "<Error category=\"error\">The log category 'a&##10;b' is not allowed</Error>"},
        {"a\rb", "<Error category=\"error\">The log category 'a&##13;b' is not allowed</Error>"},
        {"\xCA",
         "<Error category=\"error\">The log category '\xEF\xBF\xBD' is not allowed</Error>"},
        {"x\x01y\x7f",
         "<Error category=\"error\">The log category 'x\xEF\xBF\xBDy\x7f' is not allowed</Error>"},
    };
    for (const auto& r : rejected) {
        // The valid logLevel6 stands before the rejected name on purpose. A library that applied
        // categories one by one would be left at level 6, and the check for information lines
        // further down would notice.
        const fmi2String categories[] = {"logLevel6", r.first};
        const size_t from = mark();
        EXPECT_EQ(lib.fmi2SetDebugLogging(c, fmi2True, 2, categories), fmi2Error);
        const std::vector<logged_line> lines = since(from);
        // One line per rejection, and a fatal check because lines[0] is read next.
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].message, r.second);
        EXPECT_EQ(lines[0].status, fmi2Error);
        EXPECT_EQ(lines[0].category, "ERROR");
    }
    /* Still level 3: warnings are shown, information is not. */
    const double zero = 0.0;
    // The level cannot be read directly here, so it is shown by its effect: a zero capacity makes
    // initialization warn, and the initialization node would appear from level 4 on.
    ASSERT_EQ(lib.fmi2SetReal(c, &Cu1, 1, &zero), fmi2OK);
    ASSERT_EQ(lib.fmi2EnterInitializationMode(c), fmi2OK);
    EXPECT_FALSE(importer.messages(fmi2Warning).empty());
    EXPECT_EQ(count_lines(importer, "<Initialization>"), 0u);

    /* With the switch off a rejection is not shown and leaves the switch off. */
    set_debug_logging({}, fmi2False);
    const fmi2String bad[] = {"verbose"};
    const size_t from = mark();
    // The call asks for logging on together with a bad category. If the switch were applied before
    // the list is checked, the refusal in the next step would be logged.
    EXPECT_EQ(lib.fmi2SetDebugLogging(c, fmi2True, 1, bad), fmi2Error);
    // Refused because the instance is already in initialization mode from the step above. The
    // error is returned to the caller, but it must not reach the logger.
    EXPECT_EQ(lib.fmi2EnterInitializationMode(c), fmi2Error);
    // Covers both failing calls at once, as the mark was taken before the first.
    EXPECT_EQ(mark(), from);
}

TEST(Fmi2Logging, AnyNonZeroLoggingOnSwitchesLoggingOn) {
    fmu_library& lib = norvalde_library();
    test_importer importer;
    // 256 is non-zero but its lowest byte is zero, as is that of 512 below. A library that
    // narrowed the flag to one byte, or compared it with fmi2True, would take it for off.
    fmi2Component c = instantiate(lib, importer, "inst", 256);
    ASSERT_NE(c, nullptr);
    // Entering continuous-time mode straight after instantiation is refused, which yields exactly
    // one error line to count.
    EXPECT_EQ(lib.fmi2EnterContinuousTimeMode(c), fmi2Error);
    EXPECT_EQ(importer.messages(fmi2Error).size(), 1u);
    const fmi2String none[] = {"logLevel1"};
    ASSERT_EQ(lib.fmi2SetDebugLogging(c, 512, 1, none), fmi2OK);
    EXPECT_EQ(lib.fmi2EnterContinuousTimeMode(c), fmi2Error);
    // The count covers the whole run: one refusal from before the call with 512 and one from after
    // it. Level 1 is enough for errors to be shown.
    EXPECT_EQ(importer.messages(fmi2Error).size(), 2u);
    // There is no fixture in this test, so it frees the instance itself, while the importer that
    // owns the callbacks still exists.
    lib.fmi2FreeInstance(c);
}

TEST_F(NorvaldeTest, SetupExperimentRestoresTheOptionLevel) {
    // Set before the setup on purpose, the reverse of the order in the other tests, since the
    // setup is what must discard level 6.
    set_debug_logging({"logLevel6"});
    ASSERT_EQ(lib.fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
    const double zero = 0.0;
    ASSERT_EQ(lib.fmi2SetReal(c, &Cu1, 1, &zero), fmi2OK);
    ASSERT_EQ(lib.fmi2EnterInitializationMode(c), fmi2OK);
    EXPECT_EQ(count_lines(importer, "<Initialization>"), 0u) << "back at _log_level 3";
    // Without this check the missing initialization node could also mean that logging was off.
    // Warnings still arriving pins the level at 3.
    EXPECT_FALSE(importer.messages(fmi2Warning).empty());
}

TEST_F(NorvaldeTest, LinesCarryTheStatusOfTheirOwnAndTheSeverestCategory) {
    ASSERT_EQ(lib.fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
    // Level 4 is the lowest that shows the initialization node, and it must follow the setup,
    // which would reset it.
    set_debug_logging({"logLevel4"});
    const double zero = 0.0;
    ASSERT_EQ(lib.fmi2SetReal(c, &Cu1, 1, &zero), fmi2OK);
    ASSERT_EQ(lib.fmi2EnterInitializationMode(c), fmi2OK);

    ASSERT_FALSE(importer.lines.empty());
    // The runtime header comes before every other line the logger receives, and counts as plain
    // information. rfind with position 0 is used in this test as a starts-with check.
    const logged_line& header = importer.lines.front();
    EXPECT_EQ(header.message.rfind("<ZUNRuntime><value name=\"build_date\">\"", 0), 0u)
        << header.message;
    EXPECT_EQ(header.status, fmi2OK);
    EXPECT_EQ(header.category, "INFO");

    // These point into importer.lines and stay valid only while no line is added, so no library
    // call may come between the search and the checks.
    const logged_line* open = nullptr;
    const logged_line* warning = nullptr;
    const logged_line* close = nullptr;
    for (const logged_line& line : importer.lines) {
        EXPECT_EQ(line.instance_name, "inst");
        if (line.message.rfind("<Initialization>", 0) == 0) open = &line;
        // Takes the first warning after the opening tag and before the closing one. A warning
        // outside the node would not show the indentation checked below.
        if (open && !close && !warning && line.status == fmi2Warning) warning = &line;
        if (line.message == "</Initialization>") close = &line;
    }
    ASSERT_NE(open, nullptr);
    ASSERT_NE(warning, nullptr);
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(open->message, "<Initialization>Starting initialization.");
    EXPECT_EQ(open->status, fmi2OK);
    EXPECT_EQ(open->category, "INFO");
    EXPECT_EQ(warning->category, "WARNING");
    EXPECT_EQ(warning->message.rfind("  <", 0), 0u) << "indented inside the node";
    EXPECT_EQ(close->status, fmi2OK);
    // The two fields disagree by design. The status describes the closing line itself, which is
    // harmless, while the category is the severest seen inside the node, here the warning. The
    // opening line was emitted before the warning and so still says INFO.
    EXPECT_EQ(close->category, "WARNING");
}

/* --- The runtime log file. --- */

/* Runs the test body in a fresh temporary directory and goes back afterwards. */
struct temp_dir {
    // mkdtemp replaces the X characters in place, so the pattern must be a writable array and not
    // a string literal. The old directory is noted before the change. EXPECT is used because the
    // fatal assertions return from the function, which a constructor does not allow.
    temp_dir() {
        char pattern[] = "/tmp/fmi2_log_XXXXXX";
        path = mkdtemp(pattern);
        char buf[4096];
        old = getcwd(buf, sizeof buf);
        EXPECT_EQ(chdir(path.c_str()), 0);
    }
    // Changes back first, so that the process does not stand in the directory being removed.
    ~temp_dir() {
        EXPECT_EQ(chdir(old.c_str()), 0);
        EXPECT_EQ(std::system(("rm -rf '" + path + "'").c_str()), 0);
    }
    // Relative names are looked up in the working directory, which is the temporary one as long as
    // the object lives.
    bool exists(const std::string& name) const { return std::ifstream(name).good(); }
    std::string path, old;
};

// Binary mode keeps the bytes as written. A file that cannot be opened gives an empty string, not
// an error, so callers must compare content or check for existence.
std::string read_file(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

/* Text of a logged line with its doubled hash marks undone, as an importer shows it. */
std::string undouble_hash_marks(const std::string& message) {
    std::string out;
    for (size_t i = 0; i < message.size(); ++i) {
        out += message[i];
        // Skips the second mark of a pair after the first has been copied: &##10; gives &#10;,
        // four marks give two, and a single mark is kept.
        if (message[i] == '#' && i + 1 < message.size() && message[i + 1] == '#') ++i;
    }
    return out;
}

/* The file line of a logged line: error and warning marker, doubled hash marks undone. */
std::string file_line(const logged_line& line) {
    // Both markers are padded to the same width, so the text after them starts in the same column.
    // Lines with other statuses get no marker.
    std::string out = line.status == fmi2Error     ? "<!-- ERROR:   --> "
                      : line.status == fmi2Warning ? "<!-- WARNING: --> "
                                                   : "";
    return out + undouble_hash_marks(line.message) + "\n";
}

/* Instantiates with file copying switched on before the setup, logs three errors and
 * frees the instance; returns the lines the logger received after the setup. */
std::vector<logged_line> run_with_log_file(const char* instance_name, fmi2Boolean logging_on) {
    fmu_library& lib = norvalde_library();
    test_importer importer;
    fmi2Component c = instantiate(lib, importer, instance_name, logging_on);
    EXPECT_NE(c, nullptr);
    const fmi2Boolean on = fmi2True;
    EXPECT_EQ(lib.fmi2SetBoolean(c, &runtime_log_to_file, 1, &on), fmi2OK);
    EXPECT_EQ(lib.fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
    // Lines from before this point are left out of the result. The runtime header comes with the
    // first line emitted, so it is still included.
    const size_t from = importer.lines.size();
    EXPECT_EQ(lib.fmi2EnterContinuousTimeMode(c), fmi2Error);
    // Two refused references in one call lead to a single error line, which is why callers count
    // three errors and not four.
    const fmi2ValueReference refused[] = {Td, Cd};
    const double values[] = {1.0, 2.0};
    EXPECT_EQ(lib.fmi2SetReal(c, refused, 2, values), fmi2Error);
    // Holds both a hash mark and a line feed, so logger and file differ: the logger gets
    // x##y&##10;z and the file x#y&#10;z.
    const fmi2String categories[] = {"x#y\nz"};
    // Passes the caller's own switch on, so a run started with logging off stays silent even if
    // this value were taken over.
    EXPECT_EQ(lib.fmi2SetDebugLogging(c, logging_on, 1, categories), fmi2Error);
    // Freeing writes the footer and closes the file. It has to happen before the lines are copied
    // and before the caller reads the file.
    lib.fmi2FreeInstance(c);
    return std::vector<logged_line>(importer.lines.begin() + static_cast<long>(from),
                                    importer.lines.end());
}

TEST(Fmi2LogFile, CopiesExactlyTheEmittedLines) {
    temp_dir dir;
    const std::vector<logged_line> lines = run_with_log_file("inst1", fmi2True);
    ASSERT_TRUE(dir.exists("Norvalde_inst1.xml"));
    const std::string content = read_file("Norvalde_inst1.xml");

    const std::string header =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ZUNLog category=\"info\">\n";
    const std::string footer = "</ZUNLog>\n";
    ASSERT_EQ(content.rfind(header, 0), 0u) << content;
    // Guards the length computed below: the sizes are unsigned, and a file shorter than header
    // plus footer would make the subtraction wrap around.
    ASSERT_GE(content.size(), header.size() + footer.size());
    EXPECT_EQ(content.substr(content.size() - footer.size()), footer) << content;

    std::string body;
    for (const logged_line& line : lines) body += file_line(line);
    // The body is rebuilt from what the logger received, so a line missing, added or out of order
    // in the file breaks the equality.
    EXPECT_EQ(content.substr(header.size(), content.size() - header.size() - footer.size()), body);
    // The comparison above relies on the helpers of this test. These fixed texts check the result
    // independently of them, and the leading line feed demands that each one starts a line.
    for (const char* expected :
         {"\n<!-- ERROR:   --> <FMIState category=\"error\">Can only enter continuous time mode "
          "from event mode.</FMIState>\n",
          "\n<!-- ERROR:   --> <CannotSetVariable category=\"error\">Cannot set Real structural "
          "parameter <value name=\"variable\">\"#r25#\"</value></CannotSetVariable>\n",
          "\n<!-- ERROR:   --> <Error category=\"error\">The log category 'x#y&#10;z' is not "
          "allowed</Error>\n"}) {
        EXPECT_NE(content.find(expected), std::string::npos) << expected << "\nin\n" << content;
    }
}

/* The file is named after the model and the instance, the instance name being one
 * plain name component; without an instance name it is the model's runtime log. */
TEST(Fmi2LogFile, NamedAfterModelAndInstance) {
    const std::pair<const char*, const char*> cases[] = {
        {"inst1", "Norvalde_inst1.xml"},
        {"", "Norvalde_runtime_log.xml"},
        {"a/b", "Norvalde_a_b.xml"},
        {"..\\up", "Norvalde_.._up.xml"},
    };
    for (const auto& n : cases) {
        // A new directory for each case, otherwise the files of earlier cases would spoil the
        // count.
        temp_dir dir;
        run_with_log_file(n.first, fmi2True);
        EXPECT_TRUE(dir.exists(n.second)) << n.first;
        EXPECT_EQ(std::system("test $(ls | wc -l) -eq 1"), 0) << "one file only: " << n.first;
    }
}

/* A file that cannot be opened (a name too long for the file system) is reported
 * once on the standard error stream; the logger still receives every line. */
TEST(Fmi2LogFile, UnopenableFileIsReportedOnceAndLoggingGoesOn) {
    temp_dir dir;
    // Common file systems allow 255 bytes for a name, so 300 characters make the open fail without
    // touching any permissions.
    const std::string name(300, 'n');
    ::testing::internal::CaptureStderr();
    const std::vector<logged_line> lines = run_with_log_file(name.c_str(), fmi2True);
    // Compares the whole captured text, so a second report for one of the later lines would fail
    // here. The message ends without a line feed.
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "Could not open runtime log file Norvalde_" + name + ".xml");
    EXPECT_EQ(lines.size(), 4u) << "header and three errors";
    EXPECT_EQ(std::system("test $(ls | wc -l) -eq 0"), 0);
}

/* Switched on in the middle of a run: the file starts with its header and the line
 * being emitted; the lines before are not in it. */
TEST(Fmi2LogFile, OpenedMidRunHoldsOnlyTheLaterLines) {
    temp_dir dir;
    fmu_library& lib = norvalde_library();
    test_importer importer;
    fmi2Component c = instantiate(lib, importer, "mid");
    ASSERT_NE(c, nullptr);
    // This refusal comes before file copying is switched on, so it must be missing from the file
    // content compared below.
    EXPECT_EQ(lib.fmi2EnterEventMode(c), fmi2Error);
    EXPECT_FALSE(dir.exists("Norvalde_mid.xml"));
    const fmi2Boolean on = fmi2True;
    ASSERT_EQ(lib.fmi2SetBoolean(c, &runtime_log_to_file, 1, &on), fmi2OK);
    ASSERT_EQ(lib.fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
    // Neither setting the variable nor the setup creates the file. It is opened by the first line
    // that is emitted.
    EXPECT_FALSE(dir.exists("Norvalde_mid.xml")) << "no line emitted yet";
    EXPECT_EQ(lib.fmi2EnterContinuousTimeMode(c), fmi2Error);
    // Read while the instance is still alive: the line is already on disk, and the footer is not
    // there yet.
    EXPECT_EQ(read_file("Norvalde_mid.xml"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ZUNLog category=\"info\">\n"
              "<!-- ERROR:   --> <FMIState category=\"error\">Can only enter continuous time "
              "mode from event mode.</FMIState>\n");
    lib.fmi2FreeInstance(c);
    // Freeing the instance adds the footer and nothing else.
    EXPECT_EQ(read_file("Norvalde_mid.xml"),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ZUNLog category=\"info\">\n"
              "<!-- ERROR:   --> <FMIState category=\"error\">Can only enter continuous time "
              "mode from event mode.</FMIState>\n</ZUNLog>\n");
}

/* fmi2Reset returns to the logging of instantiation: the initial switch, the option
 * level, no file copy (the closed file is kept, not truncated by the new log). */
TEST(Fmi2LogFile, ResetRestoresTheLoggingOfInstantiation) {
    temp_dir dir;
    fmu_library& lib = norvalde_library();
    test_importer importer;
    fmi2Component c = instantiate(lib, importer, "again", fmi2False);
    ASSERT_NE(c, nullptr);
    const fmi2Boolean on = fmi2True;
    ASSERT_EQ(lib.fmi2SetBoolean(c, &runtime_log_to_file, 1, &on), fmi2OK);
    ASSERT_EQ(lib.fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
    const fmi2String categories[] = {"logLevel4"};
    ASSERT_EQ(lib.fmi2SetDebugLogging(c, fmi2True, 1, categories), fmi2OK);
    // The refusal is logged because the switch was turned on just before, and as an emitted line
    // it also creates the file.
    EXPECT_EQ(lib.fmi2EnterEventMode(c), fmi2Error);
    EXPECT_EQ(importer.messages(fmi2Error).size(), 1u);

    ASSERT_EQ(lib.fmi2Reset(c), fmi2OK);
    // Read right after the reset, with the instance still alive: the reset itself has closed the
    // file. The 10 in the next line is the length of the footer with its line feed.
    const std::string closed = read_file("Norvalde_again.xml");
    EXPECT_EQ(closed.substr(closed.size() - 10), "</ZUNLog>\n");
    const size_t from = importer.lines.size();
    EXPECT_EQ(lib.fmi2EnterEventMode(c), fmi2Error);
    EXPECT_EQ(importer.lines.size(), from) << "logging is off again, as at instantiation";

    // Raises the switch and the level once more, so that the second reset has something to undo
    // before logging is turned on without categories.
    ASSERT_EQ(lib.fmi2SetDebugLogging(c, fmi2True, 1, categories), fmi2OK);
    ASSERT_EQ(lib.fmi2Reset(c), fmi2OK);
    ASSERT_EQ(lib.fmi2SetDebugLogging(c, fmi2True, 0, nullptr), fmi2OK);
    EXPECT_EQ(lib.fmi2EnterEventMode(c), fmi2Error);
    // After a reset the log starts anew, so the runtime header is sent a second time ahead of the
    // refusal.
    EXPECT_EQ(importer.lines.size(), from + 2) << "the header and the refusal";
    EXPECT_EQ(read_file("Norvalde_again.xml"), closed) << "the new log copies no line";
    lib.fmi2FreeInstance(c);
    // Freeing must not add a second footer to the file that the reset closed.
    EXPECT_EQ(read_file("Norvalde_again.xml"), closed);
}

/* Non-zero when an XML parser reads the file without an error. */
bool well_formed_xml(const std::string& file) {
    // Only the exit status matters, as --noout suppresses the parsed document. The name is put in
    // single quotes for the shell and must not contain one itself.
    return std::system(("'" ZUN_XMLLINT "' --noout '" + file + "'").c_str()) == 0;
}

/* Importer text of every kind (control characters, carriage returns, invalid UTF-8,
 * markup, comment delimiters) leaves the runtime log file well-formed: the file of a
 * run fed hostile debug-logging categories is read by an XML parser. */
TEST(Fmi2LogFile, HostileCategoriesLeaveTheFileWellFormed) {
    std::vector<std::string> hostile = {
        "\xCA",     "\xC0\x80", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\xE2\x82", "\xEF\xBF\xBE",
        "\xFF\xFE", "a\rb",     "]]>",          "<!-- -- -->",      "&#0;",     "\"'",
        "#r1#",     "</ZUNLog>"};
    // Starts at 1 because a zero byte would end the C string. This adds 31 entries to the 14
    // above, 45 in all.
    for (char ch = 1; ch < 0x20; ++ch) hostile.push_back(std::string("c") + ch);
    temp_dir dir;
    {
        fmu_library& lib = norvalde_library();
        test_importer importer;
        fmi2Component c = instantiate(lib, importer, "hostile");
        ASSERT_NE(c, nullptr);
        const fmi2Boolean on = fmi2True;
        ASSERT_EQ(lib.fmi2SetBoolean(c, &runtime_log_to_file, 1, &on), fmi2OK);
        ASSERT_EQ(lib.fmi2SetupExperiment(c, fmi2False, 0.0, 0.0, fmi2False, 0.0), fmi2OK);
        for (const std::string& h : hostile) {
            const fmi2String categories[] = {h.c_str()};
            EXPECT_EQ(lib.fmi2SetDebugLogging(c, fmi2True, 1, categories), fmi2Error);
        }
        // Every category is refused with exactly one error line, so none was accepted and none was
        // reported twice.
        EXPECT_EQ(importer.messages(fmi2Error).size(), hostile.size());
        // Has to come before the file is read: without the footer the root element stays open and
        // the parser would reject the file.
        lib.fmi2FreeInstance(c);
    }
    const std::string content = read_file("Norvalde_hostile.xml");
    EXPECT_NE(content.find("<!-- ERROR:   --> <Error category=\"error\">The log category "
                           "'\xEF\xBF\xBD' is not allowed</Error>\n"),
              std::string::npos)
        << content;
    // The checks above compare text. Only a real parser shows that all the entries together still
    // form one document.
    EXPECT_TRUE(well_formed_xml("Norvalde_hostile.xml")) << content;
}

/* The refusal of a hostile resource URI reaches the logger with the URI as XML text:
 * the URIs of all refusals, put into one document, are read by an XML parser. */
TEST(Fmi2LogFile, HostileResourceUrisReachTheLoggerAsXmlText) {
    temp_dir dir;
    fmu_library& lib = norvalde_library();
    test_importer importer;
    std::string uris;
    const std::string prefix = "Invalid fmuResourceLocation <URI:";
    const std::string suffix = ">. Expected format: 'file:///absolute/path/resources'";
    for (const char* uri :
         {"file:/\x01<a>\r\n&b", "\xCA\xFE", "http://\xED\xA0\x80]]>", "file:/#r1##", "\xE2\x82"}) {
        // Cleared for each URI so that the check for exactly one line holds in every round.
        importer.lines.clear();
        // A refused instantiation returns null, so there is nothing to free, yet the logger passed
        // in still receives the reason.
        EXPECT_EQ(lib.fmi2Instantiate("inst", fmi2ModelExchange, lib.guid.c_str(), uri,
                                      &importer.functions, fmi2False, fmi2True),
                  nullptr);
        ASSERT_EQ(importer.lines.size(), 1u) << uri;
        const std::string& m = importer.lines[0].message;
        ASSERT_EQ(m.rfind(prefix, 0), 0u) << m;
        // Prefix and suffix are stripped by position below, and the length would wrap around if
        // the two overlapped.
        ASSERT_GE(m.size(), prefix.size() + suffix.size());
        ASSERT_EQ(m.substr(m.size() - suffix.size()), suffix) << m;
        // The doubled hash marks are undone first, because &##13; is not a character reference and
        // the parser would stop at it.
        uris +=
            "<uri>" +
            undouble_hash_marks(m.substr(prefix.size(), m.size() - prefix.size() - suffix.size())) +
            "</uri>\n";
    }
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the parser opens it.
    std::ofstream("uris.xml") << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<uris>\n"
                              << uris << "</uris>\n";
    EXPECT_TRUE(well_formed_xml("uris.xml")) << uris;
}

TEST(Fmi2LogFile, NoFileWithTheSwitchOff) {
    temp_dir dir;
    // File copying is switched on inside this run as well. With logging off no line is emitted,
    // and without a line the file is not opened.
    const std::vector<logged_line> lines = run_with_log_file("quiet", fmi2False);
    EXPECT_TRUE(lines.empty());
    EXPECT_FALSE(dir.exists("Norvalde_quiet.xml"));
}

}  // namespace
