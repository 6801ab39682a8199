"""study_output: the output directory of a study, written all at once.

The slices' files go into a staging directory inside the output directory as they
arrive; only when every slice has succeeded are the run files and then the merged
summary moved into place (a rename within one file system). On a failure the staging
directory, and the output directory when this study created it, are removed, so a
failed study leaves nothing behind."""

import os
import shutil
import tempfile

from driver_error import DriverError


def split_header(summary):
    """The first CSV record of a summary (its header, up to its line end outside quotes)
    and the rest."""
    quoted = False
    for i, byte in enumerate(summary):
        if byte == 0x22:
            quoted = not quoted
        elif byte == 0x0A and not quoted:
            return summary[:i + 1], summary[i + 1:]
    return summary, b""


class StudyOutput:
    def __init__(self, directory, study):
        self.directory = directory
        self.study = study
        self.created = []  # the directories this study made, innermost first
        path = os.path.abspath(directory)
        while not os.path.isdir(path):
            self.created.append(path)
            path = os.path.dirname(path)
        try:
            os.makedirs(directory, exist_ok=True)
            self.staging = tempfile.mkdtemp(prefix=".fmi2sim-dask-", dir=directory)
        except OSError as e:
            self.discard()
            raise DriverError(f"cannot create the output directory {directory}: "
                              f"{e.strerror}") from None
        self.rows = {}  # first row of a slice -> that slice's summary lines

    def add_slice(self, begin, result):
        header, lines = split_header(result["summary"])
        if header != self.study.header:
            raise DriverError(f"the summary of rows {begin}: has another header than the "
                              "local check's (another fmi2sim on the worker?)")
        try:
            for row, data in result["runs"].items():
                with open(os.path.join(self.staging, f"run-{row}.csv"), "wb") as f:
                    f.write(data)
        except OSError as e:
            raise DriverError(f"cannot write into {self.staging}: {e.strerror}") from None
        self.rows[begin] = lines

    def commit(self):
        """Writes the merged summary (slices in row order) and moves everything into the
        output directory; returns the summary's path."""
        summary = os.path.join(self.directory, self.study.summary_name)
        staged = os.path.join(self.staging, self.study.summary_name)
        try:
            with open(staged, "wb") as f:
                f.write(self.study.header)
                for begin in sorted(self.rows):
                    f.write(self.rows[begin])
            names = sorted(n for n in os.listdir(self.staging) if n.startswith("run-"))
            for name in names:
                os.replace(os.path.join(self.staging, name), os.path.join(self.directory, name))
            os.replace(staged, summary)
            os.rmdir(self.staging)
        except OSError as e:
            raise DriverError(f"cannot write the results into {self.directory}: "
                              f"{e.strerror}") from None
        return summary

    def discard(self):
        staging = getattr(self, "staging", None)
        if staging is not None:
            shutil.rmtree(staging, ignore_errors=True)
        for path in self.created:
            try:
                os.rmdir(path)
            except OSError:
                break
