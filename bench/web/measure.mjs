// The web page measured in headless Chromium: what is downloaded, the time from the start of
// loading to a usable studio and to the classic program's title screen, the studio's default
// crop of a 12-megapixel photo and its preview after a move or a zoom, the tab's processor use
// while the program waits, and how soon a key pressed on the screen is drawn. The classic view
// is measured beside its floors, the same way in the same browser: the WebAssembly modules
// alone for the download; a page that only fetches and compiles the program's module for the
// load; for the wait, a page with a focused input whose caret blinks, both net of an empty
// page. Run after `make web` and tests/host/web/run.sh (which installs puppeteer-core):
//   node bench/web/measure.mjs [idle seconds]
// or, for the waits alone, in turns over several rounds (medians):
//   node bench/web/measure.mjs --idle [idle seconds] [rounds]
// or, for the download and the loads alone, in more turns:
//   node bench/web/measure.mjs --load [turns]
import fs from 'node:fs';
import path from 'node:path';
import zlib from 'node:zlib';

import {launch, openPage, pageUrl, root, serve, settle, siteFolder, waitForText} from '../../tests/host/web/browser.mjs';

const idleOnly = process.argv[2] === '--idle';
const loadOnly = process.argv[2] === '--load';
const numbers = process.argv.slice(idleOnly || loadOnly ? 3 : 2).map(Number);
const idleSeconds = numbers[0] || 10;
const idleRounds = idleOnly ? numbers[1] || 5 : 1;
const loadTurns = loadOnly ? numbers[0] || 21 : 11;

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// What a browser downloads from the site folder: each file as it is, gzipped and
// brotli-compressed (as a server would send it).
function sizes() {
  let raw = 0, gzip = 0, brotli = 0, modules = 0;
  for (const name of fs.readdirSync(siteFolder)) {
    const bytes = fs.readFileSync(path.join(siteFolder, name));
    raw += bytes.length;
    gzip += zlib.gzipSync(bytes, {level: 9}).length;
    const packed = zlib.brotliCompressSync(bytes, {
      params: {[zlib.constants.BROTLI_PARAM_QUALITY]: 11},
    }).length;
    brotli += packed;
    if (name.endsWith('.wasm')) modules += packed;
  }
  return {raw, gzip, brotli, modules};
}

// The floors, served beside the site's files.
const floorPages = {
  // Fetches and compiles the program's module, the least any page running it must do.
  '/floor.html': `<!doctype html><title>floor</title><script>
    WebAssembly.compileStreaming(fetch('korvan.wasm')).then(() => {
      document.title = 'compiled';
      window.titleAt = performance.now();
    });
    </script>`,
  '/empty.html': '<!doctype html><title>empty</title>',
  // Chromium blinks a focused input's caret on and off each half a second.
  '/caret.html': '<!doctype html><title>caret</title><input id="i" autofocus>' +
      '<script>document.getElementById("i").focus();</script>',
};

// Milliseconds from the start of navigation until the title screen's text is on the page
// (`at`), and until the browser has finished the frame that shows it (`painted`: the frame's
// work on the page's thread is done when a message posted from its animation callback comes).
async function loadToTitle(browser, url) {
  // The floor page says when it is done itself.
  if (url.includes('floor.html')) {
    const page = await openPage(browser);
    await page.goto(url);
    await page.waitForFunction(() => window.titleAt);
    const at = await page.evaluate(() => window.titleAt);
    await page.close();
    return {at, painted: at};
  }
  const page = await openPage(browser);
  await page.evaluateOnNewDocument(() => {
    new MutationObserver(() => {
      const text = document.getElementById('text');
      if (text && !window.titleAt && text.textContent.includes('Press any key')) {
        window.titleAt = performance.now();
        requestAnimationFrame(() => {
          const channel = new MessageChannel();
          channel.port1.onmessage = () => { window.paintedAt = performance.now(); };
          channel.port2.postMessage(0);
        });
      }
    }).observe(document, {childList: true, subtree: true, characterData: true});
  });
  await page.goto(url);
  await page.waitForFunction(() => window.paintedAt);
  const times = await page.evaluate(() => ({at: window.titleAt, painted: window.paintedAt}));
  await page.close();
  return times;
}

// Milliseconds from the start of navigation until the studio takes photos and pilots.
async function loadToStudio(browser, url) {
  const page = await openPage(browser);
  await page.goto(url);
  await page.waitForFunction(() => korvanStudio.readyAt > 0);
  const at = await page.evaluate(() => korvanStudio.readyAt);
  await page.close();
  return at;
}

