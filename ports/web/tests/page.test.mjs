// End-to-end tests of the web page in one browser engine (Chromium, Firefox
// or WebKit, see ../browser/browser_page.cjs): the page is served from
// 127.0.0.1 by the server that scripts/run --web starts (and opened from
// disk), drawn with WebGL, driven with real input and read back as pixels.
// Where an engine cannot show something, the case says so.
//
//   SQUARE_BROWSER        the engine: chromium, firefox or webkit
//   SQUARE_WEB_PAGE       the folder that scripts/package --web makes
//   SQUARE_PICTURE_CHECK  the kit's picture_check, which holds the expected picture
//   SQUARE_ARTIFACT_DIR   where a wrong frame is kept as PNG
//   CHROMIUM              Chromium (default: chromium on PATH)

import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, test } from 'node:test';
import kit from '../browser/browser_page.cjs';

const axe = kit.requireDriver('axe-core');

const engine = process.env.SQUARE_BROWSER || 'chromium';
const pageDir = process.env.SQUARE_WEB_PAGE;
const pictureCheck = process.env.SQUARE_PICTURE_CHECK;
const artifactDir = process.env.SQUARE_ARTIFACT_DIR || os.tmpdir();
// What the program does (description.json): its window's size, its pictures
// and its keys. A frame is one clear and one draw for each glEnd.
const described = kit.description();
const { width, height } = described;
const firstPicture = Object.keys(described.pictures)[0];
const drawsPerFrame = described.pictures[firstPicture].filter((call) => call === 'glEnd()').length;
const keysThat = (effect) => Object.keys(described.keys).filter((key) => described.keys[key] === effect);
const changingKeys = Object.keys(described.keys).filter((key) => typeof described.keys[key] === 'object');

let counted; // the page's folder with the counting hooks put in
let server;
let browser;
let page;
let url;

before(async () => {
  assert.ok(kit.engines.includes(engine), `SQUARE_BROWSER is not one of ${kit.engines.join(', ')}`);
  assert.ok(pageDir && fs.existsSync(path.join(pageDir, 'index.html')), 'SQUARE_WEB_PAGE holds no page');
  counted = kit.instrumentedCopy(path.resolve(pageDir));
  ({ child: server, address: url } = await kit.serve(counted));
  browser = await kit.launch(engine);
  page = await browser.open(url);
});

// Everything is undone even where a step fails; the first failure then
// fails the hook, with its reason.
after(async () => {
  try {
    await browser?.close();
  } finally {
    server?.kill();
    if (counted) fs.rmSync(counted, { recursive: true, force: true });
  }
});

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

// The hooks' counts that change with what the page does (not the times).
async function counts(tab = page) {
  const { drawTimes, moveTimes, ...rest } = await tab.counts();
  return rest;
}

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
// (scaled, where the page shows it at another size; or at `ratio` device
// pixels to the CSS pixel, drawn at that resolution); the PNG is kept only
// when it is wrong.
async function expectPicture(name, tab = page, scaled = false, ratio = 1, picture = firstPicture) {
  const file = path.join(artifactDir, `web.${engine}.${name}.png`);
  const shot = await tab.canvasPicture(file);
  const how = scaled ? ['--scaled'] : ratio !== 1 ? ['--scale', String(ratio)] : [];
  const check = spawnSync(pictureCheck, ['--picture', picture, ...how, ...shot], { encoding: 'utf8' });
  assert.equal(check.status, 0, `${check.stdout}${check.stderr}\nThe frame is saved as ${file}`);
  fs.rmSync(file);
}

// Where the canvas is in the tab's view, and its size, in CSS pixels.
function canvasBox(tab) {
  return tab.evaluate(() => {
    const rect = document.querySelector('canvas').getBoundingClientRect();
    return { x: rect.left, y: rect.top, width: rect.width, height: rect.height };
  });
}

// A point of the canvas, as fractions of its width and height.
function at(box, across, down) {
  return { x: box.x + box.width * across, y: box.y + box.height * down };
}

// One frame for each event since `before`.
function expectOneFrameEach(before, after, atLeast, what) {
  const events = after.events - before.events;
  assert.ok(events >= atLeast, `only ${events} events for ${what}`);
  assert.equal(after.clears - before.clears, events, 'clears, one for each event');
  assert.equal(after.draws - before.draws, events * drawsPerFrame, 'draws, as the picture has them for each event');
}

