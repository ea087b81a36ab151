// The studio's "Write portrait" in headless Chromium, from the click to the portrait read back:
// the whole, and its parts (up to the hidden run's start, the module's start, the program's run,
// and what follows: the downloads, the earlier version kept and the portrait read back). A
// photo (python3-skimage's astronaut) and the demo's pilot ACE.CHR added as a file, written
// `runs` times in a row, with and without see-through black. Run after `make web` and
// tests/web/run.sh (which installs puppeteer-core):  node bench/web/write.mjs [runs]
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';

import {launch, openPage, pageUrl, root} from '../../tests/web/browser.mjs';

const runs = Number(process.argv[2] || 7);
const astronaut = '/usr/lib/python3/dist-packages/skimage/data/astronaut.png';

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

// One write, timed inside the page: the click, the hidden run's start (runHidden called), the
// program's start (its drive filled), the run's end, and the portrait read back.
async function timedWrite(tab) {
  return tab.evaluate(() => new Promise((resolve, reject) => {
    const marks = {};
    const runHidden = korvanPage.runHidden;
    korvanPage.runHidden = (fill, respond) => {
      marks.hidden = performance.now();
      return runHidden((m, root) => {
        marks.started = performance.now();
        return fill(m, root);
      }, respond).then((result) => {
        marks.ended = performance.now();
        return result;
      });
    };
    const count = +document.body.dataset.written || 0;
    const notice = document.getElementById('studio-notice');
    const observer = new MutationObserver(() => {
      if (notice.textContent.includes('Nothing was written')) {
        observer.disconnect();
        reject(new Error(notice.textContent));
      } else if ((+document.body.dataset.written || 0) > count) {
        observer.disconnect();
        const done = performance.now();
        korvanPage.runHidden = runHidden;
        resolve({
          whole: done - marks.click,
          before: marks.hidden - marks.click,
          start: marks.started - marks.hidden,
          run: marks.ended - marks.started,
          after: done - marks.ended,
        });
      }
    });
    observer.observe(document.body, {attributes: true, attributeFilter: ['data-written']});
    observer.observe(notice, {childList: true, characterData: true, subtree: true});
    marks.click = performance.now();
    document.getElementById('write').click();
  }));
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'korvan-write-bench-'));
execFileSync('python3', [path.join(root, 'tools/make-demo.py'), path.join(work, 'demo')],
    {stdio: 'ignore'});
const chromium = await launch();
try {
  const tab = await openPage(chromium.browser);
  await tab.goto(pageUrl);
  await tab.waitForFunction(() => document.body.dataset.studio === 'ready', {timeout: 20000});
  const [pilots] = await Promise.all([tab.waitForFileChooser(), tab.click('#add-pilots')]);
  await pilots.accept([path.join(work, 'demo/ACE.CHR')]);
  const [photo] = await Promise.all([tab.waitForFileChooser(), tab.click('#choose-photo')]);
  await photo.accept([astronaut]);
  await tab.waitForFunction(() => korvanStudio.photo && !document.getElementById('write').disabled,
      {timeout: 20000});
  await tab.evaluate(() => korvanPage.programReady());
  for (const seeThrough of [false, true]) {
    if (seeThrough) await tab.click('#see-through');
    const times = [];
    for (let i = 0; i < runs; ++i) times.push(await timedWrite(tab));
    const parts = (values) => Object.keys(values[0]).map((part) =>
      `${part} ${median(values.map((t) => t[part])).toFixed(0)}`).join(', ');
    console.log(`Write portrait${seeThrough ? ', see-through black' : ''} (ms): first: ` +
                `${parts([times[0]])}; medians of ${runs}: ${parts(times)}`);
  }
} finally {
  await chromium.close();
  fs.rmSync(work, {recursive: true, force: true});
}
