// What the program calls that Emscripten's SDL 1.2 and OpenGL emulation lack
// or get wrong, passed to the linker with --js-library:
//
// SDL_WaitEvent: Emscripten's SDL has only the polling call. This one blocks
//   the program (through Asyncify: its stack is unwound while it waits) until
//   SDL's own DOM event handler has queued an event, and uses no timer and no
//   animation frame, so an idle page does no work at all. It also gives the
//   page what a window system gives a window: an exposure when the canvas is
//   first shown, and again whenever the tab becomes visible; and a close when
//   the page really goes away (a pagehide that does not keep the page in the
//   back/forward cache), after which the program draws its last frame, calls
//   SDL_Quit and returns from main, whose status the page then gets. SDL's
//   own unload listener, which only works with an Emscripten main loop and
//   keeps the page out of the back/forward cache, is removed.
//
// SDL_SetVideoMode: Emscripten's returns the screen even when the browser
//   could make no WebGL context (WebGL turned off, or the graphics driver
//   blocked), and the first GL call then throws; where the browser has no
//   WebGL classes at all, it throws itself. This one fails as SDL does
//   elsewhere: NULL, with SDL_GetError() saying why.
//
// SDL_Quit: Emscripten's prints a note on the console; this one only stops
//   the audio, which is all there is to shut down.
//
// glColor3ub and glVertex2d: GL's rule is that every vertex takes the current
//   colour. Emscripten's immediate-mode emulation instead writes a colour into
//   its vertex stream only where glColor is called, and takes the layout of
//   every vertex from the first one, so a vertex sent without a colour call
//   of its own shifts the stream and draws nothing visible. Here glColor3ub
//   only sets the current colour, and glVertex2d writes that colour into the
//   stream for every vertex, then the vertex itself through the float call;
//   so the same colour-then-position layout holds for every vertex, whatever
//   the order of the calls.

// Emscripten's own video-mode call, kept under another name for ours to call.
var emscriptenSetVideoMode = LibraryManager.library.SDL_SetVideoMode;
var emscriptenSetVideoMode__deps = LibraryManager.library.SDL_SetVideoMode__deps;
// A C string is made from a JavaScript one by the runtime's allocateUTF8 in
// Emscripten 3.1.6 and by the library's stringToNewUTF8 in later ones, which
// have no allocateUTF8 (3.1.69); the video mode asks for the latter where
// there is one.
var newCStringDeps = LibraryManager.library.$stringToNewUTF8 ? ['$stringToNewUTF8'] : [];

