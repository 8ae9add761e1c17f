// The web page's benchmark (scripts/bench --web): the page that
// scripts/package --web makes against a hand-written reference page
// (reference_page.html: plain JavaScript and WebGL, the same picture), each
// served as scripts/run --web serves it and opened in a fresh browser context
// of headless Chromium (WebGL on SwiftShader), interleaved run by run.
// Prints a table of medians with their ratios; the last line is the path of
// the same figures as JSON.
//
//   SQUARE_PICTURE_CHECK=picture_check node web_benchmark.cjs PAGE_FOLDER REFERENCE_PAGE JSON [--runs N]
//
// The browser driver and Lighthouse are those the web tests pin; the
// reference page's triangles come from the picture's description, through
// picture_check.

'use strict';

const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const { importDriver: lighthouseModule, instrumentedCopy, launch, serve } = require('../browser/browser_page.cjs');

const [pageFolder, referencePage, jsonPath, ...options] = process.argv.slice(2);
const runsAt = options.indexOf('--runs');
const runs = runsAt >= 0 ? Number(options[runsAt + 1]) : 9;
const pictureCheck = process.env.SQUARE_PICTURE_CHECK;
if (!pageFolder || !referencePage || !jsonPath || !(runs >= 1) || !pictureCheck) {
  console.error('usage: SQUARE_PICTURE_CHECK=picture_check web_benchmark.cjs PAGE_FOLDER REFERENCE_PAGE JSON [--runs N]');
  process.exit(2);
}
const moves = 30;
const view = { width: 1024, height: 768 };
const idleMs = 2000;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

async function measure(browser, address) {
  const context = await browser.createBrowserContext();
  const tab = await context.newPage();
  await tab.setViewport({ width: view.width, height: view.height, deviceScaleFactor: 1 });
  await tab.goto(address, { waitUntil: 'load' });
  await tab.waitForFunction(() => window.squareCounts.draws > 0, { timeout: 20000 });
  const firstDraw = await tab.evaluate(() => window.squareCounts.drawTimes[0]);
  await sleep(300);

  // Input to draw: each move's timestamp to the end of the draw it caused.
  const box = await (await tab.$('canvas')).boundingBox();
  const latencies = [];
  for (let i = 0; i < moves; i++) {
    const drawsBefore = await tab.evaluate(() => window.squareCounts.draws);
    // Each move to another point of the canvas that the view shows, whatever
    // the canvas's size.
    const left = Math.max(box.x, 0);
    const top = Math.max(box.y, 0);
    const width = Math.min(box.x + box.width, view.width) - left;
    const height = Math.min(box.y + box.height, view.height) - top;
    const x = 1 + ((i * 37) % Math.max(1, Math.floor(width) - 2));
    const y = 1 + ((i * 53) % Math.max(1, Math.floor(height) - 2));
    await tab.mouse.move(left + x, top + y);
    await tab.waitForFunction((n) => window.squareCounts.draws > n, { timeout: 5000 }, drawsBefore);
    latencies.push(
      await tab.evaluate((n) => {
        const counts = window.squareCounts;
        return counts.drawTimes[n] - counts.moveTimes[counts.moveTimes.length - 1];
      }, drawsBefore),
    );
  }

  await sleep(300);
  const before = await tab.evaluate(() => ({ ...window.squareCounts }));
  await sleep(idleMs);
  const idle = await tab.evaluate(() => ({ ...window.squareCounts }));
  const session = await tab.createCDPSession();
  await session.send('HeapProfiler.collectGarbage');
  const { usedSize } = await session.send('Runtime.getHeapUsage');
  await context.close();
  return {
    firstDraw,
    inputMedian: median(latencies),
    inputP90: percentile(latencies, 0.9),
    idleTimers: idle.timerDelays.length - before.timerDelays.length,
    idleFrames: idle.animationFrames - before.animationFrames + (idle.draws - before.draws),
    heapKiB: usedSize / 1024,
  };
}

