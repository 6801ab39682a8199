#!/usr/bin/python3
"""fmi2sim-dask against a real cluster on 127.0.0.1: a scheduler and two workers started
here as separate processes, each in its own working directory (besides them a scheduler
whose one worker cannot unpack an FMU and a scheduler without workers). The driver's
results are compared byte for byte with fmi2sim --sweep run locally on the same study; a
worker is killed in the middle of a study, an fmi2sim stopped by a signal; the faults and
the bad input that must end in one line without writing anything.

Environment: FMI2SIM (the built fmi2sim), NORVALDE_FMU (Norvalde.fmu, with the test
models' FMUs beside it), FMI2SIM_DASK (the driver)."""

import os
import pty
import re
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import warnings
import zipfile

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from dask_processes import Processes  # noqa: E402

FMI2SIM = os.environ["FMI2SIM"]
FMU = os.environ["NORVALDE_FMU"]
DRIVER = os.environ["FMI2SIM_DASK"]
RUN = ["--stop-time", "21600", "--output-interval", "120"]
ROWS = 64

# The workers find fmi2sim on their PATH, as the driver does.
BIN = None
ROOT = None
PROCS = None
CLUSTER = {}


def study_text(rows):
    lines = ["Td0,Kc"]
    for i in range(rows):
        lines.append(f"{340 + 0.125 * i},{40 + i % 7}")
    return "\n".join(lines) + "\n"


def path_env(*dirs):
    env = dict(os.environ)
    env["PATH"] = os.pathsep.join(list(dirs) + [env.get("PATH", "")])
    return env


def driver_env():
    return path_env(BIN, os.path.join(ROOT, "bin-here"))


def run_driver(args, cwd, env=None, timeout=300):
    start = time.monotonic()
    proc = subprocess.run([DRIVER] + args, cwd=cwd, env=env or driver_env(),
                          stdin=subprocess.DEVNULL, capture_output=True, timeout=timeout)
    proc.elapsed = time.monotonic() - start
    proc.err = proc.stderr.decode()
    return proc


def local_sweep(study, out, extra=()):
    """The reference: fmi2sim --sweep on this machine."""
    proc = subprocess.run([FMI2SIM, FMU, "--sweep", study, "--output-dir", out, "--jobs", "4"]
                          + RUN + list(extra), capture_output=True)
    return proc


def read_bytes(path):
    with open(path, "rb") as f:
        return f.read()


def files_of(directory):
    return {n: read_bytes(os.path.join(directory, n)) for n in sorted(os.listdir(directory))}


def setUpModule():
    global BIN, ROOT, PROCS
    # Dask's own client in this process (waiting for workers) warns about tornado's API.
    warnings.filterwarnings("ignore", category=DeprecationWarning)
    ROOT = tempfile.mkdtemp(prefix="fmi2sim-dask-test-")
    BIN = os.path.join(ROOT, "bin")
    os.makedirs(BIN)
    os.symlink(FMI2SIM, os.path.join(BIN, "fmi2sim"))
    # A name only the driver's PATH has: the workers do not find it.
    os.makedirs(os.path.join(ROOT, "bin-here"))
    os.symlink(FMI2SIM, os.path.join(ROOT, "bin-here", "fmi2sim-here-only"))
    # Stand-ins that the workers find: the check on an empty slice runs the real fmi2sim,
    # every slice dies of a signal.
    for name, sig in (("fmi2sim-stopped", "TERM"), ("fmi2sim-crashing", "USR1")):
        path = os.path.join(BIN, name)
        with open(path, "w") as f:
            f.write(f'#!/bin/sh\ncase "$*" in *--rows=100000000000000000:*) exec "{FMI2SIM}" '
                    f'"$@";; esac\nkill -{sig} $$\n')
        os.chmod(path, 0o755)
    PROCS = Processes(ROOT)
    try:
        main = PROCS.scheduler("scheduler")
        # A second cluster whose one worker cannot unpack an FMU (no temporary directory),
        # and a scheduler no worker joins.
        broken = PROCS.scheduler("scheduler-broken")
        empty = PROCS.scheduler("scheduler-empty")
        for s in (main, broken, empty):
            PROCS.ready(s)
        CLUSTER["address"] = main.address
        CLUSTER["workers"] = {name: PROCS.worker(main.address, name, path_env(BIN))
                              for name in ("worker-a", "worker-b")}
        bad_env = path_env(BIN)
        bad_env["TMPDIR"] = os.path.join(ROOT, "no-such-directory")
        PROCS.worker(broken.address, "worker-broken", bad_env)
        CLUSTER["broken"] = broken.address
        CLUSTER["empty"] = empty.address
        with open(os.path.join(ROOT, "study.csv"), "w") as f:
            f.write(study_text(ROWS))
        ref = local_sweep(os.path.join(ROOT, "study.csv"), os.path.join(ROOT, "ref"))
        if ref.returncode != 0:
            raise RuntimeError("the local sweep failed: " + ref.stderr.decode())
        CLUSTER["ref"] = files_of(os.path.join(ROOT, "ref"))
        Processes.wait_for_workers(main.address, 2)
        Processes.wait_for_workers(broken.address, 1)
    except BaseException:
        tearDownModule()
        raise