mergeInto(LibraryManager.library, {
  // The waiting program's wake-up, set while it waits; and whether the
  // first exposure has been queued yet.
  $SquareWait: {
    pending: null,
    started: false,
    watchingExit: false,

    // Queues an exposure of the window (SDL_WINDOWEVENT_EXPOSED) as a C
    // event record, the form SDL_PushEvent queues.
    queueExposure: function() {
      var size = {{{ C_STRUCTS.SDL_WindowEvent.__size__ }}};
      var record = _malloc(size);
      HEAPU8.fill(0, record, record + size);
      {{{ makeSetValue('record', C_STRUCTS.SDL_WindowEvent.type, '0x200' /* SDL_WINDOWEVENT */, 'i32') }}};
      {{{ makeSetValue('record', C_STRUCTS.SDL_WindowEvent.event, '3' /* SDL_WINDOWEVENT_EXPOSED */, 'i8') }}};
      SDL.events.push(record);
    },

    // Hands the next event to the waiting program, if there is one of each.
    deliver: function() {
      var pending = SquareWait.pending;
      if (pending && SDL.pollEvent(pending.event)) {
        SquareWait.pending = null;
        pending.wakeUp(1);
      }
    },

    // Once the program has begun to wait (its stack is unwound), main
    // returns only when the program has finished; the page then gets its
    // status, as from a desktop program's exit. The C library's exit is the
    // one that both Emscripten 3.1.6 and later ones (3.1.69, which has no
    // JavaScript exit of its own) have.
    watchExit: function() {
      SquareWait.watchingExit = true;
      Asyncify.whenDone().then(function(status) {
        try {
          _exit(status);
        } catch (e) {
          handleException(e);
        }
      }, handleException);
    },

    start: function() {
      SquareWait.started = true;
      window.removeEventListener('unload', SDL.receiveEvent);
      // SDL's DOM event handler ends by offering its queue to an event
      // handler; that is the moment an event has arrived.
      var flush = SDL.flushEventsToHandler;
      SDL.flushEventsToHandler = function() {
        flush();
        SquareWait.deliver();
      };
      document.addEventListener('visibilitychange', function() {
        if (!document.hidden) {
          SquareWait.queueExposure();
          SquareWait.deliver();
        }
      });
      window.addEventListener('pagehide', function(event) {
        if (!event.persisted) {
          SDL.events.push({type: 'unload'}); // SDL's quit event
          SquareWait.deliver();
        }
      });
      if (!document.hidden) {
        SquareWait.queueExposure();
      }
    },
  },

  $SquareWait__deps: ['$handleException', 'exit'],
  SDL_WaitEvent__deps: ['$SDL', '$Asyncify', '$SquareWait', 'malloc'],
  SDL_WaitEvent__sig: 'ii',
  SDL_WaitEvent: function(event) {
    var delivered = Asyncify.handleSleep(function(wakeUp) {
      if (!SquareWait.started) {
        SquareWait.start();
      }
      SquareWait.pending = {event: event, wakeUp: wakeUp};
      SquareWait.deliver();
    });
    if (Asyncify.currData && !SquareWait.watchingExit) {
      SquareWait.watchExit();
    }
    return delivered;
  },

  $emscriptenSetVideoMode: emscriptenSetVideoMode,
  $emscriptenSetVideoMode__deps: emscriptenSetVideoMode__deps,
  SDL_SetVideoMode__deps: ['$emscriptenSetVideoMode', '$SDL', 'SDL_FreeSurface'].concat(newCStringDeps),
  // No __sig: Emscripten's own stays ('iiiii' in 3.1.6, 'piiii' in later
  // ones such as 3.1.69, which warn of any redefinition and fail on a
  // different one).
  SDL_SetVideoMode: function(width, height, depth, flags) {
    var gl = flags & 0x04000000 /* SDL_OPENGL */;
    // A browser with WebGL turned off may lack even its classes, which
    // Emscripten's context creation names.
    var screen = (gl && typeof WebGLRenderingContext == 'undefined') ? 0 :
        emscriptenSetVideoMode(width, height, depth, flags);
    if (gl && !Module.ctx) {
      if (screen) {
        _SDL_FreeSurface(screen);
      }
      var message = 'WebGL is not available in this browser';
      SDL.errorMessage = typeof stringToNewUTF8 != 'undefined' ? stringToNewUTF8(message) :
          allocateUTF8(message);
      return 0;
    }
    return screen;
  },

  SDL_Quit__deps: ['SDL_AudioQuit'],
  SDL_Quit: function() {
    _SDL_AudioQuit();
  },

  glColor3ub__deps: ['$GLImmediate', '$GLImmediateSetup'],
  glColor3ub: function(r, g, b) {
    var colour = GLImmediate.clientColor;
    colour[0] = (r & 255) / 255;
    colour[1] = (g & 255) / 255;
    colour[2] = (b & 255) / 255;
    colour[3] = 1;
#if GL_FFP_ONLY
    // As Emscripten's own colour calls do outside glBegin/glEnd.
    GLctx.vertexAttrib4fv(GLImmediate.COLOR, colour);
#endif
  },

  glVertex2d__deps: ['$GLImmediate', 'glColor4f', 'glVertex2f'],
  glVertex2d: function(x, y) {
    if (GLImmediate.mode >= 0) {
      var colour = GLImmediate.clientColor;
      // Inside glBegin/glEnd this writes the colour into the stream.
      _glColor4f(colour[0], colour[1], colour[2], colour[3]);
    }
    _glVertex2f(x, y);
  },
});
