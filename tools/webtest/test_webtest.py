"""The runner against fake pages: what it must report as passed, and each way a page can fail
that it must catch. Run with `python3 -m unittest discover -s tools/webtest`."""
import concurrent.futures
import os
import shutil
import subprocess
import sys
import tempfile
import unittest
import zlib
import struct

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import fakepage  # noqa: E402
import lwbrowser  # noqa: E402

WEBTEST = os.path.join(HERE, "webtest")
DESKTOP_GAME = os.environ.get("LW_DESKTOP_GAME", os.path.join(HERE, "..", "..", "build", "ci", "app", "little-wishes"))


def run(folder, *args, timeout=120):
    # The fake pages stand still at once: no need to give them the game's seconds. Their
    # pictures are nothing like the game's: no comparison with the desktop unless asked.
    if args[0] in ("suite", "shot") and "--reference" not in args:
        args = (args[0], "--no-reference") + args[1:]
    proc = subprocess.run([sys.executable, WEBTEST, "--web", folder, "--shot-after", "0.3", "--comic-after", "0.3", *args], capture_output=True,
                          text=True, timeout=timeout)
    return proc.returncode, proc.stdout + proc.stderr


def run_many(calls):
    """The runs at once (they mostly wait on their browsers), their results in order."""
    with concurrent.futures.ThreadPoolExecutor(max_workers=4) as pool:
        return list(pool.map(lambda call: run(*call), calls))


def make_png(width, height, pixel):
    """An RGB PNG, unfiltered."""
    raw = bytearray()
    for y in range(height):
        raw.append(0)  # the reader's filters are exercised by Chromium's own screenshots
        for x in range(width):
            raw += bytes(pixel(x, y))
    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 2, 0, 0, 0))
            + chunk(b"IDAT", zlib.compress(bytes(raw))) + chunk(b"IEND", b""))


class FakePages(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.root = tempfile.mkdtemp(prefix="lw-fake-")
        cls.pages = {mode: fakepage.write(os.path.join(cls.root, mode, "web"), mode) for mode in fakepage.MODES}

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.root, ignore_errors=True)

    def test_suite_passes_on_a_page_that_keeps_the_contract(self):
        rc, out = run(self.pages["good"], "suite")
        self.assertEqual(rc, 0, out)
        self.assertIn("web: 6 passed, 0 failed", out)

    def test_play_reports_each_outcome(self):
        # (script, seconds it may take, exit code, text the output must hold)
        cases = [
            ("level1/win.play", 60, 0, "PASS level1/win.play"),
            ("core/fail.play", 60, 1, "core/fail.play:3: expected won, got playing"),
            ("x/hang.play", 6, 1, "no result within 6 s"),
            ("x/throw.play", 60, 1, "the page threw: Error: fake: the module failed"),
        ]
        results = run_many([(self.pages["good"], "--timeout", str(limit), "play", script)
                            for script, limit, _, _ in cases])
        for (script, _, code, text), (rc, out) in zip(cases, results):
            with self.subTest(script=script):
                self.assertEqual(rc, code, out)
                self.assertIn(text, out)
                if code:
                    # The page's console comes with a failure.
                    self.assertIn(f"console.log: fake: playing {script}", out)

    def test_suite_catches_broken_pages(self):
        cases = [
            ("forgetful", "reload-keeps-progress", "expected pref levelPassed 2, got not set"),
            ("keeps-fresh", "reload-keeps-progress", "passed on fresh storage too"),
            ("blank", "screenshot", "nothing drawn"),
            ("deaf", "tap", "a mouse click on Play at (970, 528) left the main menu on screen"),
            ("overwrites", "damaged-store", "the damaged file is not kept aside as it was"),
            ("hushed", "damaged-store", "no warning naming /data/prefs.json as damaged"),
            ("silent", "level1-win", "its console has no 'little-wishes: script PASS ...' line"),
        ]
        results = run_many([(self.pages[mode], "suite", test) for mode, test, _ in cases])
        for (mode, test, text), (rc, out) in zip(cases, results):
            with self.subTest(mode=mode):
                self.assertEqual(rc, 1, out)
                self.assertIn(text, out)
                self.assertIn("web: 0 passed, 1 failed", out)

    @unittest.skipUnless(os.access(DESKTOP_GAME, os.X_OK), "no desktop build to compare with")
    def test_screenshot_far_from_the_desktop_picture_fails(self):
        # The fake page draws three flat rectangles, nothing like the game's main menu.
        rc, out = run(self.pages["good"], "suite", "--reference", DESKTOP_GAME, "screenshot")
        self.assertEqual(rc, 1, out)
        self.assertIn("far from the desktop's picture of the same scene", out)

    def test_no_build_is_not_a_pass(self):
        rc, out = run(os.path.join(self.root, "none"), "suite")
        self.assertEqual(rc, 2, out)
        self.assertIn("build the web game", out)


class Pictures(unittest.TestCase):
    def test_distance_tells_a_flipped_picture_from_the_same(self):
        picture = make_png(64, 36, lambda x, y: (255, 255, 255) if y < 12 else (20, 40, 200))
        flipped = make_png(64, 36, lambda x, y: (255, 255, 255) if y >= 24 else (20, 40, 200))
        self.assertEqual(lwbrowser.png_size(picture), (64, 36))
        self.assertEqual(lwbrowser.picture_distance(picture, picture), 0)
        self.assertGreater(lwbrowser.picture_distance(picture, flipped), lwbrowser.SHOT_TOLERANCE)
        self.assertTrue(all(d > lwbrowser.SHOT_BLOCK_OFF for d in lwbrowser.block_differences(picture, flipped)[:32]))


if __name__ == "__main__":
    unittest.main()
