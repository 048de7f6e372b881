"""The game's background music, composed here note by note and played by sox.

A track is a few voices (melody, chords, bass, drums), each written as a list of notes on
a grid of eighth notes.  Tempos are chosen so that an eighth note is a whole number of
samples at 44.1 kHz, and every voice fills exactly the track's bars, so the rendered loop
is an exact number of bars long.  Every note starts and ends with a short fade inside its
own slot, and the room reverb is rendered over two passes of the loop with the second
kept, so the loop joins itself with no click, no gap and no missing echo.

Notation: a voice is a string of tokens separated by spaces; "|" marks a bar line and is
only checked, never counted.
    C5:2      the note C in octave 5 for two eighths (sharps as C#5, flats as Bb4)
    r:4       a rest of four eighths
    Am:8      a chord (for chord voices): C, Cm, C7, Cmaj7, Cdim, Csus4 and so on
    k:1 h:1   drum hits (k kick, s snare, h hat, t low tom)
"""

from soxkit import num, duration, RATE

MUSIC = {}

NOTE = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}
CHORD = {"": (0, 4, 7), "m": (0, 3, 7), "7": (0, 4, 7, 10), "maj7": (0, 4, 7, 11), "m7": (0, 3, 7, 10),
         "dim": (0, 3, 6), "sus4": (0, 5, 7), "add9": (0, 4, 7, 14), "aug": (0, 4, 8)}


def track(name):
    def register(fn):
        MUSIC[name] = fn
        return fn
    return register


def midi(token):
    """"C#5" -> MIDI note number."""
    letter, rest = token[0], token[1:]
    n = NOTE[letter]
    while rest and rest[0] in "#b":
        n += 1 if rest[0] == "#" else -1
        rest = rest[1:]
    return 12 * (int(rest) + 1) + n


def chord(token, octave):
    """"Am" -> MIDI notes of the chord with its root in `octave`."""
    root = token[0]
    rest = token[1:]
    if rest[:1] in ("#", "b"):
        root += rest[0]
        rest = rest[1:]
    base = midi(root + str(octave))
    return tuple(base + i for i in CHORD[rest])


def hz(m):
    return 440.0 * 2 ** ((m - 69) / 12)


def parse(text, kind="note", octave=4):
    """Events [(pitch or chord tuple or drum letter or None, eighths)]."""
    events = []
    for tok in text.split():
        if tok == "|":
            continue
        what, _, length = tok.partition(":")
        length = float(length) if "." in length else int(length)
        if what == "r":
            events.append((None, length))
        elif kind == "chord":
            events.append((chord(what, octave), length))
        elif kind == "drum":
            events.append((what, length))
        else:
            events.append(((midi(what),), length))
    return events


# --- instruments: each returns a mono file of exactly n samples ----------------------------

def _env(n, attack, release, hold=None):
    """Fade in over `attack` s and out over `release` s, ending at the slot's end (or at
    `hold` s when the note should be short)."""
    d = n / RATE
    release = min(release, d * 0.6)
    attack = min(attack, d * 0.3)
    if hold is not None and hold + release < d:
        # fade stops the audio at its stop position: pad back out to the slot's length
        return ["fade", "q", attack, hold + release, release, "pad", 0, "%ds" % n, "trim", 0, "%ds" % n]
    return ["fade", "q", attack, "-0", release]


def pluck(k, notes, n):
    f = hz(notes[0])
    return k.synth("%ds" % n, "pluck", f, "sine", f, "sine", 2 * f, channels=3,
                   fx=["remix", "1v0.6,2v0.35,3v0.08"] + _env(n, 0.003, 0.05, hold=0.35))


def marimba(k, notes, n):
    f = hz(notes[0])
    return k.synth("%ds" % n, "sine", f, "sine", 4 * f, "sine", 10 * f, channels=3,
                   fx=["remix", "1v0.7,2v0.12,3v0.03"] + _env(n, 0.002, 0.25, hold=0.05))