// The default crop of 12-megapixel photos (the astronaut, with a face, and the coffee of
// python3-skimage's data, without one, each enlarged into 4000 x 3000 pixels), and the preview
// after each of a row of moves and zooms by keys.
async function studioTimes(browser) {
  const data = '/usr/lib/python3/dist-packages/skimage/data';
  const page = await openPage(browser);
  await page.goto(pageUrl);
  await page.waitForFunction(() => korvanStudio.readyAt > 0);
  for (const name of ['astronaut.png', 'coffee.png']) {
    const bytes = fs.readFileSync(path.join(data, name)).toString('base64');
    const times = await page.evaluate(async (b64, name) => {
      const image = await createImageBitmap(new Blob([Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))]));
      const canvas = new OffscreenCanvas(4000, 3000);
      const context = canvas.getContext('2d');
      context.fillStyle = '#808080';
      context.fillRect(0, 0, 4000, 3000);
      context.drawImage(image, 500, 0, 3000, 3000);
      const file = new File([await canvas.convertToBlob({type: 'image/png'})], name);
      const out = [];
      for (let i = 0; i < 3; ++i) {
        const start = performance.now();
        await korvanStudio.choosePhoto(file);
        out.push({framing: korvanStudio.framingTime, whole: performance.now() - start,
          faces: korvanStudio.photo.faces});
      }
      return out;
    }, bytes, name);
    console.log(`studio, ${name} at 4000 x 3000 (${times[0].faces} faces): default crop median ` +
                `${median(times.map((t) => t.framing)).toFixed(0)} ms (budget 600 ms); with the ` +
                `browser's decoding ${median(times.map((t) => t.whole)).toFixed(0)} ms`);
  }
  await page.focus('#photo-box');
  const previews = [];
  for (const key of ['ArrowRight', 'ArrowDown', '+', 'ArrowLeft', '-', 'ArrowUp'].flatMap((k) => Array(10).fill(k))) {
    await page.keyboard.press(key);
    previews.push(await page.evaluate(() => korvanStudio.previewTime));
  }
  console.log(`studio preview after a move or a zoom (${previews.length}): median ` +
              `${median(previews).toFixed(1)} ms, worst ${Math.max(...previews).toFixed(1)} ms ` +
              `(budget 16 ms)`);
  // Write portrait into the demo pilot: the program's run, from the click to the portrait
  // read back.
  const pilot = fs.readFileSync(path.join(root, 'build/web-cmake/host/web/demo/ACE.CHR')).toString('base64');
  const written = await page.evaluate(async (b64) => {
    await korvanStudio.addPilotFiles([new File([Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))], 'ACE.CHR')]);
    const start = performance.now();
    document.getElementById('write').click();
    while (!document.body.dataset.written) await new Promise((resolve) => setTimeout(resolve, 20));
    return performance.now() - start;
  }, pilot);
  console.log(`studio, Write portrait to the portrait read back: ${written.toFixed(0)} ms`);
  await page.close();
}

// Processor seconds of each process of the browser (from /proc) by process id, and of the
// tab's main thread (the DevTools protocol's TaskDuration).
function processSeconds(groupId) {
  const seconds = new Map();
  for (const pid of fs.readdirSync('/proc').filter((p) => /^\d+$/.test(p))) {
    try {
      const stat = fs.readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      if (Number(fields[2]) !== groupId) continue;  // field 5: process group
      seconds.set(pid, (Number(fields[11]) + Number(fields[12])) / 100);  // utime, stime
    } catch {
      // the process has ended
    }
  }
  return seconds;
}

// What the processes alive at `end` used since `start`: a process that ended meanwhile (the
// last page's renderer) takes nothing back.
function secondsBetween(start, end) {
  let sum = 0;
  for (const [pid, seconds] of end) sum += seconds - (start.get(pid) || 0);
  return sum;
}

async function idleUse(chromium, page, seconds) {
  await page.bringToFront();
  await new Promise((resolve) => setTimeout(resolve, 500));
  const session = await page.createCDPSession();
  await session.send('Performance.enable');
  const task = async () => (await session.send('Performance.getMetrics')).metrics
      .find((m) => m.name === 'TaskDuration').value;
  const task0 = await task(), proc0 = processSeconds(chromium.pid), t0 = Date.now();
  await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
  const task1 = await task(), proc1 = processSeconds(chromium.pid), wall = (Date.now() - t0) / 1000;
  return {tab: (task1 - task0) / wall * 100, browser: secondsBetween(proc0, proc1) / wall * 100};
}

