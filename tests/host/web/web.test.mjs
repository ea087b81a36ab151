// The web page in headless Chromium: the demo job from the title to "Done." by keyboard, the
// screens compared with golden pictures, the pilot file offered for download compared with
// the one the headless host writes from the same keys, and the page's own keys and files.
// KORVAN_UPDATE_GOLDEN=1 writes the golden pictures anew from this run.
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {after, before, describe, test} from 'node:test';

import {launch, openPage, pageUrl, press, root, screenText, serve, settle, siteFolder, type, waitForText} from './browser.mjs';

const goldenDir = path.join(root, 'tests/host/web/golden');
const updateGolden = process.env.KORVAN_UPDATE_GOLDEN === '1';

// The headless korvan of the native build.
function nativeKorvan() {
  for (const build of [process.env.KORVAN_BINARY, 'build/dev/host/korvan', 'build/release/host/korvan']) {
    if (build && fs.existsSync(path.resolve(root, build))) return path.resolve(root, build);
  }
  throw new Error('no native korvan built (make build-dev)');
}

// Compares the page's screen (the PC's own pixels, before scaling) with a PNG file; returns
// the number of differing pixels and the first of them.
async function compareFrame(page, pngFile) {
  const golden = fs.readFileSync(pngFile).toString('base64');
  return page.evaluate(async (b64) => {
    const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    const bitmap = await createImageBitmap(new Blob([bytes], {type: 'image/png'}),
        {colorSpaceConversion: 'none', premultiplyAlpha: 'none'});
    const frame = korvanPage.frame;
    if (bitmap.width !== frame.width || bitmap.height !== frame.height) {
      return {size: `${frame.width} x ${frame.height}, golden ${bitmap.width} x ${bitmap.height}`};
    }
    const canvas = document.createElement('canvas');
    canvas.width = bitmap.width;
    canvas.height = bitmap.height;
    const context = canvas.getContext('2d');
    context.drawImage(bitmap, 0, 0);
    const want = context.getImageData(0, 0, canvas.width, canvas.height).data;
    const got = frame.getContext('2d').getImageData(0, 0, frame.width, frame.height).data;
    let differing = 0, first = null;
    for (let i = 0; i < want.length; i += 4) {
      if (want[i] !== got[i] || want[i + 1] !== got[i + 1] || want[i + 2] !== got[i + 2]) {
        if (!first) first = {x: (i / 4) % canvas.width, y: Math.floor(i / 4 / canvas.width)};
        ++differing;
      }
    }
    return {differing, first};
  }, golden);
}

async function expectGolden(page, name) {
  const file = path.join(goldenDir, name + '.png');
  if (updateGolden) {
    const url = await page.evaluate(() => korvanPage.frame.toDataURL('image/png'));
    fs.mkdirSync(goldenDir, {recursive: true});
    fs.writeFileSync(file, Buffer.from(url.split(',')[1], 'base64'));
    return;
  }
  const result = await compareFrame(page, file);
  assert.equal(result.size, undefined, `${name}: frame size differs: ${result.size}`);
  assert.equal(result.differing, 0,
      `${name}: ${result.differing} pixels differ, first at ${JSON.stringify(result.first)}`);
}

// The centre of a text cell (1-based row and column) in page coordinates.
async function cellPoint(page, row, column) {
  const box = await page.$eval('#screen', (e) => {
    const r = e.getBoundingClientRect();
    return {x: r.left, y: r.top, width: r.width, height: r.height};
  });
  return {x: box.x + (column - 0.5) * box.width / 80, y: box.y + (row - 0.5) * box.height / 25};
}

async function waitForRunEnd(page, timeout = 20000) {
  await page.waitForFunction(() => document.body.dataset.state === 'ended', {timeout});
}

// The files the page offers after the run, by name, fetched through their links.
async function offeredFiles(page) {
  const files = await page.$$eval('#download-list a', async (links) => {
    const out = {};
    for (const a of links) {
      const bytes = new Uint8Array(await (await fetch(a.href)).arrayBuffer());
      let text = '';
      for (const b of bytes) text += String.fromCharCode(b);
      out[a.download] = btoa(text);
    }
    return out;
  });
  return Object.fromEntries(Object.entries(files).map(([k, v]) => [k, Buffer.from(v, 'base64')]));
}