def flute(k, notes, n):
    f = hz(notes[0])
    return k.synth("%ds" % n, "sine", f, "triangle", 2 * f, channels=2,
                   fx=["remix", "1v0.75,2v0.1", "tremolo", 5, 12] + _env(n, 0.04, 0.06))


def bellv(k, notes, n):
    f = hz(notes[0])
    return k.synth("%ds" % n, "sine", f, "sine", 2.0 * f, "sine", 2.76 * f, channels=3,
                   fx=["remix", "1v0.6,2v0.2,3v0.1"] + _env(n, 0.002, 0.5, hold=0.1))


def lead_square(k, notes, n):
    f = hz(notes[0])
    return k.synth("%ds" % n, "square", f, "square", f * 1.004, channels=2,
                   fx=["remix", "1v0.3,2v0.3", "lowpass", 2400] + _env(n, 0.005, 0.04))


def _chord_synth(k, notes, n, wave, fx):
    waves = []
    for m in notes:
        waves += [wave, hz(m)]
    mixing = ",".join("%dv%s" % (i + 1, num(0.8 / len(notes))) for i in range(len(notes)))
    return k.synth("%ds" % n, *waves, channels=len(notes), fx=["remix", mixing] + fx)


def pad(k, notes, n):
    return _chord_synth(k, notes, n, "triangle", ["lowpass", 1800, "tremolo", 4, 10] + _env(n, 0.12, 0.15))


def stab(k, notes, n):
    return _chord_synth(k, notes, n, "square", ["lowpass", 1400] + _env(n, 0.004, 0.06, hold=0.06))


def strings(k, notes, n):
    return _chord_synth(k, notes, n, "sawtooth", ["lowpass", 1300, "tremolo", 9, 30] + _env(n, 0.05, 0.08))


def bass(k, notes, n):
    f = hz(notes[0])
    return k.synth("%ds" % n, "triangle", f, "sine", f, channels=2,
                   fx=["remix", "1v0.6,2v0.5", "lowpass", 900] + _env(n, 0.005, 0.05))


def pulse_bass(k, notes, n):
    f = hz(notes[0])
    return k.synth("%ds" % n, "sawtooth", f, "sine", f, channels=2,
                   fx=["remix", "1v0.4,2v0.6", "lowpass", 600] + _env(n, 0.003, 0.05, hold=0.08))


def drum(k, hit, n):
    d = n / RATE
    if hit == "k":
        src = k.synth("%ds" % n, "sine", "110:45", fx=_env(n, 0.001, 0.12, hold=0.03))
    elif hit == "s":
        src = k.synth("%ds" % n, "whitenoise", fx=["bandpass", 1800, "0.7q"] + _env(n, 0.001, 0.1, hold=0.01))
    elif hit == "h":
        src = k.synth("%ds" % n, "whitenoise", fx=["highpass", 7000] + _env(n, 0.001, 0.03, hold=0.005))
    elif hit == "t":
        src = k.synth("%ds" % n, "sine", "90:60", fx=_env(n, 0.002, min(0.4, d * 0.6), hold=0.05))
    else:
        raise ValueError("unknown drum hit %r" % hit)
    return src


# --- rendering -----------------------------------------------------------------------------