def tearDownModule():
    if PROCS is not None:
        PROCS.stop_all()
    if ROOT is not None:
        shutil.rmtree(ROOT, ignore_errors=True)


def scratch(name):
    path = os.path.join(ROOT, name)
    os.makedirs(path)
    with open(os.path.join(path, "study.csv"), "w") as f:
        f.write(study_text(ROWS))
    return path


CLOSING = re.compile(r"^fmi2sim-dask: Norvalde: (\d+) runs of (\S+) \(rows (\d+):(\d+)\) in "
                     r"(\d+) slices? of up to (\d+) on (\d+) workers?: (\d+) succeeded, (\d+) "
                     r"failed, (\d+) not run, \d+\.\d{3} s wall time; summary in (\S+)$")


class StudyOnTheCluster(unittest.TestCase):
    def assert_closing(self, err, *expected):
        lines = err.splitlines()
        self.assertTrue(lines, err)
        m = CLOSING.match(lines[-1])
        self.assertIsNotNone(m, err)
        self.assertEqual(m.groups(), tuple(str(e) for e in expected), err)

    def test_results_equal_the_local_sweep_byte_for_byte(self):
        d = scratch("bytes")
        # 13 slices of 5 runs, the last one of 4; the files are sent as bytes.
        r = run_driver([FMU, "--sweep", "study.csv", "--scheduler", CLUSTER["address"],
                        "--chunk", "5", "--output-dir", "out"] + RUN, d)
        self.assertEqual(r.returncode, 0, r.err)
        self.assert_closing(r.err, 64, "study.csv", 0, 64, 13, 5, 2, 64, 0, 0, "out/summary.csv")
        self.assertEqual(len(r.err.splitlines()), 1, r.err)
        got = files_of(os.path.join(d, "out"))
        self.assertEqual(sorted(got), sorted(CLUSTER["ref"]))  # no staging directory left
        for name, data in CLUSTER["ref"].items():
            self.assertEqual(got[name], data, name)
        self.assertEqual(len(got["summary.csv"].splitlines()), 65)

    def test_shared_directory_rows_and_a_failing_run(self):
        # Relative paths from another working directory than the workers': the driver
        # hands them on as absolute paths. Cu[1] = 0 fails in the first derivative
        # evaluation: reported in the summary and on stderr once, not run again.
        d = scratch("shared")
        with open(os.path.join(d, "failing.csv"), "w") as f:
            f.write('Td0,Cu[1]\n343.15,1e7\n341,1e7\n343.15,0\n"340",1e7\n345,1e7\n346,1e7\n')
        ref = subprocess.run([FMI2SIM, FMU, "--sweep", "failing.csv", "--output-dir", "ref",
                              "--rows", "1:5"] + RUN, cwd=d, capture_output=True)
        self.assertEqual(ref.returncode, 1, ref.stderr)
        r = run_driver([os.path.relpath(FMU, d), "--sweep", "failing.csv", "--transfer",
                        "shared", "--scheduler", CLUSTER["address"], "--chunk", "2",
                        "--rows", "1:5", "--output-dir", "out/sub"] + RUN, d)
        self.assertEqual(r.returncode, 1, r.err)
        failure = "fmi2sim: run 2: fmi2GetDerivatives returned fmi2Error at t = 0"
        self.assertEqual(r.err.splitlines().count(failure), 1, r.err)
        self.assert_closing(r.err, 4, "failing.csv", 1, 5, 2, 2, 2, 3, 1, 0,
                            "out/sub/summary-1-5.csv")
        self.assertEqual(files_of(os.path.join(d, "out/sub")), files_of(os.path.join(d, "ref")))
        self.assertIn(b"\n2,343.15,0,failed,fmi2GetDerivatives returned fmi2Error at t = 0,,,,,\n",
                      files_of(os.path.join(d, "ref"))["summary-1-5.csv"])

    def test_input_table_both_ways(self):
        # The --input table reaches the workers as the FMU does: sent, or read in place.
        feedthrough = os.path.join(os.path.dirname(FMU), "Feedthrough.fmu")
        for transfer in ("bytes", "shared"):
            with self.subTest(transfer):
                d = scratch("input-" + transfer)
                with open(os.path.join(d, "in.csv"), "w") as f:
                    f.write("time,u,on\n0,0,0\n1,2,0\n1,2,1\n3,-1,1\n")
                with open(os.path.join(d, "levels.csv"), "w") as f:
                    f.write("_log_level\n1\n3\n0\n")
                common = [feedthrough, "--sweep", "levels.csv", "--input", "in.csv",
                          "--stop-time", "4"]
                ref = subprocess.run([FMI2SIM] + common + ["--output-dir", "ref"], cwd=d,
                                     capture_output=True)
                self.assertEqual(ref.returncode, 0, ref.stderr)
                r = run_driver(common + ["--transfer", transfer, "--scheduler",
                                         CLUSTER["address"], "--output-dir", "out"], d)
                self.assertEqual(r.returncode, 0, r.err)
                self.assertEqual(files_of(os.path.join(d, "out")),
                                 files_of(os.path.join(d, "ref")))

    def test_local_cluster(self):
        d = scratch("local")
        r = run_driver([FMU, "--sweep", "study.csv", "--local", "2", "--rows", ":8",
                        "--output-dir", "out"] + RUN, d)
        self.assertEqual(r.returncode, 0, r.err)
        # Default chunk: about four slices per worker thread.
        self.assert_closing(r.err, 8, "study.csv", 0, 8, 8, 1, 2, 8, 0, 0,
                            "out/summary-0-8.csv")
        # Nothing else: no word of Dask's (its dashboard port 8787 in use, say).
        self.assertEqual(len(r.err.splitlines()), 1, r.err)
        got = files_of(os.path.join(d, "out"))
        ref_summary = CLUSTER["ref"]["summary.csv"].splitlines(keepends=True)
        self.assertEqual(got.pop("summary-0-8.csv"), b"".join(ref_summary[:9]))
        self.assertEqual(got, {f"run-{i}.csv": CLUSTER["ref"][f"run-{i}.csv"] for i in range(8)})

    def test_progress_line_on_a_terminal(self):
        d = scratch("progress")
        master, slave = pty.openpty()
        chunks = []
        reader = threading.Thread(target=read_all, args=(master, chunks))
        reader.start()
        proc = subprocess.run([DRIVER, FMU, "--sweep", "study.csv", "--scheduler",
                               CLUSTER["address"], "--chunk", "16", "--output-dir", "out"]
                              + RUN, cwd=d, env=driver_env(), stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=slave)
        os.close(slave)
        reader.join()
        os.close(master)
        text = b"".join(chunks).decode()
        self.assertEqual(proc.returncode, 0, text)
        counts = re.findall(r"\rfmi2sim-dask: (\d+)/64 runs finished\x1b\[K", text)
        self.assertEqual(counts, ["0", "16", "32", "48", "64"], repr(text))
        # The line is cleared before the closing line.
        self.assertTrue(text.split("\r\x1b[K")[-1].startswith("fmi2sim-dask: Norvalde: 64 "),
                        repr(text))

    def test_worker_killed_in_the_middle(self):
        d = scratch("killed")
        proc = start_driver(d, CLUSTER["address"], 2)
        try:
            staged = wait_for_staged_runs(os.path.join(d, "out"), 8, proc)
            self.assertLess(staged, ROWS)
            PROCS.kill(CLUSTER["workers"].pop("worker-b"))
            self.assertIsNone(proc.poll())  # the study still goes on
            err = proc.communicate(timeout=300)[1].decode()
        finally:
            stop(proc)
            CLUSTER["workers"]["worker-c"] = PROCS.worker(CLUSTER["address"], "worker-c",
                                                          path_env(BIN))
            Processes.wait_for_workers(CLUSTER["address"], 2)
        self.assertEqual(proc.returncode, 0, err)
        self.assert_closing(err, 64, "study.csv", 0, 64, 32, 2, 2, 64, 0, 0, "out/summary.csv")
        got = files_of(os.path.join(d, "out"))
        self.assertEqual(got, CLUSTER["ref"])
        rows = [line.split(b",")[0] for line in got["summary.csv"].splitlines()[1:]]
        self.assertEqual(rows, [str(i).encode() for i in range(ROWS)])

    def test_fmi2sim_stopped_by_a_signal_runs_again(self):
        d = scratch("stopped")
        proc = start_driver(d, CLUSTER["address"], 16)
        try:
            pidfd = wait_for_slice_process(ROOT, proc)
            time.sleep(0.05)  # past fmi2sim's start, into its runs
            try:
                signal.pidfd_send_signal(pidfd, signal.SIGTERM)
            except ProcessLookupError:
                pass  # it finished first
            finally:
                os.close(pidfd)
            err = proc.communicate(timeout=300)[1].decode()
        finally:
            stop(proc)
        self.assertEqual(proc.returncode, 0, err)
        self.assertEqual(len(err.splitlines()), 1, err)
        self.assertEqual(files_of(os.path.join(d, "out")), CLUSTER["ref"])


