// End-to-end tests of the web page in headless Chromium: the page is served
// from 127.0.0.1 by the server that scripts/run --web starts (and opened from
// disk), drawn with WebGL (SwiftShader), driven with real input and read back
// as pixels.
//
//   SQUARE_WEB_PAGE       the folder that scripts/package --web makes
//   SQUARE_PICTURE_CHECK  the kit's picture_check, which holds the expected picture
//   SQUARE_ARTIFACT_DIR   where a wrong frame is kept as PNG
//   CHROMIUM              the browser (default: chromium on PATH)

import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, test } from 'node:test';
import puppeteer from 'puppeteer-core';
import kit from '../kit/browser_page.cjs';

const { instrument, launchChromium, serve } = kit;

const pageDir = process.env.SQUARE_WEB_PAGE;
const pictureCheck = process.env.SQUARE_PICTURE_CHECK;
const artifactDir = process.env.SQUARE_ARTIFACT_DIR || os.tmpdir();

let server;
let browser;
let page;
let url;
let messages;
const profiles = [];

// Chromium with WebGL on SwiftShader, or with the extra arguments given.
async function launch(extra = []) {
  const { browser: launched, profile } = await launchChromium(puppeteer, extra);
  profiles.push(profile);
  return launched;
}

// A new tab on the page at `address`, counted, with what it says on the
// console and the errors it throws collected in `messages`.
async function open(address, viewport = { width: 1024, height: 768, deviceScaleFactor: 1 }, on = browser) {
  const tab = await on.newPage();
  const said = [];
  await tab.setViewport(viewport);
  tab.on('console', (message) => said.push(`console.${message.type()}: ${message.text()}`));
  tab.on('pageerror', (error) => said.push(`error: ${error.message}`));
  await tab.evaluateOnNewDocument(instrument);
  await tab.goto(address, { waitUntil: 'load' });
  return { tab, messages: said };
}

before(async () => {
  assert.ok(pageDir && fs.existsSync(path.join(pageDir, 'index.html')), 'SQUARE_WEB_PAGE holds no page');
  ({ child: server, address: url } = await serve(path.resolve(pageDir)));
  browser = await launch();
  ({ tab: page, messages } = await open(url));
});

after(async () => {
  await browser?.close();
  server?.kill();
  for (const profile of profiles) fs.rmSync(profile, { recursive: true, force: true });
});

const counts = (tab = page) => tab.evaluate(() => ({ ...window.squareCounts }));
const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// Waits until the counts have not changed for `quiet` ms, and returns them.
async function settle(tab = page, quiet = 500, timeout = 20000) {
  const deadline = Date.now() + timeout;
  let last = JSON.stringify(await counts(tab));
  let since = Date.now();
  while (Date.now() < deadline) {
    await sleep(50);
    const now = JSON.stringify(await counts(tab));
    if (now !== last) {
      last = now;
      since = Date.now();
    } else if (Date.now() - since >= quiet) {
      break;
    }
  }
  return JSON.parse(last);
}