def render(k, bpm, bars, voices):
    """Render voices [(events, instrument, gain, pan -1..1)] into one stereo loop of
    exactly `bars` bars of 4/4.  Returns the stereo file."""
    eighth = RATE * 60 * 2 / (bpm * 4)
    if eighth != int(eighth):
        raise ValueError("tempo %s gives a fractional eighth note" % bpm)
    eighth = int(eighth)
    total = bars * 8 * eighth
    cache = {}
    layers = []
    for events, instrument, gain, pan in voices:
        length = sum(e[1] for e in events)
        if length != bars * 8:
            raise ValueError("%s voice lasts %s eighths, the track has %d" % (instrument.__name__, length, bars * 8))
        parts = []
        for what, eighths in events:
            n = int(round(eighths * eighth))
            key = (instrument.__name__, what, n)
            if key not in cache:
                if what is None:
                    cache[key] = k.silence("%ds" % n)
                else:
                    cache[key] = instrument(k, what, n)
            parts.append(cache[key])
        mono = k.cat(*parts) if len(parts) > 1 else parts[0]
        left, right = gain * min(1.0, 1.0 - pan), gain * min(1.0, 1.0 + pan)
        layers.append(k.fx(mono, "remix", "1v%s" % num(left), "1v%s" % num(right), channels=2))
    dry = k.mix(*[(f, 1.0) for f in layers], channels=2)
    # a touch of room: the loop goes through the reverb twice in a row and the second pass
    # is kept, so the echo of the last bar already sounds under the first one, exactly as
    # it will when the game loops the track
    twice = k.cat(dry, dry, channels=2)
    wet = k.fx(twice, "reverb", 25, 50, 60, 100, 0, -4, channels=2)
    out = k.fx(wet, "trim", "%ds" % total, "%ds" % total, channels=2)
    got = int(duration(out) * RATE + 0.5)
    if got != total:
        raise ValueError("loop is %d samples, expected %d" % (got, total))
    return out


def repeat(text, times):
    return " | ".join([text] * times)


def bass_line(progression, octave=2, pattern=(0, 7, 12, 7)):
    """Root-fifth-octave-fifth quarter notes under chords given one per bar."""
    toks = []
    for name in progression.split():
        root = chord(name, octave)[0]
        for step in pattern:
            toks.append((root + step, 2))
    return [((m,), d) for m, d in toks]


def offbeat_chords(progression, octave=4):
    ev = []
    for name in progression.split():
        c = chord(name, octave)
        ev += [(None, 1), (c, 1)] * 4
    return ev


def held_chords(progression, octave=4, eighths=8):
    return [(chord(name, octave), eighths) for name in progression.split()]


# --- the tracks ----------------------------------------------------------------------------

@track("bgmusic")
def _bgmusic(k):
    """Menus: a bright, bouncy tune in C major, 120 bpm, 16 bars (32 s)."""
    a = "E5:2 G5:2 C6:2 G5:2 | A5:3 G5:1 E5:4 | F5:2 A5:2 G5:2 E5:2 | D5:6 r:2"
    b = "E5:2 G5:2 C6:2 D6:2 | E6:3 D6:1 C6:4 | A5:2 C6:2 B5:2 G5:2 | C6:6 r:2"
    c = "A5:2 A5:1 B5:1 C6:2 A5:2 | G5:2 E5:2 C5:4 | F5:2 F5:1 G5:1 A5:2 F5:2 | E5:2 D5:2 G5:4"
    melody = parse(" | ".join([a, b, c, b]))
    prog_a, prog_b, prog_c = "C Am F G", "C Am F C", "F C F G"
    prog = " ".join([prog_a, prog_b, prog_c, prog_b])
    drums = parse(repeat("k:1 h:1 s:1 h:1 k:1 h:1 s:1 h:1", 16), "drum")
    return render(k, 120, 16, [
        (melody, marimba, 0.9, 0.2),
        (parse(" | ".join([a, b, c, b])), flute, 0.25, -0.2),
        (offbeat_chords(prog), stab, 0.35, -0.3),
        (bass_line(prog), bass, 0.8, 0.0),
        (drums, drum, 0.35, 0.1),
    ])