def start_driver(d, address, chunk, extra=()):
    """The driver on d/study.csv in the background, its stderr piped."""
    return subprocess.Popen([DRIVER, FMU, "--sweep", "study.csv", "--scheduler", address,
                             "--chunk", str(chunk), "--output-dir", "out"] + list(extra) + RUN,
                            cwd=d, env=driver_env(), stdin=subprocess.DEVNULL,
                            stderr=subprocess.PIPE)


def stop(proc):
    if proc.poll() is None:
        proc.kill()
        proc.wait()


def read_all(fd, chunks):
    while True:
        try:
            data = os.read(fd, 4096)
        except OSError:
            return
        if not data:
            return
        chunks.append(data)


def wait_for_staged_runs(out, n, proc, timeout=120.0):
    """The number of run files in the study's staging directory once it has at least n."""
    end = time.monotonic() + timeout
    while time.monotonic() < end and proc.poll() is None:
        if os.path.isdir(out):
            for name in os.listdir(out):
                if name.startswith(".fmi2sim-dask-"):
                    staged = len(os.listdir(os.path.join(out, name)))
                    if staged >= n:
                        return staged
        time.sleep(0.01)
    raise AssertionError("the study did not get going")


def is_slice_process(pid, root):
    """Whether pid is an fmi2sim that a worker of this test runs for a slice."""
    try:
        with open(f"/proc/{pid}/cmdline", "rb") as f:
            argv = f.read().split(b"\0")
    except OSError:
        return False
    return (os.path.basename(argv[0]) == b"fmi2sim"
            and any(a.startswith(b"--output-dir=" + root.encode()) and b"/space/" in a
                    for a in argv))


