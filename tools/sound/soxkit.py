"""Small building blocks for making the game's clips with sox and espeak-ng.

Every clip is built inside its own scratch folder by a `Kit`.  Intermediate files are
44.1 kHz 32-bit float WAV (mono unless a step asks for stereo), so layers can be summed
without clipping; the final step normalises, fades and encodes to Ogg Vorbis.

sox is always run with -R ("repeatable"): its noise generators and dither then use fixed
seeds, so the same recipe gives the same samples on every run.  Anything else that needs
randomness (where bubbles land in a pot, which shards of glass ring) uses Python's
random.Random with a fixed seed per clip.

espeak-ng needs one more precaution.  Its breath and whisper noise comes from the C
library's rand(), unseeded, so a fresh process always draws the same numbers -- unless
something else in the process draws first.  Even when writing a file, espeak-ng probes the
machine's audio output, and the PulseAudio client library then calls rand() to name a new
runtime folder in /tmp whenever it finds no state from an earlier run: on a fresh machine
the first and later calls spoke with different breath noise.  `speak` therefore runs
espeak-ng in a private environment of its own (home, runtime and config folders inside
the clip's scratch folder, a sound server address where nothing listens, an empty ALSA
configuration, no display or session bus), so the probe fails the same quick way every
time, whatever state the machine is in.
"""

import math
import os
import subprocess

RATE = 44100


class ToolError(RuntimeError):
    pass


def run(cmd, env=None):
    proc = subprocess.run(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, env=env)
    if proc.returncode != 0:
        raise ToolError("command failed (%d): %s\n%s" % (proc.returncode, " ".join(cmd), proc.stderr.strip()))
    return proc


# variables through which a sound server, display or desktop session could be found
_AUDIO_ENV_PREFIXES = ("PULSE_", "PIPEWIRE_", "ALSA_", "JACK_", "XDG_", "DBUS_")
_AUDIO_ENV_NAMES = ("DISPLAY", "WAYLAND_DISPLAY", "AUDIODEV", "SDL_AUDIODRIVER")


def sealed_env(workdir):
    """An environment in which a program finds no sound server, no audio device and no
    per-user state of this machine: everything it may look up lives under `workdir`."""
    base = os.path.join(workdir, "sealed")
    home = os.path.join(base, "home")
    runtime = os.path.join(base, "run")
    for d in (home, runtime):
        os.makedirs(d, mode=0o700, exist_ok=True)
    alsa_conf = os.path.join(base, "alsa.conf")
    client_conf = os.path.join(base, "pulse-client.conf")
    if not os.path.exists(alsa_conf):
        with open(alsa_conf, "w"):
            pass
        with open(client_conf, "w") as f:
            f.write("autospawn = no\n")
    env = {k: v for k, v in os.environ.items()
           if not k.startswith(_AUDIO_ENV_PREFIXES) and k not in _AUDIO_ENV_NAMES and k != "HOME"}
    env.update({
        "HOME": home,
        "XDG_RUNTIME_DIR": runtime,
        "XDG_CONFIG_HOME": os.path.join(home, ".config"),
        "XDG_CACHE_HOME": os.path.join(home, ".cache"),
        "PULSE_RUNTIME_PATH": os.path.join(runtime, "pulse"),
        "PULSE_SERVER": "unix:" + os.path.join(runtime, "no-sound-server"),
        "PULSE_CLIENTCONFIG": client_conf,
        "PULSE_COOKIE": os.path.join(base, "pulse-cookie"),
        "ALSA_CONFIG_PATH": alsa_conf,
    })
    return env


def fmt(channels=1):
    return ["-r", str(RATE), "-c", str(channels), "-b", "32", "-e", "floating-point"]


def num(x):
    """A number as sox likes it: no exponent, no trailing noise."""
    if isinstance(x, str):
        return x
    s = "%.6f" % x
    s = s.rstrip("0").rstrip(".")
    return s if s not in ("", "-0") else "0"