// Keys pressed in the file dialog (F2, which moves to the next window and redraws its frame):
// milliseconds from the key event to the frame that shows it put on the canvas, and to the next
// frame the browser paints.
async function keyLatency(page, count) {
  await page.evaluate(() => {
    window.keyTimes = [];
    // On the window, in the capture phase: before the page's own handler sees the key.
    window.addEventListener('keydown', (e) => {
      const key = {at: performance.now(), event: e.timeStamp, present: 0, paint: 0};
      window.keyTimes.push(key);
      const since = korvanPage.lastPresent;
      const look = () => {
        if (korvanPage.lastPresent > since && korvanPage.lastPresent >= key.at) {
          key.present = korvanPage.lastPresent - key.at;
          requestAnimationFrame((t) => { key.paint = t - key.at; });
        } else {
          setTimeout(look, 0);
        }
      };
      setTimeout(look, 0);
    }, {capture: true});
  });
  for (let i = 0; i < count; ++i) {
    await page.keyboard.press('F2');
    await settle(page);
    await new Promise((resolve) => setTimeout(resolve, 20 + Math.random() * 80));
  }
  return page.evaluate(() => window.keyTimes);
}

// Processor use of a page of its own (the only tab), net of nothing; `after` adds more
// figures from the page.
async function idleOf(chromium, url, seconds, ready = async () => {}, after = async () => ({})) {
  const page = await openPage(chromium.browser);
  await page.goto(url);
  await ready(page);
  const use = await idleUse(chromium, page, seconds);
  Object.assign(use, await after(page));
  await page.close();
  return use;
}

// How often the resting program wakes (its rests end) and presents a frame, a second.
async function countWakes(page) {
  return page.evaluate(async () => {
    const calls = korvanPage.run.page;
    const rest = calls.rest, present = calls.present;
    let wakes = 0, presents = 0;
    calls.rest = (...a) => { ++wakes; return rest(...a); };
    calls.present = (...a) => { ++presents; return present(...a); };
    await new Promise((resolve) => setTimeout(resolve, 5000));
    calls.rest = rest;
    calls.present = present;
    return {wakes: wakes / 5, presents: presents / 5};
  });
}

function ratioLine(what, value, floor) {
  return `${what}: ${(value / floor).toFixed(2)} times its floor`;
}

// The title screen's wait beside its floors: in turns, each round the empty page, the caret
// and the title once, so that all see the same machine; the medians of `rounds`.
async function idleFigures(chromium, server, rounds) {
  const runs = {empty: [], caret: [], title: []};
  for (let i = 0; i < rounds; ++i) {
    runs.empty.push(await idleOf(chromium, server.url + '/empty.html', idleSeconds));
    runs.caret.push(await idleOf(chromium, server.url + '/caret.html', idleSeconds));
    runs.title.push(await idleOf(chromium, server.url + '/index.html#classic', idleSeconds,
        async (page) => {
          await waitForText(page, 'Press any key');
          await settle(page);
        }, countWakes));
  }
  const of = (list) => Object.fromEntries(Object.keys(list[0]).map((key) =>
      [key, median(list.map((use) => use[key]))]));
  const [empty, caret, title] = [of(runs.empty), of(runs.caret), of(runs.title)];
  const load = fs.readFileSync('/proc/loadavg', 'utf8').split(' ').slice(0, 3).join(' ');
  console.log(`waits measured in ${rounds} rounds of ${idleSeconds} s (medians); load ` +
              `average at the end ${load}`);
  console.log(`the title screen's wake-ups: ${title.wakes.toFixed(2)} a second, ` +
              `${title.presents.toFixed(2)} frames put on the canvas a second`);
  for (const [what, use] of [['an empty page', empty], ['a focused input', caret],
    ['the title screen', title]]) {
    console.log(`waiting on ${what} for ${idleSeconds} s: tab ${use.tab.toFixed(3)}% of a ` +
                `core, the whole browser ${use.browser.toFixed(3)}%`);
  }
  const net = (use, key) => Math.max(use[key] - empty[key], 0.001);
  console.log(ratioLine('the title screen\'s wait, net of an empty page (whole browser)',
      net(title, 'browser'), net(caret, 'browser')));
  console.log(ratioLine('the title screen\'s wait, net of an empty page (tab)',
      net(title, 'tab'), net(caret, 'tab')));
}

