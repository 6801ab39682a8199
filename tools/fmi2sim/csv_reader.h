/* csv_reader: the CSV files fmi2sim reads (--input, --sweep): a header line and rows
 * of text fields, quoted as RFC 4180 allows (a field in double quotes may hold commas,
 * doubled quotes and line breaks). Blank lines are skipped, CR LF line ends accepted and
 * blanks around unquoted fields ignored. */
#ifndef FMI2SIM_CSV_READER_H
#define FMI2SIM_CSV_READER_H

#include <string>
#include <vector>

struct csv_file {
    std::vector<std::string> header;
    std::vector<std::vector<std::string>> rows;  // each as long as the header
    std::vector<size_t> lines;                   // the line number each row starts on
};

/* Reads the file. Errors are sim_error (usage) texts starting with "<option> <path>":
 * a file that cannot be read, no header, a row with a different number of fields than
 * the header, a quote that is never closed, text after a closing quote. */
csv_file read_csv_file(const std::string& path, const std::string& option);

#endif