// The canvas as the page shows it, checked against the expected picture
// (scaled, where the page shows it at another size); the PNG is kept only
// when it is wrong.
async function expectPicture(name, tab = page, scaled = false) {
  const file = path.join(artifactDir, `web.${name}.png`);
  const canvas = await tab.$('canvas');
  await canvas.screenshot({ path: file });
  const check = spawnSync(pictureCheck, [...(scaled ? ['--scaled'] : []), file], { encoding: 'utf8' });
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

test('the server answers as soon as it has printed the address', async () => {
  const { child, address } = await serve(path.resolve(pageDir));
  try {
    const answer = async () => {
      const response = await fetch(address);
      return [response.status, response.headers.get('content-type')];
    };
    const answers = await Promise.all([1, 2, 3, 4, 5].map(answer));
    assert.deepEqual(answers, Array(5).fill([200, 'text/html']));
  } finally {
    child.kill();
  }
});

test('opened from disk, the one file shows the picture and says nothing', async () => {
  const { tab, messages: said } = await open(pathToFileURL(path.resolve(pageDir, 'index.html')).href);
  const first = await settle(tab);
  assert.ok(first.clears >= 1, 'nothing was drawn');
  await expectPicture('from-disk', tab);
  assert.deepEqual(said, []);
  await tab.close();
});

test('without WebGL the page shows the program\'s error where the picture would be, and it ends with status 1', async () => {
  const plain = await launch(['--disable-webgl', '--disable-3d-apis']);
  try {
    const { tab, messages: said } = await open(url, undefined, plain);
    await tab.waitForFunction(() => window.squareCounts.exitStatus !== undefined, { timeout: 20000 });
    const line = 'SDL_SetVideoMode failed: WebGL is not available in this browser';
    assert.equal(await tab.evaluate(() => window.squareCounts.exitStatus), 1);
    const shown = await tab.$eval('#failure', (failure) => {
      const box = failure.getBoundingClientRect();
      return { text: failure.textContent, width: box.width, canvasShown: !document.querySelector('canvas').hidden };
    });
    assert.deepEqual(shown, { text: line, width: 640, canvasShown: false });
    assert.deepEqual(said, [`console.error: ${line}`]);
  } finally {
    await plain.close();
  }
});

test('a page that goes away gives the program its close: the quit frame, then main returns 0', async () => {
  const { tab } = await open(url);
  const before = await settle(tab);
  await tab.reload({ waitUntil: 'load' });
  const last = await tab.evaluate(() => JSON.parse(sessionStorage.getItem('squareExit')));
  await tab.close();
  assert.ok(last, 'the program did not end');
  assert.equal(last.exitStatus, 0);
  assert.equal(last.events, before.events + 1, 'one event, the quit, as the page went away');
  assert.equal(last.quitAt, last.events, 'the last event was not the quit');
  assert.equal(last.clears, last.events, 'a frame for the quit');
  assert.equal(last.draws, last.events, 'a frame for the quit');
});

test('a page kept for the back button lives on, and is shown again with a redraw', async () => {
  const { tab, messages: said } = await open(url);
  const reasons = [];
  const session = await tab.createCDPSession();
  session.on('Page.backForwardCacheNotUsed', (event) => reasons.push(...event.notRestoredExplanations.map((e) => e.reason)));
  await session.send('Page.enable');
  const before = await settle(tab);
  await tab.evaluate(() => { window.squareKept = true; });
  await tab.goto('data:text/html,elsewhere', { waitUntil: 'load' });
  await tab.goBack({ waitUntil: 'load' });
  assert.equal(await tab.evaluate(() => window.squareKept), true, `the page was loaded again: ${reasons.join(', ')}`);
  const back = await settle(tab);
  assert.equal(back.exitStatus, undefined, 'the program ended');
  const events = back.events - before.events;
  assert.ok(events >= 1, 'no exposure when the page came back');
  assert.equal(back.clears - before.clears, events, 'clears, one for each event');
  assert.equal(back.draws - before.draws, events, 'draws, one for each event');
  await expectPicture('back-forward-cache', tab);
  assert.deepEqual(said, []);
  await tab.close();
});

test('keys reach the program only while the canvas has focus, and the browser keeps its own', async () => {
  const { tab } = await open(url);
  await tab.evaluate(() => {
    const field = document.createElement('input');
    field.id = 'field';
    document.body.append(field);
    // Every key press, to see afterwards whether its default was cancelled.
    window.presses = [];
    window.addEventListener('keydown', (event) => window.presses.push(event), true);
  });
  await tab.focus('#field');
  const before = await settle(tab);
  await tab.keyboard.type('a b');
  const typed = await settle(tab);
  assert.equal(await tab.$eval('#field', (field) => field.value), 'a b', 'the text was lost');
  assert.equal(typed.events, before.events, 'keys typed elsewhere reached the program');

  await tab.focus('canvas');
  const focused = await settle(tab);
  await tab.keyboard.press('KeyQ');
  const pressed = await settle(tab);
  assert.ok(pressed.events - focused.events >= 2, 'a key on the canvas did not reach the program');
  await tab.keyboard.press('Tab');
  assert.equal(await tab.evaluate(() => document.activeElement.id), 'field', 'Tab did not move the focus on');
  const cancelled = await tab.evaluate(() => window.presses.map((event) => [event.key, event.defaultPrevented]));
  assert.deepEqual(cancelled, [['a', false], [' ', false], ['b', false], ['q', true], ['Tab', false]]);
  await tab.close();
});

test('on a phone the whole canvas fits the screen, 4:3, and shows the picture', async () => {
  const phone = { width: 390, height: 844, deviceScaleFactor: 3, isMobile: true, hasTouch: true };
  const { tab } = await open(url, phone);
  await settle(tab);
  const fit = await tab.$eval('canvas', (canvas) => {
    const box = canvas.getBoundingClientRect();
    return {
      inside: box.left >= 0 && box.right <= window.innerWidth,
      ratio: Math.round((box.width / box.height) * 1000) / 1000,
      buffer: [canvas.width, canvas.height],
      pageWidth: document.documentElement.scrollWidth,
    };
  });
  assert.deepEqual(fit, { inside: true, ratio: 1.333, buffer: [640, 480], pageWidth: 390 });
  await expectPicture('phone', tab, true);
  await tab.close();
});

test('nothing is printed on the console', () => {
  assert.deepEqual(messages, []);
});
