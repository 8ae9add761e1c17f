// What the program calls that Emscripten's SDL 1.2 and OpenGL emulation lack,
// passed to the linker with --js-library. It adds exactly three functions:
//
// SDL_WaitEvent: Emscripten's SDL has only the polling call. This one blocks
//   the program (through Asyncify: its stack is unwound while it waits) until
//   SDL's own DOM event handler has queued an event, and uses no timer and no
//   animation frame, so an idle page does no work at all. It also gives the
//   page what a window system gives a window: an exposure when the canvas is
//   first shown, and again whenever the tab becomes visible.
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

mergeInto(LibraryManager.library, {
  // The waiting program's wake-up, set while it waits; and whether the
  // first exposure has been queued yet.
  $SquareWait: {
    pending: null,
    started: false,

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

    start: function() {
      SquareWait.started = true;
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
      if (!document.hidden) {
        SquareWait.queueExposure();
      }
    },
  },

  SDL_WaitEvent__deps: ['$SDL', '$Asyncify', '$SquareWait', 'malloc'],
  SDL_WaitEvent__sig: 'ii',
  SDL_WaitEvent: function(event) {
    return Asyncify.handleSleep(function(wakeUp) {
      if (!SquareWait.started) {
        SquareWait.start();
      }
      SquareWait.pending = {event: event, wakeUp: wakeUp};
      SquareWait.deliver();
    });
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
