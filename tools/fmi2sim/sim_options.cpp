/* sim_options: command-line parsing of fmi2sim and its help text. */
#include "sim_options.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "sim_error.h"

namespace {

// Converts the whole of text with strtod and throws unless the result is a finite number. "2.5"
// gives 2.5, while "2.5s" is refused because end stops at the 's'. parse_positive builds on this,
// so a number that reaches its sign test is already finite.
double parse_number(const std::string& option, const std::string& text) {
    // strtod sets errno on a range error but does not clear it on success, so a leftover ERANGE
    // from an earlier call would reject a good number without this reset.
    errno = 0;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // The empty text needs its own test: strtod converts nothing there, leaves end on the
    // terminating zero and returns 0, which would otherwise pass as a valid 0. isfinite is needed
    // because strtod also accepts the spellings "inf" and "nan".
    if (text.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(value)) {
        throw sim_error("option " + option + ": '" + text + "' is not a finite number", true);
    }
    return value;
}

// Used for tolerances, step sizes and intervals; zero is refused as well as negative values. The
// caller passes the option name along so that the message can point to it.
double parse_positive(const std::string& option, const std::string& text) {
    const double value = parse_number(option, text);
    if (!(value > 0.0)) {
        throw sim_error("option " + option + ": the value must be positive, not '" + text + "'",
                        true);
    }
    return value;
}

// Cuts text at each comma and keeps the order of the names; blanks are not trimmed and duplicates
// are kept. For "a,b" begin runs through 0 and 2, and then becomes 4, past the size of 3, which
// ends the loop.
std::vector<std::string> split_names(const std::string& option, const std::string& text) {
    std::vector<std::string> names;
    size_t begin = 0;
    // The comparison must include equality. With "a," begin becomes 2, equal to the size, and the
    // extra pass finds the empty last name and throws; with < the trailing comma would go
    // unnoticed. An empty text enters the loop once for the same reason.
    while (begin <= text.size()) {
        size_t end = text.find(',', begin);
        if (end == std::string::npos) end = text.size();
        const std::string name = text.substr(begin, end - begin);
        if (name.empty()) {
            throw sim_error("option " + option + ": empty variable name in '" + text + "'", true);
        }
        names.push_back(name);
        begin = end + 1;
    }
    return names;
}

/* A non-negative decimal integer without sign, or nullopt. */
std::optional<size_t> parse_index(const std::string& text) {
    // At most 18 digits are let through, leading zeros included, so the largest value is 10^18 -
    // 1. That fits an unsigned long long, and stoull below can therefore throw neither for range
    // nor for a missing number.
    if (text.empty() || text.size() > 18 ||
        text.find_first_not_of("0123456789") != std::string::npos) {
        return std::nullopt;
    }
    return static_cast<size_t>(std::stoull(text));
}

/* --rows A:B, either bound may be left out. */
void parse_rows(const std::string& value, sim_options& opts) {
    // Split at the first colon; a second one ends up in the upper bound, where parse_index refuses
    // it, so "1:2:3" fails.
    const size_t colon = value.find(':');
    const auto fail = [&]() {
        throw sim_error(
            "option --rows: expected A:B, 0-based data rows from A up to but not "
            "including B (either may be left out), not '" +
                value + "'",
            true);
    };
    // fail leaves by throwing, so the code below can rely on a colon being there. Without this
    // test npos + 1 would wrap to 0 and a plain "5" would be read as the range 5:5.
    if (colon == std::string::npos) fail();
    const std::string a = value.substr(0, colon);
    const std::string b = value.substr(colon + 1);
    // A bound left out gets a default instead of going through parse_index, which would refuse the
    // empty text: 0 for the lower one, the largest size_t for the upper one. ":" alone thus
    // selects all rows, and "3:" the rows from 3 on.
    std::optional<size_t> begin = a.empty() ? std::optional<size_t>(0) : parse_index(a);
    std::optional<size_t> end =
        b.empty() ? std::optional<size_t>(static_cast<size_t>(-1)) : parse_index(b);
    // Both bounds must be known to hold a value before they are compared. Equal bounds pass, so
    // "2:2" is a valid, empty range. opts is written after this test, so a refused value leaves it
    // unchanged.
    if (!begin || !end || *begin > *end) fail();
    opts.rows_given = true;
    opts.rows_begin = *begin;
    opts.rows_end = *end;
}

}  // namespace