// The headless host's run of the same job in a fresh demo folder: the pilot before and after.
function headlessReference() {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), 'korvan-web-'));
  try {
    execFileSync('python3', [path.join(root, 'tools/make-demo.py'), work], {stdio: 'ignore'});
    const original = fs.readFileSync(path.join(work, 'ACE.CHR'));
    const picture = fs.readFileSync(path.join(work, 'PICS/PILOT.GIF'));
    const script = path.join(work, 'job.keys');
    fs.writeFileSync(script, [
      'await Press any key', 'key Enter', 'await SELECT FILES', 'key CtrlPgUp 2', 'key Down',
      'key Enter', 'await PILOT.GIF', 'key CtrlPgUp 3', 'key Down', 'key Enter', 'await graphics',
      'key Right 3', 'key Down 2', 'key Enter', 'await Do you wish to convert', 'type y',
      'key Enter', 'await Treat black', 'type t', 'key Enter', 'await Enter name', 'type ACE',
      'key Enter', 'await Done.', '',
    ].join('\n'));
    execFileSync(nativeKorvan(), ['--headless', '--keys', script], {cwd: work, stdio: 'ignore'});
    const written = fs.readFileSync(path.join(work, 'ACE.CHR'));
    assert.ok(!written.equals(original), 'the headless run changed the pilot');
    return {original, picture, written};
  } finally {
    fs.rmSync(work, {recursive: true, force: true});
  }
}

// The demo job by keyboard, from the title to "Done.", as a user types it: each key once the
// program has taken the one before.
// From the dialog's files list into PICS by the keyboard: the directories list, its line.
async function enterPics(page) {
  // F2 stands in for Ctrl+PgUp, which the browser keeps; the button row gives it too.
  await press(page, 'F2');
  await page.click('#keys button[data-scan="132"]');
  await settle(page);
  await press(page, 'ArrowDown');
  await press(page, 'Enter');
  await waitForText(page, 'PILOT.GIF');
}

async function demoJob(page, {golden = false} = {}) {
  await waitForText(page, 'Press any key');
  await settle(page);
  await press(page, 'Enter');
  await waitForText(page, 'SELECT FILES');
  await settle(page);
  if (golden) await expectGolden(page, 'dialog');
  await enterPics(page);
  await settle(page);
  await press(page, 'F2', 3);
  await press(page, 'ArrowDown');
  await press(page, 'Enter');
  await page.waitForFunction(() => document.getElementById('text').dataset.mode === 'graphics');
  await settle(page);
  await press(page, 'ArrowRight', 3);
  await press(page, 'ArrowDown', 2);
  if (golden) await expectGolden(page, 'framed');
  await press(page, 'Enter');
  await waitForText(page, 'Do you wish to convert');
  await settle(page);
  await type(page, 'y');
  await press(page, 'Enter');
  await waitForText(page, 'Treat black');
  await settle(page);
  await type(page, 't');
  await press(page, 'Enter');
  await waitForText(page, 'Enter name');
  await settle(page);
  await type(page, 'ACE');
  // The last key: the program does not wait for input again.
  await page.keyboard.press('Enter');
  await waitForText(page, 'Done.');
}

// Adds files through the page's "Add files…" button and the browser's file chooser.
async function addThroughChooser(page, files) {
  const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#add')]);
  await chooser.accept(files);
}

// A new tab on the classic view, the program in its file dialog.
async function openDialog() {
  const page = await openPage(chromium.browser);
  await page.goto(pageUrl + '#classic');
  await waitForText(page, 'Press any key');
  await settle(page);
  await press(page, 'Enter');
  await waitForText(page, 'SELECT FILES');
  await settle(page);
  return page;
}

let chromium, reference, work, face, pilot;
before(async () => {
  reference = headlessReference();
  work = fs.mkdtempSync(path.join(os.tmpdir(), 'korvan-web-'));
  face = path.join(work, 'FACE.GIF');
  fs.copyFileSync(path.join(root, 'tests/fixtures/gif/c8-120x90.gif'), face);
  pilot = path.join(work, 'NEW.CHR');
  fs.writeFileSync(pilot, reference.original);
  chromium = await launch();
});
after(async () => {
  if (chromium) await chromium.close();
  fs.rmSync(work, {recursive: true, force: true});
});

