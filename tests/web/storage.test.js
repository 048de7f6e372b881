// The page's storage (web/pre.js) with a stand-in file system: the copies to the browser's storage
// never overlap and every save is taken by one that starts after it; a store that could not be
// read is never written over.
'use strict';
const assert = require('assert');
const fs = require('fs');
const path = require('path');
const source = fs.readFileSync(path.join(__dirname, '..', '..', 'web', 'pre.js'), 'utf8');

// Loads pre.js into a fresh page; `readError` is what reading the store reports.
function page(readError) {
  const env = {window: {}, Module: {}, copies: [], inFlight: 0, most: 0, deps: 0};
  env.FS = {
    mkdir() {}, mount() {},
    syncfs(populate, done) {
      if (populate) return setTimeout(() => done(readError), 1);
      env.inFlight++;
      env.most = Math.max(env.most, env.inFlight);
      const started = env.saves;
      setTimeout(() => { env.inFlight--; env.copies.push(started); done(null); }, 5);
    },
  };
  env.saves = 0;
  const run = new Function('window', 'Module', 'FS', 'IDBFS', 'addRunDependency', 'removeRunDependency', source);
  run(env.window, env.Module, env.FS, {}, () => env.deps++, () => env.deps--);
  env.Module.preRun.forEach((f) => f());
  return env;
}

async function main() {
  const p = page(null);
  await new Promise((r) => setTimeout(r, 5));
  assert.strictEqual(p.deps, 0, 'the game waits for the stored folder, then starts');
  // Saves 1..4, the last three while the first copy runs; each is in a copy started after it.
  const save = () => { p.saves++; return p.Module.lwSyncStorage(); };
  save();
  await new Promise((r) => setTimeout(r, 1));
  save(); save();
  await save();
  assert.strictEqual(p.most, 1, 'copies overlapped');
  assert.deepStrictEqual(p.copies, [1, 4], 'a save was not copied, or copied twice');
  assert.strictEqual(p.window.lwSynced, 2);

  const broken = page('IndexedDB is unavailable');
  await new Promise((r) => setTimeout(r, 5));
  assert.strictEqual(broken.deps, 0, 'the game starts on a store that cannot be read');
  assert.strictEqual(await broken.Module.lwSyncStorage(), false);
  assert.deepStrictEqual(broken.copies, [], 'an unreadable store was written over');
  console.log('storage: all cases hold');
}
main().catch((e) => { console.error(e); process.exit(1); });
