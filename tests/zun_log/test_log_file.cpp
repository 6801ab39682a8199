/* The runtime log file: its name, the 64-byte header, the category prefixes, the
 * undone hash-mark doubling, the footer written at deletion, and the open failure
 * that switches file copying off. Each test runs in its own temporary directory. */
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "log_fixture.h"

namespace {

/* Creates a temporary directory, makes it current, and restores the previous
 * current directory (and removes the directory) at the end of the test. */
class TempDir {
  public:
    TempDir() {
        char cwd[4096];
        if (getcwd(cwd, sizeof cwd) != nullptr) old_ = cwd;
        char tmpl[] = "/tmp/zun_log_test_XXXXXX";
        if (mkdtemp(tmpl) != nullptr) dir_ = tmpl;
        EXPECT_FALSE(dir_.empty());
        EXPECT_EQ(chdir(dir_.c_str()), 0);
    }
    ~TempDir() {
        if (chdir(old_.c_str()) != 0) ADD_FAILURE() << "cannot restore " << old_;
        std::string cmd = "rm -rf '" + dir_ + "'";
        if (dir_.empty() || std::system(cmd.c_str()) != 0) ADD_FAILURE() << "cannot remove";
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

  private:
    std::string old_;
    std::string dir_;
};

bool exists(const std::string& path) {
    struct stat st;
    return stat(path.c_str(), &st) == 0;
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

const std::string file_header =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ZUNLog category=\"info\">\n";

class LogFileTest : public LogTest {
  protected:
    TempDir dir;  // constructed before SetUp, destroyed after TearDown deletes the log
    void SetUp() override {
        LogTest::SetUp();
        cb.log_options.copy_log_to_file_flag = 1;
    }
};

TEST_F(LogFileTest, FileHoldsTheLinesBetweenHeaderAndFooter) {
    ASSERT_EQ(file_header.size(), 64u);
    zun_log_node_t n = zun_log_enter_fmt(log, logInfo, "Solve", "<var:#r%d#>", 17);
    zun_log_comment(log, logWarning, "hash # and\nnewline");
    zun_log_node(log, logError, "Error", "failed");
    zun_log_leave(log, n);
    std::string before_delete = read_file("Norvalde_inst1.xml");
    delete_log();

    /* The callback sees doubled hash marks, the file single ones. */
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[2].text, "  hash ## and&##10;newline");
    EXPECT_EQ(lines[4], (Line{"</Solve>", logInfo, logError}));
    std::string body = header_line() + "\n" + "<Solve><value name=\"var\">\"#r17#\"</value>\n" +
                       "<!-- WARNING: -->   hash # and&#10;newline\n" +
                       "<!-- ERROR:   -->   <Error category=\"error\">failed</Error>\n" +
                       "</Solve>\n";
    EXPECT_EQ(before_delete, file_header + body) << "flushed after every line";
    EXPECT_EQ(read_file("Norvalde_inst1.xml"), file_header + body + "</ZUNLog>\n");
    EXPECT_FALSE(exists("Norvalde_runtime_log.xml"));
}

TEST_F(LogFileTest, FileNameFromModelAndInstance) {
    struct N {
        const char* instance;
        const char* file;
    };
    const N table[] = {
        {"inst1", "Norvalde_inst1.xml"},       {"", "Norvalde_runtime_log.xml"},
        {nullptr, "Norvalde_runtime_log.xml"}, {"../a/b\\c", "Norvalde_.._a_b_c.xml"},
        {"/abs", "Norvalde__abs.xml"},
    };
    for (const N& t : table) {
        SCOPED_TRACE(t.file);
        delete_log();
        lines.clear();
        cb.instance_name = t.instance;
        cb.log_options.copy_log_to_file_flag = 1;
        log = zun_log_init(&cb);
        zun_log_comment(log, logInfo, "x");
        delete_log();
        EXPECT_EQ(read_file(t.file), file_header + header_line() + "\nx\n</ZUNLog>\n");
        EXPECT_EQ(std::remove(t.file), 0);
    }
}

TEST_F(LogFileTest, NoFileWhileNothingIsShown) {
    cb.log_options.logging_on_flag = 0;
    zun_log_node(log, logError, "Error", "hidden");
    delete_log();
    EXPECT_FALSE(exists("Norvalde_inst1.xml"));
}

TEST_F(LogFileTest, FileCreatedByTheFirstShownLine) {
    cb.log_options.log_level = 3;
    zun_log_node_t n = zun_log_enter(log, logInfo, "Hidden");
    zun_log_comment(log, logInfo, "hidden");
    EXPECT_FALSE(exists("Norvalde_inst1.xml"));
    zun_log_comment(log, logWarning, "shown");
    EXPECT_TRUE(exists("Norvalde_inst1.xml"));
    zun_log_leave(log, n);
    delete_log();
    /* The header is written where the first shown line is, inside the hidden node. */
    EXPECT_EQ(read_file("Norvalde_inst1.xml"),
              file_header + "  " + header_line() + "\n" + "<!-- WARNING: -->   shown\n</ZUNLog>\n");
}

TEST_F(LogFileTest, FileOpenedMidRunStartsWithTheCurrentLine) {
    cb.log_options.copy_log_to_file_flag = 0;
    zun_log_comment(log, logInfo, "before");
    EXPECT_FALSE(exists("Norvalde_inst1.xml"));
    cb.log_options.copy_log_to_file_flag = 1;
    zun_log_comment(log, logWarning, "after");
    delete_log();
    EXPECT_EQ(read_file("Norvalde_inst1.xml"),
              file_header + "<!-- WARNING: --> after\n</ZUNLog>\n");
}

TEST_F(LogFileTest, OpenFailureReportsAndSwitchesCopyingOff) {
    ASSERT_EQ(mkdir("Norvalde_inst1.xml", 0755), 0);  // a directory cannot be opened for writing
    testing::internal::CaptureStderr();
    zun_log_comment(log, logInfo, "first");
    zun_log_comment(log, logWarning, "second");
    std::string err_text = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err_text, "Could not open runtime log file Norvalde_inst1.xml");
    EXPECT_EQ(cb.log_options.copy_log_to_file_flag, 0);
    std::vector<Line> expected = {info("first"), warn("second")};
    EXPECT_EQ(shown(), expected) << "the callback still receives every line";
}

}  // namespace