describe('the page', () => {
  test('the title screen looks as the window front end draws it', async () => {
    const page = await openPage(chromium.browser);
    await page.goto(pageUrl + '#classic');
    await waitForText(page, 'Press any key');
    // The cursor blinks: the picture matches in the half of the blink that shows it.
    const golden = path.join(root, 'tests/fixtures/window/title.png');
    let result;
    for (let tries = 0; tries < 40; ++tries) {
      result = await compareFrame(page, golden);
      if (result.differing === 0) break;
      await new Promise((r) => setTimeout(r, 50));
    }
    assert.equal(result.differing, 0, `title: ${JSON.stringify(result)}`);
    const rows = (await screenText(page)).split('\n');
    assert.equal(rows.length, 26, 'the text element holds 25 rows and a final line end');
    assert.match(rows[0], /^KORVAN/);
    await page.close();
  });

  test('the demo job by keyboard, and the pilot file offered as the headless host writes it',
      async () => {
    const page = await openPage(chromium.browser);
    await page.goto(pageUrl + '#classic');
    await demoJob(page, {golden: true});
    await waitForRunEnd(page);
    assert.equal(await page.evaluate(() => document.body.dataset.status), '0');
    const offered = await offeredFiles(page);
    assert.deepEqual(Object.keys(offered).sort(), ['ACE.BAK', 'ACE.CHR']);
    assert.ok(offered['ACE.CHR'].equals(reference.written), 'the pilot equals the headless one');
    assert.ok(offered['ACE.BAK'].equals(reference.original), 'the backup holds the old pilot');
    await page.close();
  });

  test('a game folder: copied in, each changed file written back when the program closes it',
      async () => {
    const server = await serve(siteFolder);
    const page = await openPage(chromium.browser);
    try {
      await page.goto(server.url + '/index.html#classic');
      await waitForText(page, 'Press any key');
      // An origin-private folder stands in for the one the directory picker gives.
      // A backup from an earlier run is there too: the program replaces it, and the page keeps
      // it first, as it keeps the pilot.
      const oldBackup = Buffer.from('an older backup of ACE.CHR');
      const files = {
        'ACE.CHR': reference.original.toString('base64'),
        'ACE.BAK': oldBackup.toString('base64'),
        'PICS/PILOT.GIF': reference.picture.toString('base64'),
      };
      await page.evaluate(async (files) => {
        const top = await navigator.storage.getDirectory();
        for (const [name, b64] of Object.entries(files)) {
          const parts = name.split('/');
          let dir = top;
          for (const part of parts.slice(0, -1)) dir = await dir.getDirectoryHandle(part, {create: true});
          const writable = await (await dir.getFileHandle(parts.at(-1), {create: true})).createWritable();
          await writable.write(Uint8Array.from(atob(b64), (c) => c.charCodeAt(0)));
          await writable.close();
        }
        korvanPage.useFolder(top);
      }, files);
      await page.waitForFunction(() => document.body.dataset.run === '2');
      await demoJob(page);
      // Written back at its close, while the program still shows its last message.
      const folder = () => page.evaluate(async () => {
        const out = {};
        const walk = async (dir, prefix) => {
          for await (const [name, entry] of dir.entries()) {
            if (entry.kind === 'directory') {
              await walk(entry, prefix + name + '/');
            } else {
              const bytes = new Uint8Array(await (await entry.getFile()).arrayBuffer());
              let text = '';
              for (const b of bytes) text += String.fromCharCode(b);
              out[prefix + name] = btoa(text);
            }
          }
        };
        await walk(await navigator.storage.getDirectory(), '');
        return out;
      });
      const during = await folder();
      assert.equal(await page.evaluate(() => document.body.dataset.state), 'running');
      assert.deepEqual(Object.keys(during).sort(),
          ['ACE.BAK', 'ACE.CHR', 'PICS/PILOT.GIF', 'TEMP.KVT']);
      assert.ok(Buffer.from(during['ACE.CHR'], 'base64').equals(reference.written));
      assert.ok(Buffer.from(during['ACE.BAK'], 'base64').equals(reference.original));
      // The program deletes TEMP.KVT last, and the folder follows.
      await waitForRunEnd(page);
      const end = await folder();
      delete during['TEMP.KVT'];
      const sizes = (files) => Object.entries(files).map(([k, v]) => `${k}: ${v.length}`).sort();
      assert.deepEqual(sizes(end), sizes(during));
      assert.deepEqual(end, during);
      // Each file the run replaced, as it was before: the run's own TEMP.KVT is none of them.
      const kept = await page.evaluate(async () => {
        const record = await korvanPage.versions.of(await navigator.storage.getDirectory(), () => {});
        return record.versions.map((v) => [v.name, btoa(String.fromCharCode(...v.bytes))]).sort();
      });
      assert.deepEqual(kept, [['ACE.BAK', oldBackup.toString('base64')],
        ['ACE.CHR', reference.original.toString('base64')]]);
    } finally {
      await page.close();
      await server.close();
    }
  });

  test('the screen has the keys from the load on: a key typed before the program runs waits ' +
       'for it, and a key typed after a click beside the screen reaches it', async () => {
    // The program's script held back, so that nothing of its start gives the focus back.
    const server = await serve(siteFolder);
    const page = await openPage(chromium.browser);
    let release;
    const held = new Promise((resolve) => { release = resolve; });
    await page.setRequestInterception(true);
    page.on('request', async (request) => {
      if (request.url().endsWith('/korvan.js')) await held;
      request.continue();
    });
    try {
      await page.goto(server.url + '/index.html#classic', {waitUntil: 'domcontentloaded'});
      // A few frames for the browser to have gone to the address's place.
      await page.evaluate(() => new Promise((resolve) => {
        let frames = 10;
        const next = () => (--frames ? requestAnimationFrame(next) : resolve());
        requestAnimationFrame(next);
      }));
      assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
      await page.keyboard.press('Enter');
      release();
      await waitForText(page, 'SELECT FILES');
      await settle(page);
      // Beside the screen, on the stage: nothing there takes the focus.
      const beside = await page.evaluate(() => {
        const stage = document.getElementById('stage').getBoundingClientRect();
        const screen = document.getElementById('screen').getBoundingClientRect();
        return {x: (stage.left + screen.left) / 2, y: screen.top + screen.height / 2};
      });
      await page.mouse.click(beside.x, beside.y);
      assert.equal(await page.evaluate(() => document.activeElement.tagName), 'BODY');
      await enterPics(page);
    } finally {
      release();
      await page.close();
      await server.close();
    }
  });

  test('F1 shows the key help of the front ends; the next key only closes it', async () => {
    const page = await openPage(chromium.browser);
    await page.goto(pageUrl + '#classic');
    await waitForText(page, 'Press any key');
    await settle(page);
    await page.keyboard.press('F1');
    await page.waitForSelector('#help:not([hidden])');
    const help = await page.$eval('#help-list', (e) => e.textContent);
    assert.match(help, /Ctrl\+PgUp +next window/);
    assert.match(help, /F2 +Ctrl\+PgUp, which browsers keep/);
    assert.doesNotMatch(help, /F12/, 'the window\'s own keys are not listed');
    await page.keyboard.press('Enter');
    await page.waitForSelector('#help[hidden]', {hidden: true});
    await settle(page);
    assert.match(await screenText(page), /Press any key/, 'the key did not reach the program');
    await press(page, 'Enter');
    await waitForText(page, 'SELECT FILES');
    await page.close();
  });

  test('double clicks on a directory, a drive and a file line act on it; slow ones only choose it',
      async () => {
    // The kit takes a double click when the second press comes within its wait of four timer
    // ticks (0.22 s) after the first.
    const cases = [
      {what: 'a directory, quickly: entered', line: 'PICS', second: 140, doubled: true},
      {what: 'a directory, slowly: only chosen', line: 'PICS', second: 400, doubled: false},
      {what: 'a drive, quickly: tried', line: '[-A-]', second: 140, doubled: true},
      {what: 'a drive, slowly: only chosen', line: '[-A-]', second: 400, doubled: false},
      {what: 'a file, quickly: opened', line: 'PILOT.GIF', second: 140, doubled: true},
      {what: 'a file, slowly: only chosen', line: 'PILOT.GIF', second: 400, doubled: false},
    ];
    const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
    // Entered, tried (drive A: holds no diskette) or opened.
    const acted = (inPics) => {
      const text = document.getElementById('text');
      return text.dataset.mode === 'graphics' || /NOT READY/.test(text.textContent) ||
          (!inPics && /C:\\PICS /.test(text.textContent));
    };
    for (const c of cases) {
      const page = await openPage(chromium.browser);
      await page.goto(pageUrl + '#classic');
      await waitForText(page, 'Press any key');
      await settle(page);
      await page.focus('#screen');
      await press(page, 'Enter');
      await waitForText(page, 'SELECT FILES');
      const inPics = c.line === 'PILOT.GIF';
      if (inPics) {
        await settle(page);
        await enterPics(page);
      }
      await settle(page);
      const rows = (await screenText(page)).split('\n');
      const row = rows.findIndex((r) => r.includes(c.line));
      assert.ok(row >= 0, `${c.what}: ${c.line} on the screen`);
      const column = [...rows[row].slice(0, rows[row].indexOf(c.line))].length;
      const at = await cellPoint(page, row + 1, column + 2);
      await page.mouse.move(at.x, at.y);
      // Timed from the first press, not from the move: on a loaded machine the move's round
      // trip alone could eat the gap a slow double click needs.
      const first = Date.now();
      await page.mouse.down();
      await sleep(50);
      await page.mouse.up();
      await sleep(Math.max(0, first + c.second - Date.now()));
      await page.mouse.down();
      await sleep(50);
      await page.mouse.up();
      if (c.doubled) {
        await page.waitForFunction(acted, {timeout: 3000}, inPics);
      } else {
        await sleep(1500);
        assert.equal(await page.evaluate(acted, inPics), false,
            `${c.what}\n${await screenText(page)}`);
      }
      await page.close();
    }
  });

  test('a file added through the chooser is in drive C:, and the mouse picks it', async () => {
    const page = await openPage(chromium.browser);
    await page.goto(pageUrl + '#classic');
    await waitForText(page, 'Press any key');
    await settle(page);
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'korvan-web-'));
    const face = path.join(dir, 'FACE.GIF');
    fs.copyFileSync(path.join(root, 'tests/fixtures/gif/c8-120x90.gif'), face);
    const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#add')]);
    await chooser.accept([face]);
    await page.waitForFunction(() => document.getElementById('notice').textContent.includes('FACE.GIF'));
    fs.rmSync(dir, {recursive: true, force: true});
    await page.focus('#screen');
    await press(page, 'Enter');
    await waitForText(page, 'SELECT FILES');
    await settle(page);
    assert.match(await screenText(page), /FACE\.GIF/);
    const at = await cellPoint(page, 9, 15);
    await page.mouse.click(at.x, at.y, {clickCount: 1});
    await page.mouse.click(at.x, at.y, {clickCount: 2});
    await page.waitForFunction(() => document.getElementById('text').dataset.mode === 'graphics');
    await page.close();
  });

  test('after adding files the keys stay on the screen, every notice stays in view, and after ' +
       'Cancel the page says the program ended and offers none of the added files', async () => {
    const page = await openPage(chromium.browser);
    await page.goto(pageUrl + '#classic');
    await waitForText(page, 'Press any key');
    await settle(page);
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'korvan-web-'));
    fs.copyFileSync(path.join(root, 'tests/fixtures/gif/c8-120x90.gif'), path.join(dir, 'FACE.GIF'));
    fs.writeFileSync(path.join(dir, 'broken.png'), 'no picture');
    const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#add')]);
    await chooser.accept([path.join(dir, 'broken.png'), path.join(dir, 'FACE.GIF')]);
    await page.waitForFunction(() => document.getElementById('notice').textContent.includes('FACE.GIF'));
    fs.rmSync(dir, {recursive: true, force: true});
    assert.match(await page.$eval('#notice', (e) => e.textContent), /Cannot use broken\.png/);
    assert.equal(await page.evaluate(() => document.activeElement.id), 'screen');
    // Enter goes to the program, not to the chooser again.
    await press(page, 'Enter');
    await waitForText(page, 'SELECT FILES');
    await settle(page);
    const rows = (await screenText(page)).split('\n');
    const row = rows.findIndex((r) => r.includes('Cancel'));
    const at = await cellPoint(page, row + 1, [...rows[row].slice(0, rows[row].indexOf('Cancel'))].length + 2);
    await page.mouse.click(at.x, at.y);
    await waitForRunEnd(page);
    assert.match(await page.$eval('#ended', (e) => e.hidden ? '' : e.textContent), /program has ended/);
    const offered = await offeredFiles(page);
    assert.deepEqual(Object.keys(offered), [], 'nothing the user added, nor the work file, offered');
    await page.close();
  });

  test('files added while the dialog lists their folder show at once, the rest of the dialog as ' +
       'the user left it', async () => {
    // A pilot goes where the program reads pilots, the folder it starts in.
    const cases = [
      {where: 'the top folder', inPics: false, files: [face], paths: ['/c/FACE.GIF'],
        notice: /^Added to C:\\ FACE\.GIF\.$/, kept: /C:\\ /},
      {where: 'PICS', inPics: true, files: [face, pilot], paths: ['/c/PICS/FACE.GIF', '/c/NEW.CHR'],
        notice: /^Added to C:\\PICS FACE\.GIF; to C:\\ NEW\.CHR\.$/, kept: /PILOT\.GIF/},
    ];
    for (const c of cases) {
      const page = await openDialog();
      if (c.inPics) {
        await enterPics(page);
        await settle(page);
      }
      // Only the files list (rows 8 to 21, columns 11 to 31) is to show something new.
      const outside = (text) => {
        const rows = text.split('\n');
        const cut = (r) => [...r].filter((_, i) => i < 10 || i > 30).join('');
        return rows.slice(0, 7).concat(rows.slice(7, 21).map(cut), rows.slice(21)).join('\n');
      };
      const before = outside(await screenText(page));
      await addThroughChooser(page, c.files);
      await page.waitForFunction(() => document.body.dataset.relist === 'done');
      await settle(page);
      assert.match(await page.$eval('#notice', (e) => e.textContent), c.notice, c.where);
      for (const p of c.paths) {
        assert.ok(await page.evaluate((p) => korvanPage.run.FS.analyzePath(p).exists, p), p);
      }
      // The mouse's cursor is back where it was once the program has drawn it there again.
      let after;
      for (let tries = 0; tries < 40; ++tries) {
        after = await screenText(page);
        if (outside(after) === before) break;
        await new Promise((r) => setTimeout(r, 50));
      }
      assert.equal(outside(after), before, c.where);
      assert.match(after, /FACE\.GIF/, c.where);
      assert.match(after, c.kept, c.where);
      // The keys go on from where the user was: into the files list, its first line is the
      // new file, which Enter opens.
      await press(page, 'F2', 3);
      await press(page, 'Enter');
      await page.waitForFunction(() => document.getElementById('text').dataset.mode === 'graphics');
      await page.close();
    }
  });

  test('where the user has acted in the dialog since it read the folder, or left the drives ' +
       'list elsewhere, nothing is done for them: the notice says how to see the added file',
      async () => {
    const cases = [
      {what: 'in the drives list', keys: ['F2'], then: ['ArrowDown', 'ArrowDown', 'Enter'],
        folder: /Added to C:\\ FACE\.GIF \(choose drive C: again to see it\)\.$/},
      {what: 'the drives list left on B: before PICS was entered',
        keys: ['F2', 'ArrowDown', 'F2', 'ArrowDown', 'Enter'], then: ['F2', 'ArrowDown', 'Enter'],
        folder: /Added to C:\\PICS FACE\.GIF \(choose drive C: again/},
    ];
    for (const c of cases) {
      const page = await openDialog();
      for (const key of c.keys) await press(page, key);
      const before = await screenText(page);
      await addThroughChooser(page, [face]);
      await page.waitForFunction(() => document.body.dataset.relist === 'refused');
      assert.match(await page.$eval('#notice', (e) => e.textContent), c.folder, c.what);
      await settle(page);
      assert.equal(await screenText(page), before, c.what);
      // The user chooses drive C: and sees the file.
      for (const key of c.then) await press(page, key);
      await waitForText(page, 'FACE.GIF');
      await page.close();
    }
  });

  test('touch: a tap on the title screen is a key, and the row of keys has the arrows', async () => {
    const page = await openPage(chromium.browser, {width: 390, height: 844});
    await page.goto(pageUrl + '#classic');
    await waitForText(page, 'Press any key');
    await settle(page);
    for (const name of ['Left', 'Up', 'Down', 'Right']) {
      assert.ok(await page.waitForSelector(`aria/${name}`, {timeout: 2000}), name);
    }
    const session = await page.createCDPSession();
    const at = await cellPoint(page, 12, 40);
    await session.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: [at]});
    await session.send('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []});
    await waitForText(page, 'SELECT FILES');
    await page.close();
  });

  test('a file dropped on the screen goes into drive C:', async () => {
    const page = await openPage(chromium.browser);
    await page.goto(pageUrl + '#classic');
    await waitForText(page, 'Press any key');
    const gif = fs.readFileSync(path.join(root, 'tests/fixtures/gif/c8-120x90.gif')).toString('base64');
    await page.evaluate((b64) => {
      const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
      const transfer = new DataTransfer();
      transfer.items.add(new File([bytes], 'DROPPED.GIF', {type: 'image/gif'}));
      document.getElementById('screen').dispatchEvent(
          new DragEvent('drop', {dataTransfer: transfer, bubbles: true, cancelable: true}));
    }, gif);
    await page.waitForFunction(() => document.getElementById('notice').textContent.includes('DROPPED.GIF'));
    const stored = await page.evaluate(() => korvanPage.run.FS.readFile('/c/DROPPED.GIF').length);
    assert.equal(stored, Buffer.from(gif, 'base64').length);
    await page.close();
  });

  test('photos are decoded by the browser and made into GIF files in the game\'s colours',
      async () => {
    const page = await openPage(chromium.browser);
    await page.goto(pageUrl + '#classic');
    await waitForText(page, 'Press any key');
    await settle(page);
    const fixtures = path.join(root, 'tests/fixtures/pictures');
    const [chooser] = await Promise.all([page.waitForFileChooser(), page.click('#add')]);
    await chooser.accept([path.join(fixtures, 'face.png'), path.join(fixtures, 'turned.jpg')]);
    await page.waitForFunction(() => document.getElementById('notice').textContent.includes('turned.GIF'));
    // Turned upright by its orientation tag: red on top, blue below.
    const turned = await page.evaluate(async () => {
      const bytes = korvanPage.run.FS.readFile('/c/turned.GIF');
      const bitmap = await createImageBitmap(new Blob([bytes]));
      const canvas = document.createElement('canvas');
      canvas.width = bitmap.width;
      canvas.height = bitmap.height;
      const context = canvas.getContext('2d');
      context.drawImage(bitmap, 0, 0);
      const at = (y) => Array.from(context.getImageData(160, y, 1, 1).data.slice(0, 3));
      return {top: at(80), bottom: at(120)};
    });
    assert.ok(turned.top[0] > turned.top[2], `red above: ${turned.top}`);
    assert.ok(turned.bottom[2] > turned.bottom[0], `blue below: ${turned.bottom}`);
    await page.focus('#screen');
    await press(page, 'Enter');
    await waitForText(page, 'SELECT FILES');
    await settle(page);
    const screen = await screenText(page);
    assert.match(screen, /FACE\.GIF/);
    assert.match(screen, /TURNED\.GIF/);
    // FACE.GIF is the first line of the files list; every pixel is a game colour already,
    // so no conversion is asked for.
    const at = await cellPoint(page, 9, 15);
    await page.mouse.click(at.x, at.y, {clickCount: 1});
    await page.mouse.click(at.x, at.y, {clickCount: 2});
    await page.waitForFunction(() => document.getElementById('text').dataset.mode === 'graphics');
    await settle(page);
    await press(page, 'Enter');
    await page.waitForFunction(() => /Enter name|Do you wish/.test(document.getElementById('text').textContent));
    assert.doesNotMatch(await screenText(page), /Do you wish to convert/);
    await page.close();
  });

  test('the page makes the same game-colour GIF of the same pixels as the desktop', async () => {
    // The pixels of Ramps in tests/host/pictures/rgba.h, whose GIF the desktop's tests keep.
    const page = await openPage(chromium.browser);
    await page.goto(pageUrl + '#classic');
    await waitForText(page, 'Press any key');
    const made = await page.evaluate(() => {
      const module = korvanPage.run;
      const width = 213, height = 160;
      const rgba = new Uint8Array(width * height * 4);
      const clamp = (v) => Math.min(255, Math.max(0, v));
      for (let y = 0; y < height; ++y) {
        for (let x = 0; x < width; ++x) {
          const grain = (x * 7 + y * 13) % 17 - 8;
          const at = (y * width + x) * 4;
          rgba[at] = clamp(Math.floor(x * 255 / (width - 1)) + grain);
          rgba[at + 1] = clamp(Math.floor(y * 255 / (height - 1)) - grain);
          rgba[at + 2] = clamp(Math.floor((x + y) * 255 / (width + height - 2)) + Math.trunc(grain / 2));
          rgba[at + 3] = 255;
        }
      }
      const pixels = module._malloc(rgba.length);
      module.HEAPU8.set(rgba, pixels);
      const path = new TextEncoder().encode('/ramps.gif\0');
      const name = module._malloc(path.length);
      module.HEAPU8.set(path, name);
      const written = module._korvan_picture(pixels, width, height, name);
      module._free(pixels);
      module._free(name);
      return written ? Array.from(module.FS.readFile('/ramps.gif')) : null;
    });
    assert.ok(made, 'the page wrote no GIF');
    const golden = fs.readFileSync(path.join(root, 'tests/fixtures/pictures/ramps-game.gif'));
    assert.ok(Buffer.from(made).equals(golden), 'the page\'s GIF differs from the desktop\'s');
    await page.close();
  });

  test('the screenshot button saves the PC screen as a PNG picture', async () => {
    const page = await openPage(chromium.browser);
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'korvan-web-'));
    try {
      const session = await page.createCDPSession();
      await session.send('Browser.setDownloadBehavior', {behavior: 'allow', downloadPath: dir});
      await page.goto(pageUrl + '#classic');
      await waitForText(page, 'Press any key');
      await page.click('#shot');
      let names = [];
      for (let tries = 0; tries < 100 && !names.some((n) => n.endsWith('.png')); ++tries) {
        await new Promise((resolve) => setTimeout(resolve, 50));
        names = fs.readdirSync(dir);
      }
      const shot = names.find((n) => /^korvan-\d{8}-\d{6}\.png$/.test(n));
      assert.ok(shot, `a screenshot among ${names}`);
      const png = fs.readFileSync(path.join(dir, shot));
      // The PC's own pixels: 720 x 400 in the text mode.
      assert.equal(png.readUInt32BE(16), 720);
      assert.equal(png.readUInt32BE(20), 400);
    } finally {
      fs.rmSync(dir, {recursive: true, force: true});
      await page.close();
    }
  });

  test('without WebAssembly the page says so plainly', async () => {
    const page = await openPage(chromium.browser);
    await page.evaluateOnNewDocument(() => { delete window.WebAssembly; });
    await page.goto(pageUrl + '#classic');
    await page.waitForSelector('#failure:not([hidden])');
    assert.match(await page.$eval('#failure', (e) => e.textContent), /WebAssembly/);
    await page.close();
  });
});

