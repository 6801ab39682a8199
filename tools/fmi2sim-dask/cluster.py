"""cluster: the Dask side of the driver. Reaches the scheduler (or starts a local
cluster of worker processes), checks that every worker can run fmi2sim, and runs the
slices of a study until each has a result.

A slice whose worker dies is run again by Dask on another worker (the scheduler's
allowed-failures bound the attempts); only a finished task delivers files, so no row
arrives twice. A slice whose fmi2sim was stopped by a signal (a worker shut down while
it ran: its runs end as "interrupted" or "not run") is submitted again as well. A run
that the model fails is a result like any other and is not retried."""

import collections
import logging
import math
import shutil
import tempfile
import time
import uuid

import slice_task
from driver_error import DriverError

# Attempts of a slice whose fmi2sim was interrupted, before the study gives up.
INTERRUPTED_ATTEMPTS = 3


def _quiet_logs():
    # The driver reports in single lines of its own; Dask's log lines would come between.
    for name in ("distributed", "tornado", "asyncio"):
        logging.getLogger(name).setLevel(logging.CRITICAL)


def default_chunk(rows, threads):
    """About four slices per worker thread (so that the slices balance), at most 64
    runs each."""
    return max(1, min(64, math.ceil(rows / (4 * max(1, threads)))))


def slices_of(begin, end, chunk):
    return [(a, min(a + chunk, end)) for a in range(begin, end, chunk)]


class Cluster:
    """A client of a running scheduler (scheduler="tcp://HOST:PORT") or of a local
    cluster of `local` worker processes with one thread each; close() ends what it
    started."""

    def __init__(self, scheduler, local, timeout):
        import distributed
        _quiet_logs()
        self.cluster = None
        self.client = None
        self.workspace = None
        try:
            if local is not None:
                self.workspace = tempfile.mkdtemp(prefix="fmi2sim-dask-workers-")
                try:
                    # No dashboard; the scheduler's HTTP server (health, metrics) on a
                    # free port of the loopback address, not on Dask's fixed 8787.
                    self.cluster = distributed.LocalCluster(
                        n_workers=local, threads_per_worker=1, processes=True,
                        host="127.0.0.1", dashboard_address=None,
                        scheduler_kwargs={"dashboard": False,
                                          "dashboard_address": "127.0.0.1:0"},
                        silence_logs=logging.CRITICAL, local_directory=self.workspace)
                except Exception as e:
                    raise DriverError(f"cannot start a local cluster of {local} workers: "
                                      f"{_text(e)}") from None
                self.client = distributed.Client(self.cluster, timeout=f"{timeout}s")
            else:
                try:
                    self.client = distributed.Client(scheduler, timeout=f"{timeout}s")
                except Exception as e:  # OSError, TimeoutError, ValueError for the address
                    raise DriverError(f"cannot reach the scheduler {scheduler}: "
                                      f"{_text(e)}") from None
            try:
                # A local cluster's workers all start now: waiting for all of them lets
                # the first slices spread over every one.
                self.client.wait_for_workers(local or 1, timeout=timeout)
            except Exception:
                raise DriverError(f"no worker joined the scheduler {scheduler} within "
                                  f"{timeout:g} s") from None
        except BaseException:
            self.close()
            raise

    def close(self):
        for part in (self.client, self.cluster):
            if part is not None:
                try:
                    part.close()
                except Exception:
                    pass
        self.client = self.cluster = None
        if self.workspace is not None:
            shutil.rmtree(self.workspace, ignore_errors=True)
            self.workspace = None

    def threads(self):
        return sum(self.client.nthreads().values())

    def workers(self):
        return len(self.client.nthreads())

    def check_workers(self, command):
        """Every worker connected now must find fmi2sim; a worker that joins later is
        checked by its first slice."""
        for address, why in sorted(self.client.run(slice_task.probe, command).items()):
            if why is not None:
                raise DriverError(f"worker {address}: {why}")

    def run(self, files, command, options, slices, on_result, timeout):
        """Runs the slices [(begin, end)]; on_result(begin, end, result) for each slice
        as it finishes. Raises DriverError on the first slice that cannot run, and when
        the scheduler has had no worker for `timeout` seconds; the other slices are
        cancelled.

        Each task carries what it needs (with --transfer bytes the files themselves), so
        a slice can run again on any worker whatever died before. Only about two slices
        per worker thread are submitted at a time: that keeps every worker busy while the
        scheduler holds a bounded number of copies of the files."""
        from concurrent.futures import CancelledError

        from distributed import wait
        from distributed.scheduler import KilledWorker
        token = uuid.uuid4().hex[:12]
        todo = collections.deque((begin, end, 1) for begin, end in slices)
        pending = {}

        def submit(begin, end, attempt):
            todo.appendleft((begin, end, attempt))

        alone_since = None
        try:
            while todo or pending:
                threads = self.threads()
                while todo and len(pending) < max(2, 2 * threads):
                    begin, end, attempt = todo.popleft()
                    future = self.client.submit(
                        slice_task.run_slice, files, command, options, begin, end,
                        pure=False, key=f"fmi2sim-rows-{begin}-{end}-{token}-{attempt}")
                    pending[future] = (begin, end, attempt)
                try:
                    done = wait(list(pending), timeout=1.0, return_when="FIRST_COMPLETED").done
                except TimeoutError:
                    done = ()
                except CancelledError:
                    raise DriverError("the scheduler cancelled the study (its connection "
                                      "lost?)") from None
                if not done:
                    # Dask waits for workers; the study does not wait forever.
                    if threads > 0:
                        alone_since = None
                    elif alone_since is None:
                        alone_since = time.monotonic()
                    elif time.monotonic() - alone_since > timeout:
                        raise DriverError(f"no worker left on the scheduler for {timeout:g} s")
                    continue
                for future in done:
                    self._take(future, pending, submit, on_result, KilledWorker)
        finally:
            if pending:
                self.client.cancel(list(pending))

    @staticmethod
    def _take(future, pending, submit, on_result, killed_worker):
        begin, end, attempt = pending.pop(future)
        where = f"rows {begin}:{end}"
        try:
            result = future.result()
        except killed_worker:
            raise DriverError(f"{where}: every worker that ran them died (Dask's "
                              "allowed-failures reached)") from None
        except Exception as e:
            raise DriverError(f"{where}: {_text(e)}") from None
        finally:
            future.release()
        if "fault" in result:
            raise DriverError(result["fault"])
        if result.get("interrupted"):
            if attempt >= INTERRUPTED_ATTEMPTS:
                raise DriverError(f"{where}: fmi2sim was stopped by a signal in "
                                  f"{attempt} attempts")
            submit(begin, end, attempt + 1)
            return
        on_result(begin, end, result)


def _text(e):
    text = str(e).strip().splitlines()
    return text[0] if text else type(e).__name__
