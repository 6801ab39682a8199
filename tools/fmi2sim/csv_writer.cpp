/* csv_writer: CSV output with one write and one flush per line. */
#include "csv_writer.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <utility>

#include "sim_error.h"

// Writes the result table line by line to a file, or to stdout when the path is empty. Header and
// rows both go through csv_write_line, which adds the newline, writes, flushes and, if asked,
// keeps the line. Row count and last row change only after a successful write.
csv_writer::csv_writer(const std::string& out_path, bool keep_lines)
    : path(out_path), keep(keep_lines) {
    if (path.empty()) {
        file = stdout;
        return;
    }
    file = std::fopen(path.c_str(), "w");
    if (file == nullptr) {
        throw sim_error("cannot create the output file " + path + ": " + std::strerror(errno));
    }
    owned = true;
}

csv_writer::~csv_writer() {
    if (file == nullptr) return;
    std::fflush(file);
    // stdout is flushed but stays open, as it belongs to the process.
    if (owned) std::fclose(file);
}

void csv_write_line(csv_writer& w, const std::string& line) {
    const std::string text = line + "\n";
    if (std::fwrite(text.data(), 1, text.size(), w.file) != text.size() ||
        std::fflush(w.file) != 0) {
        throw sim_error("cannot write to " + (w.path.empty() ? std::string("stdout") : w.path) +
                        ": " + std::strerror(errno));
    }
    if (w.keep) w.lines.push_back(line);
}

std::string csv_quote(const std::string& text) {
    if (text.find_first_of(",\"\n\r") == std::string::npos) return text;
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

void csv_write_header(csv_writer& w, const std::vector<std::string>& names) {
    std::string line = "time";
    for (const auto& n : names) line += "," + csv_quote(n);
    csv_write_line(w, line);
}

std::string csv_format_real(double value) {
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    char buffer[64];
    // Without a format argument to_chars gives the shortest text that round-trips, so 0.1 gives
    // "0.1". It writes no terminator, hence the explicit end pointer.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

void csv_write_row(csv_writer& w, double time, const std::vector<std::string>& cells) {
    std::string line = csv_format_real(time);
    // Cells are joined as they are; text that may hold a comma must go through csv_quote first.
    for (const auto& c : cells) line += "," + c;
    csv_write_line(w, line);
    ++w.rows;
    w.last_row = std::move(line);
}
