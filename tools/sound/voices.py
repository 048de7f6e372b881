"""Recipes for the voices: the girl, the boys and men of the levels, the ghost and the
dream voices.  espeak-ng speaks, sox shapes (pitch, tempo, warmth, room).

Voices and pitches:
  girl        en-us+f4, pitch 85 (a bright young voice)
  little girl en-us+f2, pitch 99
  boy         en-us+m3, pitch 78
  young man   en-us+m3, pitch 50 (the intruder)
  man         en-us+m1, pitch 30
Chinese exclamations ("xiexie", "aiyo") use the Mandarin voice cmn with the girl's variant.
"""

from effects import effect, EFFECTS

GIRL = dict(voice="en-us+f4", pitch=85)
LITTLE_GIRL = dict(voice="en-us+f2", pitch=99)
GIRL_ZH = dict(voice="cmn+f4", pitch=85)
BOY = dict(voice="en-us+m3", pitch=78)
YOUNG_MAN = dict(voice="en-us+m3", pitch=50)
MAN = dict(voice="en-us+m1", pitch=30)

ROOM = ["reverb", 20, 50, 40]          # a small room
SHOUT = ["overdrive", 6, 30]            # pushes a voice into a strained shout
WARM = ["bass", 3, "treble", -2]


def voice(name, text, who, speed=160, fx=(), gap=None):
    """Register a clip that is just `text` spoken by `who` with effects `fx`."""
    def recipe(k):
        return k.speak(text, speed=speed, gap=gap, fx=list(fx), **who)
    EFFECTS[name] = recipe


# --- the girl ------------------------------------------------------------------------------

voice("wow", "Wow!", GIRL, speed=130, fx=["pitch", 150] + ROOM)
voice("ah", "Ah!", GIRL, speed=170, fx=["pitch", 300] + SHOUT + ROOM)
voice("aghh", "Aaagh!", GIRL, speed=110, fx=["pitch", 250, "tremolo", 9, 30] + SHOUT + ROOM)
voice("ei", "Eh?", GIRL, speed=150, fx=["pitch", 100] + ROOM)
voice("en", "Mm-hm!", GIRL, speed=150, fx=ROOM)
voice("err", "Eww, ugh.", GIRL, speed=130, fx=["pitch", -100] + ROOM)
voice("yaa", "Hi-yaa!", GIRL, speed=190, fx=["pitch", 200] + SHOUT + ROOM)
voice("osh", "Oh no!", GIRL, speed=170, fx=["pitch", 200] + ROOM)
voice("xiexie", "谢谢", GIRL_ZH, speed=150, fx=ROOM)
voice("aiyo", "哎哟", GIRL_ZH, speed=170, fx=["pitch", 150] + ROOM)
voice("doubt", "Hmm?", LITTLE_GIRL, speed=140, fx=ROOM)


@effect("angrydoubt")
def _angrydoubt(k):
    # the girl catches the player at it: an indignant "Huh?! Hey!"
    a = k.speak("Huh?", speed=170, fx=["pitch", 150], **GIRL)
    b = k.speak("Hey!", speed=180, fx=["pitch", 250] + SHOUT, **GIRL)
    return k.fx(k.mix(a, (b, 1.0, 0.42)), *ROOM)


@effect("sigh")
def _sigh(k):
    # a disappointed sigh: a breathy falling "haaah"
    breath = k.speak("haaaah", voice="en-us+whisperf", pitch=70, speed=80, fx=["bend", "0.1,-200,0.6"])
    hum = k.speak("hmm", speed=90, fx=["pitch", -300, "vol", 0.25], **GIRL)
    return k.fx(k.mix((breath, 1.0), (hum, 1.0, 0.3)), *ROOM)


@effect("release")
def _release(k):
    # relief: "Phew!" breathed out with a little happy hum after it
    phew = k.speak("Phew!", voice="en-us+whisperf", pitch=70, speed=110)
    hum = k.speak("Mm!", speed=140, fx=["pitch", 200], **GIRL)
    return k.fx(k.mix((phew, 1.0), (hum, 0.7, 0.45)), *ROOM)


@effect("giggle")
def _giggle(k):
    return k.speak("hee hee hee", speed=230, gap=1, fx=["pitch", 300, "tremolo", 7, 25] + ROOM, **GIRL)


