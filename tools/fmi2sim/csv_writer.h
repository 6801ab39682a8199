/* csv_writer: the result table. Header "time,<names>", then one complete line per row,
 * flushed as soon as it is written, so that a failing run leaves every row written so
 * far intact. Optionally keeps the lines for the plotter. */
#ifndef FMI2SIM_CSV_WRITER_H
#define FMI2SIM_CSV_WRITER_H

#include <cstdio>
#include <string>
#include <vector>

struct csv_writer {
    /* path empty: stdout. Throws sim_error when the file cannot be created. */
    csv_writer(const std::string& path, bool keep_lines);
    ~csv_writer();
    csv_writer(const csv_writer&) = delete;
    csv_writer& operator=(const csv_writer&) = delete;

    FILE* file = nullptr;
    bool owned = false;
    std::string path;
    bool keep = false;
    std::vector<std::string> lines;  // header and rows, when keep
    size_t rows = 0;
    std::string last_row;  // the last row as written (time and cells), for a study's summary
};

/* Writes the header line time,<names> (names quoted when they hold a comma or quote). */
void csv_write_header(csv_writer& w, const std::vector<std::string>& names);

/* Writes one row: the time and the already formatted cells. Throws sim_error when the
 * line cannot be written. */
void csv_write_row(csv_writer& w, double time, const std::vector<std::string>& cells);

/* Writes one line that is already in CSV form. Throws sim_error when it cannot be
 * written. */
void csv_write_line(csv_writer& w, const std::string& line);

/* Shortest text that reads back as the same double ("nan", "inf", "-inf" otherwise). */
std::string csv_format_real(double value);

/* A text cell, quoted as CSV requires. */
std::string csv_quote(const std::string& text);

#endif
