/* plotter: gnuplot script generation and the pipe to gnuplot. */
#include "plotter.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "fmu_archive.h"
#include "sim_error.h"

namespace {

/* A gnuplot single-quoted string: no escapes inside, a doubled quote stands for one. */
std::string gnuplot_quote(const std::string& text) {
    // The text it's becomes 'it''s'. Other characters pass through unchanged, including newlines,
    // so the caller has to deal with control characters beforehand.
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += '\'';
        out += c;
    }
    out += '\'';
    return out;
}

bool has_control_characters(const std::string& text) {
    // As unsigned char, the bytes of UTF-8 text from 0x80 up are not negative and so do not count
    // as control characters.
    for (unsigned char c : text) {
        if (c < 0x20 || c == 0x7f) return true;
    }
    return false;
}

}  // namespace

bool gnuplot_available() {
    const char* path = std::getenv("PATH");
    if (path == nullptr) return false;
    std::string dirs = path;
    size_t begin = 0;
    // With <= a trailing colon still yields its last, empty entry: "/usr/bin:" has size 9, and the
    // second round starts at 9. The loop ends once begin passes the size.
    while (begin <= dirs.size()) {
        size_t end = dirs.find(':', begin);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(begin, end - begin);
        // By POSIX convention an empty PATH entry means the current directory.
        if (dir.empty()) dir = ".";
        const std::string candidate = dir + "/gnuplot";
        std::error_code ec;
        // The file type is checked as well because access with X_OK also succeeds for a searchable
        // directory.
        if (std::filesystem::is_regular_file(candidate, ec) &&
            access(candidate.c_str(), X_OK) == 0) {
            return true;
        }
        begin = end + 1;
    }
    return false;
}

void check_plot_path(const std::string& png_path) {
    if (png_path.empty() || has_control_characters(png_path)) {
        throw sim_error("option --plot: the file name must not be empty or hold control characters",
                        true);
    }
}

void plot_png(const std::vector<std::string>& csv_lines, size_t n_columns,
              const std::string& png_path, const std::string& title) {
    check_plot_path(png_path);
    if (!gnuplot_available()) {
        throw sim_error("cannot plot " + png_path + ": gnuplot is not installed (not on the PATH)");
    }
    temp_dir dir("fmi2sim-plot-");
    const std::string data_path = dir.path + "/results.csv";
    {
        // The inner block closes the stream, so the buffered lines are flushed before gnuplot
        // opens the file.
        std::ofstream data(data_path);
        for (const auto& line : csv_lines) data << line << '\n';
        if (!data) throw sim_error("cannot write the plot data " + data_path);
    }
    std::error_code ec;
    // An old plot left at this path would otherwise satisfy the check for a written file at the
    // end. An error, such as from removing a directory, is ignored here.
    std::filesystem::remove(png_path, ec);

    std::string safe_title;
    // A newline in the title would end the gnuplot command in the middle of its string, so control
    // characters become spaces.
    for (char c : title) safe_title += has_control_characters(std::string(1, c)) ? ' ' : c;
    std::string script;
    // noenhanced keeps characters such as _ and ^ in variable names from being drawn as subscripts
    // and superscripts.
    script += "set terminal pngcairo size 1200,700 noenhanced\n";
    script += "set output " + gnuplot_quote(png_path) + "\n";
    script += "set datafile separator ','\n";
    script += "set title " + gnuplot_quote(safe_title) + "\n";
    script += "set xlabel 'time'\n";
    script += "set grid\n";
    script += "set key outside right\n";
    // columnhead(i) takes each legend entry from the header line. With n_columns 3, the loop draws
    // columns 2 and 3.
    script += "plot for [i=2:" + std::to_string(n_columns) + "] " + gnuplot_quote(data_path) +
              " using 1:i with lines title columnhead(i)\n";
    script += "set output\n";

    std::fflush(stdout);
    std::fflush(stderr);
    FILE* pipe = popen("gnuplot", "w");
    if (pipe == nullptr) throw sim_error("cannot start gnuplot");
    const bool written = std::fwrite(script.data(), 1, script.size(), pipe) == script.size();
    // pclose runs even after a short write, so the child process is waited for before any
    // exception leaves.
    const int status = pclose(pipe);
    if (!written || status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        throw sim_error("gnuplot failed to plot " + png_path);
    }
    if (!std::filesystem::is_regular_file(png_path, ec) ||
        std::filesystem::file_size(png_path, ec) == 0) {
        throw sim_error("gnuplot wrote no plot " + png_path);
    }
}
