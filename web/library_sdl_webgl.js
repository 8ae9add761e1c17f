// SDL 1.2 and OpenGL's immediate mode for the web page: the calls the program
// makes, written for the page and passed to the linker with --js-library in
// place of Emscripten's own SDL library and GL emulation. Those bring about a
// hundred kilobytes of JavaScript for a dozen calls, add an unload listener
// (which keeps the page out of the back/forward cache), have no event wait,
// and draw a vertex without a colour call of its own wrongly. A call that is
// not here does not link.
//
// The window is the page's canvas (Module.canvas). Its drawing buffer has the
// screen's own pixels (640 x 480 at one device pixel to the CSS pixel, twice
// that at two), while the program sees the size it asked for: mouse
// positions are in those units, and since it sets no viewport, the default
// one covers the whole buffer, kept so when the buffer changes size.
//
// Events, as a desktop's SDL 1.2 gives them:
//   mouse moves, presses and releases over the canvas (the wheel as buttons 4
//   and 5), and the pointer entering and leaving it (SDL_ACTIVEEVENT,
//   SDL_APPMOUSEFOCUS);
//   keys while the canvas has focus, except the browser's own (Tab, the
//   function keys, anything with Ctrl, Alt or Meta: reload, find, back), which
//   the program never sees and the browser keeps; no key repeat, as SDL has
//   none until SDL_EnableKeyRepeat; the canvas gaining and losing focus
//   (SDL_APPINPUTFOCUS);
//   the tab hidden and shown (SDL_APPACTIVE), and an exposure when it is shown
//   again or the buffer changes size;
//   SDL_QUIT when the page really goes away (a pagehide that does not keep
//   it in the back/forward cache): the program draws its last frame, calls
//   SDL_Quit and returns from main, and the page gets its status
//   (Module.onExit).
//
// SDL_WaitEvent blocks the program through Asyncify (its stack is unwound
// while it waits) until an event is queued; nothing runs meanwhile: no timer,
// no animation frame.

