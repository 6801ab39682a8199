"""study_check: the local check before anything is submitted.

fmi2sim itself checks the study as --sweep does (options, the FMU unpacked and its
library loaded, every cell of every row, the --input table) when it is given a slice
that holds no row: --rows FIRST: with FIRST beyond any study clips to the file's end, so
the summary it writes, summary-R-R.csv, names the number of rows R and carries the
header that every slice's summary has."""

import os
import re
import subprocess
import tempfile

from driver_error import DriverError
from slice_task import missing_fmi2sim

# Beyond the end of any study, within the 18 digits fmi2sim accepts for a row number.
_PAST_ANY_STUDY = 10 ** 17
_EMPTY_SUMMARY = re.compile(r"^summary-(\d+)-(\d+)\.csv$")
_CLOSING = re.compile(r"^fmi2sim: (.+): 0 runs of ", re.M)


class Study:
    """The model's name, the rows begin..end-1 to run, the summary's header and the
    summary's file name."""

    def __init__(self, model, begin, end, header, summary_name):
        self.model = model
        self.begin = begin
        self.end = end
        self.header = header
        self.summary_name = summary_name


def fmi2sim_line(stderr_text):
    """fmi2sim's own last line, without its "fmi2sim: " prefix."""
    lines = [line for line in stderr_text.splitlines() if line.strip()]
    line = lines[-1] if lines else "fmi2sim failed without a message"
    return line[len("fmi2sim: "):] if line.startswith("fmi2sim: ") else line


def _slice(rows, count):
    """--rows A:B (already accepted by fmi2sim) clipped as fmi2sim clips it."""
    if rows is None:
        return 0, count
    first, _, last = rows.partition(":")
    end = min(int(last) if last else count, count)
    return min(int(first) if first else 0, end), end


def check_study(command, fmu, study, options, input_path, rows):
    """Runs the check with the local fmi2sim `command`; rows is the --rows text or None.
    Raises DriverError with fmi2sim's message and exit status when the check fails."""
    why = missing_fmi2sim(command)
    if why is not None:
        raise DriverError(f"this machine checks the study before submitting it, but {why}")
    with tempfile.TemporaryDirectory(prefix="fmi2sim-dask-check-") as tmp:
        out = os.path.join(tmp, "out")
        # The user's --rows is checked by fmi2sim too; the empty slice after it wins.
        args = [command, f"--sweep={study}"]
        if rows is not None:
            args.append(f"--rows={rows}")
        args += [f"--rows={_PAST_ANY_STUDY}:", f"--output-dir={out}"]
        args += options
        if input_path is not None:
            args.append(f"--input={input_path}")
        args += ["--", fmu]
        try:
            proc = subprocess.run(args, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                  stderr=subprocess.PIPE)
        except OSError as e:
            raise DriverError(f"cannot run {command}: {e.strerror}") from None
        names = os.listdir(out) if os.path.isdir(out) else []
        found = [m for m in map(_EMPTY_SUMMARY.match, names) if m]
        if proc.returncode != 0 or len(found) != 1:
            status = proc.returncode if proc.returncode in (1, 2) else 1
            raise DriverError(fmi2sim_line(proc.stderr.decode("utf-8", "replace")), status)
        with open(os.path.join(out, found[0].group(0)), "rb") as f:
            header = f.read()
    begin, end = _slice(rows, int(found[0].group(1)))
    name = f"summary-{begin}-{end}.csv" if rows is not None else "summary.csv"
    model = _CLOSING.search(proc.stderr.decode("utf-8", "replace"))
    return Study(model.group(1) if model else "the model", begin, end, header, name)
