// The portrait studio on the page in headless Chromium: found by the names its controls carry,
// driven by mouse, keyboard and touch, and "Write portrait" checked against the pilot the
// program writes natively from the same picture, and against its own preview.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';

import {launch, openPage, pageUrl, press, root, serve, settle, siteFolder, waitForText} from './browser.mjs';

const astronaut = '/usr/lib/python3/dist-packages/skimage/data/astronaut.png';
const coffee = '/usr/lib/python3/dist-packages/skimage/data/coffee.png';

function nativeKorvan() {
  for (const build of [process.env.KORVAN_BINARY, 'build/dev/host/korvan', 'build/release/host/korvan']) {
    if (build && fs.existsSync(path.resolve(root, build))) return path.resolve(root, build);
  }
  throw new Error('no native korvan built (make build-dev)');
}

let chromium, work, pilot;
before(async () => {
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'korvan-studio-'));
  execFileSync('python3', [path.join(root, 'tools/make-demo.py'), path.join(work, 'demo')],
      {stdio: 'ignore'});
  pilot = fs.readFileSync(path.join(work, 'demo/ACE.CHR'));
  // Pilots the studio shows and refuses: too short, and of another tournament.
  fs.writeFileSync(path.join(work, 'SHORT.CHR'), pilot.subarray(0, 1000));
  const other = Buffer.from(pilot);
  other[1560] = 1;
  fs.writeFileSync(path.join(work, 'OTHER.CHR'), other);
  fs.writeFileSync(path.join(work, 'ACE.CHR'), pilot);
  fs.writeFileSync(path.join(work, 'broken.png'), Buffer.from('not a picture at all'));
  chromium = await launch();
});
after(async () => {
  if (chromium) await chromium.close();
  fs.rmSync(work, {recursive: true, force: true});
});

async function openStudio(options) {
  const page = await openPage(chromium.browser, options);
  await page.goto(pageUrl);
  await page.waitForFunction(() => document.body.dataset.studio === 'ready', {timeout: 20000});
  return page;
}

// The control of that accessible name.
function control(page, name) {
  return page.waitForSelector(`aria/${name}`, {timeout: 5000});
}

async function choose(page, button, files) {
  const [chooser] = await Promise.all([page.waitForFileChooser(), (await control(page, button)).click()]);
  await chooser.accept(files);
}

async function withPhoto(page, file = astronaut) {
  const before = await page.evaluate(() => korvanStudio.photo && korvanStudio.photo.width);
  await choose(page, 'Choose photo…', [file]);
  await page.waitForFunction((b) => korvanStudio.photo && korvanStudio.photo.width !== b,
      {timeout: 20000}, before);
}

// A PNG photo drawn in the page: width x height of grey with the astronaut at each
// [x, y, side] of `places`.
async function astronauts(page, width, height, places) {
  const b64 = await page.evaluate(async (b64, width, height, places) => {
    const image = await createImageBitmap(new Blob([Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))]));
    const canvas = new OffscreenCanvas(width, height);
    const context = canvas.getContext('2d');
    context.fillStyle = '#808080';
    context.fillRect(0, 0, width, height);
    for (const [x, y, side] of places) context.drawImage(image, x, y, side, side);
    const bytes = new Uint8Array(await (await canvas.convertToBlob({type: 'image/png'})).arrayBuffer());
    let text = '';
    for (const b of bytes) text += String.fromCharCode(b);
    return btoa(text);
  }, fs.readFileSync(astronaut).toString('base64'), width, height, places);
  return Buffer.from(b64, 'base64');
}

const crop = (page) => page.evaluate(() => korvanStudio.crop);

// Page coordinates of a photo point, and the screen pixels of a photo pixel.
async function photoGeometry(page) {
  return page.evaluate(() => {
    const r = document.getElementById('photo').getBoundingClientRect();
    return {left: r.left, top: r.top, scale: r.width / korvanStudio.photo.width};
  });
}
function at(geometry, x, y) {
  return {x: geometry.left + x * geometry.scale, y: geometry.top + y * geometry.scale};
}