function percentile(values, fraction) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.min(sorted.length - 1, Math.floor(fraction * sorted.length))];
}
function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
}

// Lighthouse's performance score (0 to 100) for a page served without the
// counting hooks, as a phone on a slow network (its default) or a desktop.
async function lighthousePerformance(browser, address, formFactor) {
  const { default: lighthouse } = await lighthouseModule('lighthouse');
  const config =
    formFactor === 'desktop' ? (await lighthouseModule('lighthouse/core/config/desktop-config.js')).default : undefined;
  const context = await browser.createBrowserContext();
  try {
    const tab = await context.newPage();
    const { lhr } = await lighthouse(address, { onlyCategories: ['performance'], logLevel: 'error' }, config, tab);
    return Math.round(lhr.categories.performance.score * 100);
  } finally {
    await context.close();
  }
}

// The bytes a visitor downloads: every file of the folder, as it is, gzipped
// and brotli-compressed (at each one's highest level, as a static host would
// store them).
function size(folder) {
  let bytes = 0;
  let gzipped = 0;
  let brotli = 0;
  for (const name of fs.readdirSync(folder)) {
    const data = fs.readFileSync(path.join(folder, name));
    bytes += data.length;
    gzipped += zlib.gzipSync(data, { level: 9 }).length;
    brotli += zlib.brotliCompressSync(data, {
      params: { [zlib.constants.BROTLI_PARAM_QUALITY]: zlib.constants.BROTLI_MAX_QUALITY },
    }).length;
  }
  return { bytes, gzipped, brotli };
}

