// The text cursor on the page in headless Chromium: it blinks at the adapter's rate by itself
// while the program rests, sits on its cell however the page is laid out, and goes, its blink
// with it, when the program hides it or the view changes.
import assert from 'node:assert/strict';
import {after, before, describe, test} from 'node:test';

import {launch, openPage, pageUrl, press, settle, waitForText} from './browser.mjs';

let chromium;
before(async () => {
  chromium = await launch();
});
after(async () => {
  if (chromium) await chromium.close();
});

async function title(options) {
  const page = await openPage(chromium.browser, options);
  await page.goto(pageUrl + '#classic');
  await waitForText(page, 'Press any key');
  await settle(page);
  return page;
}

// Animations that run: one of an element not shown would cost the page's thread every frame.
function running(page) {
  return page.evaluate(() => document.getAnimations().filter((a) => a.playState === 'running').length);
}

// The cursor's box against the screen's, in text cells (column, row) and scan lines.
function cursorPlace(page) {
  return page.evaluate(() => {
    const cursor = document.getElementById('cursor');
    if (cursor.hidden || cursor.getClientRects().length === 0) return null;
    const c = cursor.getBoundingClientRect();
    const s = document.getElementById('screen').getBoundingClientRect();
    const line = s.height / 400;
    return {
      column: (c.left - s.left) / (s.width / 80), row: Math.floor((c.top - s.top) / line / 16),
      first: (c.top - s.top) / line % 16, lines: c.height / line, cells: c.width / (s.width / 80),
      colour: getComputedStyle(cursor).backgroundColor,
    };
  });
}

function near(actual, expected, what) {
  assert.ok(Math.abs(actual - expected) < 0.05, `${what}: ${actual}, not ${expected}`);
}

describe('the text cursor', () => {
  test('blinks at the adapter\'s rate while the program neither wakes nor draws for it',
      async () => {
    const page = await title();
    const seen = await page.evaluate(async () => {
      // Past the short rests that follow the program's last change of the screen.
      await new Promise((resolve) => setTimeout(resolve, 500));
      const calls = korvanPage.run.page;
      const rest = calls.rest, present = calls.present;
      let rests = 0, presents = 0;
      calls.rest = (...a) => { ++rests; return rest(...a); };
      calls.present = (...a) => { ++presents; return present(...a); };
      // When the cursor's look changes, over 2 seconds.
      const cursor = document.getElementById('cursor');
      const changes = [];
      let shown = getComputedStyle(cursor).opacity;
      const start = performance.now();
      while (performance.now() - start < 2000) {
        await new Promise((resolve) => setTimeout(resolve, 4));
        const now = getComputedStyle(cursor).opacity;
        if (now !== shown) changes.push(performance.now());
        shown = now;
      }
      calls.rest = rest;
      calls.present = present;
      return {rests, presents, changes};
    });
    assert.equal(seen.presents, 0, 'no frame is sent for the blink');
    assert.ok(seen.rests <= 3, `the program woke ${seen.rests} times in 2 s`);
    // 70 frames a second, a change every 8: 17.5 changes in 2 s, 114 ms apart.
    assert.ok(seen.changes.length >= 15 && seen.changes.length <= 19,
        `${seen.changes.length} changes in 2 s`);
    const gaps = seen.changes.slice(1).map((t, i) => t - seen.changes[i]).sort((a, b) => a - b);
    const median = gaps[Math.floor(gaps.length / 2)];
    assert.ok(Math.abs(median - 8000 / 70) < 10, `the blink's half period is ${median} ms`);
    await page.close();
  });

  test('sits on its cell in the cell\'s colour as the page is laid out anew; its blink stops ' +
       'behind the studio and with the program\'s cursor', async () => {
    const page = await title({width: 1024, height: 800});
    // The title leaves it under "Press any key", at the start of the 7th row: the lines 6..7
    // of 8, as the VGA shows them 13..14 of 16, in light grey.
    const want = {column: 0, row: 6, first: 13, lines: 2, cells: 1};
    for (const [width, height] of [[1024, 800], [517, 903], [1600, 640]]) {
      await page.setViewport({width, height});
      // The page lays itself out anew on the resize, before the next frames.
      await page.evaluate(() => new Promise((resolve) =>
          requestAnimationFrame(() => requestAnimationFrame(resolve))));
      const place = await cursorPlace(page);
      assert.ok(place, `${width} x ${height}: the cursor shows`);
      for (const key of Object.keys(want)) near(place[key], want[key], `${width} x ${height}, ${key}`);
      assert.equal(place.colour, 'rgb(170, 170, 170)');
    }
    assert.equal(await running(page), 1, 'the blink');
    await page.evaluate(() => { location.hash = ''; });
    await page.waitForFunction(() => document.body.dataset.view === 'studio');
    assert.equal(await running(page), 0, 'nothing blinks behind the studio');
    await page.evaluate(() => { location.hash = '#classic'; });
    await page.waitForFunction(() => document.body.dataset.view === 'classic');
    assert.equal(await running(page), 1, 'the blink again');
    await page.focus('#screen');
    await press(page, 'Enter');
    await waitForText(page, 'SELECT FILES');
    await settle(page);
    assert.equal(await cursorPlace(page), null, 'the file dialog hides the cursor');
    assert.equal(await running(page), 0, 'and stops its blink');
    await page.close();
  });
});
