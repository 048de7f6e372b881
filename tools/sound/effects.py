"""Recipes for the game's sound effects (everything that is not a voice or music).

Each recipe takes a Kit and returns the path of a mono float WAV; make-sounds then
normalises, fades and encodes it.  Recipes are registered with @effect("name").
"""

import random

from soxkit import num

EFFECTS = {}


def effect(name):
    def register(fn):
        EFFECTS[name] = fn
        return fn
    return register


# sox's bend has about 40 ms of latency: its output starts with silence and then the input
# as it was.  An input that starts at full level would then start on a click, so every
# sound going into bend is faded in first (and turned down, bend overshoots a little).
BEND_IN = ["vol", 0.6, "fade", "q", 0.04, "-0", 0.02]


def bell(k, freq, dur, gain=1.0, bright=1.0):
    """A struck bell or glockenspiel bar: inharmonic partials, fast attack, long decay."""
    return k.tone(dur, [(freq, 0.6), (freq * 2.0, 0.25 * bright), (freq * 2.76, 0.18 * bright),
                        (freq * 5.4, 0.06 * bright)],
                  fx=["fade", "q", 0.002, "-0", dur * 0.95, "vol", gain])


def thump(k, freq, dur, noise_lp=600, gain=1.0):
    """A soft body hit: a falling sine under a short low-passed noise burst."""
    body = k.synth(dur, "sine", "%s:%s" % (num(freq * 1.6), num(freq)), fx=["fade", "t", 0.001, "-0", dur * 0.9])
    hit = k.synth(min(dur, 0.05), "brownnoise", fx=["lowpass", noise_lp, "fade", "t", 0.0005, "-0", 0.045])
    return k.mix((body, 0.8 * gain), (hit, 0.6 * gain))


def click_at(k, freq=3000, dur=0.012, gain=1.0):
    """A tiny sharp click: band-limited noise tick with a ringing sine inside."""
    tick = k.synth(dur, "whitenoise", fx=["bandpass", freq, "1q", "fade", "t", 0.0003, "-0", dur * 0.9])
    ring = k.synth(dur, "sine", freq * 0.7, fx=["fade", "t", 0.0003, "-0", dur * 0.95])
    return k.mix((tick, 0.8 * gain), (ring, 0.3 * gain))


def whoosh(k, dur, f1, f2, gain=1.0):
    """Air moving past: pink noise through a band that sweeps from f1 to f2."""
    steps = 6
    parts = []
    seg = dur / steps
    for i in range(steps):
        f = f1 * (f2 / f1) ** ((i + 0.5) / steps)
        parts.append(k.synth(seg, "pinknoise", fx=["bandpass", f, "1.2q"]))
    n = k.cat(*parts)
    return k.fx(n, "fade", "h", dur * 0.45, "-0", dur * 0.55, "vol", gain)


# --- interface -----------------------------------------------------------------------------

@effect("click")
def _click(k):
    body = k.synth(0.05, "sine", "2200:1400", fx=["fade", "t", 0.001, "-0", 0.045])
    return k.mix((body, 0.7), (click_at(k, 4000, 0.01), 0.6))


@effect("pop")
def _pop(k):
    body = k.synth(0.09, "sine", "380:1300", fx=["fade", "q", 0.002, "-0", 0.06])
    snap = k.synth(0.015, "whitenoise", fx=["highpass", 2500, "fade", "t", 0.0005, "-0", 0.013])
    return k.mix((body, 0.9), (snap, 0.3))


@effect("push")
def _push(k):
    air = whoosh(k, 0.32, 500, 2200, 0.7)
    soft = thump(k, 120, 0.12, 400, 0.5)
    return k.mix(air, (soft, 1.0, 0.24))


@effect("transition")
def _transition(k):
    # a page being turned: a rising swish with a papery flutter on top
    air = whoosh(k, 0.3, 900, 4500, 0.9)
    flutter = k.synth(0.22, "whitenoise", fx=["highpass", 3000, "tremolo", 38, 80, "fade", "h", 0.05, "-0", 0.12])
    return k.mix(air, (flutter, 0.35, 0.04))


