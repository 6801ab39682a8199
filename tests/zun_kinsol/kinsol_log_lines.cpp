/* kinsol_log_lines: counting lines and reading a logged vector back. */
#include "kinsol_log_lines.h"

#include <cstdlib>

int count_lines(const std::vector<std::string>& lines, const std::string& text) {
    int k = 0;
    // A line counts once however often the text occurs in it.
    for (const std::string& l : lines) k += l.find(text) != std::string::npos;
    return k;
}

std::vector<double> logged_vector(const std::vector<std::string>& lines, const std::string& name,
                                  const std::string& before) {
    const std::string open = "<vector name=\"" + name + "\">";
    std::vector<double> last;
    for (const std::string& l : lines) {
        // Tested before the vector is looked for, so a vector on the marker line itself is not
        // read.
        if (l.find(before) != std::string::npos) break;
        const size_t at = l.find(open);
        if (at == std::string::npos) continue;
        last.clear();
        const char* p = l.c_str() + at + open.size();
        // strtod skips the blank after a comma: "1, 2</vector>" yields 1, steps over the comma,
        // yields 2 and stops at '<'.
        for (char* end = nullptr;; p = end + 1) {
            const double v = std::strtod(p, &end);
            if (end == p) break;
            last.push_back(v);
            if (*end != ',') break;
        }
    }
    return last;
}
