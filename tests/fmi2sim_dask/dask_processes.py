"""dask_processes: a Dask cluster of separate processes on 127.0.0.1, as a user starts
one: dask-scheduler and dask-worker, each in its own working directory and its own
process group (so that a worker can be killed with the fmi2sim it runs), stopped by
stop_all(). The scheduler picks a free port and writes it into its scheduler file."""

import json
import os
import signal
import subprocess
import time

DASK_SCHEDULER = "/usr/bin/dask-scheduler"
DASK_WORKER = "/usr/bin/dask-worker"


class Processes:
    def __init__(self, root):
        self.root = root
        self.started = []

    def _start(self, name, args, env):
        cwd = os.path.join(self.root, name)
        os.makedirs(cwd)
        log = open(os.path.join(cwd, "log.txt"), "wb")
        proc = subprocess.Popen(args, cwd=cwd, env=env, stdin=subprocess.DEVNULL, stdout=log,
                                stderr=subprocess.STDOUT, start_new_session=True)
        log.close()
        self.started.append(proc)
        return proc

    def scheduler(self, name):
        """Starts a scheduler; returns its process (address in .address once ready())."""
        info = os.path.join(self.root, name, "scheduler.json")
        proc = self._start(name, [DASK_SCHEDULER, "--host", "127.0.0.1", "--port", "0",
                                  "--no-dashboard", "--scheduler-file", info,
                                  "--idle-timeout", "900"], None)
        proc.info = info
        proc.address = None
        return proc

    def ready(self, scheduler, timeout=60.0):
        """The scheduler's address once it has written its file."""
        end = time.monotonic() + timeout
        while time.monotonic() < end:
            if self._exited(scheduler, 0.0):
                raise RuntimeError("dask-scheduler exited; see its log.txt")
            try:
                with open(scheduler.info) as f:
                    scheduler.address = json.load(f)["address"]
                return scheduler.address
            except (OSError, ValueError, KeyError):
                time.sleep(0.05)
        raise RuntimeError("dask-scheduler did not start")

    def worker(self, address, name, env=None):
        """Starts a worker with one thread; env: its environment (default: ours)."""
        space = os.path.join(self.root, name, "space")
        return self._start(name, [DASK_WORKER, address, "--nthreads", "1", "--nworkers", "1",
                                  "--no-dashboard", "--host", "127.0.0.1", "--name", name,
                                  "--local-directory", space, "--death-timeout", "30"], env)

    @staticmethod
    def wait_for_workers(address, n, timeout=120.0):
        import distributed
        with distributed.Client(address, timeout="30s") as client:
            if n > 0:
                client.wait_for_workers(n, timeout=timeout)
            end = time.monotonic() + timeout
            while len(client.nthreads()) != n and time.monotonic() < end:
                time.sleep(0.05)  # a killed worker may still be counted for a moment
            return sorted(client.nthreads())

    @staticmethod
    def _signal_group(proc, sig):
        # Only while the leader is not reaped: until then its pid names its group alone.
        if proc.returncode is None:
            try:
                os.killpg(proc.pid, sig)
            except ProcessLookupError:
                pass

    @staticmethod
    def _exited(proc, timeout):
        """Whether the process has exited within the timeout, without reaping it."""
        end = time.monotonic() + timeout
        while proc.returncode is None:
            if os.waitid(os.P_PID, proc.pid, os.WEXITED | os.WNOHANG | os.WNOWAIT):
                return True
            if time.monotonic() >= end:
                return False
            time.sleep(0.05)
        return True

    def kill(self, proc, sig=signal.SIGKILL):
        """Sends sig to the process's whole group (a worker with its nanny and fmi2sim)
        and waits for the process."""
        self._signal_group(proc, sig)
        proc.wait()

    def stop_all(self):
        for proc in self.started:
            self._signal_group(proc, signal.SIGTERM)
        end = time.monotonic() + 10.0
        for proc in self.started:
            self._exited(proc, max(0.0, end - time.monotonic()))
            self._signal_group(proc, signal.SIGKILL)  # what is left of its group
            proc.wait()
        self.started = []
