"""A stand-in for the web game's page, for the runner's own tests: it keeps the page's side of
the contract (script / lang / fresh in the address, window.lwPlayResult, lwSynced,
lwFirstLevelFrameMs, the console line) with a WebGL canvas and the files of /data kept in
localStorage behind a small FS like the module's, and can be made to break it in the ways the
runner must catch."""
import os

# How each fake page misbehaves:
#   good        keeps the contract
#   forgetful   keeps progress only for the browser's session (lost when the browser closes)
#   keeps-fresh ignores fresh=1: the old storage stays
#   blank       draws one flat colour
#   silent      sets the result but logs no console line for it
#   deaf        takes no notice of clicks and touches
#   overwrites  says damaged preferences are set aside, but writes over them
#   hushed      keeps damaged preferences aside but says nothing of it
MODES = ("good", "forgetful", "keeps-fresh", "blank", "silent", "deaf", "overwrites", "hushed")

PAGE = r"""<!doctype html>
<html><head><meta charset="utf-8"><title>fake</title>
<style>html,body{margin:0;height:100%;overflow:hidden;background:#000}canvas{display:block;width:100vw;height:100vh}</style>
</head><body><canvas id="canvas"></canvas>
<script>
const MODE = "@MODE@";
const params = new URLSearchParams(location.search);
const store = MODE === "forgetful" ? sessionStorage : localStorage;
if (params.get("fresh") === "1" && MODE !== "keeps-fresh") store.clear();
// The files of /data under their paths, read and written through FS as the module's own.
window.FS = {
  readdir(dir) {
    const names = [".", ".."];
    for (let i = 0; i < store.length; ++i) {
      const k = store.key(i);
      if (k.startsWith(dir + "/")) names.push(k.slice(dir.length + 1));
    }
    return names;
  },
  readFile(path) {
    const text = store.getItem(path);
    if (text === null) throw new Error("fake: no file " + path);
    return text;
  },
  writeFile(path, text) { store.setItem(path, String(text)); },
  syncfs(populate, done) { setTimeout(() => done(null), 10); },
};
function readPrefs() {
  const text = store.getItem("/data/prefs.json");
  if (text === null) return {};
  try {
    return JSON.parse(text);
  } catch (e) {
    const aside = "/data/prefs.json.damaged-20260101T000000Z";
    if (MODE !== "overwrites") store.setItem(aside, text);
    if (MODE !== "hushed") console.warn("prefs: /data/prefs.json is damaged: " + e.message + "; set aside as " + aside);
    return {};
  }
}
const canvas = document.getElementById("canvas");
canvas.width = innerWidth; canvas.height = innerHeight;
const gl = canvas.getContext("webgl");
function draw() {
  gl.clearColor(0.9, 0.8, 0.5, 1); gl.clear(gl.COLOR_BUFFER_BIT);
  if (MODE !== "blank") {
    gl.enable(gl.SCISSOR_TEST);
    gl.scissor(100, 100, 300, 200); gl.clearColor(0.2, 0.4, 0.9, 1); gl.clear(gl.COLOR_BUFFER_BIT);
    gl.scissor(700, 300, 400, 300); gl.clearColor(0.8, 0.1, 0.2, 1); gl.clear(gl.COLOR_BUFFER_BIT);
    gl.disable(gl.SCISSOR_TEST);
  }
}
// A click or a touch on the "Play button" (the right half) turns the picture dark, the comic.
for (const ev of ["mousedown", "touchstart"]) {
  canvas.addEventListener(ev, (e) => {
    const x = e.touches ? e.touches[0].clientX : e.clientX;
    if (MODE === "deaf" || x < innerWidth / 2) return;
    gl.clearColor(0.3, 0.2, 0.2, 1); gl.clear(gl.COLOR_BUFFER_BIT);
    gl.enable(gl.SCISSOR_TEST); gl.scissor(20, 400, 400, 300); gl.clearColor(1, 1, 0.9, 1);
    gl.clear(gl.COLOR_BUFFER_BIT); gl.disable(gl.SCISSOR_TEST);
  });
}
function finish(ok, message) {
  window.lwPlayResult = {ok, message};
  if (MODE !== "silent") console.log("little-wishes: script " + (ok ? "PASS" : "FAIL") + " " + message);
}
const script = params.get("script");
window.Module = {calledRun: false};
if (!script) {
  // A window run: the "module" starts after its download, then draws; scene=level1 is a level.
  fetch("little-wishes.wasm").then(r => r.arrayBuffer()).then(() => {
    Module.calledRun = true;
    requestAnimationFrame(() => {
      draw();
      if (/^level[0-9]+$/.test(params.get("scene") || "")) window.lwFirstLevelFrameMs = performance.now();
    });
  });
} else {
  console.log("fake: playing " + script + " in " + (params.get("lang") || navigator.language));
  fetch("tests.data").then(r => r.arrayBuffer()).then(() => setTimeout(() => {
    if (script === "level1/win.play") {
      const prefs = readPrefs();
      prefs.levelPassed = Math.max(prefs.levelPassed || 1, 2);
      store.setItem("/data/prefs.json", JSON.stringify(prefs));
      setTimeout(() => { window.lwSynced = (window.lwSynced || 0) + 1; }, 100);
      finish(true, script);
    } else if (script === "web/_after_level1_win.play") {
      const got = readPrefs().levelPassed;
      if (got === 2) finish(true, script);
      else finish(false, script + ":6: expected pref levelPassed 2, got " + (got === undefined ? "not set" : got));
    } else if (script.includes("hang")) {
      console.log("fake: waiting for ever");
    } else if (script.includes("throw")) {
      throw new Error("fake: the module failed");
    } else if (script.includes("fail")) {
      finish(false, script + ":3: expected won, got playing");
    } else {
      finish(true, script);
    }
  }, 200));
}
</script></body></html>
"""


def write(folder, mode="good"):
    """Writes a fake build folder (index.html, tests.data, a module file) for MODE."""
    if mode not in MODES:
        raise ValueError(mode)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "index.html"), "w") as f:
        f.write(PAGE.replace("@MODE@", mode))
    with open(os.path.join(folder, "tests.data"), "wb") as f:
        f.write(b"fake scripts\n" * 64)
    with open(os.path.join(folder, "little-wishes.wasm"), "wb") as f:
        f.write(bytes(range(256)) * 256)
    return folder