async function writeAndWait(page) {
  const count = await page.evaluate(() => +document.body.dataset.written || 0);
  await (await control(page, 'Write portrait')).click();
  await page.waitForFunction((c) => (+document.body.dataset.written || 0) > c ||
      document.getElementById('studio-notice').textContent.includes('Nothing was written'),
  {timeout: 60000}, count);
  const failed = await page.$eval('#studio-notice', (e) => e.textContent);
  assert.ok(!failed.includes('Nothing was written'), failed);
}

// The downloads offered after writing, in their order: name and bytes.
async function offered(page) {
  const files = await page.$$eval('#result-files a', async (links) => {
    const out = [];
    for (const a of links) {
      const bytes = new Uint8Array(await (await fetch(a.href)).arrayBuffer());
      let text = '';
      for (const b of bytes) text += String.fromCharCode(b);
      out.push([a.download, a.textContent, btoa(text)]);
    }
    return out;
  });
  return files.map(([name, text, b64]) => ({name, text, bytes: Buffer.from(b64, 'base64')}));
}

// The earlier versions listed for the chosen pilot, newest first: the download's name and bytes.
async function versions(page) {
  const files = await page.$$eval('#versions a', async (links) => {
    const out = [];
    for (const a of links) {
      const bytes = new Uint8Array(await (await fetch(a.href)).arrayBuffer());
      let text = '';
      for (const b of bytes) text += String.fromCharCode(b);
      out.push([a.download, btoa(text)]);
    }
    return out;
  });
  return files.map(([name, b64]) => ({name, bytes: Buffer.from(b64, 'base64')}));
}

async function restore(page, number) {
  const count = await page.evaluate(() => +document.body.dataset.restored || 0);
  await (await control(page, 'Restore ' + number)).click();
  await page.waitForFunction((c) => (+document.body.dataset.restored || 0) > c, {}, count);
}