@effect("menuDrop")
def _menu_drop(k):
    air = whoosh(k, 0.22, 3000, 700, 0.8)
    land = k.synth(0.12, "sine", "520:260", fx=["fade", "q", 0.003, "-0", 0.1])
    return k.mix(air, (land, 0.6, 0.18))


@effect("menuUp")
def _menu_up(k):
    air = whoosh(k, 0.22, 700, 3200, 0.8)
    lift = k.synth(0.12, "sine", "300:640", fx=["fade", "q", 0.003, "-0", 0.1])
    return k.mix((lift, 0.6), (air, 1.0, 0.03))


@effect("ding")
def _ding(k):
    return k.mix(bell(k, 1318.5, 0.9), (bell(k, 1975.5, 0.7, 0.5), 1.0, 0.07))


@effect("giveheart")
def _giveheart(k):
    # the heart rises: a sparkling arpeggio over a warm major chord
    notes = [1046.5, 1318.5, 1568.0, 2093.0, 2637.0]
    layers = [(bell(k, f, 1.1, 0.7), 1.0, 0.09 * i) for i, f in enumerate(notes)]
    pad = k.tone(1.5, [(523.25, 0.4), (659.25, 0.3), (783.99, 0.3)],
                 fx=["fade", "h", 0.15, "-0", 1.0, "tremolo", 6, 20])
    shimmer = k.synth(1.2, "whitenoise", fx=["highpass", 7000, "fade", "h", 0.3, "-0", 0.8, "tremolo", 14, 70])
    return k.mix(*layers, (pad, 0.5), (shimmer, 0.12, 0.1))


@effect("youwin")
def _youwin(k):
    # a little fanfare: G4 C5 E5 | G5 (held over a C major chord)
    beat = 0.13
    lead = []
    for i, f in enumerate([392.0, 523.25, 659.25, 783.99]):
        d = beat if i < 3 else 0.9
        lead.append((k.synth(d, "square", f, "square", f * 1.003, channels=2,
                             fx=["remix", "1v0.5,2v0.5", "lowpass", 3500, "fade", "q", 0.005, "-0", d * 0.4]),
                     0.5, beat * i))
    chord = k.tone(0.95, [(261.63, 0.4), (329.63, 0.3), (392.0, 0.3), (523.25, 0.25)],
                   fx=["fade", "q", 0.01, "-0", 0.6])
    bells = [(bell(k, f, 0.9, 0.5), 1.0, beat * 3 + 0.02 * i) for i, f in enumerate([1568.0, 2093.0])]
    return k.mix(*lead, (chord, 0.7, beat * 3), *bells)


@effect("gamelose")
def _gamelose(k):
    # the sad trombone: three falling steps and a long wobbling last note
    parts = []
    for i, (f, d) in enumerate([(392.0, 0.3), (370.0, 0.3), (349.2, 0.3), (329.6, 0.9)]):
        fx = ["lowpass", 1600, "fade", "q", 0.02, "-0", 0.08]
        if i == 3:
            fx = BEND_IN + ["bend", "0.2,-60,0.6", "tremolo", 6, 35, "lowpass", 1400, "fade", "q", 0.02, "-0", 0.35]
        parts.append(k.synth(d, "sawtooth", f, fx=fx))
    return k.cat(*parts)


@effect("wrong")
def _wrong(k):
    a = k.synth(0.16, "square", 180, "square", 186, channels=2, fx=["remix", "1v0.5,2v0.5", "lowpass", 2000, "fade", "t", 0.005, "-0", 0.02])
    b = k.synth(0.3, "square", 140, "square", 145, channels=2, fx=["remix", "1v0.5,2v0.5", "lowpass", 1800, "fade", "t", 0.005, "-0", 0.08])
    return k.mix(a, (b, 1.0, 0.18))


