// Runs before the program starts: the player's data folder comes back from the page's database
// before main() reads it, and stderr can be held back to show a refused start on the page.

// The data folder lives in IndexedDB; main() waits until the stored copy is loaded.
Module['preRun'] = [].concat(Module['preRun'] || [], [function () {
  FS.mkdir('/data');
  if (typeof IDBFS == 'undefined') {
    console.warn('this build has no IndexedDB file system: progress lasts until the page is closed');
    return;
  }
  FS.mount(IDBFS, {}, '/data');
  addRunDependency('engine-data');
  FS.syncfs(true, function (error) {
    if (error) console.warn('the stored progress could not be read (' + error + '): play starts from the beginning');
    removeRunDependency('engine-data');
  });
}]);

// What the program writes on stderr, held while engineHold is set (see engine_web_hold_messages).
Module['engineHeld'] = null;
Module['printErr'] = (function (passOn) {
  return function (text) {
    if (Module['engineHeld']) Module['engineHeld'].push(text);
    else passOn(text);
  };
})(Module['printErr'] || console.warn.bind(console));
