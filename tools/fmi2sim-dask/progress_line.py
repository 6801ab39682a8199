"""progress_line: one line on stderr counting the finished runs, rewritten in place.
As fmi2sim's progress bar, it is shown only when stderr is a terminal; other lines
(the workers' messages) are printed above it."""

import sys


class ProgressLine:
    def __init__(self, total, stream=None):
        self.stream = stream if stream is not None else sys.stderr
        self.total = total
        self.done = 0
        self.shown = False
        try:
            self.tty = self.stream.isatty()
        except (AttributeError, ValueError):
            self.tty = False

    def _draw(self):
        self.stream.write(f"\rfmi2sim-dask: {self.done}/{self.total} runs finished\x1b[K")
        self.stream.flush()
        self.shown = True

    def update(self, done):
        self.done = done
        if self.tty:
            self._draw()

    def clear(self):
        if self.shown:
            self.stream.write("\r\x1b[K")
            self.stream.flush()
            self.shown = False

    def print_text(self, text):
        """Lines of text (with their line ends) above the progress line."""
        if not text:
            return
        was_shown = self.shown
        self.clear()
        self.stream.write(text if text.endswith("\n") else text + "\n")
        if was_shown:
            self._draw()
        self.stream.flush()