@track("bgmusic1")
def _bgmusic1(k):
    """Levels: a light, curious tune in F major, 126 bpm, 16 bars (30.5 s)."""
    a = "C5:1 F5:1 A5:2 G5:1 F5:1 G5:2 | A5:2 C6:2 A5:4 | Bb5:1 A5:1 G5:2 F5:1 G5:1 A5:2 | G5:6 r:2"
    b = "C5:1 F5:1 A5:2 G5:1 F5:1 G5:2 | A5:2 C6:2 D6:4 | C6:1 Bb5:1 A5:2 G5:2 E5:2 | F5:6 r:2"
    c = "D6:2 C6:1 A5:1 F5:2 A5:2 | Bb5:2 A5:1 G5:1 E5:4 | C6:2 A5:1 F5:1 D5:2 F5:2 | E5:2 G5:2 C6:4"
    melody = " | ".join([a, b, c, b])
    prog = "F C Bb C  F Dm Bb C  Dm Bb F C  F Dm Bb F".replace("  ", " ")
    drums = parse(repeat("k:2 h:1 h:1 s:2 h:2", 16), "drum")
    return render(k, 126, 16, [
        (parse(melody), pluck, 1.0, 0.25),
        (offbeat_chords(prog), stab, 0.3, -0.35),
        (bass_line(prog, pattern=(0, 7, 0, 7)), bass, 0.8, 0.0),
        (drums, drum, 0.3, -0.1),
    ])


@track("bgcalmloop")
def _bgcalmloop(k):
    """Quiet rooms at night and the dream: slow, soft and a little mysterious,
    A minor, 75 bpm, 10 bars (32 s)."""
    prog = "Am F C G Am F Dm E Am Am"
    melody = ("r:4 E5:2 A5:2 | C6:4 B5:2 A5:2 | G5:6 E5:2 | D5:8 | r:4 E5:2 A5:2 | C6:4 D6:2 C6:2 |"
              " A5:4 F5:4 | G#5:8 | A5:8 | r:8")
    arp = []
    for name in prog.split():
        c = chord(name, 3)
        seq = [c[0], c[1], c[2], c[0] + 12, c[2], c[1], c[0] + 12, c[2]]
        arp += [((m,), 1) for m in seq]
    return render(k, 75, 10, [
        (parse(melody), bellv, 0.7, 0.2),
        (arp, marimba, 0.45, -0.25),
        (held_chords(prog, 3), pad, 0.45, 0.0),
        ([((chord(n, 2)[0],), 8) for n in prog.split()], bass, 0.5, 0.0),
    ])


@track("bgtense")
def _bgtense(k):
    """Danger (the intruder, the fire, the earthquake): a driving minor ostinato,
    D minor, 140 bpm, 18 bars (30.9 s)."""
    prog = "Dm Dm Bb A  Dm Dm Bb A  Gm Dm A A  Gm Dm Bb A  Dm A".split()
    bassline = []
    for name in prog:
        root = chord(name, 2)[0]
        bassline += [((root,), 1)] * 6 + [((root + 12,), 1), ((root + 7,), 1)]
    high = ("D5:2 F5:2 E5:2 D5:2 | A5:6 r:2 | Bb5:2 A5:2 G5:2 F5:2 | E5:6 r:2 |"
            " D5:2 F5:2 E5:2 D5:2 | C6:4 A5:4 | Bb5:2 A5:2 G5:2 F5:2 | C#5:6 r:2 |"
            " G5:2 Bb5:2 A5:2 G5:2 | F5:4 D5:4 | E5:2 C#5:2 A4:4 | r:8 |"
            " G5:2 Bb5:2 D6:2 Bb5:2 | A5:2 F5:2 D5:4 | F5:2 G5:2 Bb5:2 D6:2 | C#6:6 r:2 | D6:8 | E5:4 C#5:4")
    drums = parse(repeat("k:2 h:1 h:1 k:1 k:1 s:2", 17) + " | t:2 t:2 t:2 t:2", "drum")
    return render(k, 140, 18, [
        (parse(high), lead_square, 0.55, 0.25),
        (held_chords(" ".join(prog), 4), strings, 0.4, -0.3),
        (bassline, pulse_bass, 0.85, 0.0),
        (drums, drum, 0.45, 0.0),
    ])


