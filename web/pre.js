// The page's side of the game, run before the module starts (linked in front of it with --pre-js).
// The stored preferences: IndexedDB mounted at /data, read before main() and written back after
// each save; the play-script result; the page's hooks for the game (see app/web.cpp).
(function () {
  'use strict';
  Module.preRun = Module.preRun || [];
  if (typeof Module.preRun === 'function') Module.preRun = [Module.preRun];

  let chain = Promise.resolve(true);  // the copies to the browser's storage, in order
  let queued = false;                 // a copy waits in the chain and has not started
  let storeBroken = false;            // the store could not be read: it is never overwritten

  function clearFolder(path) {
    for (const name of FS.readdir(path)) {
      if (name === '.' || name === '..') continue;
      const p = path + '/' + name;
      if (FS.isDir(FS.stat(p).mode)) { clearFolder(p); FS.rmdir(p); } else FS.unlink(p);
    }
  }

  Module.preRun.push(function () {
    FS.mkdir('/data');
    FS.mount(IDBFS, {}, '/data');
    addRunDependency('lw-storage');
    FS.syncfs(true, function (err) {
      if (err) {
        storeBroken = true;
        console.warn('little-wishes: the stored progress cannot be read (' + err +
                     '); playing on without saving over it');
      }
      if (Module.lwFresh && !storeBroken) {
        try { clearFolder('/data'); } catch (e) { console.warn('little-wishes: cannot clear the stored progress: ' + e); }
      }
      removeRunDependency('lw-storage');
    });
  });

  // Copies /data to the browser's storage; resolves true when it was written. The copies run one
  // after another; a save made while one runs is taken by the next, and saves made while the next
  // is still waiting to start all go with it.
  Module.lwSyncStorage = function () {
    if (storeBroken || typeof FS === 'undefined') return Promise.resolve(false);
    if (queued) return chain;
    queued = true;
    chain = chain.then(function () {
      return new Promise(function (resolve) {
        queued = false;
        FS.syncfs(false, function (err) {
          if (err) console.warn('little-wishes: cannot store the progress: ' + err);
          else window.lwSynced = (window.lwSynced || 0) + 1;
          resolve(!err);
        });
      });
    });
    return chain;
  };

  Module.lwScriptDone = function (rc, output) {
    const ok = rc === 0;
    let message = output.trim();
    if (!message) message = ok ? 'every expectation held' : 'exit code ' + rc;
    Module.lwSyncStorage().then(function () {
      window.lwPlayResult = {ok: ok, message: message};
      console.log('little-wishes: script ' + (ok ? 'PASS ' : 'FAIL ') + (Module.lwScript || '') +
                  (ok ? '' : ': ' + message.split('\n').slice(-5).join(' | ')));
      if (Module.lwOnScriptDone) Module.lwOnScriptDone(ok, message);
    });
  };

  Module.lwStartFailed = function (rc) {
    if (rc !== 0 && Module.lwShowError) Module.lwShowError('The game could not start (exit code ' + rc + '); see the console.');
  };
})();