// axe-core, every one of its rules (experimental and best practice too),
// run in the page as it stands.
async function expectAccessible(tab, state) {
  await tab.run(axe.source);
  const found = await tab.evaluate(async () => {
    const rules = window.axe.getRules().map((rule) => rule.ruleId);
    const results = await window.axe.run(document, { runOnly: { type: 'rule', values: rules }, resultTypes: ['violations'] });
    return results.violations.map((found) => `${found.id}: ${found.help} (${found.nodes.map((node) => node.target.join(' ')).join(', ')})`);
  });
  assert.deepEqual(found, [], `axe-core, ${state}`);
}

test('the page shows the picture at once, with no input', async () => {
  const first = await settle();
  assert.ok(first.clears >= 1, 'nothing was drawn without input');
  assert.equal(first.draws, first.clears * drawsPerFrame, 'each frame is one clear and the picture\'s draws');
  assert.equal(first.events, first.clears, 'one frame for each event');
  await expectPicture('first-exposure');
});

test('the title and the canvas size are the program\'s', async () => {
  const shown = await page.evaluate(() => {
    const canvas = document.querySelector('canvas');
    const box = canvas.getBoundingClientRect();
    return [document.title, canvas.width, canvas.height, box.width, box.height];
  });
  assert.deepEqual(shown, [described.title, width, height, width, height]);
});

test('mouse moves, clicks and keys give one complete frame for each event', async () => {
  const box = await canvasBox(page);
  const before = await settle();
  const moves = 10;
  for (let i = 0; i < moves; i++) {
    const point = at(box, 0.05 + 0.09 * i, 0.08 + 0.09 * i);
    await page.move(point.x, point.y);
  }
  const moved = await settle();
  expectOneFrameEach(before, moved, moves, 'the moves');
  // Each click at least a press and a release; the click also gives the
  // canvas the keys. WebKitWebDriver sends a right button's release as
  // button 0, the release of a button that was not pressed, which the
  // page's SDL does not pass on.
  const middle = at(box, 0.5, 0.5);
  const corner = at(box, 0.15, 0.2);
  await page.click(middle.x, middle.y);
  await page.click(corner.x, corner.y, 'right');
  const clicked = await settle();
  expectOneFrameEach(moved, clicked, engine === 'webkit' ? 3 : 4, 'two clicks');
  // Each key at least a press and a release: the keys that description.json
  // says draw and nothing more.
  const keys = keysThat('draws').map(kit.browserKey);
  for (const key of keys) {
    await page.press(key);
  }
  expectOneFrameEach(clicked, await settle(), keys.length * 2, 'the keys after a click');
  await expectPicture('after-input');
});

test('an idle page uses no timers, no animation frames and draws nothing', async () => {
  const before = await settle();
  await sleep(2000);
  assert.deepEqual(await counts(), before);
});

test('coming back to the tab redraws, one frame for each event', async () => {
  const before = await settle();
  assert.equal(await page.hideAndShow(), true, 'the tab was not hidden');
  expectOneFrameEach(before, await settle(), 2, 'hiding and showing the tab');
  await expectPicture('tab-shown-again');
});

