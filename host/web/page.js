// The page around KORVAN's screen: the canvas and its scaling, full screen, sound, files in
// and out, and the calls the program's host makes (page.h lists them).
'use strict';

const korvanPage = (() => {
  const $ = (id) => document.getElementById(id);
  const screen = $('screen');
  const stage = $('stage');
  const frame = document.createElement('canvas');  // the PC's own pixels
  const frameContext = frame.getContext('2d');
  const screenContext = screen.getContext('2d');
  const drive = '/c';

  let run = null;           // the module of the current run
  let runEnded = null;      // resolves when the current run has ended
  let folder = null;        // the game folder the user chose (File System Access)
  // Files the user added: their path in drive C: ('/' between parts) -> bytes; put into every
  // run.
  const added = new Map();
  let downloads = [];       // object URLs of the last run's changed files
  let runs = 0;
  const saved = new Set();  // changed files the user has downloaded

  // ----- Messages

  // The notice shown in the line with this id: each text stays for `seconds`, or until the
  // next one replaces it.
  function noticeLine(id, seconds) {
    let timer = 0;
    return (text) => {
      const line = $(id);
      line.textContent = text;
      line.classList.add('shown');
      clearTimeout(timer);
      timer = setTimeout(() => line.classList.remove('shown'), seconds * 1000);
    };
  }
  const notice = noticeLine('notice', 4);

  function fail(text) {
    const message = $('failure');
    message.textContent = 'KORVAN cannot run here: ' + text;
    message.hidden = false;
    screen.hidden = true;
  }

  // ----- The screen: the frame's pixels scaled to the stage at 4:3, crisp where whole
  // multiples fit and smooth only in the last step.

  function layout() {
    const area = stage.getBoundingClientRect();
    let width = area.width, height = width * 3 / 4;
    if (height > area.height) {
      height = area.height;
      width = height * 4 / 3;
    }
    width = Math.max(1, Math.floor(width));
    height = Math.max(1, Math.floor(height));
    screen.style.width = width + 'px';
    screen.style.height = height + 'px';
    const ratio = window.devicePixelRatio || 1;
    const across = Math.max(1, Math.ceil(width * ratio / frame.width));
    const down = Math.max(1, Math.ceil(height * ratio / frame.height));
    if (screen.width !== frame.width * across || screen.height !== frame.height * down) {
      screen.width = frame.width * across;
      screen.height = frame.height * down;
    }
    draw();
    placeCursor();
  }

  // Copies the frame's area at (x, y), w x h (all of it by default) onto the screen; the
  // screen's pixels are whole multiples of the frame's. Until the program's first frame the
  // screen stays as it is: a blank one drawn would only cost the first paint.
  let framed = false;
  function draw(x = 0, y = 0, w = frame.width, h = frame.height) {
    if (!framed) return;
    const across = screen.width / frame.width, down = screen.height / frame.height;
    screenContext.imageSmoothingEnabled = false;
    screenContext.drawImage(frame, x, y, w, h, x * across, y * down, w * across, h * down);
  }

  let lastPresent = 0;
  function present(rgba, width, height, x, y, w, h) {
    const resized = frame.width !== width || frame.height !== height;
    if (resized) {
      frame.width = width;
      frame.height = height;
    }
    // Straight from the module's memory, which nothing changes before the call returns.
    const pixels = new Uint8ClampedArray(rgba.buffer, rgba.byteOffset, rgba.length);
    frameContext.putImageData(new ImageData(pixels, w, h), x, y);
    if (resized) {
      layout();
    } else if (!framed) {
      framed = true;
      draw();
    } else {
      draw(x, y, w, h);
    }
    lastPresent = performance.now();
  }

  // ----- The text cursor: an element over the screen that blinks by itself (an animation the
  // browser runs without the program), in the phase the host counts from its own start.

  const cursor = document.createElement('div');
  cursor.id = 'cursor';
  cursor.hidden = true;
  screen.after(cursor);
  let cursorBox = null;    // page::ShowCursor's box, in the frame's pixels, and its blink
  let cursorBlink = null;  // the animation, only while the cursor is on view

  function placeCursor() {
    if (!cursorBox) return;
    const at = screen.getBoundingClientRect(), within = stage.getBoundingClientRect();
    const across = at.width / frame.width, down = at.height / frame.height;
    cursor.style.left = at.left - within.left + cursorBox.x * across + 'px';
    cursor.style.top = at.top - within.top + cursorBox.y * down + 'px';
    cursor.style.width = cursorBox.width * across + 'px';
    cursor.style.height = cursorBox.height * down + 'px';
  }

  // The blink runs only while the cursor can be seen: an animation of an element that is not
  // shown cannot be left to the compositor, and would cost the page's thread every frame.
  function blinkCursor() {
    const cycle = cursorBox ? cursorBox.cycleSeconds * 1000 : 0;
    const blinks = cycle > 0 && !$('classic-view').hidden;
    if (cursorBlink && (!blinks || cursorBlink.effect.getTiming().duration !== cycle)) {
      cursorBlink.cancel();
      cursorBlink = null;
    }
    if (!blinks) return;
    // Shown in the first half of each cycle, hidden in the second.
    if (!cursorBlink) {
      cursorBlink = cursor.animate(
          [{opacity: 1}, {opacity: 1, offset: 0.5}, {opacity: 0, offset: 0.5}, {opacity: 0}],
          {duration: cycle, iterations: Infinity});
    }
    // The page's clock and the animations' share their zero.
    if (cursorBlink.startTime !== cursorBox.originMs) cursorBlink.startTime = cursorBox.originMs;
  }

  // page::ShowCursor, page::HideCursor (null).
  function showCursor(box) {
    cursorBox = box;
    cursor.hidden = !box;
    if (box) {
      const c = box.colour;
      cursor.style.background = `rgb(${c & 255}, ${c >> 8 & 255}, ${c >> 16 & 255})`;
      placeCursor();
    }
    blinkCursor();
  }

  function cursorShown() {
    if (!cursorBox) return false;
    const cycle = cursorBox.cycleSeconds * 1000;
    return (document.timeline.currentTime - cursorBox.originMs) % cycle < cycle / 2;
  }

  // The screen as it is shown now: the frame with the cursor when it is in its visible half.
  function shownFrame() {
    const copy = document.createElement('canvas');
    copy.width = frame.width;
    copy.height = frame.height;
    const context = copy.getContext('2d');
    context.drawImage(frame, 0, 0);
    if (cursorShown()) {
      context.fillStyle = cursor.style.background;
      context.fillRect(cursorBox.x, cursorBox.y, cursorBox.width, cursorBox.height);
    }
    return copy;
  }

  function showText(rows, graphics) {
    const text = $('text');
    text.dataset.mode = graphics ? 'graphics' : 'text';
    text.textContent = graphics ? 'The picture is on the screen (graphics mode).\n' : rows;
  }

  // ----- Sound: the PC speaker as square waves, once the user has touched the page (browsers
  // start sound only after a gesture).

  let audio = null, audioFree = 0;
  function startAudio() {
    if (audio || !window.AudioContext) return;
    audio = new AudioContext();
  }
  function tone(frequency, seconds) {
    if (!audio || audio.state !== 'running') return;
    const at = Math.max(audio.currentTime, audioFree);
    audioFree = at + seconds;
    if (frequency < 20 || frequency > 20000) return;
    const oscillator = audio.createOscillator();
    const gain = audio.createGain();
    oscillator.type = 'square';
    oscillator.frequency.value = frequency;
    gain.gain.value = 0.08;
    oscillator.connect(gain).connect(audio.destination);
    oscillator.start(at);
    oscillator.stop(at + seconds);
  }

  // ----- Rests: the program gives the thread back until its deadline or the next input.

  // Each run has its own: a run's rests end at its own input.
  // `longestForInput`: how long a rest for input lasts at most (a run whose input comes from
  // the page itself needs not wait for a hand; its screen still shows at the frame rate).
  function makeRests(onRest, longestForInput = Infinity) {
    const channel = new MessageChannel();
    let wakeUp = null;
    channel.port1.onmessage = () => { if (wakeUp) wakeUp(); };
    return {
      rest(seconds, forInput) {
        onRest(seconds, forInput);
        if (forInput) seconds = Math.min(seconds, longestForInput);
        return new Promise((resolve) => {
          let timer = 0;
          wakeUp = () => {
            wakeUp = null;
            clearTimeout(timer);
            resolve();
          };
          if (seconds > 0) timer = setTimeout(wakeUp, seconds * 1000);
          else channel.port2.postMessage(0);
        });
      },
      wake() {
        if (wakeUp) wakeUp();
      },
    };
  }
  // Rests for input in a row since the last input: the program has settled when it has
  // looked for input a few times and found none (tests wait for that between keys).
  let settled = 0;
  const rests = makeRests((seconds, forInput) => {
    if (forInput && seconds > 0) ++settled;
  });
  const rest = rests.rest;
  function wake() {
    settled = 0;
    rests.wake();
  }

  // ----- Keys: in the classic view the screen has them. A key typed where nothing has the
  // focus (after a click beside the screen) goes to the screen all the same, and keys typed
  // while a run starts wait until it listens, as a PC's keyboard keeps the keys typed while a
  // program loads.

  let listening = false;  // the current run takes the screen's keys
  const heldKeys = [];

  function keyLike(e) {
    return new KeyboardEvent(e.type, {
      key: e.key, code: e.code, location: e.location, repeat: e.repeat, ctrlKey: e.ctrlKey,
      shiftKey: e.shiftKey, altKey: e.altKey, metaKey: e.metaKey, keyCode: e.keyCode,
      charCode: e.charCode, which: e.which, bubbles: true, cancelable: true,
    });
  }

  function keyOnNothing(e) {
    if (document.body.dataset.view !== 'classic' || screen.hidden) return;
    if (e.target !== document.body && e.target !== document.documentElement) return;
    screen.focus();
    const copy = keyLike(e);
    screen.dispatchEvent(copy);
    if (copy.defaultPrevented) e.preventDefault();
  }

  // Also before the program has loaded: its first run starts then.
  function keyWhileStarting(e) {
    if (listening || (run && run.ended)) return;
    heldKeys.push(keyLike(e));
    e.preventDefault();
  }

  // The run rests for the first time: it listens now.
  function runListens() {
    if (listening) return;
    listening = true;
    // After the rest has begun, as keys come from the browser.
    setTimeout(() => {
      for (const key of heldKeys.splice(0)) screen.dispatchEvent(key);
    });
  }

  // ----- Full screen, with the keyboard locked so that the browser leaves Ctrl+PgUp and Esc
  // to the program (Chromium's Keyboard Lock).

  function toggleFullScreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen();
    } else if (document.documentElement.requestFullscreen) {
      // The whole page, so that the row of keys stays below the screen.
      document.documentElement.requestFullscreen()
          .catch((e) => notice('Full screen refused: ' + e.message));
    }
  }
  document.addEventListener('fullscreenchange', () => {
    const lock = navigator.keyboard && navigator.keyboard.lock;
    if (document.fullscreenElement && lock) {
      navigator.keyboard.lock().catch(() => {});
    } else if (navigator.keyboard && navigator.keyboard.unlock) {
      navigator.keyboard.unlock();
    }
    screen.focus();
    layout();
  });

  // ----- The key help.

  function showHelp(shown, text) {
    if (shown) $('help-list').textContent = text;
    $('help').hidden = !shown;
    $('help-button').setAttribute('aria-expanded', shown ? 'true' : 'false');
  }

  // ----- Files: the drive's folder for a run, files added by the user, write-back into the
  // chosen game folder, and downloads at the end.

  const kLargestFile = 64 << 20;  // larger files of a game folder are not copied in

  async function copyFolderIn(module, handle, path, skipped) {
    const fs = module.FS;
    for await (const [name, entry] of handle.entries()) {
      const inside = path + '/' + name;
      if (entry.kind === 'directory') {
        fs.mkdir(inside);
        await copyFolderIn(module, entry, inside, skipped);
      } else {
        foundBefore.add(inside);
        const file = await entry.getFile();
        if (file.size > kLargestFile) {
          skipped.push(inside.slice(drive.length + 1));
          continue;
        }
        fs.writeFile(inside, new Uint8Array(await file.arrayBuffer()));
        // A picture of another format shows beside itself as a GIF file.
        if (isOtherPicture(name, file.type)) {
          try {
            await makePicture(module, file, path + '/' + madeName(module, path, name));
          } catch (e) {
            skipped.push(inside.slice(drive.length + 1) + ' (' + e.message + ')');
          }
        }
      }
    }
  }

  // page::FillDrive
  async function fillDrive(module, root) {
    if (!folder) return false;
    if ((await folder.queryPermission({mode: 'readwrite'})) !== 'granted' &&
        (await folder.requestPermission({mode: 'readwrite'})) !== 'granted') {
      notice('No permission for the folder ' + folder.name + ': the demo folder is used.');
      return false;
    }
    const skipped = [];
    foundBefore.clear();
    keptInRun.clear();
    await copyFolderIn(module, folder, root, skipped);
    if (skipped.length) notice('Left out: ' + skipped.join(', '));
    return true;
  }

  function putAdded(module) {
    for (const [name, bytes] of added) {
      const path = drive + '/' + name;
      module.FS.mkdirTree(path.slice(0, path.lastIndexOf('/')));
      module.FS.writeFile(path, bytes);
    }
  }

  // ----- Earlier versions of the files of an opened game folder, kept before a run of either
  // view replaces or deletes them, each once by its bytes. They live in the browser's storage
  // for that folder (known again by its handle, so a reload keeps them); without a folder, in
  // the page. A record: {folder, versions: [{name, time, bytes, digest, original}], key}.
  const versions = (() => {
    const kVersionsPerName = 100, kFolderBytes = 64 << 20;

    function database() {
      return new Promise((resolve, reject) => {
        const open = indexedDB.open('korvan-history', 1);
        open.onupgradeneeded = () => open.result.createObjectStore('folders', {autoIncrement: true});
        open.onsuccess = () => resolve(open.result);
        open.onerror = () => reject(open.error);
      });
    }

    function request(store, call) {
      return new Promise((resolve, reject) => {
        const r = call(store);
        r.onsuccess = () => resolve(r.result);
        r.onerror = () => reject(r.error);
      });
    }

    // The versions kept for a game folder in the browser's storage, or none yet.
    async function of(handle, told) {
      try {
        const db = await database();
        const store = db.transaction('folders').objectStore('folders');
        const keys = await request(store, (s) => s.getAllKeys());
        const records = await request(store, (s) => s.getAll());
        for (let i = 0; i < records.length; ++i) {
          if (await records[i].folder.isSameEntry(handle)) return {...records[i], key: keys[i]};
        }
      } catch (e) {
        told('The earlier versions cannot be kept in this browser\'s storage: ' + e.message);
      }
      return {folder: handle, versions: []};
    }

    async function save(kept) {
      if (!kept.folder) return;
      const db = await database();
      const store = db.transaction('folders', 'readwrite').objectStore('folders');
      const record = {folder: kept.folder, versions: kept.versions};
      kept.key = await request(store, (s) => kept.key === undefined ?
          s.add(record) : s.put(record, kept.key));
    }

    async function digestOf(bytes) {
      const hash = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
      return Array.from(hash, (b) => b.toString(16).padStart(2, '0')).join('');
    }

    // Keeps these bytes of the file `name` in `kept` unless they are kept already; the first
    // version kept of a name is its original, which is never pruned nor counted against the
    // limit.
    async function keep(kept, name, bytes, told) {
      const digest = await digestOf(bytes);
      const same = (v) => v.name.toUpperCase() === name.toUpperCase();
      if (kept.versions.some((v) => same(v) && v.digest === digest)) return;
      kept.versions.push({name, time: Date.now(), bytes: new Uint8Array(bytes), digest,
        original: !kept.versions.some(same)});
      const prunable = (v) => !v.original;
      for (;;) {
        const ofName = kept.versions.filter((v) => same(v) && prunable(v));
        const total = kept.versions.filter(prunable).reduce((n, v) => n + v.bytes.length, 0);
        if (ofName.length + 1 <= kVersionsPerName && total <= kFolderBytes) break;
        const oldest = ofName.length + 1 > kVersionsPerName ? ofName[0] :
            kept.versions.find(prunable);
        kept.versions.splice(kept.versions.indexOf(oldest), 1);
      }
      try {
        await save(kept);
      } catch (e) {
        told('The earlier version of ' + name + ' is kept in this page only: ' + e.message);
      }
    }

    return {of, keep};
  })();

  // The folder's files as the run found them (their paths in the drive), and those kept
  // already in this run: a file that was there before the run is kept, once, as the folder
  // holds it just before the run first replaces or deletes it; the run's own files never.
  const foundBefore = new Set(), keptInRun = new Set();

  async function keepBeforeChange(dir, path, name) {
    if (!foundBefore.has(path) || keptInRun.has(path)) return;
    keptInRun.add(path);
    let bytes;
    try {
      bytes = new Uint8Array(await (await (await dir.getFileHandle(name)).getFile()).arrayBuffer());
    } catch (e) {
      if (e.name === 'NotFoundError') return;
      throw e;
    }
    await versions.keep(await versions.of(folder, notice), inDrive(path), bytes, notice);
  }

  // page::FileChanged: the file as the program left it goes back into the chosen folder.
  async function fileChanged(module, path) {
    if (!folder || !path.startsWith(drive + '/')) return;
    const parts = path.slice(drive.length + 1).split('/');
    const name = parts.pop();
    try {
      let dir = folder;
      for (const part of parts) dir = await dir.getDirectoryHandle(part, {create: true});
      const info = module.FS.analyzePath(path);
      await keepBeforeChange(dir, path, name);
      if (info.exists) {
        const file = await dir.getFileHandle(name, {create: true});
        const writable = await file.createWritable();
        await writable.write(module.FS.readFile(path));
        await writable.close();
      } else {
        await dir.removeEntry(name).catch((e) => {
          if (e.name !== 'NotFoundError') throw e;
        });
      }
    } catch (e) {
      notice('Could not write ' + name + ' back into ' + folder.name + ': ' + e.message);
    }
  }

  // Pictures of the formats browsers decode, other than GIF (which the program reads itself).
  function isOtherPicture(name, type) {
    if (/\.gif$/i.test(name) || type === 'image/gif') return false;
    return /\.(png|jpe?g|webp|avif|heic|heif|tiff?|bmp)$/i.test(name) ||
        (type || '').startsWith('image/');
  }

  // The name a picture is made under: its own with .GIF ("Holiday photo.jpg" becomes
  // "Holiday photo.GIF", which DOS shows as HOLIDA~1.GIF), unless that is taken.
  function madeName(module, folderPath, name) {
    const base = name.replace(/\.[^.]*$/, '');
    for (let n = 1; ; ++n) {
      const made = (n === 1 ? base : base + '-' + n) + '.GIF';
      const taken = module.FS.analyzePath(folderPath + '/' + made).exists ||
          added.has(inDrive(folderPath + '/' + made));
      if (!taken) return made;
    }
  }

  function cString(module, text) {
    const bytes = new TextEncoder().encode(text + '\0');
    const at = module._malloc(bytes.length);
    module.HEAPU8.set(bytes, at);
    return at;
  }

  // A picture decoded and resized by the browser (upright, as its orientation tag says), then
  // fitted to the screen in the game's colours by the program's own code, as a GIF87a file at
  // `path` of the run's file system. Returns the file's bytes.
  async function makePicture(module, blob, path) {
    const probe = await createImageBitmap(blob);
    const size = module._korvan_picture_size(probe.width, probe.height);
    probe.close();
    if (!size) throw new Error('the picture is empty or too large');
    const width = size >>> 16, height = size & 0xFFFF;
    const bitmap = await createImageBitmap(blob,
        {resizeWidth: width, resizeHeight: height, resizeQuality: 'high', premultiplyAlpha: 'none'});
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext('2d', {willReadFrequently: true});
    context.drawImage(bitmap, 0, 0);
    bitmap.close();
    const rgba = context.getImageData(0, 0, width, height).data;
    const pixels = module._malloc(rgba.length);
    module.HEAPU8.set(rgba, pixels);
    const name = cString(module, path);
    const written = module._korvan_picture(pixels, width, height, name);
    module._free(pixels);
    module._free(name);
    if (!written) throw new Error('the picture could not be written');
    return module.FS.readFile(path);
  }

  // A path of the page's file system as a path in drive C: ('' for its root).
  function inDrive(path) {
    return path === drive ? '' : path.slice(drive.length + 1);
  }

  // The folder of drive C: the program's lists show, where added files are read next; null
  // when it shows none.
  function listedFolder(module) {
    if (!module || module.ended || !module._korvan_listed_folder) return null;
    const at = module._korvan_listed_folder();
    const path = new TextDecoder().decode(module.HEAPU8.subarray(at, module.HEAPU8.indexOf(0, at)));
    return path === drive || path.startsWith(drive + '/') ? path : null;
  }

  // Pictures added while the program lists a folder go into that folder and are listed at
  // once, by the program reading the folder again where that loses nothing of the user's (see
  // WebHost::RequestRelist); otherwise the notice tells what shows them. Other files (pilots)
  // go where the program reads them, the drive's top folder it starts in.
  let relisted = () => {};  // tells whether the program read the folder again
  async function addFiles(files) {
    const problems = [];
    const module = run && !run.ended ? run : null;
    const listed = listedFolder(module);
    const into = new Map([[listed || drive, []], [drive, []]]);  // folder -> names put there
    let pictures = 0;  // put where the program lists
    for (const file of files) {
      if (file.size > kLargestFile) {
        problems.push(file.name + ' is too large.');
        continue;
      }
      try {
        let name = file.name, bytes, folderPath = drive;
        if (isOtherPicture(file.name, file.type)) {
          folderPath = listed || drive;
          // Made by the program's code, which an ended run still has.
          if (!run) throw new Error('the program has not loaded yet');
          name = madeName(run, folderPath, file.name);
          bytes = await makePicture(run, file, folderPath + '/' + name);
        } else {
          if (/\.gif$/i.test(name) || file.type === 'image/gif') folderPath = listed || drive;
          bytes = new Uint8Array(await file.arrayBuffer());
          if (module && !module.ended) module.FS.writeFile(folderPath + '/' + name, bytes);
        }
        added.set(inDrive(folderPath + '/' + name), bytes);
        into.get(folderPath).push(name);
        if (listed && folderPath === listed) ++pictures;
      } catch (e) {
        problems.push('Cannot use ' + file.name + ': ' + e.message + '.');
      }
    }
    // Every problem stays in the notice beside what was added.
    const told = problems.length ? problems.join(' ') + ' ' : '';
    const parts = [...into].filter(([, names]) => names.length).map(([folderPath, names]) =>
        'C:\\' + inDrive(folderPath).replaceAll('/', '\\') + ' ' + names.join(', '));
    if (!parts.length) {
      if (told) notice(told.trim());
      return;
    }
    const what = told + 'Added to ' + parts.join('; to ');
    if (!module) {
      notice(what + ' for the next run.');
    } else if (pictures) {
      notice(what + '.');
      document.body.dataset.relist = 'waiting';
      relisted = (done) => {
        document.body.dataset.relist = done ? 'done' : 'refused';
        if (!done) notice(what + ' (choose drive C: again to see it).');
      };
      module._korvan_relist();
    } else {
      notice(what + '.');
    }
  }

  function clearDownloads() {
    for (const url of downloads) URL.revokeObjectURL(url);
    downloads = [];
    saved.clear();
    $('download-list').replaceChildren();
    $('downloads').hidden = true;
  }

  function sameBytes(a, b) {
    return a !== undefined && a.length === b.length && a.every((v, i) => v === b[i]);
  }

  // page::Ended
  function ended(module, status, changed) {
    module.ended = true;
    listening = false;
    heldKeys.length = 0;
    const list = $('download-list');
    for (const path of changed.split('\n').filter((p) => p)) {
      const bytes = module.FS.readFile(drive + '/' + path);
      // The program's own working file, and files the user added as they were added, are
      // nothing to save.
      if (/^temp\.kvt$/i.test(path) || sameBytes(added.get(path), bytes)) continue;
      const url = URL.createObjectURL(new Blob([bytes], {type: 'application/octet-stream'}));
      downloads.push(url);
      const link = document.createElement('a');
      link.href = url;
      link.download = path.split('/').pop();
      link.textContent = 'C:\\' + path.replaceAll('/', '\\');
      link.addEventListener('click', () => saved.add(path));
      const item = document.createElement('li');
      item.append(link, ' (' + bytes.length + ' bytes)');
      list.append(item);
    }
    $('downloads').hidden = list.children.length === 0;
    $('again').hidden = false;
    $('ended-status').textContent = 'The program has ended' +
        (status === 0 ? '.' : ' (status ' + status + ').');
    $('ended').hidden = false;
    document.body.dataset.state = 'ended';
    document.body.dataset.status = String(status);
    notice('The program has ended.');
  }

  // ----- Runs

  function pageCalls(module) {
    return {
      present, showCursor, showText, tone, wake, showHelp, toggleFullScreen,
      rest: (seconds, forInput) => {
        runListens();
        return rest(seconds, forInput);
      },
      fillDrive: (root) => fillDrive(module, root),
      addedFiles: () => putAdded(module),
      relisted: (done) => relisted(done),
      fileChanged: (path) => fileChanged(module, path),
      ended: (status, changed) => {
        ended(module, status, changed);
        module.resolveEnded();
      },
    };
  }

  // emscripten's instantiateWasm for the module NAME.
  function instantiator(name, failed) {
    return (imports, done) => {
      korvanModules.compiledModule(name)
          .then((code) => WebAssembly.instantiate(code, imports).then((instance) => done(instance, code)))
          .catch((e) => failed(e.message || String(e)));
      return {};
    };
  }
  const instantiate = instantiator('korvan', fail);

  // A run of the program that no one sees: its drive filled by `fill` (a function of the
  // module and the drive's folder), in virtual time as the headless host runs it, its screen's
  // text handed to `respond` whenever the program looks for input with nothing left to give
  // it, which answers with key names. Resolves with the module, its exit status and its last
  // screen once the run has ended.
  const kPatience = 60;   // seconds a hidden run may take
  function runHidden(fill, respond) {
    return new Promise((resolve, reject) => {
      let screenRows = '', module = null;
      const jobRests = makeRests(() => {});
      module = {
        print: (text) => console.log(text),
        printErr: (text) => console.warn(text),
        onAbort: (what) => reject(new Error('the program stopped (' + what + ')')),
        instantiateWasm: instantiator('korvan', (why) => reject(new Error(why))),
      };
      module.page = {
        present: () => {},
        showCursor: () => {},
        // The screen as the run left it.
        showText: (rows) => { screenRows = rows; },
        tone: () => {},
        // Only to give the browser the thread while the run computes.
        rest: jobRests.rest,
        wake: jobRests.wake,
        showHelp: () => {},
        toggleFullScreen: () => {},
        fillDrive: async (root) => {
          await fill(module, root);
          return true;
        },
        addedFiles: () => {},
        fileChanged: () => {},
        answer: respond,
        ended: (status) => {
          clearTimeout(patience);
          resolve({module, status, rows: screenRows});
        },
      };
      // The run's own patience is of its virtual time; a run that never asks again is ended
      // after this long of the page's.
      const patience = setTimeout(() => {
        if (module._korvan_stop) module._korvan_stop(3);
      }, kPatience * 1000);
      createKorvan(module).then((m) => { module = m; }, reject);
    });
  }

  async function startRun() {
    if (run && !run.ended) {
      run._korvan_stop(4);
      await runEnded;
    }
    clearDownloads();
    listening = false;
    // Nothing of the last run's screen is read as this one's.
    settled = 0;
    showText('', false);
    $('again').hidden = true;
    $('ended').hidden = true;
    document.body.dataset.state = 'running';
    document.body.dataset.run = String(++runs);
    const module = {
      print: (text) => console.log(text),
      printErr: (text) => console.warn(text),
      onAbort: (what) => fail('the program stopped (' + what + ').'),
      instantiateWasm: instantiate,
    };
    runEnded = new Promise((resolve) => { module.resolveEnded = resolve; });
    module.page = pageCalls(module);
    run = module;
    try {
      run = await createKorvan(module);
    } catch (e) {
      fail(e.message || String(e));
    }
    if (document.activeElement !== screen) screen.focus();
  }

  // A game folder for the next runs: its files are copied in, changed ones written back.
  function useFolder(handle) {
    folder = handle;
    notice('Game folder ' + folder.name + ': the files the program changes are written back.');
    return startRun();
  }

  // The game folder the user picks (both views remember one place for it), or null when they
  // cancel or the browser refuses; a refusal is told through `told`.
  async function pickGameFolder(told) {
    try {
      return await window.showDirectoryPicker({id: 'korvan-game', mode: 'readwrite'});
    } catch (e) {
      if (e.name !== 'AbortError') told('No folder: ' + e.message);
      return null;
    }
  }

  async function chooseFolder() {
    const handle = await pickGameFolder(notice);
    if (handle) useFolder(handle);
  }

  function screenshot() {
    shownFrame().toBlob((blob) => {
      const stamp = new Date().toISOString().slice(0, 19).replace(/[-:]/g, '').replace('T', '-');
      const link = document.createElement('a');
      link.href = URL.createObjectURL(blob);
      link.download = 'korvan-' + stamp + '.png';
      link.click();
      setTimeout(() => URL.revokeObjectURL(link.href), 10000);
      notice('Screen saved as ' + link.download);
    }, 'image/png');
  }

  function wire() {
    for (const button of $('keys').querySelectorAll('button')) {
      // The screen keeps the keyboard focus.
      button.addEventListener('mousedown', (e) => e.preventDefault());
      button.addEventListener('click', () => {
        if (run && run._korvan_key) run._korvan_key(+button.dataset.char, +button.dataset.scan);
        screen.focus();
      });
    }
    $('full').addEventListener('click', toggleFullScreen);
    $('shot').addEventListener('click', screenshot);
    $('help-button').addEventListener('click', () => {
      if (run && run._korvan_help) run._korvan_help($('help').hidden ? 1 : 0);
      screen.focus();
    });
    $('help').addEventListener('click', () => {
      if (run && run._korvan_help) run._korvan_help(0);
      screen.focus();
    });
    // The keys go back to the screen at once, so that Enter does not open the chooser again.
    $('add').addEventListener('click', () => {
      $('add-input').click();
      screen.focus();
    });
    $('add-input').addEventListener('change', (e) => {
      addFiles(Array.from(e.target.files));  // the list empties with the input
      e.target.value = '';
      screen.focus();
    });
    if (window.showDirectoryPicker) {
      $('folder').hidden = false;
      $('folder').addEventListener('click', chooseFolder);
    }
    for (const again of [$('again'), $('ended-again')]) {
      again.addEventListener('click', () => {
        $('again').hidden = true;
        startRun();
      });
    }
    $('to-studio').addEventListener('click', () => { location.hash = ''; });
    $('ended-studio').addEventListener('click', () => { location.hash = ''; });
    stage.addEventListener('dragover', (e) => e.preventDefault());
    stage.addEventListener('drop', (e) => {
      e.preventDefault();
      addFiles(Array.from(e.dataTransfer.files));
    });
    screen.addEventListener('keydown', keyWhileStarting);
    document.addEventListener('keydown', keyOnNothing);
    screen.addEventListener('contextmenu', (e) => e.preventDefault());
    screen.addEventListener('pointerdown', (e) => {
      screen.focus();
      screen.setPointerCapture(e.pointerId);
      // The title screen waits for a key, which a touch screen has none of: a tap is one.
      if (e.pointerType !== 'mouse' && $('text').textContent.includes('Press any key') &&
          run && run._korvan_key) {
        run._korvan_key(13, 28);
      }
    });
    for (const type of ['pointerdown', 'keydown']) {
      window.addEventListener(type, () => {
        startAudio();
        if (audio && audio.state === 'suspended') audio.resume();
      }, {capture: true});
    }
    // Changed files that live only in this page are lost with it: the browser asks first.
    window.addEventListener('beforeunload', (e) => {
      const unsaved = $('download-list').children.length > saved.size;
      if (!folder && unsaved) {
        e.preventDefault();
        e.returnValue = '';
      }
    });
    new ResizeObserver(layout).observe(stage);
    window.addEventListener('resize', layout);
  }

  // The program's script has loaded: its run starts when the classic view is first shown.
  let programLoaded = false;
  function start() {
    if (typeof WebAssembly !== 'object' || typeof createKorvan !== 'function') {
      fail('this browser has no WebAssembly; a current Chrome, Edge, Firefox or Safari has.');
      return;
    }
    programLoaded = true;
    for (const waiting of programWaiting.splice(0)) waiting();
    if (document.body.dataset.view === 'classic' && !run) startRun();
  }
  const programWaiting = [];
  function programReady() {
    return programLoaded ? Promise.resolve() : new Promise((resolve) => programWaiting.push(resolve));
  }

  // ----- Views: the studio, and the classic program at #classic.

  function showView() {
    const classic = location.hash === '#classic';
    document.body.dataset.view = classic ? 'classic' : 'studio';
    // The view is no element named by the address's #classic: the browser would take the
    // focus from the screen to go there as the page finishes loading.
    $('classic-view').hidden = !classic;
    if (!classic) heldKeys.length = 0;
    $('studio').hidden = classic;
    blinkCursor();
    // The screen is laid out by the stage's ResizeObserver, once the browser has laid out the
    // view itself: measuring it here would make the browser do that first.
    if (classic) {
      if (programLoaded && !run) startRun();
      screen.focus();
    }
  }

  frame.width = 720;
  frame.height = 400;
  wire();
  window.addEventListener('hashchange', showView);
  showView();
  return {
    versions, pickGameFolder,
    start, fail, useFolder, instantiator, runHidden, programReady, cString,
    notice, noticeLine,
    get run() { return run; },
    get settled() { return settled; },
    get lastPresent() { return lastPresent; },
    // The screen's pixels as shown, the cursor's blink included.
    get frame() { return shownFrame(); },
  };
})();
