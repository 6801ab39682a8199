/* sim_process: subprocess runner, CSV reader and zip writer of the fmi2sim tests. */
#include "sim_process.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

// Gives the tests a scratch directory, runs the simulator in it and turns what it wrote into
// values to check. A run sends stdout and stderr to files in that directory, waits for the process
// and reads the files back, so the directory must outlive the call but not the result. The CSV
// text then becomes a table, in which two consecutive rows with the same time mark an event.
// Problems are mostly recorded as test failures while a fallback value is returned, so a caller
// goes on running after one.
extern char** environ;

scratch_dir::scratch_dir() {
    std::string pattern = std::filesystem::temp_directory_path().string() + "/fmi2sim-test-XXXXXX";
    // mkdtemp replaces the X characters in place, so it needs a writable, zero-terminated buffer,
    // and the final path is read back from it.
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (mkdtemp(buffer.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path = buffer.data();
}

scratch_dir::~scratch_dir() {
    // With an error code remove_all reports a failed removal there instead of throwing, which a
    // destructor must not do.
    std::error_code ec;
    std::filesystem::remove_all(path, ec);
}

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

sim_result run_fmi2sim(const std::vector<std::string>& args, const scratch_dir& dir,
                       const std::vector<std::string>& env) {
    const std::string out_path = dir.file("stdout.txt");
    const std::string err_path = dir.file("stderr.txt");
    std::vector<std::string> all = {FMI2SIM_EXE};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    // These pointers refer to the strings in all, which must not be changed or destroyed until the
    // spawn has returned.
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out_path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err_path.c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // The actions run in the child in the order they were added: the output files are opened
    // first, then the directory changes, and the test's own working directory stays as it is.
    posix_spawn_file_actions_addchdir_np(&actions, dir.path.c_str());
    std::vector<std::string> env_copy = env;
    std::vector<char*> envp;
    for (auto& e : env_copy) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, FMI2SIM_EXE, &actions, nullptr, argv.data(),
                               env.empty() ? environ : envp.data());
    posix_spawn_file_actions_destroy(&actions);
    sim_result result;
    if (rc != 0) {
        // posix_spawn returns the error number itself, so the text comes from rc and not from
        // errno.
        ADD_FAILURE() << "cannot start " << FMI2SIM_EXE << ": " << std::strerror(rc);
        return result;
    }
    int status = 0;
    // The output files are complete only once the child has ended, so the wait must come before
    // they are read.
    waitpid(pid, &status, 0);
    result.exit_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = read_file(out_path);
    result.err = read_file(err_path);
    return result;
}

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

std::string last_line(const std::string& text) {
    const auto lines = split_lines(text);
    return lines.empty() ? std::string() : lines.back();
}

std::vector<double> event_times(const csv_table& t) {
    std::vector<double> times;
    for (size_t i = 1; i < t.rows.size(); ++i) {
        // The comparison is exact, as an event repeats the time as written. Times 0, 1, 1, 2 give
        // one entry, 1; a time on three rows in a row is entered twice.
        if (t.rows[i][0] == t.rows[i - 1][0]) times.push_back(t.rows[i][0]);
    }
    return times;
}

size_t row_after_event(const csv_table& t, double te) {
    for (size_t i = 1; i < t.rows.size(); ++i) {
        // For times 0, 1, 1 and te = 1 this returns 2; with more than two rows at te it is still
        // the second of them.
        if (t.rows[i][0] == te && t.rows[i - 1][0] == te) return i;
    }
    ADD_FAILURE() << "no event at " << te;
    return 0;
}

size_t csv_table::column(const std::string& name) const {
    for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] == name) return i;
    }
    ADD_FAILURE() << "no column " << name;
    return 0;
}

std::vector<double> csv_table::values(const std::string& name) const {
    const size_t c = column(name);
    std::vector<double> v;
    for (const auto& row : rows) v.push_back(row[c]);
    return v;
}

