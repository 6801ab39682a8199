"""slice_task: what a Dask worker runs for one slice of a study.

run_slice() calls fmi2sim --sweep --rows A:B in a temporary directory of the worker's
own and returns the files it wrote (the slice's summary and every run-<row>.csv) as
bytes, so that nothing reaches the output directory before the whole study is done.
The driver pickles this module by value: a worker needs only Python, Dask and fmi2sim.
"""

import os
import re
import shutil
import signal
import subprocess
import tempfile

# fmi2sim's closing line of a sweep, and its line for a run stopped by a signal.
_COUNTS = re.compile(r"(\d+) succeeded, (\d+) failed, (\d+) not run")
_INTERRUPTED = re.compile(r"^fmi2sim: run \d+: interrupted at t = ", re.M)

# Signals that stop a process from outside (a worker or a batch job shut down): the
# slice did not fail, it has to run again.
_STOPPING_SIGNALS = {signal.SIGTERM, signal.SIGINT, signal.SIGKILL, signal.SIGHUP}

# The names the sent files get inside the task's temporary directory: fixed, never taken
# from the client, so bytes sent with a task cannot be written anywhere else.
_SENT_NAMES = {"fmu": "unit.fmu", "study": "study.csv", "input": "input.csv"}


def _worker():
    try:
        from distributed import get_worker
        return get_worker()
    except (ImportError, ValueError):
        return None  # called outside a worker (the driver's own checks)


def worker_address():
    w = _worker()
    return w.address if w is not None else "local"


def missing_fmi2sim(command):
    """Why this machine cannot run `command` (None when it can)."""
    if shutil.which(command) is not None:
        return None
    if os.sep in command:
        return f"fmi2sim {command} is not an executable file"
    return f"{command} is not on its PATH (give --fmi2sim PATH)"


def probe(command):
    """Run on every worker before a study: None, or the reason it cannot take part."""
    return missing_fmi2sim(command)


def _last_line(text):
    lines = [line for line in text.splitlines() if line.strip()]
    return lines[-1] if lines else ""


def _place_files(files, tmp):
    """The paths fmi2sim reads: the shared ones as given, the sent ones written first."""
    if files["mode"] == "shared":
        return files["paths"]
    paths = {}
    for what, data in files["data"].items():
        if data is None:
            paths[what] = None
            continue
        path = os.path.join(tmp, _SENT_NAMES[what])
        with open(path, "xb") as f:
            f.write(data)
        paths[what] = path
    return paths


def run_slice(files, command, options, begin, end):
    """Runs rows begin..end-1 and returns a dict: "fault" (a text) when fmi2sim could not
    run the slice at all; "interrupted" true when fmi2sim was stopped by a signal (the
    slice has to run again); otherwise "status" (fmi2sim's exit status), "counts"
    (succeeded, failed, not run), "interrupted", "log" (fmi2sim's stderr without its
    closing line), "summary" and "runs" ({row: bytes})."""
    where = f"worker {worker_address()}"
    exe = shutil.which(command)
    if exe is None:
        return {"fault": f"{where}: {missing_fmi2sim(command)}"}
    w = _worker()
    scratch = w.local_directory if w is not None else None
    with tempfile.TemporaryDirectory(prefix="fmi2sim-dask-", dir=scratch) as tmp:
        paths = _place_files(files, tmp)
        out = os.path.join(tmp, "out")
        args = [exe, f"--sweep={paths['study']}", f"--rows={begin}:{end}",
                f"--output-dir={out}"]
        args += options
        if paths.get("input") is not None:
            args.append(f"--input={paths['input']}")
        args += ["--", paths["fmu"]]
        try:
            proc = subprocess.run(args, cwd=tmp, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
        except OSError as e:
            return {"fault": f"{where}: cannot run {exe}: {e.strerror}"}
        err = proc.stderr.decode("utf-8", "replace")
        if -proc.returncode in _STOPPING_SIGNALS:
            return {"interrupted": True}  # stopped from outside before it could finish
        summary_path = os.path.join(out, f"summary-{begin}-{end}.csv")
        if proc.returncode < 0:
            return {"fault": f"{where}: fmi2sim died of {signal.Signals(-proc.returncode).name} "
                             f"in rows {begin}:{end}"}
        if proc.returncode not in (0, 1) or not os.path.exists(summary_path):
            cause = _last_line(err) or f"fmi2sim exited with status {proc.returncode}"
            return {"fault": f"{where}: {cause}"}
        with open(summary_path, "rb") as f:
            summary = f.read()
        runs = {}
        for row in range(begin, end):
            path = os.path.join(out, f"run-{row}.csv")
            if os.path.exists(path):
                with open(path, "rb") as f:
                    runs[row] = f.read()
        lines = err.splitlines(keepends=True)
        closing = lines.pop() if lines else ""
        match = _COUNTS.search(closing)
        counts = tuple(int(g) for g in match.groups()) if match else (0, 0, end - begin)
        return {"status": proc.returncode, "counts": counts,
                "interrupted": bool(_INTERRUPTED.search(err)) or counts[2] > 0,
                "log": "".join(lines), "summary": summary, "runs": runs}