@effect("coughgirl")
def _coughgirl(k):
    # a girl with a cold: two small coughs
    def cough():
        burst = k.synth(0.16, "pinknoise", fx=["bandpass", 900, "1q", "fade", "t", 0.005, "-0", 0.14])
        voiced = k.synth(0.1, "sawtooth", "420:300", fx=["bandpass", 1000, "1q", "fade", "t", 0.005, "-0", 0.08])
        return k.mix((burst, 1.0), (voiced, 0.35))
    return k.fx(k.mix(cough(), (cough(), 0.8, 0.3)), *ROOM)


# --- boys and men --------------------------------------------------------------------------

voice("hi", "Hi!", BOY, speed=150, fx=ROOM)
voice("enman", "Hmm.", MAN, speed=120, fx=WARM + ROOM)
voice("erman", "Er... eh?", MAN, speed=130, fx=WARM + ROOM)
voice("thankyou", "Oh, thank you!", MAN, speed=150, fx=WARM + ROOM)
voice("doubtman", "Huh?", YOUNG_MAN, speed=150, fx=ROOM)
voice("eiboy", "Hey!", YOUNG_MAN, speed=170, fx=SHOUT + ROOM)
voice("eren", "Ugh!", YOUNG_MAN, speed=170, fx=["pitch", -100] + SHOUT + ROOM)
voice("threat", "Don't move!", YOUNG_MAN, speed=140, fx=["pitch", -200, "overdrive", 10, 20] + ROOM)


@effect("boysmile")
def _boysmile(k):
    # a shy, pleased little laugh
    return k.speak("he he", speed=200, gap=1, fx=["pitch", 100] + ROOM, **BOY)


@effect("hehehehe")
def _hehehehe(k):
    # a man's sly chuckle
    return k.speak("heh heh heh heh", speed=220, gap=1, fx=WARM + ROOM, **MAN)


@effect("boyfail")
def _boyfail(k):
    # the intruder kicked away, his cry falling off into the distance
    return k.speak("Waaaaah!", speed=100, fx=["bend", "0.15,-900,0.9", "fade", "t", 0, "-0", 0.6] + SHOUT
                   + ["reverb", 60, 50, 80], **YOUNG_MAN)


@effect("1234")
def _one_two_three_four(k):
    # the yoga teacher on TV counting, through a small TV speaker
    return k.speak("One, two, three, four.", voice="en-us+f3", pitch=60, speed=130,
                   fx=["highpass", 300, "lowpass", 3400, "reverb", 30, 50, 50])


# --- the ghost and the dream ---------------------------------------------------------------

GHOSTLY = ["reverb", 80, 50, 100, 100, 20, "echo", 0.8, 0.6, 180, 0.3]


@effect("hahaevil")
def _hahaevil(k):
    return k.speak("Ha ha ha ha!", voice="en-us+m1", pitch=10, speed=150, gap=2,
                   fx=["pitch", -300, "overdrive", 8, 20] + GHOSTLY)


@effect("ghostsigh")
def _ghostsigh(k):
    # the ghost gives up: a long hollow "hooo" falling away
    breath = k.speak("hoooooh", voice="en-us+whisper", pitch=20, speed=70, fx=["pitch", -400, "bend", "0.2,-300,1.0"])
    moan = k.speak("ooooh", voice="en-us+m1", pitch=20, speed=70, fx=["pitch", -200, "bend", "0.2,-400,1.0", "vol", 0.4])
    return k.fx(k.mix(breath, moan), *GHOSTLY)


KIND = dict(voice="en-us+f2", pitch=55)
EVIL = dict(voice="en-us+m1", pitch=5)
KIND_FX = ["chorus", 0.6, 0.9, 50, 0.4, 0.25, 2, "-t", "reverb", 70, 50, 90, 100, 10] + WARM
EVIL_FX = ["pitch", -500, "overdrive", 12, 20, "lowpass", 6000, "reverb", 80, 50, 100, 100, 20, "echo", 0.8, 0.7, 120, 0.4]

voice("kind0", "Go on, sweetie.", KIND, speed=130, fx=KIND_FX)
voice("kind1", "This way, walk on.", KIND, speed=130, fx=KIND_FX)
voice("kind2", "Keep going, you are safe.", KIND, speed=130, fx=KIND_FX)
voice("evil0", "Stay in the dark.", EVIL, speed=120, fx=EVIL_FX)
voice("evil1", "You are lost here.", EVIL, speed=120, fx=EVIL_FX)
voice("evil2", "Do not wake up.", EVIL, speed=120, fx=EVIL_FX)
