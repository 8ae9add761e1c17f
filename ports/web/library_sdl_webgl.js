// SDL 1.2 and OpenGL's immediate mode for the web page: the calls the program
// makes, written for the page and passed to the linker with --js-library.
// Emscripten's own SDL library and GL emulation are not linked at all
// (-sAUTO_JS_LIBRARIES=0, see CMakeLists.txt): a call that is not here is an
// undefined symbol, and the build fails naming it. The objects here have
// names of their own (PageSDL, PageGL), so nothing of Emscripten's can stand
// in for them.
//
// The window is the page's canvas (Module.canvas). Its drawing buffer has the
// screen's own pixels (its size at one device pixel to the CSS pixel, twice
// that at two), as far as the browser gives them (it may clamp a large
// buffer), while the program sees the size it asked for: mouse positions are
// in those units, and since it sets no viewport, the default one covers the
// whole buffer the browser really gave, kept so when the buffer changes size.
//
// Events, as a desktop's SDL 1.2 on X11 gives them, with the values of the
// SDL headers the program is compiled with (Emscripten's):
//   mouse moves, presses and releases over the canvas, the wheel as buttons
//   4 and 5 (sideways 6 and 7), the browser's back and forward buttons as 8
//   and 9, and the pointer entering and leaving it (SDL_ACTIVEEVENT,
//   SDL_APPMOUSEFOCUS). A press holds the pointer, as X11's implicit grab
//   does: moves and the release outside the canvas still come, at its edge.
//   Ctrl with the wheel (the browser's zoom, and a touchpad's pinch) is the
//   browser's;
//   keys while the canvas has focus, except the browser's own (Tab, the
//   function keys, anything with Ctrl, Alt or Meta: reload, find, back), which
//   the program never sees and the browser keeps; no key repeat, as SDL has
//   none until SDL_EnableKeyRepeat; the canvas gaining and losing focus
//   (SDL_APPINPUTFOCUS), with a release for each key and button still held
//   when it loses it;
//   the tab hidden and shown (SDL_APPACTIVE), and an exposure when it is shown
//   again, when the buffer changes size, and when WebGL is back after its
//   context was lost (a GPU reset, a driver update): then the page says so
//   in a line for people until the picture is back;
//   SDL_QUIT when the page really goes away (a pagehide that does not keep
//   it in the back/forward cache): the program draws its last frame, calls
//   SDL_Quit and returns from main, and the page gets its status
//   (Module.onExit).
//
// SDL_WaitEvent blocks the program through Asyncify (its stack is unwound
// while it waits) until an event is queued; nothing runs meanwhile: no timer,
// no animation frame.

