// End-to-end tests of the web page in headless Chromium: the page is served
// from 127.0.0.1 by the test itself, drawn with WebGL (SwiftShader), driven
// with real input and read back as pixels.
//
//   SQUARE_WEB_PAGE       the folder that scripts/package --web makes
//   SQUARE_PICTURE_CHECK  the kit's picture_check, which holds the expected picture
//   SQUARE_ARTIFACT_DIR   where a wrong frame is kept as PNG
//   CHROMIUM              the browser (default: chromium on PATH)

import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import { after, before, test } from 'node:test';
import puppeteer from 'puppeteer-core';

const pageDir = process.env.SQUARE_WEB_PAGE;
const pictureCheck = process.env.SQUARE_PICTURE_CHECK;
const artifactDir = process.env.SQUARE_ARTIFACT_DIR || os.tmpdir();

const types = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.wasm': 'application/wasm',
};

// A static file server for the page's folder, on a free port of 127.0.0.1.
function serve(dir) {
  const server = http.createServer((request, response) => {
    const name = decodeURIComponent(new URL(request.url, 'http://127.0.0.1').pathname);
    const file = path.join(dir, path.normalize(name === '/' ? '/index.html' : name));
    if (!file.startsWith(dir + path.sep) || !fs.existsSync(file)) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

function chromium() {
  if (process.env.CHROMIUM) return process.env.CHROMIUM;
  return execFileSync('sh', ['-c', 'command -v chromium'], { encoding: 'utf8' }).trim();
}

// Runs in the page before any of its own scripts: counts WebGL clears and
// draws, timers and animation frames, and, once the page has defined SDL,
// the events that SDL hands to the program.
function instrument() {
  const counts = { clears: 0, draws: 0, timers: 0, animationFrames: 0, events: 0 };
  window.squareCounts = counts;
  const count = (object, name, key) => {
    const original = object[name];
    object[name] = function (...args) {
      counts[key]++;
      return original.apply(this, args);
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
  // The page's script defines SDL as a global; wrap its poll as it does.
  let sdl;
  Object.defineProperty(window, 'SDL', {
    configurable: true,
    get: () => sdl,
    set: (value) => {
      sdl = value;
      const poll = sdl.pollEvent;
      sdl.pollEvent = function (...args) {
        const delivered = poll.apply(this, args);
        if (delivered) counts.events++;
        return delivered;
      };
    },
  });
}

let server;
let browser;
let page;
let url;
const messages = [];
const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'square-web-'));

before(async () => {
  assert.ok(pageDir && fs.existsSync(path.join(pageDir, 'index.html')), 'SQUARE_WEB_PAGE holds no page');
  server = await serve(path.resolve(pageDir));
  url = `http://127.0.0.1:${server.address().port}/`;
  const args = [
    '--use-angle=swiftshader',
    '--enable-unsafe-swiftshader',
    '--disable-background-networking',
    '--disable-component-update',
    '--disable-sync',
    '--disable-quic',
    '--no-first-run',
  ];
  // Chromium will not start as root with its sandbox on; users are not root.
  if (process.getuid?.() === 0) args.push('--no-sandbox');
  browser = await puppeteer.launch({
    executablePath: chromium(),
    headless: true,
    userDataDir: profile,
    args,
  });
  page = await browser.newPage();
  await page.setViewport({ width: 1024, height: 768, deviceScaleFactor: 1 });
  page.on('console', (message) => messages.push(`console.${message.type()}: ${message.text()}`));
  page.on('pageerror', (error) => messages.push(`error: ${error.message}`));
  await page.evaluateOnNewDocument(instrument);
  await page.goto(url, { waitUntil: 'load' });
});

after(async () => {
  await browser?.close();
  server?.close();
  fs.rmSync(profile, { recursive: true, force: true });
});

const counts = () => page.evaluate(() => ({ ...window.squareCounts }));
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Waits until the counts have not changed for `quiet` ms, and returns them.
async function settle(quiet = 500, timeout = 20000) {
  const deadline = Date.now() + timeout;
  let last = JSON.stringify(await counts());
  let since = Date.now();
  while (Date.now() < deadline) {
    await sleep(50);
    const now = JSON.stringify(await counts());
    if (now !== last) {
      last = now;
      since = Date.now();
    } else if (Date.now() - since >= quiet) {
      break;
    }
  }
  return JSON.parse(last);
}

// The canvas as the page shows it, checked against the expected picture;
// the PNG is kept only when it is wrong.
async function expectPicture(name) {
  const file = path.join(artifactDir, `web.${name}.png`);
  const canvas = await page.$('canvas');
  await canvas.screenshot({ path: file });
  const check = spawnSync(pictureCheck, [file], { encoding: 'utf8' });
  assert.equal(check.status, 0, `${check.stdout}${check.stderr}\nThe frame is saved as ${file}`);
  fs.rmSync(file);
}

test('the page shows the picture at once, with no input', async () => {
  const first = await settle();
  assert.ok(first.clears >= 1, 'nothing was drawn without input');
  assert.equal(first.draws, first.clears, 'each frame is one clear and one draw');
  assert.equal(first.events, first.clears, 'one frame for each event');
  await expectPicture('first-exposure');
});

test('the title and the canvas size are the program\'s', async () => {
  assert.equal(await page.title(), 'Un joli "carré"');
  const size = await page.$eval('canvas', (canvas) => {
    const box = canvas.getBoundingClientRect();
    return [canvas.width, canvas.height, box.width, box.height];
  });
  assert.deepEqual(size, [640, 480, 640, 480]);
});

test('mouse moves, keys and clicks give one complete frame for each event', async () => {
  const box = await (await page.$('canvas')).boundingBox();
  const before = await settle();
  const moves = 10;
  for (let i = 0; i < moves; i++) {
    await page.mouse.move(box.x + 20 + i * 50, box.y + 40 + i * 30);
  }
  await page.mouse.click(box.x + 320, box.y + 240);
  await page.mouse.click(box.x + 100, box.y + 100, { button: 'right' });
  for (const key of ['Escape', 'KeyQ', 'Space']) {
    await page.keyboard.press(key);
  }
  const afterInput = await settle();
  const events = afterInput.events - before.events;
  // Each move is one event; each click and key press at least two (down, up).
  assert.ok(events >= moves + 2 * 2 + 3 * 2, `only ${events} events reached the program`);
  assert.equal(afterInput.clears - before.clears, events, 'clears, one for each event');
  assert.equal(afterInput.draws - before.draws, events, 'draws, one for each event');
  await expectPicture('after-input');
});

test('an idle page uses no timers, no animation frames and draws nothing', async () => {
  const before = await settle();
  await sleep(2000);
  const idle = await counts();
  assert.deepEqual(idle, before);
});

test('coming back to the tab redraws, one frame for each event', async () => {
  const before = await settle();
  const other = await browser.newPage();
  await other.bringToFront();
  await settle();
  assert.equal(await page.evaluate(() => document.hidden), true, 'the tab was not hidden');
  await page.bringToFront();
  const back = await settle();
  await other.close();
  const events = back.events - before.events;
  assert.ok(events >= 2, `only ${events} events for hiding and showing the tab`);
  assert.equal(back.clears - before.clears, events, 'clears, one for each event');
  assert.equal(back.draws - before.draws, events, 'draws, one for each event');
  await expectPicture('tab-shown-again');
});

test('nothing is printed on the console', () => {
  assert.deepEqual(messages, []);
});
