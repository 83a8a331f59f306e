// The browser backend's page side: what Emscripten's HTML5 API does not cover (WebGlue.h).
mergeInto(LibraryManager.library, {
  engine_web_in_page: function () {
    return typeof window == 'object' && typeof document == 'object' ? 1 : 0;
  },

  // One write of the data folder to the database at a time; a change during a write queues one
  // more, which then takes every change made meanwhile.
  $EngineStore: {
    busy: false,
    queued: false,
    write: function () {
      if (typeof IDBFS == 'undefined') return;
      EngineStore.busy = true;
      EngineStore.queued = false;
      FS.syncfs(false, function (error) {
        if (error) console.warn('progress could not be stored (' + error + ')');
        EngineStore.busy = false;
        if (EngineStore.queued) EngineStore.write();
      });
    },
    request: function () {
      if (EngineStore.busy) EngineStore.queued = true;
      else EngineStore.write();
    },
    // The page is going away: a queued write cannot wait for the one in flight, so it starts now
    // (the database applies the two in the order they began: the newer state lands last).
    flush: function () {
      if (EngineStore.queued) EngineStore.write();
    },
  },

  engine_web_store_data__deps: ['$EngineStore'],
  engine_web_store_data: function () {
    EngineStore.request();
  },

  engine_web_prepare_page__deps: ['$EngineStore'],
  engine_web_prepare_page: function () {
    var canvas = document.getElementById('canvas');
    if (canvas) {
      // Full page, and no gesture of the browser's own (scroll, zoom, double-tap) on it.
      var s = canvas.style;
      s.position = 'fixed';
      s.left = '0';
      s.top = '0';
      s.width = '100%';
      s.height = '100%';
      s.display = 'block';
      s.touchAction = 'none';
      canvas.addEventListener('contextmenu', function (e) { e.preventDefault(); });
    }
    window.addEventListener('pagehide', function () { EngineStore.flush(); });

    // Browsers keep sound suspended until the page is touched, clicked or typed into.
    var eachSoundContext = function (act) {
      if (typeof AL == 'undefined' || !AL.contexts) return;
      for (var id in AL.contexts) {
        var context = AL.contexts[id];
        if (context && context.audioCtx) act(context.audioCtx);
      }
    };
    var soundHeld = false;  // suspended by the page going out of sight, not by the browser
    var resumeSound = function () {
      if (document.hidden) return;
      eachSoundContext(function (audio) {
        if (audio.state == 'suspended') audio.resume();
      });
    };
    // A hidden page plays no frames, so nothing would refill the sound: it stops with the game.
    document.addEventListener('visibilitychange', function () {
      if (document.hidden) {
        eachSoundContext(function (audio) {
          if (audio.state == 'running') {
            soundHeld = true;
            audio.suspend();
          }
        });
      } else if (soundHeld) {
        soundHeld = false;
        resumeSound();
      }
    });
    // On a phone the first tap asks for the whole screen, held upright; a browser that says no
    // (or has no such thing) leaves the page as it is.
    var askedForScreen = false;
    var takeScreen = function () {
      if (askedForScreen) return;
      askedForScreen = true;
      var root = document.documentElement;
      var ask = root.requestFullscreen || root.webkitRequestFullscreen;
      var lockUpright = function () {
        try {
          if (screen.orientation && screen.orientation.lock) screen.orientation.lock('portrait').catch(function () {});
        } catch (e) {}
      };
      try {
        var asked = ask ? ask.call(root, { navigationUI: 'hide' }) : null;
        if (asked && asked.then) asked.then(lockUpright, function () {});
        else lockUpright();
      } catch (e) {}
    };
    // touchend, mouseup and keydown are the events that count as the user's gesture.
    window.addEventListener('touchend', function () { resumeSound(); takeScreen(); }, true);
    window.addEventListener('mouseup', resumeSound, true);
    window.addEventListener('keydown', resumeSound, true);
  },

  engine_web_request_fullscreen: function () {
    var root = document.documentElement;
    var ask = root.requestFullscreen || root.webkitRequestFullscreen;
    try {
      var asked = ask ? ask.call(root) : null;
      if (asked && asked.catch) asked.catch(function () {});
    } catch (e) {}
  },

  // Not before the page has been touched: the browser refuses it then, and says so on the console.
  engine_web_vibrate: function (ms) {
    if (typeof navigator.vibrate != 'function') return;
    if (navigator.userActivation && !navigator.userActivation.hasBeenActive) return;
    try {
      navigator.vibrate(ms);
    } catch (e) {}
  },

  engine_web_query: function () {
    return allocateUTF8(location.search || '');
  },

  engine_web_hold_messages: function () {
    Module['engineHeld'] = [];
  },

  engine_web_release_messages: function (show) {
    var held = Module['engineHeld'] || [];
    Module['engineHeld'] = null;
    if (!show) {
      held.forEach(function (line) { Module['printErr'](line); });
      return;
    }
    var text = held.join('\n');
    console.error(text);
    var element = document.getElementById('message');
    if (element) {
      element.textContent = text;
      element.hidden = false;
      element.style.display = '';
    }
  },

  engine_web_console_line: function (text) {
    console.log(UTF8ToString(text));
  },

  engine_web_expose_state: function (name) {
    var read = function () {
      return JSON.parse(UTF8ToString(_engine_web_state()));
    };
    // Each field is read when asked, so the object is always of the last frame.
    var state = {};
    Object.keys(read()).forEach(function (field) {
      Object.defineProperty(state, field, { enumerable: true, get: function () { return read()[field]; } });
    });
    // All fields at once, from one frame.
    Object.defineProperty(state, 'snapshot', { value: read });
    window[UTF8ToString(name)] = state;
  },
});