// What the browser fetched while the page loaded: each request's address and, where one came,
// the answer's content type.
function watchRequests(page) {
  const seen = [];
  page.on('response', (r) => seen.push({url: r.url(), type: r.headers()['content-type'] || ''}));
  page.on('requestfailed', (r) => seen.push({url: r.url(), failed: true}));
  return seen;
}

describe('the two forms of the page', () => {
  test('the single file opened from the disk reaches the title screen, fetching nothing else',
      async () => {
    const page = await openPage(chromium.browser);
    const seen = watchRequests(page);
    await page.goto(pageUrl + '#classic');
    await waitForText(page, 'Press any key');
    const others = seen.filter((r) => !r.url.startsWith(pageUrl.split('#')[0]) &&
                                      !r.url.startsWith('data:'));
    assert.deepEqual(others, [], 'the page fetched nothing beside itself');
    await page.close();
  });

  test('the site folder served from 127.0.0.1 reaches the title screen, the module its own file',
      async () => {
    const server = await serve(siteFolder);
    const page = await openPage(chromium.browser);
    const seen = watchRequests(page);
    try {
      await page.goto(server.url + '/index.html#classic');
      await waitForText(page, 'Press any key');
      const module = seen.filter((r) => r.url === server.url + '/korvan.wasm');
      assert.equal(module.length, 1, 'korvan.wasm fetched once: ' + JSON.stringify(seen));
      assert.equal(module[0].type, 'application/wasm');
      // A second run compiles nothing anew and fetches nothing.
      await page.evaluate(() => korvanPage.run._korvan_stop(4));
      await page.waitForFunction(() => document.body.dataset.state === 'ended');
      await page.click('#again');
      await page.waitForFunction(() => document.body.dataset.run === '2');
      await waitForText(page, 'Press any key');
      assert.equal(seen.filter((r) => r.url.endsWith('/korvan.wasm')).length, 1);
    } finally {
      await page.close();
      await server.close();
    }
  });

  test('opened at #classic, the screen has the keys once the page has loaded, and the studio ' +
       'starts only when it is shown', async () => {
    const server = await serve(siteFolder);
    try {
      for (const [how, url] of [['file', pageUrl], ['http', server.url + '/index.html']]) {
        const page = await openPage(chromium.browser);
        const seen = watchRequests(page);
        await page.goto(url + '#classic');
        await waitForText(page, 'Press any key');
        await page.waitForFunction(() => document.readyState === 'complete');
        await settle(page);
        assert.equal(await page.evaluate(() => document.activeElement.id), 'screen', how);
        await press(page, 'Enter');
        await waitForText(page, 'SELECT FILES');
        assert.equal(await page.evaluate(() => document.body.dataset.studio), undefined, how);
        assert.deepEqual(seen.filter((r) => r.url.endsWith('/studio.wasm')), [], how);
        await page.click('#to-studio');
        await page.waitForFunction(() => document.body.dataset.studio === 'ready', {timeout: 20000});
        if (how === 'http') {
          assert.equal(seen.filter((r) => r.url.endsWith('/studio.wasm')).length, 1);
        }
        await page.close();
      }
    } finally {
      await server.close();
    }
  });

  test('a site folder without its module says so plainly', async () => {
    const partial = fs.mkdtempSync(path.join(os.tmpdir(), 'korvan-site-'));
    for (const name of fs.readdirSync(siteFolder)) {
      if (name !== 'korvan.wasm') fs.copyFileSync(path.join(siteFolder, name), path.join(partial, name));
    }
    const server = await serve(partial);
    const page = await openPage(chromium.browser);
    try {
      await page.goto(server.url + '/index.html#classic');
      await page.waitForSelector('#failure:not([hidden])');
      assert.match(await page.$eval('#failure', (e) => e.textContent), /korvan\.wasm/);
    } finally {
      await page.close();
      await server.close();
      fs.rmSync(partial, {recursive: true, force: true});
    }
  });
});
