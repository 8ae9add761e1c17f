// What the web page's tests and its benchmark share: the page's server as
// scripts/run --web starts it, headless Chromium as both launch it, and the
// hooks that count, inside the page, what it draws and asks for.

'use strict';

const { execFileSync, spawn } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

// The server of scripts/run --web (Debian's python3) on `folder`; resolves
// with the child and the address once the server has printed it.
function serve(folder) {
  const script = path.join(__dirname, '..', '..', 'tools', 'serve_page.py');
  const child = spawn('/usr/bin/python3', [script, folder], { stdio: ['ignore', 'pipe', 'ignore'] });
  return new Promise((resolve, reject) => {
    let said = '';
    child.stdout.on('data', (chunk) => {
      said += chunk;
      if (said.includes('\n')) resolve({ child, address: said.split('\n')[0] });
    });
    child.on('exit', (status) => reject(new Error(`serve_page.py ended with status ${status}`)));
  });
}

// Headless Chromium (CHROMIUM, or chromium on PATH) with WebGL on
// SwiftShader, plus the `extra` arguments, in a profile of its own that the
// caller removes once the browser is closed.
async function launchChromium(puppeteer, extra = []) {
  const executablePath =
    process.env.CHROMIUM || execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'square-web-'));
  const args = [
    '--use-angle=swiftshader',
    '--enable-unsafe-swiftshader',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--disable-quic',
    '--no-first-run',
    ...extra,
  ];
  // Chromium will not start as root with its sandbox on; users are not root.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath, headless: true, userDataDir: profile, args });
  return { browser, profile };
}

// Runs in the page before any of its own scripts (evaluateOnNewDocument):
// counts WebGL clears and draws (with the time each draw call returned),
// timers and animation frames, the time of each mouse move, and, once the
// page has defined SDL, the events that SDL hands to the program (and at
// which of them the quit came). The program's exit status is kept with the
// counts in the tab's session storage, where the next page in the tab finds
// them.
function instrument() {
  const counts = { clears: 0, draws: 0, timers: 0, animationFrames: 0, events: 0, drawTimes: [], moveTimes: [] };
  window.squareCounts = counts;
  const count = (object, name, key) => {
    const original = object[name];
    object[name] = function (...args) {
      counts[key]++;
      const result = original.apply(this, args);
      if (key === 'draws') counts.drawTimes.push(performance.now());
      return result;
    };
  };
  for (const gl of [WebGLRenderingContext.prototype, WebGL2RenderingContext.prototype]) {
    count(gl, 'clear', 'clears');
    count(gl, 'drawArrays', 'draws');
    count(gl, 'drawElements', 'draws');
  }
  count(window, 'setTimeout', 'timers');
  count(window, 'setInterval', 'timers');
  count(window, 'requestAnimationFrame', 'animationFrames');
  window.addEventListener('mousemove', (event) => counts.moveTimes.push(event.timeStamp), true);
  // The page's script defines SDL as a global; wrap its poll as it does.
  let sdl;
  Object.defineProperty(window, 'SDL', {
    configurable: true,
    get: () => sdl,
    set: (value) => {
      sdl = value;
      const poll = sdl.pollEvent;
      sdl.pollEvent = function (...args) {
        const next = sdl.events[0];
        const delivered = poll.apply(this, args);
        if (delivered) counts.events++;
        if (delivered && next?.type === 'unload') counts.quitAt = counts.events;
        return delivered;
      };
    },
  });
  let emscripten;
  Object.defineProperty(window, 'Module', {
    configurable: true,
    get: () => emscripten,
    set: (value) => {
      if (value === emscripten) return;
      emscripten = value;
      const onExit = emscripten.onExit;
      emscripten.onExit = function (status) {
        counts.exitStatus = status;
        sessionStorage.setItem('squareExit', JSON.stringify(counts));
        return onExit?.call(this, status);
      };
    },
  });
}

module.exports = { serve, launchChromium, instrument };