# --- hits and handling ---------------------------------------------------------------------

@effect("slap")
def _slap(k):
    crack = k.synth(0.14, "whitenoise", fx=["bandpass", 2200, "0.8q", "fade", "t", 0.0005, "-0", 0.13])
    skin = k.synth(0.08, "pinknoise", fx=["lowpass", 1500, "fade", "t", 0.0005, "-0", 0.075])
    body = k.synth(0.1, "sine", "260:120", fx=["fade", "t", 0.0005, "-0", 0.09])
    return k.mix((crack, 1.0), (skin, 0.7), (body, 0.6))


@effect("break")
def _break(k):
    # glass or china shattering: a crash of noise and a shower of ringing shards
    rnd = random.Random(1001)
    crash = k.synth(0.5, "whitenoise", fx=["highpass", 1500, "fade", "t", 0.001, "-0", 0.48])
    knock = thump(k, 110, 0.15, 900, 0.8)
    shards = []
    for i in range(14):
        f = rnd.uniform(2500, 7500)
        d = rnd.uniform(0.08, 0.3)
        t = rnd.uniform(0.0, 0.45)
        shards.append((t, k.tone(d, [(f, 0.6), (f * 1.51, 0.3)], fx=["fade", "t", 0.001, "-0", d * 0.95]), rnd.uniform(0.2, 0.45)))
    return k.mix((crash, 0.8), (knock, 1.0), (k.scatter(shards), 1.0))


@effect("clapse")
def _clapse(k):
    # something big topples and crashes down: a heavy thud and a rattle of wood
    rnd = random.Random(1002)
    boom = thump(k, 70, 0.6, 500, 1.0)
    hits = [(0.0, thump(k, 140, 0.12, 1200, 0.8), 0.8)]
    for i in range(7):
        t = 0.08 + i * 0.07 + rnd.uniform(-0.02, 0.02)
        hits.append((t, thump(k, rnd.uniform(150, 320), 0.09, 1800, 1.0), rnd.uniform(0.25, 0.6) * (1 - i / 9)))
    dust = k.synth(0.7, "brownnoise", fx=["lowpass", 800, "fade", "t", 0.01, "-0", 0.6])
    return k.mix((boom, 1.0), (k.scatter(hits), 0.9), (dust, 0.4))


@effect("itemdrop")
def _itemdrop(k):
    # a wooden pole falls and bounces twice
    hits = [(0.0, thump(k, 180, 0.14, 1500), 1.0), (0.2, thump(k, 200, 0.1, 1500), 0.45),
            (0.32, thump(k, 210, 0.07, 1500), 0.2)]
    return k.scatter(hits)


@effect("cai")
def _cai(k):
    # a foot stamping on something small and squashing it
    stomp = thump(k, 90, 0.2, 700, 1.0)
    squish = k.synth(0.16, "pinknoise", fx=["bandpass", 900, "2q", "tremolo", 45, 70, "fade", "t", 0.005, "-0", 0.1])
    return k.mix((stomp, 1.0), (squish, 0.7, 0.02))


@effect("screw")
def _screw(k):
    # a screwdriver turning: ratcheting clicks and a faint squeak of metal
    rnd = random.Random(1003)
    clicks = [(i * 0.085 + rnd.uniform(0, 0.01), click_at(k, rnd.uniform(2500, 3500), 0.015), rnd.uniform(0.5, 0.9))
              for i in range(12)]
    squeak = k.synth(1.0, "sine", "1700:1900", fx=["tremolo", 11, 60, "fade", "h", 0.2, "-0", 0.3])
    return k.mix((k.scatter(clicks), 1.0), (squeak, 0.08))


@effect("mop")
def _mop(k):
    # a wet mop dragged across the floor
    swish = k.synth(0.45, "pinknoise", fx=["bandpass", 700, "0.7q", "tremolo", 9, 50, "fade", "h", 0.12, "-0", 0.25])
    wet = k.synth(0.45, "whitenoise", fx=["bandpass", 2500, "3q", "tremolo", 23, 90, "fade", "h", 0.1, "-0", 0.3])
    return k.mix((swish, 1.0), (wet, 0.5))


