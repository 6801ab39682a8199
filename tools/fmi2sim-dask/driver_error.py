"""driver_error: the one failure the driver reports: a line of text and an exit status
(1: the study could not run; 2: a mistake on the command line or in the study)."""


class DriverError(Exception):
    def __init__(self, message, status=1):
        super().__init__(message)
        self.status = status