// Walks argv once, storing each value as it is read, and checks the combinations of options after
// the loop, so their order on the command line does not matter. When a single-valued option is
// repeated the last one wins, while --set and --variables add to what is already there.
sim_options parse_sim_options(int argc, const char* const argv[]) {
    sim_options opts;
    bool have_file = false;
    bool options_ended = false;
    bool output_dir_given = false;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // An empty argument and a lone "-" count as the file name, and so does everything after
        // "--", which allows a file whose name starts with a dash.
        if (options_ended || arg.size() < 2 || arg.compare(0, 1, "-") != 0) {
            if (have_file) {
                throw sim_error(
                    "more than one FMU file given: '" + opts.fmu_path + "' and '" + arg + "'",
                    true);
            }
            opts.fmu_path = arg;
            have_file = true;
            continue;
        }
        if (arg == "--") {
            options_ended = true;
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            // Parsing goes on after this, so a mistake elsewhere on the command line is still
            // reported even when help is asked for.
            opts.help = true;
            continue;
        }
        std::string name = arg;
        std::string value;
        bool have_value = false;
        const size_t eq = arg.find('=');
        // The split is made at the first '=', so "--set=x=1" gives the name "--set" and the value
        // "x=1". "--output=" counts as having a value, an empty one, and does not take the next
        // argument.
        if (arg.compare(0, 2, "--") == 0 && eq != std::string::npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
            have_value = true;
        }
        // A new option must be added both here and to the chain of branches below. With an entry
        // here but no branch, its value would be read and then dropped without a message.
        static const char* const known[] = {"--start-time",      "--stop-time", "--tolerance",
                                            "--solver",          "--step",      "--max-step",
                                            "--output-interval", "--output",    "--set",
                                            "--variables",       "--log-level", "--plot",
                                            "--input",           "--sweep",     "--jobs",
                                            "--output-dir",      "--rows"};
        bool is_known = false;
        for (const char* k : known) is_known = is_known || name == k;
        // Checked before a value is fetched, so a mistyped option at the end of the line is
        // reported as unknown and not as lacking a value.
        if (!is_known) throw sim_error("unknown option '" + name + "' (see --help)", true);
        if (!have_value) {
            if (i + 1 >= argc) throw sim_error("option " + name + " needs a value", true);
            // The next argument is taken as it stands, even with a leading dash, which is what
            // makes "--start-time -5" work. Advancing i keeps the loop from reading it again as an
            // option or a file.
            value = argv[++i];
        }
        if (name == "--start-time") {
            opts.start_time = parse_number(name, value);
        } else if (name == "--stop-time") {
            opts.stop_time = parse_number(name, value);
        } else if (name == "--tolerance") {
            opts.tolerance = parse_positive(name, value);
        } else if (name == "--solver") {
            if (value == "cvode") {
                opts.solver = solver_kind::cvode;
            } else if (value == "euler") {
                opts.solver = solver_kind::euler;
            } else {
                throw sim_error("option --solver: '" + value + "' is neither cvode nor euler",
                                true);
            }
        } else if (name == "--step") {
            opts.step = parse_positive(name, value);
        } else if (name == "--max-step") {
            opts.max_step = parse_positive(name, value);
        } else if (name == "--output-interval") {
            opts.output_interval = parse_positive(name, value);
        } else if (name == "--output") {
            if (value.empty()) throw sim_error("option --output: empty file name", true);
            opts.output_path = value;
        } else if (name == "--set") {
            // The first '=' separates name and value, so "a=b=c" sets a to "b=c". The name must
            // not be empty but the value may be, and it is kept as text without any check of its
            // type here.
            const size_t pos = value.find('=');
            if (pos == std::string::npos || pos == 0) {
                throw sim_error("option --set: expected NAME=VALUE, not '" + value + "'", true);
            }
            opts.sets.emplace_back(value.substr(0, pos), value.substr(pos + 1));
        } else if (name == "--variables") {
            const auto names = split_names(name, value);
            opts.variables.insert(opts.variables.end(), names.begin(), names.end());
        } else if (name == "--log-level") {
            char* end = nullptr;
            errno = 0;
            const long level = std::strtol(value.c_str(), &end, 10);
            // As in parse_number, the empty text has to be tested separately, since strtol would
            // return 0 for it, and 0 is a valid level.
            if (value.empty() || *end != '\0' || errno == ERANGE || level < 0 || level > 6) {
                throw sim_error(
                    "option --log-level: expected an integer from 0 to 6, not '" + value + "'",
                    true);
            }
            opts.log_level = static_cast<int>(level);
        } else if (name == "--plot") {
            if (value.empty()) throw sim_error("option --plot: empty file name", true);
            opts.plot_path = value;
        } else if (name == "--input") {
            if (value.empty()) throw sim_error("option --input: empty file name", true);
            opts.input_path = value;
        } else if (name == "--sweep") {
            if (value.empty()) throw sim_error("option --sweep: empty file name", true);
            opts.sweep_path = value;
        } else if (name == "--jobs") {
            const std::optional<size_t> n = parse_index(value);
            // parse_index accepts digits only, so "+4" and "-1" give no value, and !n must come
            // first to guard the dereferences. The upper limit also keeps the cast to int below
            // within range.
            if (!n || *n < 1 || *n > 4096) {
                throw sim_error(
                    "option --jobs: expected an integer from 1 to 4096, not '" + value + "'", true);
            }
            opts.jobs = static_cast<int>(*n);
        } else if (name == "--output-dir") {
            if (value.empty()) throw sim_error("option --output-dir: empty directory name", true);
            opts.output_dir = value;
            // output_dir starts out as ".", so its content cannot tell whether the option was
            // used. The flag makes even an explicit "--output-dir ." without --sweep an error.
            output_dir_given = true;
        } else if (name == "--rows") {
            parse_rows(value, opts);
        }
    }
    if (opts.sweep_path.empty()) {
        // opts.jobs is an optional, so the condition asks whether it was given, not whether it is
        // nonzero. If several study options were given, the first in this order is the one
        // reported.
        const char* study_option = opts.jobs          ? "--jobs"
                                   : output_dir_given ? "--output-dir"
                                   : opts.rows_given  ? "--rows"
                                                      : nullptr;
        if (study_option != nullptr) {
            throw sim_error(std::string("option ") + study_option + " needs --sweep", true);
        }
    } else if (!opts.output_path.empty() || !opts.plot_path.empty()) {
        // With both options present the message names --output.
        throw sim_error(std::string("option ") +
                            (opts.output_path.empty() ? "--plot" : "--output") +
                            " cannot be combined with --sweep (each run writes its CSV into "
                            "the --output-dir)",
                        true);
    }
    if (!have_file && !opts.help) throw sim_error("no FMU file given (see --help)", true);
    // Possible only when both times were given; with one missing, the other end comes from a
    // default that is not known yet. Equal times are refused too.
    if (opts.start_time && opts.stop_time && !(*opts.stop_time > *opts.start_time)) {
        throw sim_error("the stop time must be later than the start time", true);
    }
    return opts;
}