@effect("paper")
def _paper(k):
    # a calendar page flipped over
    flip = k.synth(0.28, "whitenoise", fx=["highpass", 1800, "tremolo", 30, 85, "fade", "h", 0.03, "-0", 0.2])
    snap = k.synth(0.04, "whitenoise", fx=["bandpass", 3500, "1q", "fade", "t", 0.001, "-0", 0.035])
    return k.mix((flip, 0.8), (snap, 0.7, 0.22))


@effect("walk")
def _walk(k):
    steps = [(i * 0.45, thump(k, 95 + 10 * (i % 2), 0.11, 700, 1.0), 0.8 - 0.1 * (i % 2)) for i in range(4)]
    return k.scatter(steps)


# --- doors, locks and furniture ------------------------------------------------------------

@effect("kata")
def _kata(k):
    # a door latch: "ka-ta", two clicks of metal in wood
    a = k.mix((click_at(k, 2200, 0.02), 1.0), (thump(k, 300, 0.05, 2000, 0.5), 1.0))
    b = k.mix((click_at(k, 1700, 0.025), 1.0), (thump(k, 220, 0.07, 1600, 0.6), 1.0))
    return k.mix(a, (b, 1.0, 0.09))


@effect("knock")
def _knock(k):
    # two quick knuckle raps on a wooden door
    def rap():
        wood = k.tone(0.12, [(190, 0.6), (410, 0.3), (830, 0.1)], fx=["fade", "t", 0.0005, "-0", 0.11])
        hit = k.synth(0.03, "whitenoise", fx=["bandpass", 1200, "1q", "fade", "t", 0.0005, "-0", 0.025])
        return k.mix((wood, 1.0), (hit, 0.5))
    return k.mix(rap(), (rap(), 0.8, 0.13))


@effect("shutdoor")
def _shutdoor(k):
    # a door slammed shut: a heavy boom with the frame rattling after it
    boom = thump(k, 60, 0.5, 600, 1.0)
    slap = k.synth(0.08, "pinknoise", fx=["lowpass", 2500, "fade", "t", 0.0005, "-0", 0.07])
    rattle = k.synth(0.25, "whitenoise", fx=["bandpass", 1800, "4q", "tremolo", 40, 90, "fade", "t", 0.005, "-0", 0.2])
    return k.mix((boom, 1.0), (slap, 0.8), (rattle, 0.25, 0.05))


def creak(k, dur, f1, f2, gain=1.0):
    grain = k.synth(dur, "sawtooth", "%s:%s" % (num(f1), num(f2)),
                    fx=["tremolo", 38, 85, "bandpass", 1100, "1.5q", "fade", "h", dur * 0.2, "-0", dur * 0.4])
    return k.fx(grain, "vol", gain)


@effect("openCloset")
def _open_closet(k):
    latch = click_at(k, 2600, 0.02)
    return k.mix((latch, 0.8), (creak(k, 0.4, 160, 230, 0.6), 1.0, 0.04),
                 (thump(k, 240, 0.06, 1500, 0.3), 1.0, 0.4))


@effect("openfail")
def _openfail(k):
    # a locked door tried: the handle rattles three times and will not give
    hits = [(i * 0.1, k.mix((click_at(k, 1500, 0.03), 1.0), (thump(k, 260, 0.06, 1800, 0.6), 1.0)), 1.0 - 0.2 * i)
            for i in range(3)]
    return k.scatter(hits)


@effect("unlock")
def _unlock(k):
    # a key turns in the lock: scrape, click, clunk
    scrape = k.synth(0.18, "whitenoise", fx=["bandpass", 4000, "3q", "fade", "t", 0.01, "-0", 0.05])
    return k.mix((scrape, 0.4), (click_at(k, 3500, 0.02), 0.8, 0.15),
                 (k.mix((click_at(k, 1800, 0.04), 1.0), (thump(k, 300, 0.08, 2000, 0.6), 1.0)), 1.0, 0.28))