// The download beside the modules alone, the loads to a usable studio, and the loads to the
// title screen beside their floor, in `turns` turns.
async function loadFigures(chromium, server, turns) {
  const size = sizes();
  console.log(`download: ${size.raw} bytes, ${size.gzip} gzipped, ${size.brotli} with brotli ` +
              `(budget 800 KB with brotli, the face detector included); the WebAssembly modules ` +
              `alone ${size.modules} with brotli`);
  console.log(ratioLine('download with brotli', size.brotli, size.modules));

  for (const [how, url] of [['file', pageUrl], ['http', server.url + '/index.html']]) {
    const ready = [];
    for (let i = 0; i < 5; ++i) ready.push(await loadToStudio(chromium.browser, url));
    console.log(`load to a usable studio (${how}): median ${median(ready).toFixed(0)} ms, ` +
                `worst ${Math.max(...ready).toFixed(0)} ms of ${ready.length} (budget 300 ms)`);
  }
  // The classic view and its floor in turns, so that both see the same machine (other work on
  // it shows in the load average beside the figures).
  const loads = {file: [], http: [], floor: []};
  const load = () => fs.readFileSync('/proc/loadavg', 'utf8').split(' ')[0];
  const loadBefore = load();
  for (let i = 0; i < turns; ++i) {
    loads.floor.push(await loadToTitle(chromium.browser, server.url + '/floor.html'));
    loads.http.push(await loadToTitle(chromium.browser, server.url + '/index.html#classic'));
    loads.file.push(await loadToTitle(chromium.browser, pageUrl + '#classic'));
  }
  for (const [how, times] of Object.entries(loads)) {
    const what = how === 'floor' ? 'fetching and compiling the module alone (http)' :
                                   `load to the title screen (${how})`;
    const at = times.map((t) => t.at);
    console.log(`${what}: median ${median(at).toFixed(0)} ms, ` +
                `worst ${Math.max(...at).toFixed(0)} ms of ${at.length}` +
                (how === 'floor' ? '' : `; its frame painted: median ` +
                 `${median(times.map((t) => t.painted)).toFixed(0)} ms`));
  }
  console.log(`(load average ${loadBefore} before, ${load()} after)`);
  const floor = median(loads.floor.map((t) => t.at));
  console.log(ratioLine('load to the title screen (http)', median(loads.http.map((t) => t.at)), floor));
  console.log(ratioLine('load to the title screen\'s painted frame (http)',
      median(loads.http.map((t) => t.painted)), floor));
}

// Everything the header lists, once.
async function measureAll(chromium) {
  const server = await serve(siteFolder, floorPages);
  await loadFigures(chromium, server, loadTurns);
  await idleFigures(chromium, server, idleRounds);
  await server.close();

  await studioTimes(chromium.browser);

  const page = await openPage(chromium.browser);
  await page.goto(pageUrl + '#classic');
  await waitForText(page, 'Press any key');
  await settle(page);
  await page.keyboard.press('Enter');
  await waitForText(page, 'SELECT FILES');
  await settle(page);
  const use = await idleUse(chromium, page, idleSeconds);
  console.log(`waiting in the file dialog for ${idleSeconds} s: tab ${use.tab.toFixed(2)}% of a ` +
              `core, the whole browser ${use.browser.toFixed(2)}%`);
  const keys = (await keyLatency(page, 40)).filter((k) => k.present > 0);
  const delivery = keys.map((k) => k.at - k.event);
  console.log(`key event made to the page's handler: median ${median(delivery).toFixed(1)} ms`);
  const present = keys.map((k) => k.present), paint = keys.map((k) => k.paint).filter((p) => p);
  console.log(`key to canvas (${keys.length} keys): median ${median(present).toFixed(1)} ms, ` +
              `worst ${Math.max(...present).toFixed(1)} ms; to the next painted frame: median ` +
              `${median(paint).toFixed(1)} ms, worst ${Math.max(...paint).toFixed(1)} ms`);
  await page.close();
}

const chromium = await launch();
try {
  if (idleOnly || loadOnly) {
    const server = await serve(siteFolder, floorPages);
    if (idleOnly) await idleFigures(chromium, server, idleRounds);
    if (loadOnly) await loadFigures(chromium, server, loadTurns);
    await server.close();
  } else {
    await measureAll(chromium);
  }
} finally {
  await chromium.close();
}
