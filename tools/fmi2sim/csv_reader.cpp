/* csv_reader: splitting a CSV file into header and rows. */
#include "csv_reader.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "sim_error.h"

namespace {

// Parses the whole file text in one pass of a single cursor. read_csv_file loads the text, then
// either skips a blank line or calls read_record; the first record becomes the header and later
// ones must match its field count. The helpers share the cursor by reference, and whichever one
// consumes a line end also advances the line counter, which keeps error messages and the stored
// row lines in step with the text.
bool is_blank(char c) { return c == ' ' || c == '\t'; }

std::string trimmed(const std::string& s) {
    size_t begin = 0;
    size_t end = s.size();
    while (begin < end && is_blank(s[begin])) ++begin;
    while (end > begin && is_blank(s[end - 1])) --end;
    return s.substr(begin, end - begin);
}

/* A cursor over the whole text that knows its line number. */
struct cursor {
    // Held by reference: the text must outlive the cursor.
    const std::string& text;
    size_t at = 0;
    size_t line = 1;
    bool done() const { return at >= text.size(); }
};

/* Reads one record (which a quoted field may spread over several lines) and leaves the
 * cursor after its line end. */
std::vector<std::string> read_record(cursor& c, const std::string& where) {
    std::vector<std::string> fields;
    std::string field;
    // Also decides trimming: a quoted field keeps its blanks, an unquoted one loses them at both
    // ends.
    bool quoted_field = false;  // the current field was quoted
    while (true) {
        // The end of the text closes a record just as a line end does, so a last line without a
        // newline still counts. The field in progress is pushed even when empty: "1," gives two
        // fields, "1" and "".
        if (c.done() || c.text[c.at] == '\n' || c.text[c.at] == '\r') {
            fields.push_back(quoted_field ? field : trimmed(field));
            if (!c.done() && c.text[c.at] == '\r') ++c.at;
            if (!c.done() && c.text[c.at] == '\n') ++c.at;
            ++c.line;
            return fields;
        }
        const char ch = c.text[c.at];
        if (ch == ',') {
            fields.push_back(quoted_field ? field : trimmed(field));
            field.clear();
            quoted_field = false;
            ++c.at;
            continue;
        }
        // A quote opens a quoted field only when nothing but blanks came before it; in ab"c it is
        // kept as an ordinary character.
        if (ch == '"' && !quoted_field && trimmed(field).empty()) {
            // The field may run over many lines, so the error names the line where it was opened.
            const size_t start_line = c.line;
            field.clear();
            quoted_field = true;
            ++c.at;
            while (true) {
                if (c.done()) {
                    throw sim_error(where + " line " + std::to_string(start_line) +
                                        ": a quoted field is not closed",
                                    true);
                }
                const char q = c.text[c.at++];
                if (q == '"') {
                    // A doubled quote stands for one quote and does not end the field: "a""b"
                    // yields a"b.
                    if (!c.done() && c.text[c.at] == '"') {
                        field += '"';
                        ++c.at;
                        continue;
                    }
                    break;
                }
                // Line breaks inside quotes never reach the line-end branch above, so they are
                // counted here.
                if (q == '\n') ++c.line;
                field += q;
            }
            while (!c.done() && is_blank(c.text[c.at])) ++c.at;
            if (!c.done() && c.text[c.at] != ',' && c.text[c.at] != '\n' && c.text[c.at] != '\r') {
                throw sim_error(
                    where + " line " + std::to_string(c.line) + ": text after a closing quote",
                    true);
            }
            // The comma or line end is left unread; the next turn of the loop sees it and stores
            // the field.
            continue;
        }
        field += ch;
        ++c.at;
    }
}

/* A line with nothing but blanks before its end. */
bool at_blank_line(const cursor& c) {
    size_t i = c.at;
    while (i < c.text.size() && is_blank(c.text[i])) ++i;
    return i >= c.text.size() || c.text[i] == '\n' || c.text[i] == '\r';
}

void skip_line(cursor& c) {
    while (!c.done() && c.text[c.at] != '\n') ++c.at;
    if (!c.done()) ++c.at;
    ++c.line;
}

}  // namespace

csv_file read_csv_file(const std::string& path, const std::string& option) {
    const std::string where = option + " " + path;
    std::error_code ec;
    // Opening a directory for reading can succeed on Linux and fail only later, so it is tested
    // first to give a clear message.
    if (std::filesystem::is_directory(path, ec)) {
        throw sim_error(where + ": cannot open the file: it is a directory", true);
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) throw sim_error(where + ": cannot open the file: " + std::strerror(errno), true);
    std::ostringstream s;
    s << in.rdbuf();
    if (in.bad()) throw sim_error(where + ": cannot read the file", true);
    const std::string text = s.str();

    csv_file file;
    cursor c{text};
    bool have_header = false;
    while (!c.done()) {
        // This keeps a blank line from becoming a row with one empty field. In a one-column file,
        // an empty value has to be written as "".
        if (at_blank_line(c)) {
            skip_line(c);
            continue;
        }
        // Taken before read_record, which moves the counter past the record.
        const size_t line = c.line;
        std::vector<std::string> record = read_record(c, where);
        if (!have_header) {
            file.header = std::move(record);
            have_header = true;
            continue;
        }
        if (record.size() != file.header.size()) {
            throw sim_error(where + " line " + std::to_string(line) + ": " +
                                std::to_string(record.size()) +
                                (record.size() == 1 ? " field" : " fields") +
                                " where the header has " + std::to_string(file.header.size()),
                            true);
        }
        file.rows.push_back(std::move(record));
        file.lines.push_back(line);
    }
    if (!have_header) throw sim_error(where + ": the file is empty (no header line)", true);
    return file;
}
