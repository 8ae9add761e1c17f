// What the web page's tests and its benchmark share: the page's server as
// scripts/run --web starts it; the hooks that count, inside the page, what it
// draws and asks for, put into a copy of the page; and the browsers. Each of
// the three engines is driven through one small interface (launch, open a
// tab, evaluate, input, a picture of the canvas, hide and show, leave and
// come back) that hides what differs between them:
//
//   chromium  Debian's chromium, headless, WebGL on SwiftShader, through
//             puppeteer-core (CDP)
//   firefox   Debian's firefox-esr, headless, through puppeteer-core (WebDriver
//             BiDi); WebGL on Mesa's llvmpipe, which needs an X display: a
//             private Xvfb
//   webkit    WebKitGTK's MiniBrowser through WebKitWebDriver and
//             selenium-webdriver (classic WebDriver), in a private Xvfb (it
//             has no headless mode); WebGL on Mesa over EGL. It shows no
//             console events, cannot scale the page's pixels, and its element
//             screenshots of a WebGL canvas are wrong: the picture is cut from
//             a screenshot of the whole view.

'use strict';

const { execFileSync, spawn } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');
const os = require('node:os');
const path = require('node:path');
const { createRequire } = require('node:module');
const { pathToFileURL } = require('node:url');

// The browser drivers and the audits, pinned in package-lock.json beside this
// file and installed by ../install_browser_drivers.sh into the folder named by
// SQUARE_BROWSER_DRIVERS (the project's build/browser-drivers by default).
const portFolder = path.join(__dirname, '..');
const driverFolder = path.resolve(process.env.SQUARE_BROWSER_DRIVERS ||
  path.join(portFolder, '..', '..', 'build', 'browser-drivers'));
if (!fs.existsSync(path.join(driverFolder, 'node_modules'))) {
  throw new Error(`no browser drivers in ${driverFolder}: run ports/web/install_browser_drivers.sh ${driverFolder}`);
}
const requireDriver = createRequire(path.join(driverFolder, 'package.json'));
// The same for an ES module (Lighthouse), or one of its files.
const importDriver = (name) => import(pathToFileURL(requireDriver.resolve(name)).href);
const { Builder, Button, Key, Origin } = requireDriver('selenium-webdriver');
const puppeteer = () => requireDriver('puppeteer-core');

// Resolves with the first line that `child` writes on `stream` (a server's
// address, a display's number); rejects if the child ends first.
function firstLine(child, stream, name) {
  return new Promise((resolve, reject) => {
    let said = '';
    stream.on('data', (chunk) => {
      said += chunk;
      if (said.includes('\n')) resolve(said.split('\n')[0]);
    });
    child.on('exit', (status) => reject(new Error(`${name} ended with status ${status}`)));
  });
}

// The server of scripts/run --web (Debian's python3) on `folder`; resolves
// with the child and the address once the server has printed it.
async function serve(folder) {
  const script = path.join(portFolder, 'serve_page.py');
  const child = spawn('/usr/bin/python3', [script, folder], { stdio: ['ignore', 'pipe', 'ignore'] });
  return { child, address: await firstLine(child, child.stdout, 'serve_page.py') };
}