@effect("switch")
def _switch(k):
    # the TV changes channel: a button click and a blip of static
    static = k.synth(0.18, "whitenoise", fx=["bandpass", 3000, "0.5q", "fade", "t", 0.002, "-0", 0.08])
    return k.mix((click_at(k, 2500, 0.02), 1.0), (static, 0.45, 0.02))


@effect("tvnoise")
def _tvnoise(k):
    # a television showing only snow
    snow = k.synth(2.0, "whitenoise", fx=["highpass", 400, "lowpass", 9000, "tremolo", 60, 15,
                                          "fade", "t", 0.02, "-0", 0.3])
    hum = k.synth(2.0, "sine", 15734 / 100, fx=["fade", "t", 0.02, "-0", 0.3])
    return k.mix((snow, 1.0), (hum, 0.05))


@effect("electric")
def _electric(k):
    # an electric shock: a harsh buzz and crackling sparks
    rnd = random.Random(1004)
    buzz = k.synth(0.8, "square", 100, "sawtooth", 150, channels=2,
                   fx=["remix", "1v0.5,2v0.5", "overdrive", 20, "tremolo", 17, 60, "lowpass", 5000,
                       "fade", "t", 0.005, "-0", 0.25])
    sparks = [(rnd.uniform(0, 0.7), k.synth(0.02, "whitenoise", fx=["highpass", 2500, "fade", "t", 0.0005, "-0", 0.018]),
               rnd.uniform(0.4, 1.0)) for _ in range(14)]
    return k.mix((buzz, 0.7), (k.scatter(sparks), 0.8))


# --- water, fire and air -------------------------------------------------------------------

def bubble(k, f, d):
    return k.synth(d, "sine", "%s:%s" % (num(f), num(f * 2.2)), fx=["fade", "q", 0.002, "-0", d * 0.7])


@effect("putong")
def _putong(k):
    # something dropped into a pot of water: a deep plop and a splash
    plop = k.synth(0.25, "sine", "500:140", fx=["fade", "q", 0.002, "-0", 0.2])
    splash = k.synth(0.4, "whitenoise", fx=["bandpass", 2500, "0.6q", "fade", "t", 0.003, "-0", 0.38])
    return k.mix((plop, 1.0), (splash, 0.45, 0.03), (bubble(k, 700, 0.06), 0.4, 0.25), (bubble(k, 900, 0.05), 0.3, 0.33))


@effect("boil")
def _boil(k):
    # a pot coming to the boil: a rumble with bubbles popping all over it (about 5 s)
    rnd = random.Random(1005)
    rumble = k.synth(5.0, "brownnoise", fx=["lowpass", 400, "fade", "t", 1.0, "-0", 0.5])
    bubbles = []
    t = 0.3
    while t < 4.6:
        f = rnd.uniform(250, 900)
        bubbles.append((t, bubble(k, f, rnd.uniform(0.03, 0.07)), rnd.uniform(0.3, 0.8) * min(1.0, t / 1.5)))
        t += rnd.uniform(0.04, 0.16)
    return k.mix((rumble, 0.5), (k.scatter(bubbles), 0.9))


@effect("exceed")
def _exceed(k):
    # the pot boils over: water spills onto the hot stove and hisses
    rnd = random.Random(1006)
    hiss = k.synth(1.4, "whitenoise", fx=["highpass", 2000, "fade", "t", 0.02, "-0", 0.9])
    spit = [(rnd.uniform(0, 1.1), k.synth(0.03, "whitenoise", fx=["bandpass", 3500, "1q", "fade", "t", 0.001, "-0", 0.028]),
             rnd.uniform(0.4, 1.0)) for _ in range(18)]
    gush = [(rnd.uniform(0, 0.4), bubble(k, rnd.uniform(300, 700), 0.06), 0.6) for _ in range(5)]
    return k.mix((hiss, 0.7), (k.scatter(spit), 0.8), (k.scatter(gush), 0.7))