// The first picture's calls (picture_check --description), as what the
// reference page draws: its size, its clear colour (from the start-up calls),
// and its triangles, x, y, red, green, blue for each vertex, quadrilaterals as
// two triangles each, fans and polygons as fans.
function referencePicture() {
  const described = JSON.parse(execFileSync(pictureCheck, ['--description'], { encoding: 'utf8' }));
  let clear = [0, 0, 0, 1];
  for (const call of described.startup) {
    const [, args] = call.match(/^glClearColor\((.*)\)$/) || [];
    if (args) clear = args.split(',').map(Number);
  }
  const calls = Object.values(described.pictures)[0]
    .filter((call) => !/^(glClear|glFlush|SDL_GL_SwapBuffers)\(/.test(call));
  const triangles = [];
  let mode = null;
  let colour = [1, 1, 1];
  let shape = [];
  for (const call of calls.filter((line) => line !== '')) {
    const [, name, args] = call.match(/^(\w+)\((.*)\)$/) || [];
    const numbers = (args || '').split(',').filter((a) => a.trim() !== '').map(Number);
    if (name === 'glBegin') {
      [mode, shape] = [numbers[0], []];
    } else if (name === 'glColor3ub') {
      colour = numbers.map((c) => c / 255);
    } else if (name === 'glVertex2d') {
      shape.push([...numbers, ...colour]);
    } else if (name === 'glEnd') {
      const corners = { 0x4: (i) => [i, i + 1, i + 2], 0x7: (i) => [i, i + 1, i + 2, i, i + 2, i + 3] };
      const step = { 0x4: 3, 0x7: 4 }[mode];
      if (step) {
        for (let i = 0; i + step <= shape.length; i += step) {
          corners[mode](i).forEach((k) => triangles.push(...shape[k]));
        }
      } else if (mode === 0x6 || mode === 0x9) {
        for (let i = 1; i + 1 < shape.length; i += 1) {
          [0, i, i + 1].forEach((k) => triangles.push(...shape[k]));
        }
      } else {
        throw new Error(`the reference page draws no glBegin(0x${mode.toString(16)})`);
      }
    } else {
      throw new Error(`the reference page cannot draw ${call}`);
    }
  }
  return { width: described.width, height: described.height, clear, triangles };
}

async function main() {
  // The reference page, served as the page is: the index of a folder, with
  // the picture put in its placeholders. Both are served with the counting
  // hooks put in.
  const referenceFolder = fs.mkdtempSync(path.join(os.tmpdir(), 'square-reference-'));
  let reference = fs.readFileSync(referencePage, 'utf8');
  const picture = referencePicture();
  for (const [placeholder, value] of [['REFERENCE_VERTICES', JSON.stringify(picture.triangles)],
    ['REFERENCE_CLEAR', picture.clear.join(', ')], ['REFERENCE_WIDTH', picture.width], ['REFERENCE_HEIGHT', picture.height]]) {
    if (!reference.includes(placeholder)) throw new Error(`${referencePage} has no ${placeholder} to put the picture in`);
    reference = reference.replaceAll(placeholder, value);
  }
  fs.writeFileSync(path.join(referenceFolder, 'index.html'), reference);
  const counted = [instrumentedCopy(pageFolder), instrumentedCopy(referenceFolder)];
  const servers = [await serve(counted[0]), await serve(counted[1])];
  const plain = [await serve(pageFolder)];
  const chromium = await launch('chromium');
  const browser = chromium.browser;
  const results = { page: [], reference: [] };
  const lighthouseScores = {};
  try {
    for (let run = 0; run < runs; run++) {
      results.page.push(await measure(browser, servers[0].address));
      results.reference.push(await measure(browser, servers[1].address));
    }
    for (const formFactor of ['mobile', 'desktop']) {
      // The reference page is only a canvas: Lighthouse finds no largest
      // contentful paint in it, and gives it no score.
      lighthouseScores[formFactor] = {
        page: await lighthousePerformance(browser, plain[0].address, formFactor),
        reference: null,
      };
    }
  } finally {
    for (const server of plain) server.child.kill();
    await chromium.close();
    for (const server of servers) server.child.kill();
    for (const folder of counted) fs.rmSync(folder, { recursive: true, force: true });
  }
  const sizes = { page: size(pageFolder), reference: size(referenceFolder) };
  fs.rmSync(referenceFolder, { recursive: true, force: true });

  const figure = (name) => ({
    page: median(results.page.map((r) => r[name])),
    reference: median(results.reference.map((r) => r[name])),
  });
  const rows = [
    ['navigation to first draw (ms)', figure('firstDraw')],
    ['input to draw, median (ms)', figure('inputMedian')],
    ['input to draw, p90 (ms)', figure('inputP90')],
    [`timers while idle (${idleMs / 1000} s)`, figure('idleTimers')],
    [`frames while idle (${idleMs / 1000} s)`, figure('idleFrames')],
    ['JS heap after GC (KiB)', figure('heapKiB')],
    ['page size (bytes)', { page: sizes.page.bytes, reference: sizes.reference.bytes }],
    ['page size, gzipped (bytes)', { page: sizes.page.gzipped, reference: sizes.reference.gzipped }],
    ['page size, brotli (bytes)', { page: sizes.page.brotli, reference: sizes.reference.brotli }],
    ['Lighthouse performance, phone', lighthouseScores.mobile],
    ['Lighthouse performance, desktop', lighthouseScores.desktop],
  ];
  const format = (value) => (value === null ? '-' : Number.isInteger(value) ? String(value) : value.toFixed(1));
  console.log(`Medians of ${runs} runs each, interleaved (Lighthouse: one run each); headless Chromium, WebGL on SwiftShader.`);
  console.log(`${''.padEnd(32)}${'page'.padStart(12)}${'reference'.padStart(12)}${'ratio'.padStart(8)}`);
  for (const [name, { page, reference }] of rows) {
    const ratio = reference > 0 ? `×${(page / reference).toFixed(1)}` : '-';
    console.log(`${name.padEnd(32)}${format(page).padStart(12)}${format(reference).padStart(12)}${ratio.padStart(8)}`);
  }
  fs.writeFileSync(jsonPath, JSON.stringify({ runs, rows: Object.fromEntries(rows), results }, null, 2));
  console.log(jsonPath);
}

main().catch((error) => {
  console.error(`web_benchmark: ${error.message}`);
  process.exit(1);
});