// Runs in the page before any of its own scripts (see instrumentedCopy):
// counts WebGL clears and draws (with the time each draw call returned),
// timers (with their delays) and animation frames, the time of each mouse
// move, and, once the page has defined its SDL, the events that SDL hands to the
// program (and at which of them the quit came). The program's exit status is
// kept with the counts in the tab's session storage, where the next page in
// the tab finds them.
function instrument() {
  const counts = { clears: 0, draws: 0, animationFrames: 0, events: 0, types: [], timerDelays: [], drawTimes: [], moveTimes: [] };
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
  // A browser without WebGL may have no WebGL classes at all.
  for (const gl of [window.WebGLRenderingContext, window.WebGL2RenderingContext].filter(Boolean)) {
    count(gl.prototype, 'clear', 'clears');
    count(gl.prototype, 'drawArrays', 'draws');
    count(gl.prototype, 'drawElements', 'draws');
  }
  for (const name of ['setTimeout', 'setInterval']) {
    const original = window[name];
    window[name] = function (...args) {
      counts.timerDelays.push(args[1] ?? 0);
      return original.apply(this, args);
    };
  }
  count(window, 'requestAnimationFrame', 'animationFrames');
  window.addEventListener('mousemove', (event) => counts.moveTimes.push(event.timeStamp), true);
  // What the page's scripts print and throw, for a driver that shows no
  // console events.
  counts.said = [];
  for (const type of ['log', 'info', 'warn', 'error', 'debug']) {
    const original = console[type];
    console[type] = function (...args) {
      counts.said.push(`console.${type}: ${args.join(' ')}`);
      return original.apply(this, args);
    };
  }
  window.addEventListener('error', (event) => counts.said.push(`error: ${event.message}`));
  // Whatever the page's Content-Security-Policy blocks.
  counts.violations = [];
  document.addEventListener('securitypolicyviolation', (event) =>
    counts.violations.push(`${event.effectiveDirective}: ${event.blockedURI}`),
  );
  window.addEventListener('unhandledrejection', (event) => counts.said.push(`error: ${event.reason}`));
  // The page's script defines its SDL (PageSDL) as a global; wrap its poll
  // as it does.
  let sdl;
  Object.defineProperty(window, 'PageSDL', {
    configurable: true,
    get: () => sdl,
    set: (value) => {
      sdl = value;
      const poll = sdl.pollEvent;
      sdl.pollEvent = function (...args) {
        const next = sdl.events[0];
        const delivered = poll.apply(this, args);
        if (delivered) {
          counts.events++;
          counts.types.push(next.type);
        }
        if (delivered && next?.type === 0x100 /* SDL_QUIT */) counts.quitAt = counts.events;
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

// A copy of the page's folder in which index.html runs the counting hooks
// first, before any script of its own: how the hooks get into the page in
// every engine, WebKit's driver having no way to run a script before a page's
// own. The caller removes the folder.
function instrumentedCopy(folder) {
  const copy = fs.mkdtempSync(path.join(os.tmpdir(), 'square-page-'));
  for (const name of fs.readdirSync(folder)) {
    fs.copyFileSync(path.join(folder, name), path.join(copy, name));
  }
  const index = path.join(copy, 'index.html');
  const html = fs.readFileSync(index, 'utf8');
  const head = html.indexOf('<head>') + '<head>'.length;
  if (head < '<head>'.length) throw new Error(`${index} has no <head>`);
  const hooks = `\n<script>(${instrument.toString()})();</script>`;
  fs.writeFileSync(index, html.slice(0, head) + hooks + html.slice(head));
  return copy;
}

// What the program does, as description.json says and the build reads it:
// the kit's picture_check (SQUARE_PICTURE_CHECK) prints it.
let described;
function description() {
  if (!described) {
    const check = process.env.SQUARE_PICTURE_CHECK;
    if (!check) throw new Error('SQUARE_PICTURE_CHECK is not set: the program\'s description comes from picture_check');
    described = JSON.parse(execFileSync(check, ['--description'], { encoding: 'utf8' }));
  }
  return described;
}

// The key a browser is sent for a key of the description, by its X name.
const xKeys = {
  space: ' ', Escape: 'Escape', Return: 'Enter', BackSpace: 'Backspace', Delete: 'Delete',
  Up: 'ArrowUp', Down: 'ArrowDown', Left: 'ArrowLeft', Right: 'ArrowRight',
};
function browserKey(name) {
  if (/^[a-z0-9]$/.test(name)) return name;
  if (xKeys[name]) return xKeys[name];
  throw new Error(`description.json names the key ${name}, which the web tests cannot type: they know letters, digits and ${Object.keys(xKeys).join(', ')}`);
}

// The private X server that Firefox and WebKit draw on: a free display that
// Xvfb picks itself, never the user's; room for a browser's window about
// the default view.
async function startXvfb() {
  const [width, height] = description().screen.map((size) => size + 256);
  const child = spawn('Xvfb', ['-displayfd', '3', '-nolisten', 'tcp', '-noreset', '-screen', '0', `${width}x${height}x24`], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  const display = await firstLine(child, child.stdio[3], 'Xvfb');
  return { display: `:${display}`, stop: () => child.kill() };
}

// A free TCP port of 127.0.0.1, for WebKitWebDriver.
function freePort() {
  return new Promise((resolve) => {
    const server = net.createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The WebKit driver runs each script with a timer of its own in the page,
// whose delay is the session's script timeout: a delay no page uses.
const webkitScriptTimeout = 29_999;

// The counts the hooks keep, as a plain object, with the page's own timers
// only.
function ownCounts(counts, driverTimerDelay) {
  if (!counts) return counts;
  const { timerDelays, ...rest } = counts;
  return { ...rest, timers: timerDelays.filter((delay) => delay !== driverTimerDelay).length };
}

// A tab driven by puppeteer-core (Chromium through CDP, Firefox through BiDi).
class PuppeteerTab {
  constructor(browser, page) {
    this.browser = browser;
    this.page = page;
    this.messages = [];
    page.on('console', (message) => this.messages.push(`console.${message.type()}: ${message.text()}`));
    page.on('pageerror', (error) => this.messages.push(`error: ${error.message}`));
  }

  evaluate(fn, ...args) {
    return this.page.evaluate(fn, ...args);
  }

  async counts() {
    return ownCounts(await this.evaluate(() => window.squareCounts), null);
  }

  async goto(address) {
    await this.page.goto(address, { waitUntil: 'load' });
  }

  async reload() {
    await this.page.reload({ waitUntil: 'load' });
  }

  // Back in the tab's history. A page that comes back from the back/forward
  // cache fires no load event, which puppeteer's goBack waits for through
  // BiDi; so this waits until the document has changed and is complete. The
  // navigation may end the script that starts it before its answer comes
  // back; whether the tab went back is what the wait checks.
  async back() {
    const left = await this.evaluate(() => location.href);
    await this.evaluate(() => history.back()).catch(() => {});
    const deadline = Date.now() + 20000;
    for (;;) {
      const now = await this.evaluate(() => [location.href, document.readyState]).catch(() => []);
      if (now[0] !== undefined && now[0] !== left && now[1] === 'complete') return;
      if (Date.now() > deadline) throw new Error(`the tab did not go back from ${left}`);
      await sleep(50);
    }
  }

  async canvasPicture(file) {
    await (await this.page.$('canvas')).screenshot({ path: file });
    return [file];
  }

  // The whole view, as PNG bytes.
  async screenshot() {
    return Buffer.from(await this.page.screenshot());
  }

  // Runs a script's source in the page, as the driver's (the page's policy
  // does not apply to it).
  async run(source) {
    await this.page.evaluate(source);
  }

  async resize(width, height) {
    await this.page.setViewport({ ...this.page.viewport(), width, height });
  }

  async move(x, y) {
    await this.page.mouse.move(x, y);
  }

  async click(x, y, button = 'left') {
    await this.page.mouse.click(x, y, { button });
  }

  // The left button pressed at one place and released at another, moving
  // through a few places between.
  async drag(from, to) {
    await this.page.mouse.move(from.x, from.y);
    await this.page.mouse.down();
    await this.page.mouse.move(to.x, to.y, { steps: 4 });
    await this.page.mouse.up();
  }

  // Changes the device pixel ratio of the open page; false where the engine
  // cannot.
  async setScale(scale) {
    await this.page.setViewport({ ...this.page.viewport(), deviceScaleFactor: scale });
    return true;
  }

  // The canvas as the page shows it, at `scale` device pixels to the CSS
  // pixel, brought down to one.
  async canvasPictureAt(file, scale) {
    const box = await (await this.page.$('canvas')).boundingBox();
    await this.page.screenshot({ path: file, clip: { ...box, scale: 1 / scale } });
    return [file];
  }

  async press(key) {
    await this.page.keyboard.press(key);
  }

  // A key held down, and let go.
  async keyDown(key) {
    await this.page.keyboard.down(key);
  }

  async keyUp(key) {
    await this.page.keyboard.up(key);
  }

  async type(text) {
    await this.page.keyboard.type(text);
  }

  async focus(selector) {
    await this.page.focus(selector);
  }

  // Hides the tab behind another one, then shows it again; says whether it
  // was hidden in between.
  async hideAndShow() {
    const other = await this.browser.newPage();
    await other.bringToFront();
    await sleep(300);
    const hidden = await this.evaluate(() => document.hidden);
    await this.page.bringToFront();
    await other.close();
    return hidden;
  }

  async close() {
    await this.page.close();
  }
}

class PuppeteerBrowser {
  constructor(engine, browser, cleanUp) {
    this.engine = engine;
    this.browser = browser;
    this.cleanUp = cleanUp;
  }

  // viewport: { width, height, scale (device pixels to the CSS pixel), mobile }
  async open(address, viewport = {}) {
    const [screenWidth, screenHeight] = description().screen;
    const { width = screenWidth, height = screenHeight, scale = 1, mobile = false } = viewport;
    const page = await this.browser.newPage();
    const tab = new PuppeteerTab(this.browser, page);
    // Only Chromium's protocol has the mobile and touch emulation.
    const emulation = this.engine === 'chromium' ? { isMobile: mobile, hasTouch: mobile } : {};
    await page.setViewport({ width, height, deviceScaleFactor: scale, ...emulation });
    await tab.goto(address);
    return tab;
  }

  async close() {
    try {
      await this.browser.close();
    } finally {
      await this.cleanUp();
    }
  }
}

// A tab driven through WebKitWebDriver: a MiniBrowser window of the session,
// made current before each command.
class WebKitTab {
  constructor(owner, handle) {
    this.owner = owner;
    this.driver = owner.driver;
    this.handle = handle;
    // WebKitWebDriver shows no console events: what the page's own scripts
    // print and throw is what the hooks caught (see counts).
    this.messages = [];
  }

  async current() {
    await this.driver.switchTo().window(this.handle);
    return this.driver;
  }

  async evaluate(fn, ...args) {
    const driver = await this.current();
    return driver.executeScript(`return (${fn.toString()}).apply(null, arguments);`, ...args);
  }

  async counts() {
    const counts = ownCounts(await this.evaluate(() => window.squareCounts), webkitScriptTimeout);
    if (counts) this.messages = counts.said;
    return counts;
  }

  async goto(address) {
    await (await this.current()).get(address);
  }

  async reload() {
    await (await this.current()).navigate().refresh();
  }

  async back() {
    await (await this.current()).navigate().back();
  }

  // The whole view's screenshot, and the canvas's rectangle in it for
  // picture_check to cut out; the canvas scrolled into the view first, where
  // the text above it leaves it partly below.
  async canvasPicture(file) {
    const driver = await this.current();
    const box = await this.evaluate(() => {
      const canvas = document.querySelector('canvas');
      canvas.scrollIntoView({ block: 'nearest', inline: 'nearest' });
      const rect = canvas.getBoundingClientRect();
      return [rect.left, rect.top, rect.width, rect.height].map(Math.round);
    });
    fs.writeFileSync(file, Buffer.from(await driver.takeScreenshot(), 'base64'));
    return ['--region', box.join(','), file];
  }

  async screenshot() {
    return Buffer.from(await (await this.current()).takeScreenshot(), 'base64');
  }

  async run(source) {
    await (await this.current()).executeScript(source);
  }

  async resize(width, height) {
    await (await this.current()).manage().window().setRect({ width, height });
  }

  async actions() {
    return (await this.current()).actions({ async: true });
  }

  async move(x, y) {
    await (await this.actions()).move({ x: Math.round(x), y: Math.round(y), origin: Origin.VIEWPORT }).perform();
  }

  async drag(from, to) {
    const at = (point) => ({ x: Math.round(point.x), y: Math.round(point.y), origin: Origin.VIEWPORT });
    const middle = { x: (from.x + to.x) / 2, y: (from.y + to.y) / 2 };
    await (await this.actions()).move(at(from)).press(Button.LEFT).move(at(middle)).move(at(to)).release(Button.LEFT).perform();
  }

  // MiniBrowser cannot scale the page's pixels.
  async setScale() {
    return false;
  }

  async click(x, y, button = 'left') {
    const which = button === 'right' ? Button.RIGHT : Button.LEFT;
    await (await this.actions())
      .move({ x: Math.round(x), y: Math.round(y), origin: Origin.VIEWPORT })
      .press(which)
      .release(which)
      .perform();
  }

  async press(key) {
    const named = {
      Escape: Key.ESCAPE, Tab: Key.TAB, Enter: Key.ENTER, Backspace: Key.BACK_SPACE, Delete: Key.DELETE,
      ArrowUp: Key.ARROW_UP, ArrowDown: Key.ARROW_DOWN, ArrowLeft: Key.ARROW_LEFT, ArrowRight: Key.ARROW_RIGHT,
    };
    await (await this.actions()).sendKeys(named[key] ?? key).perform();
  }

  async type(text) {
    await (await this.actions()).sendKeys(text).perform();
  }

  async keyDown(key) {
    await (await this.actions()).keyDown(key).perform();
  }

  async keyUp(key) {
    await (await this.actions()).keyUp(key).perform();
  }

  async focus(selector) {
    await this.evaluate((which) => document.querySelector(which).focus(), selector);
  }

  // A new tab does not hide a MiniBrowser window; minimising it does.
  async hideAndShow() {
    const driver = await this.current();
    const rect = await driver.manage().window().getRect();
    await driver.manage().window().minimize();
    await sleep(300);
    const hidden = await this.evaluate(() => document.hidden);
    await driver.manage().window().setRect(rect);
    return hidden;
  }

  async close() {
    await (await this.current()).close();
    await this.driver.switchTo().window(this.owner.first);
  }
}

class WebKitBrowser {
  constructor(driver, first, cleanUp) {
    this.driver = driver;
    this.first = first;
    this.cleanUp = cleanUp;
  }

  // MiniBrowser cannot scale the page's pixels: `scale` is left at 1.
  async open(address, viewport = {}) {
    const [screenWidth, screenHeight] = description().screen;
    const { width = screenWidth, height = screenHeight } = viewport;
    await this.driver.switchTo().window(this.first);
    await this.driver.switchTo().newWindow('window');
    const tab = new WebKitTab(this, await this.driver.getWindowHandle());
    // The window, larger than the view it should have by what MiniBrowser's
    // toolbar and frame take; where the window could not be made as small as
    // asked (its toolbar's width), as small as it goes: a view larger than
    // asked is no frame, and unstable's WebKitWebDriver refuses the negative
    // or tiny size that taking it for one would ask for.
    await this.driver.manage().window().setRect({ width, height });
    const inner = await tab.evaluate(() => [window.innerWidth, window.innerHeight]);
    await this.driver
      .manage()
      .window()
      .setRect({ width: Math.max(width, 2 * width - inner[0]), height: Math.max(height, 2 * height - inner[1]) });
    await tab.goto(address);
    return tab;
  }

  async close() {
    try {
      await this.driver.quit();
    } finally {
      await this.cleanUp();
    }
  }
}

const chromiumArguments = [
  '--use-angle=swiftshader',
  '--enable-unsafe-swiftshader',
  '--disable-background-networking',
  '--disable-component-update',
  '--disable-sync',
  '--disable-quic',
  '--no-first-run',
];

// Starts the engine's browser, with WebGL or (webgl: false) without it, as
// on a machine whose graphics driver the browser has blocked.
async function launch(engine, { webgl = true } = {}) {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'square-web-'));
  // Undone last first; the profile last of all, once every process that
  // could still write to it has exited.
  const stops = [() => fs.rmSync(profile, { recursive: true, force: true })];
  const cleanUp = () => runStops(stops);
  try {
    if (engine === 'chromium') {
      const executablePath =
        process.env.CHROMIUM || execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
      const args = [...chromiumArguments, ...(webgl ? [] : ['--disable-webgl', '--disable-3d-apis'])];
      // Chromium will not start as root with its sandbox on; users are not root.
      if (process.getuid?.() === 0) args.push('--no-sandbox');
      const browser = await puppeteer().launch({ executablePath, headless: true, userDataDir: profile, args });
      stops.push(processGroupStop(browser.process()));
      return new PuppeteerBrowser(engine, browser, cleanUp);
    }
    const xvfb = await startXvfb();
    stops.push(xvfb.stop);
    if (engine === 'firefox') {
      const browser = await puppeteer().launch({
        browser: 'firefox',
        executablePath: '/usr/bin/firefox-esr',
        headless: true,
        userDataDir: profile,
        env: { ...process.env, DISPLAY: xvfb.display },
        extraPrefsFirefox: webgl ? {} : { 'webgl.disabled': true },
      });
      stops.push(processGroupStop(browser.process()));
      return new PuppeteerBrowser(engine, browser, cleanUp);
    }
    if (engine === 'webkit') {
      const port = await freePort();
      const env = { ...process.env, DISPLAY: xvfb.display, HOME: profile, XDG_RUNTIME_DIR: profile };
      // In a process group of its own, with the MiniBrowser and web
      // processes it starts.
      const driverProcess = spawn('/usr/bin/WebKitWebDriver', [`--port=${port}`], { env, stdio: 'ignore', detached: true });
      stops.push(processGroupStop(driverProcess, 0));
      const driver = await connectWebKit(port, webgl);
      await driver.manage().setTimeouts({ script: webkitScriptTimeout });
      return new WebKitBrowser(driver, await driver.getWindowHandle(), cleanUp);
    }
    throw new Error(`no such engine: ${engine}`);
  } catch (error) {
    try {
      await cleanUp();
    } catch (cleanUpError) {
      error.message += `; and cleaning up after it: ${cleanUpError.message}`;
    }
    throw error;
  }
}

// Runs every stop, last pushed first, each even where one before it failed;
// rejects with the first failure once all have run.
async function runStops(stops) {
  let failure;
  while (stops.length > 0) {
    try {
      await stops.pop()();
    } catch (error) {
      failure ??= error;
    }
  }
  if (failure) throw failure;
}

// A stop that ends the process group that `child` leads (a browser started
// detached, as Puppeteer starts them, with its content, GPU and web
// processes): it waits up to 10 s for the group to end by itself (the
// browser was asked to close; `closing` ms, none for a driver that stays up
// until told), then ends what is left with SIGTERM and, 5 s later, SIGKILL,
// and resolves only once no process of the group remains; rejects, saying
// so, if one outlives SIGKILL by 10 s (stuck in the kernel).
function processGroupStop(child, closing = 10000) {
  return async () => {
    const group = child?.pid;
    if (!group) return;
    const alive = () => {
      try {
        process.kill(-group, 0);
        return true;
      } catch (error) {
        if (error.code === 'ESRCH') return false;
        throw error;
      }
    };
    for (const [grace, signal] of [
      [closing, 'SIGTERM'],
      [5000, 'SIGKILL'],
      [10000, null],
    ]) {
      const deadline = Date.now() + grace;
      while (alive() && Date.now() < deadline) await sleep(50);
      if (!alive()) return;
      if (signal) process.kill(-group, signal);
    }
    throw new Error(`the browser's processes (group ${group}) outlived SIGKILL by 10 s`);
  };
}

// A session with WebKitWebDriver on `port`, once it listens.
async function connectWebKit(port, webgl) {
  const capabilities = {
    browserName: 'MiniBrowser',
    'webkitgtk:browserOptions': {
      binary: '/usr/lib/x86_64-linux-gnu/webkit2gtk-4.1/MiniBrowser',
      args: ['--automation', ...(webgl ? [] : ['--enable-webgl=false'])],
    },
  };
  for (let attempt = 0; ; attempt++) {
    try {
      return await new Builder().usingServer(`http://127.0.0.1:${port}`).withCapabilities(capabilities).build();
    } catch (error) {
      if (attempt >= 50) throw error;
      await sleep(100);
    }
  }
}

module.exports = {
  serve, instrument, instrumentedCopy, launch, requireDriver, importDriver, description, browserKey,
  engines: ['chromium', 'firefox', 'webkit'],
};