test('the server answers as soon as it has printed the address', async () => {
  const { child, address } = await kit.serve(path.resolve(pageDir));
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

test('opened from disk, the one file shows the picture', async () => {
  const tab = await browser.open(pathToFileURL(path.join(counted, 'index.html')).href);
  const first = await settle(tab);
  assert.ok(first.clears >= 1, 'nothing was drawn');
  await expectPicture('from-disk', tab);
  assert.deepEqual((await counts(tab)).violations, [], 'the Content-Security-Policy blocked something');
  if (tab.messages) assert.deepEqual(tab.messages, []);
  await tab.close();
});

test('without WebGL the page shows the program\'s error where the picture would be, and it ends with status 1', async () => {
  const plain = await kit.launch(engine, { webgl: false });
  try {
    const tab = await plain.open(url);
    const deadline = Date.now() + 20000;
    while ((await tab.counts()).exitStatus === undefined && Date.now() < deadline) await sleep(50);
    const line = 'SDL_SetVideoMode failed: WebGL is not available in this browser';
    const shown = await tab.evaluate(() => {
      const failure = document.getElementById('failure');
      const shownText = (id) => (document.getElementById(id).hidden ? null : document.getElementById(id).textContent);
      return {
        status: window.squareCounts.exitStatus,
        line: shownText('failure-line'),
        advice: /needs WebGL.*Try another browser/.test(shownText('advice')),
        width: failure.getBoundingClientRect().width,
        failureShown: !failure.hidden,
        canvasShown: !document.querySelector('canvas').hidden,
        keysHintShown: !document.getElementById('keys').hidden,
      };
    });
    assert.deepEqual(shown, {
      status: 1,
      line,
      advice: true,
      width,
      failureShown: true,
      canvasShown: false,
      keysHintShown: false,
    });
    if (tab.messages) assert.deepEqual(tab.messages, [`console.error: ${line}`]);
    await expectAccessible(tab, 'without WebGL');
  } finally {
    await plain.close();
  }
});

test('the keys that end the program end it after their frame, with status 0', async (t) => {
  const ending = keysThat('ends');
  if (!ending.length) {
    t.skip('description.json has no key that ends the program');
    return;
  }
  for (const key of ending) {
    const tab = await browser.open(url);
    await settle(tab);
    await tab.focus('canvas');
    const focused = await settle(tab);
    await tab.press(kit.browserKey(key));
    const ended = await settle(tab);
    assert.equal(ended.exitStatus, 0, `description.json says ${key} ends the program with status 0`);
    assert.ok(ended.clears > focused.clears, `no frame for ${key}`);
    await tab.close();
  }
});

test('the keys that change the picture change it, press by press', async (t) => {
  if (!changingKeys.length) {
    t.skip('description.json has no key that changes the picture');
    return;
  }
  for (const key of changingKeys) {
    const tab = await browser.open(url);
    await settle(tab);
    await tab.focus('canvas');
    let picture = firstPicture;
    for (let press = 1; press <= Object.keys(described.pictures).length; press++) {
      picture = described.keys[key][picture] ?? picture;
      await tab.press(kit.browserKey(key));
      await settle(tab);
      await expectPicture(`key-${key}-${press}`, tab, false, 1, picture);
      if (picture === firstPicture) break;
    }
    await tab.close();
  }
});

test('a page that goes away gives the program its close: the quit frame, then main returns 0', async () => {
  const tab = await browser.open(url);
  const before = await settle(tab);
  await tab.reload();
  const last = await tab.evaluate(() => JSON.parse(sessionStorage.getItem('squareExit')));
  await tab.close();
  assert.ok(last, 'the program did not end');
  assert.equal(last.exitStatus, 0);
  assert.equal(last.events, before.events + 1, 'one event, the quit, as the page went away');
  assert.equal(last.quitAt, last.events, 'the last event was not the quit');
  assert.equal(last.clears, last.events, 'a frame for the quit');
  assert.equal(last.draws, last.events * drawsPerFrame, 'a frame for the quit');
});

test('a page kept for the back button lives on, and is shown again with a redraw', async () => {
  const tab = await browser.open(url);
  const before = await settle(tab);
  await tab.evaluate(() => {
    window.squareKept = true;
  });
  await tab.goto('data:text/html,elsewhere');
  await tab.back();
  assert.equal(await tab.evaluate(() => window.squareKept), true, 'the page was loaded again, not kept');
  const back = await settle(tab);
  assert.equal(back.exitStatus, undefined, 'the program ended');
  expectOneFrameEach(before, back, 1, 'coming back');
  await expectPicture('back-forward-cache', tab);
  if (tab.messages) assert.deepEqual(tab.messages, []);
  await tab.close();
});

test('keys reach the program only while the canvas has focus, and the browser keeps its own', async (t) => {
  // A key of the description's that only draws, a letter where there is one.
  const drawingKeys = keysThat('draws');
  const letter = drawingKeys.find((key) => /^[a-z]$/.test(key)) ?? drawingKeys[0];
  const drawing = letter && kit.browserKey(letter);
  if (!drawing) {
    t.skip('description.json has no key that only draws');
    return;
  }
  const tab = await browser.open(url);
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
  await tab.type('a b');
  const typed = await settle(tab);
  assert.equal(await tab.evaluate(() => document.getElementById('field').value), 'a b', 'the text was lost');
  assert.equal(typed.events, before.events, 'keys typed elsewhere reached the program');

  await tab.focus('canvas');
  const focused = await settle(tab);
  await tab.press(drawing);
  const pressed = await settle(tab);
  assert.ok(pressed.events - focused.events >= 2, 'a key on the canvas did not reach the program');
  await tab.press('Tab');
  assert.equal(await tab.evaluate(() => document.activeElement.id), 'field', 'Tab did not move the focus on');
  const cancelled = await tab.evaluate(() => window.presses.map((event) => [event.key, event.defaultPrevented]));
  assert.deepEqual(cancelled, [['a', false], [' ', false], ['b', false], [drawing, true], ['Tab', false]]);
  await tab.close();
});

test('on a phone the whole canvas fits the screen, in its proportions, and shows the picture', async () => {
  // MiniBrowser can neither scale the page's pixels nor make its window
  // narrower than its toolbar (about 450 pixels): there the narrowest it has.
  const tab = await browser.open(url, { width: 390, height: 844, scale: 3, mobile: true });
  await settle(tab);
  const shown = await tab.evaluate(() => {
    const canvas = document.querySelector('canvas');
    const box = canvas.getBoundingClientRect();
    return {
      box: [box.left, box.right, box.width, box.height],
      view: window.innerWidth,
      room: canvas.parentElement.getBoundingClientRect().width,
      buffer: [canvas.width, canvas.height, devicePixelRatio],
      noSideways: document.documentElement.scrollWidth <= window.innerWidth,
    };
  });
  const [left, right, boxWidth, boxHeight] = shown.box;
  const [bufferWidth, bufferHeight, ratio] = shown.buffer;
  // As wide as the page leaves it room for, up to the program's width.
  const fit = {
    fillsItsRoom: Math.abs(boxWidth - Math.min(width, shown.room)) < 0.5,
    inside: left >= 0 && right <= shown.view,
    // Its proportions, to the layout's rounding of a height it computes.
    proportions: Math.abs(boxHeight - (boxWidth * height) / width) <= 0.5,
    deviceBuffer: bufferWidth === width * ratio && bufferHeight === height * ratio,
    noSideways: shown.noSideways,
  };
  assert.deepEqual(fit, { fillsItsRoom: true, inside: true, proportions: true, deviceBuffer: true, noSideways: true });
  if (engine !== 'webkit') assert.equal(await tab.evaluate(() => window.innerWidth), 390);
  await expectPicture('phone', tab, true);
  await tab.close();
});

test('at two device pixels to the CSS pixel the picture has the screen\'s own pixels: hard edges, even shading', async (t) => {
  const tab = await browser.open(url, { scale: 2 });
  await settle(tab);
  const shown = await tab.evaluate(() => {
    const canvas = document.querySelector('canvas');
    // The canvas moved to a whole CSS pixel, so that a screenshot's pixels
    // are the buffer's (text above it may end between two).
    const top = canvas.getBoundingClientRect().top;
    document.body.style.marginTop = `calc(2em + ${Math.ceil(top) - top}px)`;
    const box = canvas.getBoundingClientRect();
    return { ratio: devicePixelRatio, buffer: [canvas.width, canvas.height], box: [box.width, box.height] };
  });
  if (shown.ratio !== 2) t.diagnostic(`${engine} shows the page at ${shown.ratio} device pixels to the CSS pixel`);
  assert.deepEqual(shown.box, [width, height], 'the canvas keeps its size on the page');
  assert.deepEqual(shown.buffer, [width * shown.ratio, height * shown.ratio]);
  await expectPicture('device-pixels', tab, false, shown.ratio);
  await tab.close();
});

test('when the device pixel ratio falls, the buffer follows it down, with the exact picture', async (t) => {
  const tab = await browser.open(url, { scale: 2 });
  await settle(tab);
  if (!(await tab.setScale(1))) {
    t.diagnostic(`${engine} cannot change the page's device pixel ratio`);
    await tab.close();
    return;
  }
  // Chromium may tell no one of the change: the next event finds it out.
  const box = await canvasBox(tab);
  const corner = at(box, 0.15, 0.2);
  await tab.move(corner.x, corner.y);
  await settle(tab);
  const shown = await tab.evaluate(() => {
    const canvas = document.querySelector('canvas');
    return [devicePixelRatio, canvas.width, canvas.height];
  });
  assert.deepEqual(shown, [1, width, height]);
  await expectPicture('ratio-down', tab);
  await tab.close();
});

// Chromium gives a canvas of 16 device pixels to the CSS pixel a smaller
// drawing buffer than it asks for; the picture must fill it all the same.
test('at a ratio whose buffer the browser clamps, the viewport is the buffer given and the picture is right', {
  skip: engine !== 'chromium' && 'only Chromium scales the page so far',
}, async (t) => {
  const ratio = 16;
  const tab = await browser.open(url, { scale: ratio });
  await settle(tab);
  const sizes = await tab.evaluate(() => {
    const canvas = document.querySelector('canvas');
    const gl = canvas.getContext('webgl');
    return {
      canvas: [canvas.width, canvas.height],
      buffer: [gl.drawingBufferWidth, gl.drawingBufferHeight],
      viewport: Array.from(gl.getParameter(gl.VIEWPORT)),
    };
  });
  if (sizes.buffer[0] === sizes.canvas[0]) t.diagnostic(`the ${sizes.canvas.join(' x ')} buffer was not clamped`);
  assert.deepEqual(sizes.viewport, [0, 0, ...sizes.buffer]);
  const file = path.join(artifactDir, `web.${engine}.clamped-buffer.png`);
  const picture = await tab.canvasPictureAt(file, ratio);
  const check = spawnSync(pictureCheck, ['--scaled', ...picture], { encoding: 'utf8' });
  assert.equal(check.status, 0, `${check.stdout}${check.stderr}\nThe frame is saved as ${file}`);
  fs.rmSync(file);
  await tab.close();
});

test('a lost WebGL context (a GPU reset) is said on the page, and the exact picture is back with the context', async () => {
  const tab = await browser.open(url);
  await settle(tab);
  const said = await tab.evaluate(async () => {
    const canvas = document.querySelector('canvas');
    window.squareLoss = canvas.getContext('webgl').getExtension('WEBGL_lose_context');
    const lost = new Promise((resolve) => canvas.addEventListener('webglcontextlost', resolve, { once: true }));
    window.squareLoss.loseContext();
    await lost;
    return !document.getElementById('context-lost').hidden;
  });
  assert.equal(said, true, 'the page did not say that the picture was lost');
  const before = await settle(tab);
  await tab.evaluate(async () => {
    const canvas = document.querySelector('canvas');
    const back = new Promise((resolve) => canvas.addEventListener('webglcontextrestored', resolve, { once: true }));
    window.squareLoss.restoreContext();
    await back;
  });
  const back = await settle(tab);
  expectOneFrameEach(before, back, 1, 'the context coming back');
  assert.equal(await tab.evaluate(() => document.getElementById('context-lost').hidden), true, 'the page still says the picture is lost');
  await expectPicture('context-restored', tab);
  await tab.close();
});

test('a press on the canvas released outside it ends there, with the moves between, as under X11\'s grab', async () => {
  const tab = await browser.open(url);
  const box = await canvasBox(tab);
  const before = await settle(tab);
  const middle = at(box, 0.5, 0.5);
  await tab.drag(middle, { x: box.x + box.width + 150, y: middle.y });
  const after = await settle(tab);
  const types = after.types.slice(before.types.length);
  const pressed = types.indexOf(0x401 /* SDL_MOUSEBUTTONDOWN */);
  const released = types.lastIndexOf(0x402 /* SDL_MOUSEBUTTONUP */);
  assert.ok(pressed >= 0, `no press among ${types}`);
  assert.ok(released > pressed, `the release outside the canvas did not reach the program: ${types}`);
  assert.ok(types.slice(pressed, released).includes(0x400 /* SDL_MOUSEMOTION */), `no move while held: ${types}`);
  expectOneFrameEach(before, after, 3, 'the drag');
  await tab.close();
});

test('a key held when the canvas loses focus is released, with its event', async () => {
  const tab = await browser.open(url);
  await tab.focus('canvas');
  const before = await settle(tab);
  await tab.keyDown('a');
  await settle(tab);
  await tab.evaluate(() => document.activeElement.blur());
  const after = await settle(tab);
  await tab.keyUp('a');
  const types = after.types.slice(before.types.length);
  assert.deepEqual(types.filter((type) => type === 0x300 || type === 0x301), [0x300, 0x301],
    `a press and its release (SDL_KEYDOWN, SDL_KEYUP) among ${types}`);
  await tab.close();
});

test('Ctrl with the wheel (the browser\'s zoom, and a pinch) stays the browser\'s; the wheel alone is the program\'s', async () => {
  const tab = await browser.open(url);
  const before = await settle(tab);
  const cancelled = await tab.evaluate(() => {
    const canvas = document.querySelector('canvas');
    const wheel = (init) =>
      !canvas.dispatchEvent(new WheelEvent('wheel', { deltaY: -100, bubbles: true, cancelable: true, ...init }));
    return [wheel({ ctrlKey: true }), wheel({})];
  });
  const after = await settle(tab);
  assert.deepEqual(cancelled, [false, true], 'cancelled: [Ctrl with the wheel, the wheel alone]');
  assert.deepEqual(after.types.slice(before.types.length), [0x401, 0x402], 'the wheel alone, as a press and a release');
  await tab.close();
});

test('axe-core finds nothing, with every one of its rules', async () => {
  const tab = await browser.open(url);
  await settle(tab);
  await expectAccessible(tab, 'with the picture');
  await tab.close();
});

test('the canvas shows that it has the keys: a ring around it, only while it has focus', async () => {
  const tab = await browser.open(url);
  await settle(tab);
  const unfocused = await tab.screenshot();
  await tab.focus('canvas');
  await settle(tab);
  const focused = await tab.screenshot();
  await tab.evaluate(() => document.activeElement.blur());
  await settle(tab);
  const blurred = await tab.screenshot();
  assert.ok(!focused.equals(unfocused), 'the page looks the same with the canvas focused');
  assert.ok(blurred.equals(unfocused), 'the page does not look as before once the canvas has lost focus');
  await tab.close();
});

test('the page has a strict Content-Security-Policy, and nothing it does breaks it', async () => {
  const html = fs.readFileSync(path.join(pageDir, 'index.html'), 'utf8');
  const policy = /<meta http-equiv="Content-Security-Policy" content="([^"]*)">/.exec(html)?.[1] ?? '';
  assert.match(policy, /^default-src 'none'; script-src ('sha256-[A-Za-z0-9+/=]+' )+'wasm-unsafe-eval'; style-src 'sha256-/);
  assert.doesNotMatch(policy, /'unsafe-inline'|'unsafe-eval'|\*|:\/\//);
  const tab = await browser.open(url);
  const box = await canvasBox(tab);
  await settle(tab);
  const [corner, middle] = [at(box, 0.15, 0.2), at(box, 0.5, 0.5)];
  await tab.move(corner.x, corner.y);
  await tab.click(middle.x, middle.y);
  await tab.press('q');
  await tab.resize(1200, 1000);
  await settle(tab);
  assert.deepEqual((await counts(tab)).violations, []);
  await expectPicture('under-the-policy', tab);
  await tab.close();
});

// Lighthouse's categories that are not timing (its performance score is
// the benchmark's business: scripts/bench --web), on the page as served.
test('Lighthouse scores 100 for accessibility, best practices and SEO', {
  skip: engine !== 'chromium' && 'Lighthouse audits in Chromium only',
}, async () => {
  const { default: lighthouse } = await kit.importDriver('lighthouse');
  const { child, address } = await kit.serve(path.resolve(pageDir));
  const tab = await browser.open('about:blank');
  try {
    const categories = ['accessibility', 'best-practices', 'seo'];
    const { lhr } = await lighthouse(address, { onlyCategories: categories, logLevel: 'error' }, undefined, tab.page);
    const scores = Object.fromEntries(categories.map((id) => [id, lhr.categories[id].score]));
    const failed = Object.values(lhr.audits)
      .filter((audit) => audit.score !== null && audit.score < 1)
      .map((audit) => `${audit.id}: ${audit.title}`);
    assert.deepEqual(scores, { accessibility: 1, 'best-practices': 1, seo: 1 }, failed.join('\n'));
  } finally {
    await tab.close();
    child.kill();
  }
});

test('nothing is printed on the console', async (t) => {
  if (engine === 'webkit') {
    t.diagnostic("WebKitWebDriver shows no console events: only what the page's own scripts print and throw is seen");
  }
  await page.counts();
  assert.deepEqual(page.messages, []);
});
