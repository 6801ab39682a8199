/* kinsol_log_lines: reading a block solver's captured log lines in the Newton
 * solver's tests. */
#ifndef KINSOL_LOG_LINES_H
#define KINSOL_LOG_LINES_H

#include <string>
#include <vector>

/* Number of lines containing text. */
int count_lines(const std::vector<std::string>& lines, const std::string& text);

/* The last real vector called name logged before the first line containing before
 * (empty when there is none): e.g. the iterate "ivs" at the end of the first KINSOL
 * run, whatever later attempts do. */
std::vector<double> logged_vector(const std::vector<std::string>& lines, const std::string& name,
                                  const std::string& before);

#endif