@track("bgCollapse")
def _bgcollapse(k):
    """The walls coming down: urgent, low and chromatic, C minor, 150 bpm, 20 bars (32 s)."""
    prog = ("Cm Cm Ab G " * 4 + "Fm Fm G G").split()
    bassline = []
    for name in prog:
        root = chord(name, 1)[0] + 12
        bassline += [((root,), 1), ((root,), 1), ((root + 12,), 1), ((root,), 1)] * 2
    alarm = []
    for i, name in enumerate(prog):
        c = chord(name, 5)
        alarm += [((c[0],), 2), ((c[0] + 1,), 2), ((c[0],), 2), ((c[2] - 12,), 2)] if i % 2 == 0 else [(None, 8)]
    drums = parse(repeat("t:1 t:1 k:1 h:1 s:1 h:1 k:1 t:1", 20), "drum")
    return render(k, 150, 20, [
        (alarm, lead_square, 0.45, 0.3),
        (held_chords(" ".join(prog), 3), strings, 0.5, -0.3),
        (bassline, pulse_bass, 0.9, 0.0),
        (drums, drum, 0.6, 0.0),
    ])


@track("bgMorning")
def _bgmorning(k):
    """The intro comic: a gentle sunny morning, G major, 105 bpm, 14 bars (32 s)."""
    melody = ("D5:2 G5:2 B5:3 A5:1 | G5:2 E5:2 D5:4 | C5:2 E5:2 G5:3 F#5:1 | E5:2 F#5:2 D5:4 |"
              " D5:2 G5:2 B5:3 C6:1 | D6:2 B5:2 G5:4 | C6:2 A5:2 F#5:2 A5:2 | G5:8 |"
              " B5:2 A5:2 G5:2 E5:2 | C6:4 A5:4 | B5:2 G5:2 E5:2 G5:2 | A5:6 r:2 | D6:3 C6:1 B5:2 A5:2 | G5:6 r:2")
    prog = "G Em C D G Em Am G Em C G D D G"
    arp = []
    for name in prog.split():
        c = chord(name, 4)
        arp += [((m,), 1) for m in (c[0] - 12, c[1] - 12, c[2] - 12, c[1] - 12) * 2]
    return render(k, 105, 14, [
        (parse(melody), flute, 0.8, 0.2),
        (arp, pluck, 0.45, -0.3),
        (bass_line(prog, pattern=(0, 7, 0, 7)), bass, 0.6, 0.0),
        (held_chords(prog, 4), pad, 0.25, 0.0),
    ])


@track("bglastwin")
def _bglastwin(k):
    """The dream is over and the girl hugs the player: warm and glad,
    C major, 84 bpm, 12 bars (34.3 s)."""
    melody = ("E5:2 F5:2 G5:4 | C6:4 B5:2 A5:2 | G5:4 E5:2 C5:2 | D5:8 |"
              " E5:2 F5:2 G5:4 | C6:4 D6:2 E6:2 | D6:4 B5:2 G5:2 | C6:8 |"
              " A5:2 C6:2 F6:4 | E6:2 D6:2 C6:4 | B5:2 G5:2 D6:4 | C6:6 r:2")
    prog = "C Am F G C Am G C F C G C"
    arp = []
    for name in prog.split():
        c = chord(name, 4)
        arp += [((m,), 1) for m in (c[0], c[1], c[2], c[1] + 12, c[2] + 12, c[1] + 12, c[2], c[1])]
    return render(k, 84, 12, [
        (parse(melody), bellv, 0.75, 0.15),
        (parse(melody), flute, 0.3, -0.15),
        (arp, marimba, 0.4, -0.3),
        (held_chords(prog, 3), pad, 0.45, 0.1),
        ([((chord(n, 2)[0],), 4) for n in prog.split() for _ in range(2)], bass, 0.55, 0.0),
    ])