namespace {

std::vector<std::string> split_fields(const std::string& line) {
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false;
    for (size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        if (quoted) {
            // A doubled quote must be tested before a single one, or the first of the pair would
            // end the quoted part. The field "a""b" is read as a"b.
            if (c == '"' && i + 1 < line.size() && line[i + 1] == '"') {
                field += '"';
                ++i;
            } else if (c == '"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            fields.push_back(field);
            field.clear();
        } else {
            field += c;
        }
    }
    // No comma follows the last field, so it is added here: "a," gives two fields, the second
    // empty, and an empty line gives one empty field.
    fields.push_back(field);
    return fields;
}

}  // namespace

csv_table parse_csv(const std::string& text) {
    csv_table table;
    // This looks at the raw text because splitting into lines gives the same result with and
    // without the final newline.
    if (!text.empty() && text.back() != '\n') ADD_FAILURE() << "the CSV ends in an incomplete line";
    const auto lines = split_lines(text);
    if (lines.empty()) {
        ADD_FAILURE() << "the CSV has no header";
        return table;
    }
    table.names = split_fields(lines[0]);
    for (size_t i = 1; i < lines.size(); ++i) {
        const auto fields = split_fields(lines[i]);
        if (fields.size() != table.names.size()) {
            ADD_FAILURE() << "CSV line " << i + 1 << " has " << fields.size()
                          << " fields: " << lines[i];
            // Leaving the row out keeps names.size() values in each stored row, which values()
            // relies on when it indexes by column.
            continue;
        }
        std::vector<double> row;
        for (const auto& f : fields) {
            char* end = nullptr;
            const double v = std::strtod(f.c_str(), &end);
            // An empty field needs its own test: strtod stops at once on the terminator, which
            // looks like a number read to its end.
            if (f.empty() || *end != '\0') {
                ADD_FAILURE() << "CSV line " << i + 1 << ": '" << f << "' is not a number";
            }
            row.push_back(v);
        }
        table.rows.push_back(row);
    }
    return table;
}

std::string built_fmu(const std::string& name) {
    return std::string(FMI2SIM_BUILD_DIR) + "/" + name + ".fmu";
}

std::string built_fmu_dir(const std::string& name) {
    return std::string(FMI2SIM_BUILD_DIR) + "/fmus/" + name;
}

long summary_steps(const sim_result& r) {
    const auto lines = split_lines(r.err);
    if (lines.empty()) return -1;
    const std::string& last = lines.back();
    const size_t colon = last.find("): ");
    if (colon == std::string::npos) return -1;
    // The 3 skips "): ", and atol stops at the first character that is no digit, so a line ending
    // in "): 120 steps" gives 120.
    return std::atol(last.c_str() + colon + 3);
}

void write_zip(const std::string& path, const std::map<std::string, std::string>& entries) {
    int error = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    ASSERT_NE(z, nullptr) << "zip_open " << path << " failed: " << error;
    for (const auto& [name, bytes] : entries) {
        // libzip reads the buffer when the archive is closed: give it its own copy.
        void* copy = std::malloc(bytes.size() + 1);
        std::memcpy(copy, bytes.data(), bytes.size());
        // The last argument hands the buffer over to libzip, which frees it, so there is no free
        // here.
        zip_source_t* src = zip_source_buffer(z, copy, bytes.size(), 1);
        ASSERT_NE(src, nullptr);
        ASSERT_GE(zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE), 0) << zip_strerror(z);
    }
    ASSERT_EQ(zip_close(z), 0);
}

double start_value(const std::string& md, const std::string& name) {
    // The search begins at the variables so that an earlier element with the same name attribute
    // is not found. Without a <ModelVariables element the inner find gives npos, the outer one
    // finds nothing, and the variable is reported missing.
    const size_t at = md.find("name=\"" + name + "\"", md.find("<ModelVariables"));
    if (at == std::string::npos) {
        ADD_FAILURE() << "the model description has no variable " << name;
        return 0.0;
    }
    const size_t end = md.find("</ScalarVariable>", at);
    const size_t start = md.find("start=\"", at);
    // A start attribute beyond the closing tag belongs to a later variable and must not be taken
    // for this one's.
    if (start == std::string::npos || start > end) {
        ADD_FAILURE() << "the variable " << name << " has no start value";
        return 0.0;
    }
    return std::strtod(md.c_str() + start + 7, nullptr);
}