@effect("zi")
def _zi(k):
    # a spray can (or the extinguisher): "zzzit"
    jet = k.synth(0.7, "whitenoise", fx=["highpass", 3000, "lowpass", 12000, "fade", "t", 0.015, "-0", 0.15])
    valve = click_at(k, 1800, 0.02)
    return k.mix((valve, 0.6), (jet, 0.9, 0.01))


@effect("fireexplode")
def _fireexplode(k):
    # the fire flares up: a deep whoomp and crackling flames
    rnd = random.Random(1007)
    whoomp = k.synth(1.0, "brownnoise", fx=["lowpass", 700, "fade", "q", 0.03, "-0", 0.8])
    body = k.synth(0.7, "sine", "90:40", fx=["fade", "q", 0.01, "-0", 0.6])
    crackle = [(rnd.uniform(0.05, 1.1), k.synth(0.012, "whitenoise", fx=["highpass", 1500, "fade", "t", 0.0005, "-0", 0.011]),
                rnd.uniform(0.2, 0.7)) for _ in range(30)]
    return k.mix((whoomp, 1.0), (body, 0.8), (k.scatter(crackle), 0.7))


@effect("crack0")
def _crack0(k):
    return wall_crack(k, 1008)


@effect("crack1")
def _crack1(k):
    return wall_crack(k, 1009)


def wall_crack(k, seed):
    # the wall splits a little: a sharp snap with grit running down
    rnd = random.Random(seed)
    snap = k.synth(0.06, "whitenoise", fx=["bandpass", rnd.uniform(1200, 2200), "0.7q", "fade", "t", 0.0005, "-0", 0.055])
    low = thump(k, rnd.uniform(60, 90), 0.3, 500, 0.8)
    grit = [(rnd.uniform(0.03, 0.45), k.synth(0.01, "whitenoise", fx=["bandpass", rnd.uniform(2000, 5000), "2q",
                                                                     "fade", "t", 0.0005, "-0", 0.009]),
             rnd.uniform(0.1, 0.4)) for _ in range(16)]
    return k.mix((snap, 1.0), (low, 0.8), (k.scatter(grit), 0.8))


# --- animals and gadgets -------------------------------------------------------------------

def meow(k, dur, f0, bends, rough=0):
    fx = BEND_IN + ["bend", *bends, "bandpass", 1300, "0.6q", "bass", 6, "treble", -6]
    if rough:
        fx = ["tremolo", 28, rough] + fx
    voice = k.synth(dur, "sawtooth", f0, "sawtooth", f0 * 1.004, channels=2, fx=["remix", "1v0.5,2v0.5"] + fx)
    return k.fx(voice, "fade", "q", dur * 0.15, "-0", dur * 0.35)


@effect("cathappy")
def _cathappy(k):
    # a pleased, rising "mrrreow"
    purr = k.synth(0.5, "brownnoise", fx=["lowpass", 300, "tremolo", 24, 95, "fade", "h", 0.1, "-0", 0.2])
    return k.mix((purr, 0.6), (meow(k, 0.6, 520, ["0.05,300,0.25", "0.3,-200,0.25"]), 1.0, 0.35))


@effect("catunhappy")
def _catunhappy(k):
    # a cat woken up: a growling yowl and a hiss
    yowl = meow(k, 0.9, 380, ["0.05,500,0.35", "0.45,-700,0.4"], rough=80)
    hiss = k.synth(0.5, "whitenoise", fx=["highpass", 3000, "fade", "t", 0.04, "-0", 0.3])
    return k.mix((yowl, 1.0), (hiss, 0.6, 0.85))


