"""Process-level measures shared by bench/process and bench/compare: a virtual screen, and a run
of a program watched from outside (wall time to a line it prints, its CPU over every thread read
from /proc, its peak resident memory from the kernel's accounting when it ends)."""
import os
import statistics
import subprocess
import time


class Xvfb:
    """A virtual screen of our own (Mesa llvmpipe draws into it), picked by the server itself."""

    def __init__(self, size="1280x720x24"):
        r, w = os.pipe()
        self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", size, "-nolisten", "tcp"],
                                     pass_fds=(w,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        with os.fdopen(r) as f:
            number = f.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number

    def env(self):
        e = dict(os.environ)
        e.update(DISPLAY=self.display, LIBGL_ALWAYS_SOFTWARE="1", SDL_AUDIODRIVER="dummy")
        e.pop("SDL_VIDEODRIVER", None)
        return e

    def close(self):
        self.proc.terminate()
        self.proc.wait()


def cpu_seconds(pid):
    """User and system CPU of every thread of a running process (from /proc/PID/stat)."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class Run:
    """Starts `argv`, and notes the wall time (from just before exec) of each stderr line it reads."""

    def __init__(self, argv, env, cwd=None):
        self.t0 = time.monotonic()
        self.proc = subprocess.Popen(argv, env=env, cwd=cwd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                     stderr=subprocess.PIPE, text=True, bufsize=1)
        self.lines = []

    def until(self, marker, timeout=60):
        """Reads stderr until a line containing `marker`; returns (seconds since exec, line)."""
        deadline = time.monotonic() + timeout
        for line in self.proc.stderr:
            t = time.monotonic() - self.t0
            self.lines.append(line.rstrip("\n"))
            if marker in line:
                return t, line
            if time.monotonic() > deadline:
                break
        raise RuntimeError(f"{marker!r} never came; last lines:\n" + "\n".join(self.lines[-8:]))

    def finish(self, timeout=60):
        """Waits for the end; returns (seconds since exec, exit code, peak resident MiB, CPU seconds)."""
        for line in self.proc.stderr:
            self.lines.append(line.rstrip("\n"))
        _, status, usage = os.wait4(self.proc.pid, 0)
        self.proc.returncode = os.waitstatus_to_exitcode(status)
        t = time.monotonic() - self.t0
        return t, self.proc.returncode, usage.ru_maxrss / 1024.0, usage.ru_utime + usage.ru_stime


def median(xs):
    return statistics.median(xs) if xs else float("nan")


def spread(xs, unit="", scale=1.0, digits=0):
    """'median (min–max)' of a list."""
    if not xs:
        return "-"
    f = f"{{:.{digits}f}}"
    m, lo, hi = (f.format(v * scale) for v in (median(xs), min(xs), max(xs)))
    return f"{m}{unit} ({lo}–{hi})" if len(xs) > 1 else f"{m}{unit}"