// Returns one string literal, joined from the adjacent pieces, so the caller must not free it. The
// option names, the 0..6 range and the defaults are repeated here by hand and have to be changed
// together with the parser and sim_options.
const char* sim_usage_text() {
    return "Usage: fmi2sim FILE.fmu [options]   (options may also stand before the file)\n"
           "Simulates an FMI 2.0 Model Exchange unit and writes the results as CSV.\n"
           "\n"
           "  --start-time T         start time (default: DefaultExperiment startTime, else 0)\n"
           "  --stop-time T          stop time (default: DefaultExperiment stopTime, else 1)\n"
           "  --tolerance TOL        relative tolerance (default: DefaultExperiment tolerance,\n"
           "                         else 1e-6); absolute tolerances are TOL times the nominals\n"
           "  --solver cvode|euler   cvode (default): SUNDIALS CVODE, BDF with a dense direct\n"
           "                         linear solver and root finding; euler: explicit Euler\n"
           "  --step H               Euler step size (default: output interval / 10)\n"
           "  --max-step H           longest step of CVODE, and a limit of the Euler step\n"
           "                         (default: the output interval)\n"
           "  --output-interval DT   distance of the output instants\n"
           "                         (default: (stop time - start time) / 500)\n"
           "  --output FILE.csv      write the CSV to FILE.csv (default: stdout)\n"
           "  --set NAME=VALUE       set a variable by name before initialization; repeatable.\n"
           "                         Only variables the model lets an importer set (parameters,\n"
           "                         inputs, exact or approx start values) are accepted\n"
           "  --variables A,B,...    the variables in the CSV (default: the outputs, else the\n"
           "                         states)\n"
           "  --log-level N          0..6: switch the unit's logging on with the category\n"
           "                         logLevelN (fmi2SetDebugLogging; 0 sends no category) and,\n"
           "                         if the model has the parameter _log_level, set it to N.\n"
           "                         All messages of the unit are shown; without this option\n"
           "                         only its warnings and errors\n"
           "  --plot FILE.png        plot the CSV variables over time with gnuplot\n"
           "  --input FILE.csv       time-varying inputs: a time column and one column per\n"
           "                         input variable; continuous Reals are interpolated\n"
           "                         linearly, other inputs hold their value until the next\n"
           "                         row, whose time is then an event (so are two rows at one\n"
           "                         time); values are held before the first and after the\n"
           "                         last row\n"
           "  --sweep FILE.csv       parameter study: every row is one run, its columns are\n"
           "                         --set NAME=VALUE pairs (applied after the --set options);\n"
           "                         run r writes DIR/run-r.csv, DIR/summary.csv gets one line\n"
           "                         per row (parameters, status, message, final values)\n"
           "  --jobs N               runs at the same time (default: the number of cores)\n"
           "  --output-dir DIR       directory of the sweep's CSV files (default: .)\n"
           "  --rows A:B             only the data rows A to B - 1, counted from 0 (either\n"
           "                         bound may be left out); the summary is then\n"
           "                         DIR/summary-A-B.csv\n"
           "  -h, --help             this text\n"
           "\n"
           "The CSV has the header time,<names>, a row at every output instant and the stop\n"
           "time, and two rows at the time of each event (before and after it). Exit status:\n"
           "0 success, 1 simulation failure (in a sweep: any run failed), 2 command-line\n"
           "error.\n";
}