def wait_for_slice_process(root, proc, timeout=120.0):
    """A pidfd of an fmi2sim that a worker runs for a slice below root (a pidfd names
    that process alone, even once its pid is free again)."""
    end = time.monotonic() + timeout
    while time.monotonic() < end and proc.poll() is None:
        for entry in os.listdir("/proc"):
            if entry.isdigit() and is_slice_process(entry, root):
                try:
                    pidfd = os.pidfd_open(int(entry))
                except ProcessLookupError:
                    continue
                if is_slice_process(entry, root):
                    return pidfd
                os.close(pidfd)
        time.sleep(0.005)
    raise AssertionError("no slice started")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def broken_library_fmu(path):
    """Norvalde's model description with a library that is not one."""
    with zipfile.ZipFile(FMU) as src, zipfile.ZipFile(path, "w") as dst:
        dst.writestr("modelDescription.xml", src.read("modelDescription.xml"))
        dst.writestr("binaries/linux64/Norvalde.so", b"not a shared library\n")


class Faults(unittest.TestCase):
    """Each: one line naming the cause, within seconds, a non-zero exit status, and
    nothing in the output directory (which exists beforehand in one case)."""

    def check(self, name, args, status, expected, seconds=10.0, keep=None):
        d = scratch("fault-" + name)
        with open(os.path.join(d, "bad.csv"), "w") as f:
            f.write("Td0,Kc\n340,40\n341,hot\n")
        broken_library_fmu(os.path.join(d, "broken.fmu"))
        with open(os.path.join(d, "garbage.fmu"), "w") as f:
            f.write("not a zip archive\n")
        out = os.path.join(d, "out")
        if keep is not None:
            os.makedirs(out)
            with open(os.path.join(out, keep), "w") as f:
                f.write("there before\n")
        r = run_driver(args + ["--output-dir", "out"], d)
        with self.subTest(name):
            self.assertEqual(r.returncode, status, r.err)
            self.assertEqual(len(r.err.splitlines()), 1, r.err)
            if isinstance(expected, str):
                self.assertEqual(r.err, expected + "\n")
            else:
                self.assertRegex(r.err, expected)
            self.assertLess(r.elapsed, seconds)
            self.assertEqual(os.listdir(out) if os.path.exists(out) else None,
                             [keep] if keep else None)

    def test_every_worker_gone(self):
        # Dask would wait for a worker forever; the driver gives up after --timeout.
        d = scratch("gone")
        address = CLUSTER["empty"]
        worker = PROCS.worker(address, "worker-gone", path_env(BIN))
        Processes.wait_for_workers(address, 1)
        proc = start_driver(d, address, 2, ["--timeout", "2"])
        try:
            wait_for_staged_runs(os.path.join(d, "out"), 2, proc)
            PROCS.kill(worker)
            killed = time.monotonic()
            err = proc.communicate(timeout=60)[1].decode()
        finally:
            stop(proc)
            Processes.wait_for_workers(address, 0)
        self.assertEqual(proc.returncode, 1, err)
        self.assertEqual(err, "fmi2sim-dask: no worker left on the scheduler for 2 s\n")
        self.assertLess(time.monotonic() - killed, 10.0)
        self.assertFalse(os.path.exists(os.path.join(d, "out")))

    def test_faults(self):
        port = free_port()
        here = ["--scheduler", CLUSTER["address"]]
        cases = [
            ("bad cell", [FMU, "--sweep", "bad.csv"] + here + RUN, 2,
             "fmi2sim-dask: --sweep bad.csv line 3: --set Kc=hot: 'Kc' is a Real variable and "
             "'hot' is not a finite real number"),
            ("bad option", [FMU, "--sweep", "study.csv", "--stop-time", "soon"] + here, 2,
             "fmi2sim-dask: option --stop-time: 'soon' is not a finite number"),
            ("not an FMU", ["garbage.fmu", "--sweep", "study.csv"] + here, 1,
             "fmi2sim-dask: garbage.fmu is not an FMU: not a zip archive"),
            ("library that does not load", ["broken.fmu", "--sweep", "study.csv"] + here, 1,
             re.compile(r"^fmi2sim-dask: cannot load binaries/linux64/Norvalde\.so: .+\n$")),
            ("unreachable scheduler", [FMU, "--sweep", "study.csv", "--scheduler",
                                       f"tcp://127.0.0.1:{port}", "--timeout", "2"] + RUN, 1,
             f"fmi2sim-dask: cannot reach the scheduler tcp://127.0.0.1:{port}: Timed out trying "
             f"to connect to tcp://127.0.0.1:{port} after 2 s"),
            ("no worker", [FMU, "--sweep", "study.csv", "--scheduler", CLUSTER["empty"],
                           "--timeout", "2"] + RUN, 1,
             f"fmi2sim-dask: no worker joined the scheduler {CLUSTER['empty']} within 2 s"),
            ("worker without fmi2sim", [FMU, "--sweep", "study.csv", "--fmi2sim",
                                        "fmi2sim-here-only"] + here + RUN, 1,
             re.compile(r"^fmi2sim-dask: worker tcp://127\.0\.0\.1:\d+: fmi2sim-here-only is "
                        r"not on its PATH \(give --fmi2sim PATH\)\n$")),
            ("worker that cannot unpack the FMU", [FMU, "--sweep", "study.csv", "--scheduler",
                                                   CLUSTER["broken"]] + RUN, 1,
             re.compile(r"^fmi2sim-dask: worker tcp://127\.0\.0\.1:\d+: fmi2sim: cannot create "
                        r"a temporary directory in \S+/no-such-directory: No such file or "
                        r"directory\n$"), 10.0, "kept.txt"),
            ("fmi2sim stopped by a signal every time", [FMU, "--sweep", "study.csv",
                                                        "--fmi2sim", "fmi2sim-stopped",
                                                        "--chunk", "64"] + here + RUN, 1,
             "fmi2sim-dask: rows 0:64: fmi2sim was stopped by a signal in 3 attempts"),
            ("fmi2sim crashing", [FMU, "--sweep", "study.csv", "--fmi2sim", "fmi2sim-crashing",
                                  "--chunk", "64"] + here + RUN, 1,
             re.compile(r"^fmi2sim-dask: worker tcp://127\.0\.0\.1:\d+: fmi2sim died of "
                        r"SIGUSR1 in rows 0:64\n$")),
            ("no scheduler given", [FMU, "--sweep", "study.csv"], 2,
             "fmi2sim-dask: one of the arguments --scheduler --local is required"),
            ("--output", [FMU, "--sweep", "study.csv", "--output", "x.csv"] + here, 2,
             "fmi2sim-dask: unrecognized arguments: --output x.csv"),
        ]
        for case in cases:
            self.check(case[0].replace(" ", "-"), *case[1:])


if __name__ == "__main__":
    unittest.main(verbosity=2)