mergeInto(LibraryManager.library, {
  $PageSDL__deps: ['$Asyncify', '$handleException', '$PageGL', 'exit', 'malloc', 'free'],
  $PageSDL: {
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
    // The buttons held since a press on the canvas, as SDL's state mask
    // (left, middle, right), and every button held by its SDL number; the
    // keys held, by the key's code, with their SDL key symbols.
    buttons: 0,
    pressed: {},
    held: {},
    // The device pixel ratio that the buffer was last fitted to, and its
    // watch; whether WebGL's context is lost.
    ratio: 0,
    ratioWatch: null,
    observer: null,
    lost: false,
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
      _free(PageSDL.error);
      PageSDL.error = text;
    },

    // Queues an event; `fill` writes its fields through a DataView. A ratio
    // that changed unannounced (see fitBuffer) is caught here first.
    queue: function(type, fill) {
      if (type !== 0x7002 /* SDL_VIDEOEXPOSE */) PageSDL.ratioChanged();
      var bytes = new Uint8Array(PageSDL.recordSize);
      var record = new DataView(bytes.buffer);
      record.setUint32(0, type, true);
      if (fill) fill(record);
      PageSDL.events.push({type: type, bytes: bytes});
      PageSDL.deliver();
    },

    // Moves the first queued event into the C record at `event`.
    pollEvent: function(event) {
      var next = PageSDL.events.shift();
      if (!next) return 0;
      HEAPU8.set(next.bytes, event);
      return 1;
    },

    // Wakes the waiting program with the next event, if there is one of each.
    // A wait with no record (SDL_WaitEvent(NULL)) leaves the event queued.
    deliver: function() {
      var waiting = PageSDL.waiting;
      if (waiting && (waiting.event ? PageSDL.pollEvent(waiting.event) : PageSDL.events.length)) {
        PageSDL.waiting = null;
        waiting.wakeUp(1);
      }
    },

    // Once the program has waited (its stack unwound), main returns only when
    // the program has finished: the page then gets its status, as from a
    // desktop program's exit.
    watchExit: function() {
      PageSDL.watchingExit = true;
      Asyncify.whenDone().then(function(status) {
        try {
          _exit(status);
        } catch (e) {
          handleException(e);
        }
      }, handleException);
    },

    ticks: function() {
      return Math.floor(performance.now() - PageSDL.startTime);
    },

    // SDL_ActiveEvent is not in Emscripten's table of C structs: it is
    // {Uint32 type; Uint8 gain; Uint8 state;}.
    active: function(gain, state) {
      PageSDL.queue(0x7000 /* SDL_ACTIVEEVENT */, function(record) {
        record.setUint8(4, gain);
        record.setUint8(5, state);
      });
    },

    // A mouse position in the program's screen units.
    position: function(event) {
      var box = PageSDL.canvas.getBoundingClientRect();
      var x = Math.floor((event.clientX - box.left) * PageSDL.width / box.width);
      var y = Math.floor((event.clientY - box.top) * PageSDL.height / box.height);
      return [Math.min(Math.max(x, 0), PageSDL.width - 1), Math.min(Math.max(y, 0), PageSDL.height - 1)];
    },

    motion: function(event) {
      var at = PageSDL.position(event);
      PageSDL.queue(0x400 /* SDL_MOUSEMOTION */, function(record) {
        record.setUint32({{{ C_STRUCTS.SDL_MouseMotionEvent.timestamp }}}, PageSDL.ticks(), true);
        record.setUint32({{{ C_STRUCTS.SDL_MouseMotionEvent.state }}}, PageSDL.buttons, true);
        record.setInt32({{{ C_STRUCTS.SDL_MouseMotionEvent.x }}}, at[0], true);
        record.setInt32({{{ C_STRUCTS.SDL_MouseMotionEvent.y }}}, at[1], true);
        record.setInt32({{{ C_STRUCTS.SDL_MouseMotionEvent.xrel }}}, at[0] - PageSDL.lastX, true);
        record.setInt32({{{ C_STRUCTS.SDL_MouseMotionEvent.yrel }}}, at[1] - PageSDL.lastY, true);
      });
      PageSDL.lastX = at[0];
      PageSDL.lastY = at[1];
    },

    // A press or release of SDL's button `button`, at the event's place
    // (none: where the pointer last was).
    button: function(event, button, pressed) {
      var at = event ? PageSDL.position(event) : [PageSDL.lastX, PageSDL.lastY];
      if (button <= 3) {
        PageSDL.buttons = pressed ? PageSDL.buttons | (1 << (button - 1)) : PageSDL.buttons & ~(1 << (button - 1));
      }
      if (pressed) {
        PageSDL.pressed[button] = true;
      } else {
        delete PageSDL.pressed[button];
      }
      PageSDL.queue(pressed ? 0x401 /* SDL_MOUSEBUTTONDOWN */ : 0x402 /* SDL_MOUSEBUTTONUP */, function(record) {
        record.setUint32({{{ C_STRUCTS.SDL_MouseButtonEvent.timestamp }}}, PageSDL.ticks(), true);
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
      return PageSDL.keys[code] || 0;
    },

    key: function(event, pressed) {
      if (PageSDL.browserKey(event)) return;
      event.preventDefault();
      if (event.repeat) return;
      var modifiers = (event.shiftKey ? 0x0001 /* KMOD_LSHIFT */ : 0) |
                      (event.getModifierState('CapsLock') ? 0x2000 /* KMOD_CAPS */ : 0);
      var symbol = PageSDL.keySymbol(event.code);
      if (pressed) {
        PageSDL.held[event.code] = symbol;
      } else {
        delete PageSDL.held[event.code];
      }
      PageSDL.keyEvent(pressed, symbol, modifiers);
    },

    keyEvent: function(pressed, symbol, modifiers) {
      PageSDL.queue(pressed ? 0x300 /* SDL_KEYDOWN */ : 0x301 /* SDL_KEYUP */, function(record) {
        var keysym = {{{ C_STRUCTS.SDL_KeyboardEvent.keysym }}};
        record.setUint8({{{ C_STRUCTS.SDL_KeyboardEvent.state }}}, pressed ? 1 : 0);
        record.setInt32(keysym + {{{ C_STRUCTS.SDL_Keysym.sym }}}, symbol, true);
        record.setUint16(keysym + {{{ C_STRUCTS.SDL_Keysym.mod }}}, modifiers, true);
      });
    },

    listen: function(target, type, handler, options) {
      target.addEventListener(type, handler, options);
      PageSDL.listeners.push([target, type, handler, options]);
    },

    // Gives the drawing buffer the screen's own pixels for the program's size
    // at the current device pixel ratio, and follows the ratio when it
    // changes (zooming, or the window moved to another screen), with an
    // exposure, since a resized buffer is blank.
    // The viewport is the buffer the browser really gave, which may be
    // smaller than asked for (a browser clamps a very large one). The ratio
    // is watched with a query made for it, made again at each change, and by
    // the canvas's size in device pixels where the browser tells it (a
    // ResizeObserver), and at each event: Chromium may tell a query's change
    // late when the ratio falls, or not at all.
    fitBuffer: function() {
      var ratio = window.devicePixelRatio || 1;
      var gl = PageSDL.gl;
      PageSDL.ratio = ratio;
      PageSDL.canvas.width = Math.round(PageSDL.width * ratio);
      PageSDL.canvas.height = Math.round(PageSDL.height * ratio);
      gl.viewport(0, 0, gl.drawingBufferWidth, gl.drawingBufferHeight);
      if (PageSDL.ratioWatch) {
        PageSDL.ratioWatch[0].removeEventListener('change', PageSDL.ratioWatch[1]);
      }
      var query = window.matchMedia('(resolution: ' + ratio + 'dppx)');
      PageSDL.ratioWatch = [query, PageSDL.ratioChanged];
      query.addEventListener('change', PageSDL.ratioChanged);
    },
    ratioChanged: function() {
      if (PageSDL.gl && (window.devicePixelRatio || 1) !== PageSDL.ratio) {
        PageSDL.fitBuffer();
        PageSDL.queue(0x7002 /* SDL_VIDEOEXPOSE */);
      }
    },

    // The browser's buttons 0 to 4 (left, middle, right, back, forward) as
    // SDL's on X11: 1, 2, 3, 8, 9.
    sdlButton: function(event) {
      return [1, 2, 3, 8, 9][event.button] || event.button + 1;
    },

    // Releases, with events, every key and button still held: when the
    // canvas loses focus, the program is not to see them held for good.
    releaseAll: function() {
      for (var code in PageSDL.held) PageSDL.keyEvent(false, PageSDL.held[code], 0);
      PageSDL.held = {};
      for (var button in PageSDL.pressed) PageSDL.button(null, +button, false);
    },

    // A lost context (a GPU reset, a driver update) comes back only if the
    // page asks for it by cancelling the loss; the page meanwhile says what
    // happened (Module.onContextLost). Once back, what the program's GL
    // needs is made again and an exposure has it draw its picture.
    contextLost: function(event) {
      event.preventDefault();
      PageSDL.lost = true;
      if (Module['onContextLost']) Module['onContextLost']();
    },
    contextRestored: function() {
      var failure = PageSDL.makeProgram(PageSDL.gl);
      if (failure) {
        err('SDL: WebGL came back but could not make its shaders: ' + failure);
        return;
      }
      PageSDL.lost = false;
      PageGL.restore(PageSDL.gl);
      PageSDL.fitBuffer();
      if (Module['onContextRestored']) Module['onContextRestored']();
      PageSDL.queue(0x7002 /* SDL_VIDEOEXPOSE */);
    },

    start: function() {
      var canvas = PageSDL.canvas;
      // Moves over the canvas, and anywhere while a press on it is held; a
      // release only of a button pressed on the canvas, wherever it is.
      PageSDL.listen(window, 'mousemove', function(event) {
        if (event.target === canvas || PageSDL.buttons) PageSDL.motion(event);
      }, true);
      PageSDL.listen(canvas, 'mousedown', function(event) {
        PageSDL.button(event, PageSDL.sdlButton(event), true);
      });
      PageSDL.listen(window, 'mouseup', function(event) {
        var button = PageSDL.sdlButton(event);
        if (PageSDL.pressed[button]) PageSDL.button(event, button, false);
      }, true);
      PageSDL.listen(canvas, 'wheel', function(event) {
        // Ctrl with the wheel zooms the page, and a pinch comes as that.
        if (event.ctrlKey) return;
        var button = event.deltaY < 0 ? 4 /* SDL_BUTTON_WHEELUP */ :
                     event.deltaY > 0 ? 5 /* SDL_BUTTON_WHEELDOWN */ :
                     event.deltaX < 0 ? 6 /* left */ : event.deltaX > 0 ? 7 /* right */ : 0;
        if (!button) return;
        event.preventDefault();
        PageSDL.button(event, button, true);
        PageSDL.button(event, button, false);
      }, {passive: false});
      // The program's own menu is none: the right button is the program's.
      PageSDL.listen(canvas, 'contextmenu', function(event) {
        event.preventDefault();
      });
      PageSDL.listen(canvas, 'mouseenter', function() {
        PageSDL.active(1, 0x01 /* SDL_APPMOUSEFOCUS */);
      });
      PageSDL.listen(canvas, 'mouseleave', function() {
        PageSDL.active(0, 0x01 /* SDL_APPMOUSEFOCUS */);
      });
      PageSDL.listen(canvas, 'keydown', function(event) {
        PageSDL.key(event, true);
      });
      PageSDL.listen(canvas, 'keyup', function(event) {
        PageSDL.key(event, false);
      });
      PageSDL.listen(canvas, 'focus', function() {
        PageSDL.active(1, 0x02 /* SDL_APPINPUTFOCUS */);
      });
      PageSDL.listen(canvas, 'blur', function() {
        PageSDL.releaseAll();
        PageSDL.active(0, 0x02 /* SDL_APPINPUTFOCUS */);
      });
      if (typeof ResizeObserver != 'undefined') {
        try {
          PageSDL.observer = new ResizeObserver(PageSDL.ratioChanged);
          PageSDL.observer.observe(canvas, {box: 'device-pixel-content-box'});
        } catch (e) {
          PageSDL.observer = null;
        }
      }
      PageSDL.listen(canvas, 'webglcontextlost', PageSDL.contextLost);
      PageSDL.listen(canvas, 'webglcontextrestored', PageSDL.contextRestored);
      PageSDL.listen(document, 'visibilitychange', function() {
        PageSDL.active(document.hidden ? 0 : 1, 0x04 /* SDL_APPACTIVE */);
        if (!document.hidden) PageSDL.queue(0x7002 /* SDL_VIDEOEXPOSE */);
      });
      PageSDL.listen(window, 'pagehide', function(event) {
        if (!event.persisted) PageSDL.queue(0x100 /* SDL_QUIT */);
      });
    },

    // One shader pair: positions as given (the program's matrices are the
    // identity), colours interpolated from the vertices (smooth shading).
    // Returns what went wrong, with WebGL's own log, or nothing.
    makeProgram: function(gl) {
      var program = gl.createProgram();
      var log = '';
      [[gl.VERTEX_SHADER, 'attribute vec2 position; attribute vec4 colour; varying vec4 shade;' +
                          'void main() { shade = colour; gl_Position = vec4(position, 0.0, 1.0); }'],
       [gl.FRAGMENT_SHADER, 'precision mediump float; varying vec4 shade;' +
                            'void main() { gl_FragColor = shade; }']].forEach(function(stage) {
        var shader = gl.createShader(stage[0]);
        gl.shaderSource(shader, stage[1]);
        gl.compileShader(shader);
        if (!gl.getShaderParameter(shader, gl.COMPILE_STATUS)) log += gl.getShaderInfoLog(shader) || '';
        gl.attachShader(program, shader);
      });
      gl.bindAttribLocation(program, 0, 'position');
      gl.bindAttribLocation(program, 1, 'colour');
      gl.linkProgram(program);
      if (!gl.getProgramParameter(program, gl.LINK_STATUS)) {
        return (log || gl.getProgramInfoLog(program) || '').trim() ||
               (gl.isContextLost() ? 'the context is lost' : 'no log');
      }
      gl.useProgram(program);
      gl.bindBuffer(gl.ARRAY_BUFFER, gl.createBuffer());
      gl.bindBuffer(gl.ELEMENT_ARRAY_BUFFER, gl.createBuffer());
      gl.enableVertexAttribArray(0);
      gl.enableVertexAttribArray(1);
      return '';
    },
  },

  SDL_Init__deps: ['$PageSDL'],
  SDL_Init: function(flags) {
    PageSDL.startTime = performance.now();
    // Only the video subsystem (and the timer, which needs nothing) is here.
    if (flags & ~(0x20 /* SDL_INIT_VIDEO */ | 0x01 /* SDL_INIT_TIMER */ | 0x00100000 /* NOPARACHUTE */)) {
      PageSDL.setError('only video is available on the web');
      return -1;
    }
    return 0;
  },

  // The page is the one display there is, and it always shows.
  SDL_VideoDriverName: function(buffer, size) {
    if (size <= 0) return 0;
    var bytes = new TextEncoder().encode('page').subarray(0, size - 1);
    HEAPU8.set(bytes, buffer);
    HEAPU8[buffer + bytes.length] = 0;
    return buffer;
  },

  SDL_WM_SetCaption__deps: ['$PageSDL'],
  SDL_WM_SetCaption: function(title, icon) {
    if (title) {
      var end = title;
      while (HEAPU8[end]) end++;
      document.title = new TextDecoder().decode(HEAPU8.slice(title, end));
    }
  },

  SDL_SetVideoMode__deps: ['$PageSDL', 'malloc', 'free'],
  SDL_SetVideoMode: function(width, height, depth, flags) {
    if (!(flags & 0x04000000 /* SDL_OPENGL */)) {
      PageSDL.setError('only OpenGL video modes are available on the web');
      return 0;
    }
    var canvas = Module['canvas'];
    // A browser with WebGL turned off may lack even its classes.
    // No depth buffer: the program draws without one.
    var gl = typeof WebGLRenderingContext != 'undefined' &&
             canvas.getContext('webgl', {alpha: false, antialias: false, depth: false, stencil: false});
    if (!gl) {
      PageSDL.setError('WebGL is not available in this browser');
      return 0;
    }
    if (!PageSDL.gl) {
      PageSDL.canvas = canvas;
      var failure = PageSDL.makeProgram(gl);
      if (failure) {
        PageSDL.setError('WebGL could not make its shaders: ' + failure);
        return 0;
      }
      PageSDL.gl = gl;
      PageSDL.start();
    }
    PageGL.restore(gl);
    PageSDL.width = width;
    PageSDL.height = height;
    PageSDL.fitBuffer();
    // The screen is a surface of the size asked for, with no pixels of its
    // own: OpenGL draws it.
    var size = {{{ C_STRUCTS.SDL_Surface.__size__ }}};
    _free(PageSDL.surface);
    PageSDL.surface = _malloc(size);
    HEAPU8.fill(0, PageSDL.surface, PageSDL.surface + size);
    var surface = new DataView(HEAPU8.buffer, PageSDL.surface, size);
    surface.setUint32({{{ C_STRUCTS.SDL_Surface.flags }}}, flags, true);
    surface.setInt32({{{ C_STRUCTS.SDL_Surface.w }}}, width, true);
    surface.setInt32({{{ C_STRUCTS.SDL_Surface.h }}}, height, true);
    return PageSDL.surface;
  },

  SDL_GetError__deps: ['$PageSDL'],
  SDL_GetError: function() {
    if (!PageSDL.error) PageSDL.setError('');
    return PageSDL.error;
  },

  // SDL 1.2 gives 0 when the event is queued.
  SDL_PushEvent__deps: ['$PageSDL'],
  SDL_PushEvent: function(event) {
    var bytes = HEAPU8.slice(event, event + PageSDL.recordSize);
    PageSDL.events.push({type: new DataView(bytes.buffer).getUint32(0, true), bytes: bytes});
    PageSDL.deliver();
    return 0;
  },

  SDL_WaitEvent__deps: ['$PageSDL', '$Asyncify'],
  SDL_WaitEvent__sig: 'ii',
  SDL_WaitEvent: function(event) {
    var delivered = Asyncify.handleSleep(function(wakeUp) {
      PageSDL.waiting = {event: event, wakeUp: wakeUp};
      PageSDL.deliver();
    });
    if (Asyncify.currData && !PageSDL.watchingExit) PageSDL.watchExit();
    return delivered;
  },

  // The browser shows the drawing buffer once the program waits again.
  SDL_GL_SwapBuffers__deps: [],
  SDL_GL_SwapBuffers: function() {},

  SDL_Quit__deps: ['$PageSDL'],
  SDL_Quit: function() {
    PageSDL.listeners.forEach(function(listener) {
      listener[0].removeEventListener(listener[1], listener[2], listener[3]);
    });
    PageSDL.listeners = [];
    if (PageSDL.ratioWatch) {
      PageSDL.ratioWatch[0].removeEventListener('change', PageSDL.ratioWatch[1]);
      PageSDL.ratioWatch = null;
    }
    if (PageSDL.observer) {
      PageSDL.observer.disconnect();
      PageSDL.observer = null;
    }
    PageSDL.gl = null;
  },

  // Immediate mode: glBegin starts a list of vertices, each with the colour
  // current when it is given, and glEnd draws them. Quadrilaterals are drawn
  // as two triangles each, a polygon as a fan; the other modes are WebGL's.
  $PageGL: {
    mode: -1,
    count: 0,
    colour: [255, 255, 255, 255],
    // Each vertex: x and y as floats, then red, green, blue and alpha bytes.
    data: null,
    // The state a program sets once, which a new or restored context lacks.
    clear: [0, 0, 0, 0],
    restore: function(gl) {
      gl.clearColor(PageGL.clear[0], PageGL.clear[1], PageGL.clear[2], PageGL.clear[3]);
    },
  },

  glBegin__deps: ['$PageGL'],
  glBegin: function(mode) {
    PageGL.mode = mode;
    PageGL.count = 0;
  },

  glColor3ub__deps: ['$PageGL'],
  glColor3ub: function(red, green, blue) {
    PageGL.colour = [red & 255, green & 255, blue & 255, 255];
  },

  glVertex2d__deps: ['$PageGL'],
  glVertex2d: function(x, y) {
    if (PageGL.mode < 0) return;
    var at = PageGL.count * 12;
    var data = PageGL.data;
    if (!data || at + 12 > data.byteLength) {
      PageGL.data = new ArrayBuffer(data ? data.byteLength * 2 : 48 * 12);
      if (data) new Uint8Array(PageGL.data).set(new Uint8Array(data));
    }
    var vertex = new DataView(PageGL.data, at, 12);
    vertex.setFloat32(0, x, true);
    vertex.setFloat32(4, y, true);
    new Uint8Array(PageGL.data, at + 8, 4).set(PageGL.colour);
    PageGL.count++;
  },

  glEnd__deps: ['$PageSDL', '$PageGL'],
  glEnd: function() {
    var gl = PageSDL.gl;
    var mode = PageGL.mode;
    var count = PageGL.count;
    PageGL.mode = -1;
    if (!gl || PageSDL.lost || !count) return;
    gl.bufferData(gl.ARRAY_BUFFER, new Uint8Array(PageGL.data, 0, count * 12), gl.STREAM_DRAW);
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

  glClearColor__deps: ['$PageSDL', '$PageGL'],
  glClearColor: function(red, green, blue, alpha) {
    PageGL.clear = [red, green, blue, alpha];
    if (PageSDL.gl) PageGL.restore(PageSDL.gl);
  },

  glClear__deps: ['$PageSDL'],
  glClear: function(mask) {
    if (PageSDL.gl) PageSDL.gl.clear(mask);
  },

  glFlush__deps: ['$PageSDL'],
  glFlush: function() {
    if (PageSDL.gl) PageSDL.gl.flush();
  },
});