@effect("wing")
def _wing(k):
    # a small bird flapping away
    flaps = [(i * 0.09, k.synth(0.07, "pinknoise", fx=["bandpass", 900 + 60 * i, "0.8q", "fade", "h", 0.02, "-0", 0.05]),
              1.0 - 0.09 * i) for i in range(8)]
    chirp = k.synth(0.12, "sine", "3200:4600", fx=["fade", "q", 0.01, "-0", 0.08])
    return k.mix((k.scatter(flaps), 1.0), (chirp, 0.25, 0.05))


@effect("mosquito")
def _mosquito(k):
    # a mosquito whining around the room (about 4.5 s, replayed as it circles)
    whine = k.synth(4.5, "sawtooth", 560, "sawtooth", 566, channels=2,
                    fx=["remix", "1v0.5,2v0.5",
                        *BEND_IN, "bend", "0.3,60,0.8", "1.3,-120,0.9", "2.4,90,0.7", "3.3,-50,0.6",
                        "tremolo", 0.7, 60, "highpass", 400, "lowpass", 5000,
                        "fade", "h", 0.4, "-0", 0.5])
    return whine


@effect("radar")
def _radar(k):
    # the radar jamming the phone: sonar pings with an echo over a wavering electronic
    # tone, about 10 s (the jamming lasts 9 s and is stopped when the girl gives up)
    pings = [(i * 0.7, k.tone(0.5, [(1480, 0.7), (2960, 0.1)], fx=["fade", "t", 0.002, "-0", 0.48]), 1.0)
             for i in range(14)]
    sonar = k.fx(k.scatter(pings), "pad", 0, 0.4, "echo", 0.8, 0.7, 140, 0.35)
    warble = k.synth(10.2, "sine", 620, fx=["tremolo", 7, 40, *BEND_IN, "bend", "0.5,80,2", "3,-80,2", "6,80,2",
                                             "fade", "h", 0.5, "-0", 0.5])
    return k.mix((sonar, 1.0), (warble, 0.12))


@effect("coindrop")
def _coindrop(k):
    # a small metal thing falls to the ground and bounces, ringing
    rings = []
    t = 0.0
    gap = 0.22
    for i in range(6):
        d = 0.25 if i < 5 else 0.5
        rings.append((t, k.tone(d, [(3520, 0.5), (4980, 0.3), (7050, 0.15)], fx=["fade", "t", 0.0005, "-0", d * 0.95]),
                      0.9 ** i))
        t += gap
        gap *= 0.7
    return k.scatter(rings)


@effect("grass")
def _grass(k):
    # leaves and grass rustling as the tree is shaken
    rustle = k.synth(0.6, "pinknoise", fx=["highpass", 1200, "tremolo", 17, 90, "tremolo", 5, 50,
                                           "fade", "h", 0.1, "-0", 0.35])
    return rustle


@effect("policecar")
def _policecar(k):
    # a police siren on the TV: three rise-and-fall wails
    parts = []
    for _ in range(3):
        parts.append(k.synth(0.45, "square", "650:1100", fx=["lowpass", 3000]))
        parts.append(k.synth(0.45, "square", "1100:650", fx=["lowpass", 3000]))
    return k.fx(k.cat(*parts), "highpass", 300, "lowpass", 3400, "fade", "h", 0.05, "-0", 0.2)


@effect("dingdong")
def _dingdong(k):
    # the doorbell: a high and a low chime
    return k.mix(bell(k, 659.25, 1.0, 1.0, 0.6), (bell(k, 523.25, 1.5, 1.0, 0.6), 1.0, 0.55))


@effect("dangfail")
def _dangfail(k):
    # danger: a low dissonant brass stab that swells and dies away
    stab = k.synth(1.6, "sawtooth", 110, "sawtooth", 116.5, "sawtooth", 164.8, channels=3,
                   fx=["remix", "1v0.4,2v0.4,3v0.3", "lowpass", 1400, "tremolo", 7, 30,
                       "fade", "q", 0.01, "-0", 1.2])
    hit = thump(k, 55, 0.5, 400, 1.0)
    return k.mix((stab, 1.0), (hit, 0.7))