class Kit:
    """Scratch space and helpers for one clip."""

    def __init__(self, workdir):
        self.dir = workdir
        self.count = 0

    def tmp(self, ext="wav"):
        self.count += 1
        return os.path.join(self.dir, "s%04d.%s" % (self.count, ext))

    def sox(self, *args):
        run(["sox", "-R", "-V1"] + [num(a) for a in args])

    # --- sources -------------------------------------------------------------------------

    def synth(self, dur, *waves, fx=(), channels=1, out_channels=1):
        """`sox -n synth DUR WAVES...` followed by effects `fx`.  With several waveforms in
        `waves` and `channels` > 1 each waveform lands on its own channel; a `remix` in `fx`
        then sums them into the `out_channels` of the result."""
        out = self.tmp()
        self.sox("-r", RATE, "-c", channels, "-n", *fmt(out_channels), out, "synth", dur, *waves, *fx)
        return out

    def tone(self, dur, partials, fx=()):
        """Several sine partials summed into one mono tone: partials = [(freq, gain), ...]."""
        waves = []
        for f, _ in partials:
            waves += ["sine", f]
        mix = ",".join("%dv%s" % (i + 1, num(g)) for i, (_, g) in enumerate(partials))
        out = self.tmp()
        self.sox("-r", RATE, "-c", len(partials), "-n", *fmt(1), out, "synth", dur, *waves, "remix", mix, *fx)
        return out

    def silence(self, dur, channels=1):
        out = self.tmp()
        self.sox("-n", *fmt(channels), out, "trim", 0, dur)
        return out

    def speak(self, text, voice="en-us+f4", pitch=80, speed=160, amp=120, gap=None, fx=()):
        """Speak `text` with espeak-ng, resampled to 44.1 kHz, leading and trailing silence
        cut, then the effects `fx`."""
        raw = self.tmp()
        cmd = ["espeak-ng", "-v", voice, "-p", str(pitch), "-s", str(speed), "-a", str(amp), "-w", raw]
        if gap is not None:
            cmd += ["-g", str(gap)]
        run(cmd + ["--", text], env=sealed_env(self.dir))
        out = self.tmp()
        self.sox(raw, *fmt(1), out, "rate", "-v", RATE,
                 "silence", 1, 0.005, "-48d", "reverse", "silence", 1, 0.005, "-48d", "reverse")
        # the cut may land mid-waveform: fade the new edges so a voice never starts on a click
        # (and again after the effects: pitch shifting can put a transient on the first sample)
        shaped = self.fx(out, "fade", "q", 0.004, "-0", 0.015, *fx)
        return self.fx(shaped, "fade", "q", 0.004, "-0", 0.015) if fx else shaped

    # --- combining -----------------------------------------------------------------------

    def fx(self, src, *effects, channels=1):
        out = self.tmp()
        self.sox(src, *fmt(channels), out, *effects)
        return out

    def mix(self, *layers, channels=1):
        """Sum layers given as file, (file, gain) or (file, gain, delay_seconds)."""
        args = []
        for layer in layers:
            if isinstance(layer, str):
                layer = (layer,)
            f = layer[0]
            gain = layer[1] if len(layer) > 1 else 1.0
            delay = layer[2] if len(layer) > 2 else 0.0
            if delay > 0:
                f = self.fx(f, "pad", delay, channels=channels)
            args += ["-v", gain, f]
        if len(layers) == 1:
            return self.fx(args[2], "vol", args[1], channels=channels)
        out = self.tmp()
        self.sox("-m", *args, *fmt(channels), out)
        return out

    def cat(self, *files, channels=1):
        out = self.tmp()
        self.sox(*files, *fmt(channels), out)
        return out

    def scatter(self, events, channels=1):
        """Place short sounds at times: events = [(time, file, gain), ...].  Sounds that
        overlap go to separate layers; each layer is one concatenation of silences and
        sounds, so the number of sox runs stays small."""
        layers = []  # each: [end_time, [parts]]
        for t, f, gain in sorted(events, key=lambda e: e[0]):
            length = duration(f)
            for layer in layers:
                if layer[0] <= t:
                    break
            else:
                layer = [0.0, []]
                layers.append(layer)
            gap = t - layer[0]
            if gap > 0:
                layer[1].append(self.silence(gap, channels))
            layer[1].append(self.fx(f, "vol", gain, channels=channels))
            layer[0] = t + length
        tracks = [self.cat(*parts, channels=channels) if len(parts) > 1 else parts[0] for _, parts in layers]
        if len(tracks) == 1:
            return tracks[0]
        return self.mix(*tracks, channels=channels)


def duration(path):
    return int(run(["soxi", "-s", path]).stdout.strip()) / RATE


def peak_and_rms(path):
    """Peak (largest magnitude) and RMS of a file, as linear amplitudes."""
    out = run(["sox", "-V1", path, "-n", "stat"]).stderr
    vals = {}
    for line in out.splitlines():
        key, _, value = line.partition(":")
        try:
            vals[key.strip()] = float(value)
        except ValueError:
            pass
    peak = max(abs(vals["Maximum amplitude"]), abs(vals["Minimum amplitude"]))
    return peak, vals["RMS     amplitude"]


def finish(kit, src, dest, peak_db, channels=1, rms_cap_db=None, fades=True):
    """Normalise `src` to `peak_db` dBFS peak (after decoding: Vorbis may overshoot the
    peak a little on sharp sounds, so a second pass trims the gain), pull it down further
    when its RMS is above `rms_cap_db`, fade and pad its ends, and encode it as Ogg Vorbis
    (quality 3)."""
    effects = []
    if fades:
        # fade in 4 ms and out 12 ms, then a little silence so the codec's ringing at the
        # edges lands on silence too
        effects += ["fade", "q", 0.004, "-0", 0.012, "pad", 0.005, 0.01]
    effects += ["gain", "-n", peak_db]
    norm = kit.fx(src, *effects, channels=channels)
    gain_db = 0.0
    if rms_cap_db is not None:
        _, rms = peak_and_rms(norm)
        rms_db = 20 * math.log10(max(rms, 1e-9))
        if rms_db > rms_cap_db:
            gain_db = rms_cap_db - rms_db
    target = 10 ** ((peak_db + gain_db) / 20)
    for _ in range(3):
        kit.sox(norm, "-r", RATE, "-c", channels, "-C", 3, dest, "vol", "%sdB" % num(gain_db))
        peak, _ = peak_and_rms(dest)
        if peak <= target * 1.01:
            break
        gain_db += 20 * math.log10(target / peak) - 0.05