mergeInto(LibraryManager.library, {
  $SDL__deps: ['$Asyncify', '$handleException', 'exit', 'malloc', 'free'],
  $SDL: {
    // The program's screen: its size, the canvas and its WebGL context.
    width: 0,
    height: 0,
    canvas: null,
    gl: null,
    surface: 0,
    // Queued events, each {type, bytes}: the record as the C union holds it
    // (the headers that the program is compiled with, Emscripten's, are
    // SDL 1.3's with SDL 1.2's names, and say where each field is).
    events: [],
    // The program's wake-up while it waits: {event, wakeUp}.
    waiting: null,
    watchingExit: false,
    startTime: 0,
    // The current error as a C string, and the listeners to remove at quit.
    error: 0,
    listeners: [],
    buttons: 0,
    lastX: 0,
    lastY: 0,

    // Enough bytes for the largest record the program can be handed or push.
    recordSize: {{{ Math.max(C_STRUCTS.SDL_KeyboardEvent.__size__, C_STRUCTS.SDL_TextInputEvent.__size__,
                             C_STRUCTS.SDL_MouseMotionEvent.__size__, C_STRUCTS.SDL_MouseButtonEvent.__size__,
                             C_STRUCTS.SDL_WindowEvent.__size__, C_STRUCTS.SDL_TouchFingerEvent.__size__) }}},

    setError: function(message) {
      var bytes = new TextEncoder().encode(message);
      var text = _malloc(bytes.length + 1);
      HEAPU8.set(bytes, text);
      HEAPU8[text + bytes.length] = 0;
      _free(SDL.error);
      SDL.error = text;
    },

    // Queues an event; `fill` writes its fields through a DataView.
    queue: function(type, fill) {
      var bytes = new Uint8Array(SDL.recordSize);
      var record = new DataView(bytes.buffer);
      record.setUint32(0, type, true);
      if (fill) fill(record);
      SDL.events.push({type: type, bytes: bytes});
      SDL.deliver();
    },

    // Moves the first queued event into the C record at `event`.
    pollEvent: function(event) {
      var next = SDL.events.shift();
      if (!next) return 0;
      HEAPU8.set(next.bytes, event);
      return 1;
    },

    // Wakes the waiting program with the next event, if there is one of each.
    deliver: function() {
      var waiting = SDL.waiting;
      if (waiting && SDL.pollEvent(waiting.event)) {
        SDL.waiting = null;
        waiting.wakeUp(1);
      }
    },

    // Once the program has waited (its stack unwound), main returns only when
    // the program has finished: the page then gets its status, as from a
    // desktop program's exit.
    watchExit: function() {
      SDL.watchingExit = true;
      Asyncify.whenDone().then(function(status) {
        try {
          _exit(status);
        } catch (e) {
          handleException(e);
        }
      }, handleException);
    },

    ticks: function() {
      return Math.floor(performance.now() - SDL.startTime);
    },

    // SDL_ActiveEvent is not in Emscripten's table of C structs: it is
    // {Uint32 type; Uint8 gain; Uint8 state;}.
    active: function(gain, state) {
      SDL.queue(0x7000 /* SDL_ACTIVEEVENT */, function(record) {
        record.setUint8(4, gain);
        record.setUint8(5, state);
      });
    },

    // A mouse position in the program's screen units.
    position: function(event) {
      var box = SDL.canvas.getBoundingClientRect();
      var x = Math.floor((event.clientX - box.left) * SDL.width / box.width);
      var y = Math.floor((event.clientY - box.top) * SDL.height / box.height);
      return [Math.min(Math.max(x, 0), SDL.width - 1), Math.min(Math.max(y, 0), SDL.height - 1)];
    },

    motion: function(event) {
      var at = SDL.position(event);
      SDL.queue(0x400 /* SDL_MOUSEMOTION */, function(record) {
        record.setUint32({{{ C_STRUCTS.SDL_MouseMotionEvent.timestamp }}}, SDL.ticks(), true);
        record.setUint32({{{ C_STRUCTS.SDL_MouseMotionEvent.state }}}, SDL.buttons, true);
        record.setInt32({{{ C_STRUCTS.SDL_MouseMotionEvent.x }}}, at[0], true);
        record.setInt32({{{ C_STRUCTS.SDL_MouseMotionEvent.y }}}, at[1], true);
        record.setInt32({{{ C_STRUCTS.SDL_MouseMotionEvent.xrel }}}, at[0] - SDL.lastX, true);
        record.setInt32({{{ C_STRUCTS.SDL_MouseMotionEvent.yrel }}}, at[1] - SDL.lastY, true);
      });
      SDL.lastX = at[0];
      SDL.lastY = at[1];
    },

    // SDL's buttons are 1 left, 2 middle, 3 right; the browser's 0, 1, 2.
    button: function(event, button, pressed) {
      var at = SDL.position(event);
      if (button <= 3) {
        SDL.buttons = pressed ? SDL.buttons | (1 << (button - 1)) : SDL.buttons & ~(1 << (button - 1));
      }
      SDL.queue(pressed ? 0x401 /* SDL_MOUSEBUTTONDOWN */ : 0x402 /* SDL_MOUSEBUTTONUP */, function(record) {
        record.setUint32({{{ C_STRUCTS.SDL_MouseButtonEvent.timestamp }}}, SDL.ticks(), true);
        record.setUint8({{{ C_STRUCTS.SDL_MouseButtonEvent.button }}}, button);
        record.setUint8({{{ C_STRUCTS.SDL_MouseButtonEvent.state }}}, pressed ? 1 : 0);
        record.setInt32({{{ C_STRUCTS.SDL_MouseButtonEvent.x }}}, at[0], true);
        record.setInt32({{{ C_STRUCTS.SDL_MouseButtonEvent.y }}}, at[1], true);
      });
    },

    // The keys that are the browser's, not the program's.
    browserKey: function(event) {
      return event.key === 'Tab' || /^F[0-9]+$/.test(event.key) || event.ctrlKey || event.altKey ||
             event.metaKey;
    },

    // SDL's key symbol for a key, by where it is on the keyboard: letters are
    // lower-case ASCII, the keys that type one character their ASCII code,
    // the others SDL's code for them (their scan code with bit 30 set).
    // Keys SDL has no name for here are SDLK_UNKNOWN, 0.
    keys: {
      Space: 32, Escape: 27, Enter: 13, NumpadEnter: 13, Backspace: 8, Delete: 127,
      Minus: 45, Equal: 61, BracketLeft: 91, BracketRight: 93, Backslash: 92, Semicolon: 59,
      Quote: 39, Backquote: 96, Comma: 44, Period: 46, Slash: 47,
      ArrowRight: 0x4000004F, ArrowLeft: 0x40000050, ArrowDown: 0x40000051, ArrowUp: 0x40000052,
      Insert: 0x40000049, Home: 0x4000004A, PageUp: 0x4000004B, End: 0x4000004D,
      PageDown: 0x4000004E, CapsLock: 0x40000039, ShiftLeft: 0x400000E1, ShiftRight: 0x400000E5,
    },
    keySymbol: function(code) {
      var letter = /^Key([A-Z])$/.exec(code);
      if (letter) return letter[1].toLowerCase().charCodeAt(0);
      var digit = /^Digit([0-9])$/.exec(code);
      if (digit) return digit[1].charCodeAt(0);
      return SDL.keys[code] || 0;
    },

    key: function(event, pressed) {
      if (SDL.browserKey(event)) return;
      event.preventDefault();
      if (event.repeat) return;
      var modifiers = (event.shiftKey ? 0x0001 /* KMOD_LSHIFT */ : 0) |
                      (event.getModifierState('CapsLock') ? 0x2000 /* KMOD_CAPS */ : 0);
      var symbol = SDL.keySymbol(event.code);
      SDL.queue(pressed ? 0x300 /* SDL_KEYDOWN */ : 0x301 /* SDL_KEYUP */, function(record) {
        var keysym = {{{ C_STRUCTS.SDL_KeyboardEvent.keysym }}};
        record.setUint8({{{ C_STRUCTS.SDL_KeyboardEvent.state }}}, pressed ? 1 : 0);
        record.setInt32(keysym + {{{ C_STRUCTS.SDL_Keysym.sym }}}, symbol, true);
        record.setUint16(keysym + {{{ C_STRUCTS.SDL_Keysym.mod }}}, modifiers, true);
      });
    },

    listen: function(target, type, handler, options) {
      target.addEventListener(type, handler, options);
      SDL.listeners.push([target, type, handler, options]);
    },

    // Gives the drawing buffer the screen's own pixels for the program's size
    // at the current device pixel ratio, and follows the ratio when it
    // changes (zooming, or the window moved to another screen), with an
    // exposure, since a resized buffer is blank.
    fitBuffer: function() {
      var ratio = window.devicePixelRatio || 1;
      SDL.canvas.width = Math.round(SDL.width * ratio);
      SDL.canvas.height = Math.round(SDL.height * ratio);
      SDL.gl.viewport(0, 0, SDL.canvas.width, SDL.canvas.height);
      var query = window.matchMedia('(resolution: ' + ratio + 'dppx)');
      var changed = function() {
        query.removeEventListener('change', changed);
        if (SDL.gl) {
          SDL.fitBuffer();
          SDL.queue(0x7002 /* SDL_VIDEOEXPOSE */);
        }
      };
      query.addEventListener('change', changed);
    },

    start: function() {
      var canvas = SDL.canvas;
      SDL.listen(canvas, 'mousemove', SDL.motion);
      SDL.listen(canvas, 'mousedown', function(event) {
        SDL.button(event, [1, 2, 3][event.button] || event.button + 1, true);
      });
      SDL.listen(canvas, 'mouseup', function(event) {
        SDL.button(event, [1, 2, 3][event.button] || event.button + 1, false);
      });
      SDL.listen(canvas, 'wheel', function(event) {
        event.preventDefault();
        var button = event.deltaY < 0 ? 4 /* SDL_BUTTON_WHEELUP */ : 5 /* SDL_BUTTON_WHEELDOWN */;
        SDL.button(event, button, true);
        SDL.button(event, button, false);
      }, {passive: false});
      // The program's own menu is none: the right button is the program's.
      SDL.listen(canvas, 'contextmenu', function(event) {
        event.preventDefault();
      });
      SDL.listen(canvas, 'mouseenter', function() {
        SDL.active(1, 0x01 /* SDL_APPMOUSEFOCUS */);
      });
      SDL.listen(canvas, 'mouseleave', function() {
        SDL.active(0, 0x01 /* SDL_APPMOUSEFOCUS */);
      });
      SDL.listen(canvas, 'keydown', function(event) {
        SDL.key(event, true);
      });
      SDL.listen(canvas, 'keyup', function(event) {
        SDL.key(event, false);
      });
      SDL.listen(canvas, 'focus', function() {
        SDL.active(1, 0x02 /* SDL_APPINPUTFOCUS */);
      });
      SDL.listen(canvas, 'blur', function() {
        SDL.active(0, 0x02 /* SDL_APPINPUTFOCUS */);
      });
      SDL.listen(document, 'visibilitychange', function() {
        SDL.active(document.hidden ? 0 : 1, 0x04 /* SDL_APPACTIVE */);
        if (!document.hidden) SDL.queue(0x7002 /* SDL_VIDEOEXPOSE */);
      });
      SDL.listen(window, 'pagehide', function(event) {
        if (!event.persisted) SDL.queue(0x100 /* SDL_QUIT */);
      });
    },

    // One shader pair: positions as given (the program's matrices are the
    // identity), colours interpolated from the vertices (smooth shading).
    makeProgram: function(gl) {
      var program = gl.createProgram();
      [[gl.VERTEX_SHADER, 'attribute vec2 position; attribute vec4 colour; varying vec4 shade;' +
                          'void main() { shade = colour; gl_Position = vec4(position, 0.0, 1.0); }'],
       [gl.FRAGMENT_SHADER, 'precision mediump float; varying vec4 shade;' +
                            'void main() { gl_FragColor = shade; }']].forEach(function(stage) {
        var shader = gl.createShader(stage[0]);
        gl.shaderSource(shader, stage[1]);
        gl.compileShader(shader);
        gl.attachShader(program, shader);
      });
      gl.bindAttribLocation(program, 0, 'position');
      gl.bindAttribLocation(program, 1, 'colour');
      gl.linkProgram(program);
      if (!gl.getProgramParameter(program, gl.LINK_STATUS)) return null;
      gl.useProgram(program);
      gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
      gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, gl.createBuffer());
      gl.enableVertexAttribArray(0);
      gl.enableVertexAttribArray(1);
      return program;
    },
  },

  SDL_Init__deps: ['$SDL'],
  SDL_Init: function(flags) {
    SDL.startTime = performance.now();
    // Only the video subsystem (and the timer, which needs nothing) is here.
    if (flags & ~(0x20 /* SDL_INIT_VIDEO */ | 0x01 /* SDL_INIT_TIMER */ | 0x00100000 /* NOPARACHUTE */)) {
      SDL.setError('only video is available on the web');
      return -1;
    }
    return 0;
  },

  SDL_WM_SetCaption__deps: ['$SDL'],
  SDL_WM_SetCaption: function(title, icon) {
    if (title) {
      var end = title;
      while (HEAPU8[end]) end++;
      document.title = new TextDecoder().decode(HEAPU8.slice(title, end));
    }
  },

  SDL_SetVideoMode__deps: ['$SDL', 'malloc', 'free'],
  SDL_SetVideoMode: function(width, height, depth, flags) {
    if (!(flags & 0x04000000 /* SDL_OPENGL */)) {
      SDL.setError('only OpenGL video modes are available on the web');
      return 0;
    }
    var canvas = Module['canvas'];
    // A browser with WebGL turned off may lack even its classes.
    var gl = typeof WebGLRenderingContext != 'undefined' &&
             canvas.getContext('webgl', {alpha: false, antialias: false, stencil: false});
    if (!gl) {
      SDL.setError('WebGL is not available in this browser');
      return 0;
    }
    if (!SDL.gl) {
      SDL.canvas = canvas;
      if (!SDL.makeProgram(gl)) {
        SDL.setError('WebGL could not make its shaders: ' + gl.getError());
        return 0;
      }
      SDL.gl = gl;
      SDL.start();
    }
    SDL.width = width;
    SDL.height = height;
    SDL.fitBuffer();
    // The screen is a surface of the size asked for, with no pixels of its
    // own: OpenGL draws it.
    var size = {{{ C_STRUCTS.SDL_Surface.__size__ }}};
    _free(SDL.surface);
    SDL.surface = _malloc(size);
    HEAPU8.fill(0, SDL.surface, SDL.surface + size);
    var surface = new DataView(HEAPU8.buffer, SDL.surface, size);
    surface.setUint32({{{ C_STRUCTS.SDL_Surface.flags }}}, flags, true);
    surface.setInt32({{{ C_STRUCTS.SDL_Surface.w }}}, width, true);
    surface.setInt32({{{ C_STRUCTS.SDL_Surface.h }}}, height, true);
    return SDL.surface;
  },

  SDL_GetError__deps: ['$SDL'],
  SDL_GetError: function() {
    if (!SDL.error) SDL.setError('');
    return SDL.error;
  },

  // SDL 1.2 gives 0 when the event is queued.
  SDL_PushEvent__deps: ['$SDL'],
  SDL_PushEvent: function(event) {
    var bytes = HEAPU8.slice(event, event + SDL.recordSize);
    SDL.events.push({type: new DataView(bytes.buffer).getUint32(0, true), bytes: bytes});
    SDL.deliver();
    return 0;
  },

  SDL_WaitEvent__deps: ['$SDL', '$Asyncify'],
  SDL_WaitEvent__sig: 'ii',
  SDL_WaitEvent: function(event) {
    var delivered = Asyncify.handleSleep(function(wakeUp) {
      SDL.waiting = {event: event, wakeUp: wakeUp};
      SDL.deliver();
    });
    if (Asyncify.currData && !SDL.watchingExit) SDL.watchExit();
    return delivered;
  },

  // The browser shows the drawing buffer once the program waits again.
  SDL_GL_SwapBuffers__deps: [],
  SDL_GL_SwapBuffers: function() {},

  SDL_Quit__deps: ['$SDL'],
  SDL_Quit: function() {
    SDL.listeners.forEach(function(listener) {
      listener[0].removeEventListener(listener[1], listener[2], listener[3]);
    });
    SDL.listeners = [];
    SDL.gl = null;
  },

  // Immediate mode: glBegin starts a list of vertices, each with the colour
  // current when it is given, and glEnd draws them. Quadrilaterals are drawn
  // as two triangles each, a polygon as a fan; the other modes are WebGL's.
  $GLImmediate: {
    mode: -1,
    count: 0,
    colour: [255, 255, 255, 255],
    // Each vertex: x and y as floats, then red, green, blue and alpha bytes.
    data: null,
  },

  glBegin__deps: ['$GLImmediate'],
  glBegin: function(mode) {
    GLImmediate.mode = mode;
    GLImmediate.count = 0;
  },

  glColor3ub__deps: ['$GLImmediate'],
  glColor3ub: function(red, green, blue) {
    GLImmediate.colour = [red & 255, green & 255, blue & 255, 255];
  },

  glVertex2d__deps: ['$GLImmediate'],
  glVertex2d: function(x, y) {
    if (GLImmediate.mode < 0) return;
    var at = GLImmediate.count * 12;
    var data = GLImmediate.data;
    if (!data || at + 12 > data.byteLength) {
      GLImmediate.data = new ArrayBuffer(data ? data.byteLength * 2 : 48 * 12);
      if (data) new Uint8Array(GLImmediate.data).set(new Uint8Array(data));
    }
    var vertex = new DataView(GLImmediate.data, at, 12);
    vertex.setFloat32(0, x, true);
    vertex.setFloat32(4, y, true);
    new Uint8Array(GLImmediate.data, at + 8, 4).set(GLImmediate.colour);
    GLImmediate.count++;
  },

  glEnd__deps: ['$SDL', '$GLImmediate'],
  glEnd: function() {
    var gl = SDL.gl;
    var mode = GLImmediate.mode;
    var count = GLImmediate.count;
    GLImmediate.mode = -1;
    if (!gl || !count) return;
    gl.bufferData(gl.ARRAY_BUFFER, new Uint8Array(GLImmediate.data, 0, count * 12), gl.STREAM_DRAW);
    gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 12, 0);
    gl.vertexAttribPointer(1, 4, gl.UNSIGNED_BYTE, true, 12, 8);
    if (mode === 7 /* GL_QUADS */) {
      var corners = [];
      for (var first = 0; first + 4 <= count; first += 4) {
        corners.push(first, first + 1, first + 2, first, first + 2, first + 3);
      }
      gl.bufferData(gl.ELEMENT_ARRAY_BUFFER, new Uint16Array(corners), gl.STREAM_DRAW);
      gl.drawElements(gl.TRIANGLES, corners.length, gl.UNSIGNED_SHORT, 0);
    } else {
      // GL_QUAD_STRIP's vertices make the same triangles as a strip, and
      // GL_POLYGON's (convex) as a fan.
      var modes = {8: gl.TRIANGLE_STRIP, 9: gl.TRIANGLE_FAN};
      gl.drawArrays(mode in modes ? modes[mode] : mode, 0, count);
    }
  },

  glClear__deps: ['$SDL'],
  glClear: function(mask) {
    if (SDL.gl) SDL.gl.clear(mask);
  },

  glFlush__deps: ['$SDL'],
  glFlush: function() {
    if (SDL.gl) SDL.gl.flush();
  },
});