describe('the studio', () => {
  test('opens first; "Classic program" and #classic reach the program, and back', async () => {
    const page = await openStudio();
    for (const name of ['Choose photo…', 'Add pilot files…', 'Write portrait', 'Classic program']) {
      assert.ok(await control(page, name), name);
    }
    assert.equal(await page.$eval('#classic-view', (e) => e.hidden), true);
    await (await control(page, 'Classic program')).click();
    await waitForText(page, 'Press any key');
    assert.equal(await page.evaluate(() => location.hash), '#classic');
    // The screen has the keys with no click on it.
    assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
    await settle(page);
    await press(page, 'Enter');
    await waitForText(page, 'SELECT FILES');
    await (await control(page, 'Portrait studio')).click();
    await page.waitForFunction(() => !document.getElementById('studio').hidden);
    await page.close();
  });

  test('from #classic, pilots and a photo handed over the moment the studio shows wait for its start',
      async () => {
    const page = await openPage(chromium.browser);
    const errors = [];
    page.on('pageerror', (e) => errors.push(e.message));
    await page.goto(pageUrl + '#classic');
    await waitForText(page, 'Press any key');
    assert.notEqual(await page.evaluate(() => document.body.dataset.studio), 'ready');
    // As a drop would, in the very moment the view is shown.
    const pilot = fs.readFileSync(path.join(work, 'ACE.CHR')).toString('base64');
    const photo = fs.readFileSync(astronaut).toString('base64');
    await page.evaluate((pilot, photo) => {
      const file = (b64, name) => new File([Uint8Array.from(atob(b64), (c) => c.charCodeAt(0))], name);
      document.getElementById('to-studio').click();
      return Promise.all([korvanStudio.addPilotFiles([file(pilot, 'ACE.CHR')]),
        korvanStudio.choosePhoto(file(photo, 'astronaut.png'))]);
    }, pilot, photo);
    await control(page, 'ACE.CHR');
    await page.waitForFunction(() => korvanStudio.photo && korvanStudio.photo.faces > 0, {timeout: 20000});
    assert.deepEqual(errors, []);
    await page.close();
  });

  test('pilots listed by file name with their portraits; those without one refused with the reason',
      async () => {
    const page = await openStudio();
    await choose(page, 'Add pilot files…', ['ACE.CHR', 'SHORT.CHR', 'OTHER.CHR'].map((n) => path.join(work, n)));
    await control(page, 'ACE.CHR');
    const listed = await page.$$eval('#pilots li', (items) => items.map((li) => ({
      name: li.querySelector('button').textContent,
      disabled: li.querySelector('button').disabled,
      why: (li.querySelector('.why') || {}).textContent || '',
    })));
    assert.deepEqual(listed.map((p) => [p.name, p.disabled]),
        [['ACE.CHR', false], ['OTHER.CHR', true], ['SHORT.CHR', true]]);
    assert.match(listed[1].why, /another tournament/);
    assert.match(listed[2].why, /too short/);
    // Nothing to write without a photo.
    assert.equal(await page.$eval('#write', (e) => e.disabled), true);
    await page.close();
  });

  test('a studio longer than a phone\'s window is painted down to its end', async () => {
    const page = await openStudio({width: 390, height: 844});
    await choose(page, 'Add pilot files…', [path.join(work, 'ACE.CHR')]);
    await withPhoto(page);
    const reach = await page.evaluate(() => {
      scrollTo(0, document.documentElement.scrollHeight);
      return {studio: document.getElementById('studio').getBoundingClientRect().bottom + scrollY,
        page: document.documentElement.scrollHeight, window: innerHeight};
    });
    assert.ok(reach.page > reach.window, JSON.stringify(reach));
    // Whatever of the page lies below the studio's box shows the classic screen's black.
    assert.ok(reach.studio >= reach.page, JSON.stringify(reach));
    await page.close();
  });

  test('a photo with a face: the crop starts on it; no face: the centre, and the user is told',
      async () => {
    const page = await openStudio();
    await withPhoto(page);
    const face = await crop(page);
    assert.match(await page.$eval('#face-status', (e) => e.textContent), /Face 1 of 1/);
    // The astronaut's face lies about x 180..290, y 80..200 of the 512 x 512 photo.
    assert.ok(face.x < 180 && face.x + face.width > 290 && face.y < 80 && face.y + face.height > 200,
        JSON.stringify(face));
    assert.ok(face.width < 300, 'framed on the face, not the whole photo');
    await withPhoto(page, coffee);
    const centre = await crop(page);
    const photo = await page.evaluate(() => korvanStudio.photo);
    assert.equal(photo.faces, 0);
    assert.match(await page.$eval('#face-status', (e) => e.textContent), /No face found/);
    assert.ok(Math.abs(centre.x * 2 + centre.width - photo.width) <= 1, JSON.stringify(centre));
    assert.ok(centre.height === photo.height || centre.width === photo.width);
    // A broken file: said plainly, and the photo before stays.
    await choose(page, 'Choose photo…', [path.join(work, 'broken.png')]);
    await page.waitForFunction(() =>
      document.getElementById('studio-notice').textContent.includes('Cannot use broken.png'));
    assert.deepEqual(await crop(page), centre);
    // A good photo after it: the notice about the broken one goes.
    await withPhoto(page);
    assert.equal(await page.$eval('#studio-notice', (e) => e.classList.contains('shown')), false);
    await page.close();
  });

  test('several faces: the largest first, "Next face" the others in turn', async () => {
    const page = await openStudio();
    // The astronaut twice, the second smaller, side by side.
    const two = path.join(work, 'two.png');
    fs.writeFileSync(two, await astronauts(page, 1000, 500, [[0, 0, 500], [540, 40, 420]]));
    await withPhoto(page, two);
    const faces = (await page.evaluate(() => korvanStudio.photo)).faces;
    assert.ok(faces >= 2, `${faces} faces`);
    const centre = async () => {
      const c = await crop(page);
      return c.x + c.width / 2;
    };
    assert.ok(await centre() < 500, 'the larger face first');
    const seen = [];
    for (let n = 2; n <= faces; ++n) {
      await (await control(page, 'Next face')).click();
      assert.match(await page.$eval('#face-status', (e) => e.textContent), new RegExp(`Face ${n} of ${faces}`));
      seen.push(await centre());
    }
    assert.ok(seen.some((x) => x > 540), 'the smaller face among the others: ' + seen);
    await (await control(page, 'Next face')).click();
    assert.ok(await centre() < 500, 'and round again');
    await page.close();
  });

  test('keys move the crop by one photo pixel, ten with Shift, and + and - zoom', async () => {
    const page = await openStudio();
    await withPhoto(page);
    const cases = [
      ['ArrowRight', [], (a, b) => b.x === a.x + 1 && b.y === a.y && b.width === a.width],
      ['ArrowLeft', [], (a, b) => b.x === a.x - 1 && b.y === a.y],
      ['ArrowDown', ['Shift'], (a, b) => b.y === a.y + 10 && b.x === a.x],
      ['ArrowUp', ['Shift'], (a, b) => b.y === a.y - 10],
      ['+', [], (a, b) => b.width < a.width],
      ['-', [], (a, b) => b.width > a.width],
    ];
    await page.focus('#photo-box');
    for (const [key, modifiers, holds] of cases) {
      const before = await crop(page);
      for (const m of modifiers) await page.keyboard.down(m);
      await page.keyboard.press(key);
      for (const m of modifiers) await page.keyboard.up(m);
      const after = await crop(page);
      assert.ok(holds(before, after), `${modifiers.join('+')} ${key}: ${JSON.stringify([before, after])}`);
      assert.equal(after.height, Math.round(after.width * 324 / 355), 'the portrait\'s shape kept');
    }
    // Held against the photo's edge, the crop stays inside it.
    await page.keyboard.down('Shift');
    for (let i = 0; i < 30; ++i) await page.keyboard.press('ArrowLeft');
    await page.keyboard.up('Shift');
    assert.equal((await crop(page)).x, 0);
    await page.close();
  });

  test('the mouse drags the crop and its corner, the wheel and the slider zoom', async () => {
    const page = await openStudio();
    await withPhoto(page);
    const g = await photoGeometry(page);
    let c = await crop(page);
    // A drag from inside the crop moves it by as many photo pixels.
    const from = at(g, c.x + c.width / 2, c.y + c.height / 2);
    await page.mouse.move(from.x, from.y);
    await page.mouse.down();
    await page.mouse.move(from.x + 40 * g.scale, from.y + 20 * g.scale, {steps: 4});
    await page.mouse.up();
    let moved = await crop(page);
    assert.ok(Math.abs(moved.x - c.x - 40) <= 1 && Math.abs(moved.y - c.y - 20) <= 1,
        JSON.stringify([c, moved]));
    assert.equal(moved.width, c.width);
    // The bottom-right corner dragged outwards: larger, the top-left corner where it was.
    c = moved;
    const corner = await page.$eval('#crop .corner[data-corner="2"]', (e) => {
      const r = e.getBoundingClientRect();
      return {x: r.left + r.width / 2, y: r.top + r.height / 2};
    });
    await page.mouse.move(corner.x, corner.y);
    await page.mouse.down();
    await page.mouse.move(corner.x + 30 * g.scale, corner.y + 30 * g.scale, {steps: 4});
    await page.mouse.up();
    moved = await crop(page);
    assert.ok(moved.width > c.width + 20, JSON.stringify([c, moved]));
    assert.ok(Math.abs(moved.x - c.x) <= 1 && Math.abs(moved.y - c.y) <= 1, JSON.stringify([c, moved]));
    // The wheel towards the user zooms out (a larger crop), away zooms in.
    c = moved;
    const middle = at(g, c.x + c.width / 2, c.y + c.height / 2);
    await page.mouse.move(middle.x, middle.y);
    await page.mouse.wheel({deltaY: -200});
    await page.waitForFunction((w) => korvanStudio.crop.width < w, {}, c.width);
    await page.mouse.wheel({deltaY: 400});
    await page.waitForFunction((w) => korvanStudio.crop.width > w, {}, c.width);
    // The slider zooms in to the right, as on a camera: at its right end the smallest crop,
    // at its left end the largest, the whole height of this square photo.
    const slide = (to) => page.$eval('#zoom', (e, to) => {
      e.value = e[to];
      e.dispatchEvent(new Event('input'));
    }, to);
    await slide('max');
    assert.equal((await crop(page)).width, 18);
    await slide('min');
    c = await crop(page);
    assert.equal(c.height > c.width ? c.height : c.width, 512);
    await page.close();
  });

  test('touch: one finger drags the crop, two pinch it', async () => {
    const page = await openStudio({width: 390, height: 844});
    await withPhoto(page);
    const session = await page.createCDPSession();
    const touch = (type, points) => session.send('Input.dispatchTouchEvent', {
      type, touchPoints: points.map(([x, y], id) => ({x, y, id})),
    });
    const g = await photoGeometry(page);
    let c = await crop(page);
    const m = at(g, c.x + c.width / 2, c.y + c.height / 2);
    await touch('touchStart', [[m.x, m.y]]);
    for (let i = 1; i <= 4; ++i) await touch('touchMove', [[m.x + i * 5 * g.scale, m.y]]);
    await touch('touchEnd', []);
    const moved = await crop(page);
    assert.ok(Math.abs(moved.x - c.x - 20) <= 2 && Math.abs(moved.y - c.y) <= 1,
        JSON.stringify([c, moved]));
    // Fingers apart: zoomed in (a smaller crop).
    c = moved;
    const p = at(g, c.x + c.width / 2, c.y + c.height / 2);
    await touch('touchStart', [[p.x - 10, p.y], [p.x + 10, p.y]]);
    for (let i = 1; i <= 5; ++i) await touch('touchMove', [[p.x - 10 - i * 6, p.y], [p.x + 10 + i * 6, p.y]]);
    await touch('touchEnd', []);
    const pinched = await crop(page);
    assert.ok(pinched.width < c.width * 0.6, JSON.stringify([c, pinched]));
    await page.close();
  });

  test('Write portrait: the pilot first under its own name, then its backup; the portrait read back ' +
       'is the preview, and the pilot is the one the program writes natively from that picture',
  async () => {
    const page = await openStudio();
    await choose(page, 'Add pilot files…', [path.join(work, 'ACE.CHR')]);
    await withPhoto(page);
    for (const seeThrough of [false, true]) {
      if (seeThrough) await (await control(page, 'See-through black')).click();
      await writeAndWait(page);
      const files = await offered(page);
      assert.deepEqual(files.map((f) => [f.name, f.text]), [['ACE.CHR', 'ACE.CHR'], ['ACE.BAK', 'ACE.BAK']]);
      assert.match(await page.$eval('#result-files li', (e) => e.textContent),
          /into your game folder.*rename a repeated download/);
      const preview = await page.evaluate(() => korvanStudio.preview);
      assert.deepEqual(await page.evaluate(() => korvanStudio.readBack), preview);
      assert.equal(preview.includes(0), seeThrough, 'see-through pixels only when asked for');
      // The first run's backup is the pilot as it was; the second's, the first run's pilot.
      if (!seeThrough) assert.ok(files[1].bytes.equals(pilot), 'the backup holds the old pilot');
      // The same picture through the program natively, its frame where it starts.
      const gif = await page.evaluate(() => {
        const c = korvanStudio.crop;
        return korvanStudio.gif(c.x, c.y, c.width, document.getElementById('see-through').checked);
      });
      const dir = fs.mkdtempSync(path.join(work, 'native-'));
      fs.writeFileSync(path.join(dir, 'ACE.CHR'), files[1].bytes);
      fs.writeFileSync(path.join(dir, 'PORTRAIT.GIF'), Buffer.from(gif));
      execFileSync(nativeKorvan(), ['put', 'PORTRAIT.GIF', 'ACE.CHR', '--at', '0,0',
        '--black', seeThrough ? 'transparent' : 'opaque'], {cwd: dir, stdio: 'ignore'});
      assert.ok(fs.readFileSync(path.join(dir, 'ACE.CHR')).equals(files[0].bytes),
          'the page\'s pilot equals the native one');
    }
    // The list shows the pilot's new portrait.
    assert.deepEqual(await page.evaluate(() => korvanStudio.current), await page.evaluate(() => korvanStudio.readBack));
    // Every version before a write kept, newest first; the original restored byte for byte,
    // and the version it replaces kept in turn.
    const first = (await offered(page))[1].bytes;
    let kept = await versions(page);
    assert.deepEqual(kept.map((v) => v.name), ['ACE-2.CHR', 'ACE-1.CHR']);
    assert.ok(kept[1].bytes.equals(pilot) && kept[0].bytes.equals(first));
    const current = (await offered(page))[0].bytes;
    await restore(page, 1);
    const restored = await offered(page);
    assert.deepEqual(restored.map((f) => f.name), ['ACE.CHR']);
    assert.ok(restored[0].bytes.equals(pilot), 'the original back, byte for byte');
    kept = await versions(page);
    assert.deepEqual(kept.map((v) => v.name), ['ACE-3.CHR', 'ACE-2.CHR', 'ACE-1.CHR']);
    assert.ok(kept[0].bytes.equals(current));
    await page.close();
  });

  test('the page finds the same faces and makes the same portrait as the desktop build, byte for ' +
       'byte: faces, a distant face of the closer look, and none', async () => {
    const page = await openStudio();
    await choose(page, 'Add pilot files…', [path.join(work, 'ACE.CHR')]);
    // The distant shot: the astronaut shrunk into a photo of 2048 x 1536, her face a 30th of it.
    const distant = path.join(work, 'distant.png');
    fs.writeFileSync(distant, await astronauts(page, 2048, 1536, [[600, 500, 390]]));
    // Photos no longer than the studio works on, which both decode alike: PNG, and JPEG
    // through the same library.
    const julia = '/usr/share/doc/opencv-doc/opencv4/html/julia_facedetect_sample.jpg';
    for (const [file, faces] of [[astronaut, 1], [julia, 1], [distant, 1], [coffee, 0]]) {
      const name = path.basename(file);
      await withPhoto(page, file);
      assert.equal((await page.evaluate(() => korvanStudio.photo)).faces, faces, name);
      const c = await crop(page);
      await writeAndWait(page);
      const [written, before] = await offered(page);
      // The desktop build on the same photo and the same pilot, with its own default crop.
      const dir = fs.mkdtempSync(path.join(work, 'desktop-'));
      fs.writeFileSync(path.join(dir, 'ACE.CHR'), before.bytes);
      fs.copyFileSync(file, path.join(dir, name));
      const told = execFileSync(nativeKorvan(), ['put', name, 'ACE.CHR'], {cwd: dir}).toString();
      assert.ok(told.includes(`(--crop ${c.x},${c.y},${c.width}).`), `${name}: ${told} ${JSON.stringify(c)}`);
      assert.ok(fs.readFileSync(path.join(dir, 'ACE.CHR')).equals(written.bytes),
          `${name}: the page's pilot equals the desktop's`);
    }
    await page.close();
  });

  test('Write portrait into a game folder that holds a backup already: the old backup kept as an ' +
       'earlier version before it is replaced', async () => {
    const server = await serve(siteFolder);
    const page = await openPage(chromium.browser);
    try {
      await page.goto(server.url + '/index.html');
      await page.waitForFunction(() => document.body.dataset.studio === 'ready', {timeout: 20000});
      // The backup of an earlier run elsewhere: an older pilot than the one beside it.
      const older = Buffer.from(pilot);
      older[100] ^= 0x55;
      await page.evaluate(async (files) => {
        const top = await navigator.storage.getDirectory();
        for (const [name, b64] of files) {
          const writable = await (await top.getFileHandle(name, {create: true})).createWritable();
          await writable.write(Uint8Array.from(atob(b64), (c) => c.charCodeAt(0)));
          await writable.close();
        }
        await korvanStudio.useFolder(top);
      }, [['ACE.CHR', pilot.toString('base64')], ['ACE.BAK', older.toString('base64')]]);
      await withPhoto(page);
      await writeAndWait(page);
      const kept = await versions(page);
      // Newest first: the pilot as it was, then the old backup, the oldest known.
      assert.deepEqual(kept.map((v) => v.name), ['ACE-2.CHR', 'ACE-1.CHR']);
      assert.ok(kept[0].bytes.equals(pilot));
      assert.ok(kept[1].bytes.equals(older), 'the replaced backup is kept');
    } finally {
      await page.evaluate(async () => {
        const top = await navigator.storage.getDirectory();
        for await (const [name] of top.entries()) await top.removeEntry(name);
        indexedDB.deleteDatabase('korvan-history');
      }).catch(() => {});
      await page.close();
      await server.close();
    }
  });

  test('Write portrait into an opened game folder: the pilot and its backup written there, ' +
       'from the pilot as the folder holds it then, its earlier versions kept over a reload',
      async () => {
    const server = await serve(siteFolder);
    const page = await openPage(chromium.browser);
    try {
      await page.goto(server.url + '/index.html');
      await page.waitForFunction(() => document.body.dataset.studio === 'ready', {timeout: 20000});
      await page.evaluate(async (b64) => {
        const top = await navigator.storage.getDirectory();
        const writable = await (await top.getFileHandle('ACE.CHR', {create: true})).createWritable();
        await writable.write(Uint8Array.from(atob(b64), (c) => c.charCodeAt(0)));
        await writable.close();
        await korvanStudio.useFolder(top);
      }, pilot.toString('base64'));
      // The game changes the pilot after the studio listed it: that version is the one kept.
      const changed = Buffer.from(pilot);
      changed[100] ^= 0xFF;
      await page.evaluate(async (b64) => {
        const top = await navigator.storage.getDirectory();
        const writable = await (await top.getFileHandle('ACE.CHR')).createWritable();
        await writable.write(Uint8Array.from(atob(b64), (c) => c.charCodeAt(0)));
        await writable.close();
      }, changed.toString('base64'));
      await withPhoto(page);
      await writeAndWait(page);
      assert.equal(await page.$$eval('#result-files a', (links) => links.length), 0, 'no downloads');
      const folder = await page.evaluate(async () => {
        const out = {};
        for await (const [name, entry] of (await navigator.storage.getDirectory()).entries()) {
          out[name] = Array.from(new Uint8Array(await (await entry.getFile()).arrayBuffer()));
        }
        return out;
      });
      assert.deepEqual(Object.keys(folder).sort(), ['ACE.BAK', 'ACE.CHR']);
      assert.ok(Buffer.from(folder['ACE.BAK']).equals(changed), 'the backup holds the pilot as it was');
      assert.equal(Buffer.from(folder['ACE.CHR'])[100], changed[100], 'the game\'s change kept');
      // The folder's earlier versions are still there after a reload, and the original goes
      // back into the folder.
      await page.reload();
      await page.waitForFunction(() => document.body.dataset.studio === 'ready', {timeout: 20000});
      await page.evaluate(async () => korvanStudio.useFolder(await navigator.storage.getDirectory()));
      const kept = await versions(page);
      assert.deepEqual(kept.map((v) => v.name), ['ACE-1.CHR']);
      assert.ok(kept[0].bytes.equals(changed));
      await restore(page, 1);
      const back = await page.evaluate(async () => {
        const top = await navigator.storage.getDirectory();
        const file = await (await top.getFileHandle('ACE.CHR')).getFile();
        return Array.from(new Uint8Array(await file.arrayBuffer()));
      });
      assert.ok(Buffer.from(back).equals(changed), 'the original back in the folder');
    } finally {
      await page.close();
      await server.close();
    }
  });

  test('A hidden run the page cannot answer ends by itself, on the screen it stopped at, and the ' +
       'next Write portrait still writes', async () => {
    const page = await openStudio();
    await page.evaluate(() => korvanPage.programReady());
    const cases = [
      // The title screen's key never given: the run's patience ends it.
      {answer: 'none', status: 3},
      {answer: 'a key with no name', status: 1},
      {answer: 'a failure', status: 1},
    ];
    for (const c of cases) {
      const ended = await page.evaluate(async (answer) => {
        const answers = {
          'none': () => [],
          'a key with no name': () => ['NoSuchKey'],
          'a failure': () => { throw new Error('no answer'); },
        };
        const {status, rows} = await korvanPage.runHidden(() => {}, answers[answer]);
        return {status, rows};
      }, c.answer);
      assert.equal(ended.status, c.status, c.answer);
      assert.match(ended.rows, /Press any key to continue/, c.answer);
    }
    await choose(page, 'Add pilot files…', [path.join(work, 'ACE.CHR')]);
    await withPhoto(page);
    await writeAndWait(page);
    assert.deepEqual(await page.evaluate(() => korvanStudio.readBack),
        await page.evaluate(() => korvanStudio.preview));
    await page.close();
  });
});
