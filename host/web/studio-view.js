// The portrait studio, the view the page opens on: a photo, a crop box of the pilot picture's
// shape starting on the face, the live portrait in the game's colours, and "Write portrait",
// which has the real program put exactly that portrait into the chosen pilot.
'use strict';

const korvanStudio = (() => {
  const $ = (id) => document.getElementById(id);
  const kWidth = 71, kHeight = 54, kPixels = kWidth * kHeight;
  const kLargestPilot = 1 << 20;
  const kWorkingSide = 2048;

  let studio = null;       // the studio's module
  // Settled once the module has started: what the user hands the studio before then (a photo
  // dropped, pilots added the moment the view shows) waits for it rather than failing.
  let moduleStarted;
  const moduleReady = new Promise((resolve) => { moduleStarted = resolve; });
  let colours = null;      // RGBA of each palette index as the pilots' portraits show it
  let folder = null;       // the opened game folder
  const pilots = [];       // {name, bytes, handle, portrait (indices) or problem}
  let chosen = null;       // the pilot the portrait goes into
  // The photo: its size, its pixels in the module's memory and its bitmap for the screen.
  let photo = null;        // {width, height, at, bitmap, faces, face}
  let crop = null;         // {x, y, width}
  let preview = null;      // the indices shown as the new portrait
  let readBack = null;     // the indices read back from the last written pilot
  let writing = false;

  const notice = korvanPage.noticeLine('studio-notice', 6);

  // ----- Portraits drawn as `korvan show` draws them: see-through pixels on a checkerboard
  // of two greys, squares of one portrait pixel.

  function drawPortrait(canvas, indices) {
    const context = canvas.getContext('2d');
    const image = context.createImageData(kWidth, kHeight);
    for (let i = 0; i < kPixels; ++i) {
      const c = (indices ? indices[i] : 0) * 4;
      const checker = (Math.floor(i / kWidth) + i % kWidth) % 2 === 0 ? 204 : 153;
      const shown = indices && colours[c + 3];
      image.data[i * 4] = shown ? colours[c] : checker;
      image.data[i * 4 + 1] = shown ? colours[c + 1] : checker;
      image.data[i * 4 + 2] = shown ? colours[c + 2] : checker;
      image.data[i * 4 + 3] = 255;
    }
    if (canvas.width === kWidth) {
      context.putImageData(image, 0, 0);
      return;
    }
    const full = document.createElement('canvas');
    full.width = kWidth;
    full.height = kHeight;
    full.getContext('2d').putImageData(image, 0, 0);
    context.imageSmoothingEnabled = false;
    context.drawImage(full, 0, 0, canvas.width, canvas.height);
  }

  function withBytes(bytes, use) {
    const at = studio._malloc(Math.max(1, bytes.length));
    studio.HEAPU8.set(bytes, at);
    try {
      return use(at);
    } finally {
      studio._free(at);
    }
  }

  // The portrait a character file holds, or what is wrong with it.
  function readPilot(bytes) {
    const out = studio._malloc(kPixels);
    try {
      const problem = withBytes(bytes,
          (at) => studio.UTF8ToString(studio._studio_read_pilot(at, bytes.length, out)));
      return problem ? {problem} : {portrait: studio.HEAPU8.slice(out, out + kPixels)};
    } finally {
      studio._free(out);
    }
  }

  // ----- Pilots

  function isPilotName(name) {
    return /\.chr$/i.test(name);
  }

  function addPilot(name, bytes, handle) {
    const read = bytes.length > kLargestPilot ? {problem: 'too large for a pilot file'} :
        readPilot(bytes);
    const pilot = {name, bytes, handle, ...read};
    const same = pilots.findIndex((p) => p.name.toUpperCase() === name.toUpperCase());
    if (same >= 0) pilots[same] = pilot; else pilots.push(pilot);
    if (chosen && chosen.name.toUpperCase() === name.toUpperCase()) chosen = pilot.problem ? null : pilot;
    return pilot;
  }

  function showPilots() {
    const list = $('pilots');
    list.replaceChildren();
    pilots.sort((a, b) => a.name.localeCompare(b.name));
    for (const pilot of pilots) {
      const item = document.createElement('li');
      const button = document.createElement('button');
      button.type = 'button';
      button.className = 'pilot';
      const portrait = document.createElement('canvas');
      portrait.width = kWidth * 2;
      portrait.height = kHeight * 2;
      portrait.setAttribute('aria-hidden', 'true');
      drawPortrait(portrait, pilot.portrait);
      const name = document.createElement('span');
      name.textContent = pilot.name;
      button.append(portrait, name);
      button.setAttribute('aria-pressed', pilot === chosen ? 'true' : 'false');
      item.append(button);
      if (pilot.problem) {
        // Shown with the reason, and never chosen.
        button.disabled = true;
        const why = document.createElement('span');
        why.className = 'why';
        why.id = 'why-' + pilots.indexOf(pilot);
        why.textContent = 'Cannot be used: ' + pilot.problem + '.';
        button.setAttribute('aria-describedby', why.id);
        item.append(why);
      } else {
        button.addEventListener('click', () => choosePilot(pilot));
      }
      list.append(item);
    }
    $('pilots-empty').hidden = pilots.length > 0;
    showCurrent();
    showVersions();
  }

  function choosePilot(pilot) {
    chosen = pilot;
    $('result').hidden = true;
    showPilots();
  }

  function showCurrent() {
    drawPortrait($('current'), chosen ? chosen.portrait : null);
    $('current-caption').textContent = chosen ? 'Now in ' + chosen.name : 'No pilot chosen';
    $('write').disabled = !chosen || !photo || writing;
  }

  async function addPilotFiles(files) {
    await moduleReady;
    const problems = [];
    for (const file of files) {
      if (!isPilotName(file.name)) {
        problems.push(file.name + ' is no pilot file (NAME.CHR).');
        continue;
      }
      const pilot = addPilot(file.name, new Uint8Array(await file.arrayBuffer()), null);
      if (!pilot.problem && !chosen) chosen = pilot;
    }
    showPilots();
    if (problems.length) notice(problems.join(' '));
  }

  async function openFolder() {
    const handle = await korvanPage.pickGameFolder(notice);
    if (handle) await useFolder(handle);
  }

  async function useFolder(handle) {
    await moduleReady;
    folder = handle;
    pilots.length = 0;
    chosen = null;
    for await (const [name, entry] of handle.entries()) {
      if (entry.kind !== 'file' || !isPilotName(name)) continue;
      const file = await entry.getFile();
      addPilot(name, file.size > kLargestPilot ? new Uint8Array(kLargestPilot + 1) :
          new Uint8Array(await file.arrayBuffer()), entry);
    }
    chosen = pilots.find((p) => !p.problem) || null;
    kept = await historyOf(handle);
    showPilots();
    notice('Game folder ' + handle.name + ': ' + pilots.length + ' pilot file' +
        (pilots.length === 1 ? '' : 's') + '.');
  }

  // ----- The photo and its crop

  const photoCanvas = $('photo'), box = $('photo-box'), cropBox = $('crop');

  function cropHeight(width) {
    return studio._studio_crop_height(width);
  }

  async function choosePhoto(file) {
    await moduleReady;
    let bitmap;
    try {
      // Upright, as its orientation tag says.
      bitmap = await createImageBitmap(file, {imageOrientation: 'from-image'});
      // The studio works on a copy of at most kWorkingSide pixels along the longer side, as
      // the command line does: a portrait 71 pixels wide loses nothing by it, and a preview
      // of the whole of a large photo stays within a frame.
      const longer = Math.max(bitmap.width, bitmap.height);
      if (longer > kWorkingSide) {
        const scaleDown = kWorkingSide / longer;
        const whole = bitmap;
        bitmap = await createImageBitmap(whole, {
          resizeWidth: Math.max(1, Math.round(whole.width * scaleDown)),
          resizeHeight: Math.max(1, Math.round(whole.height * scaleDown)),
          resizeQuality: 'high',
        });
        whole.close();
      }
    } catch (e) {
      notice('Cannot use ' + file.name + ': this browser cannot read it as a picture. Nothing was changed.');
      return;
    }
    const canvas = document.createElement('canvas');
    canvas.width = bitmap.width;
    canvas.height = bitmap.height;
    const context = canvas.getContext('2d', {willReadFrequently: true});
    context.drawImage(bitmap, 0, 0);
    const rgba = context.getImageData(0, 0, bitmap.width, bitmap.height).data;
    if (photo) {
      photo.bitmap.close();
      studio._free(photo.at);
    }
    const at = studio._malloc(rgba.length);
    if (!at) {
      notice('Cannot use ' + file.name + ': too large for this page.');
      photo = null;
      return;
    }
    studio.HEAPU8.set(rgba, at);
    const framingStart = performance.now();
    const faces = studio._studio_photo(at, bitmap.width, bitmap.height);
    photo = {width: bitmap.width, height: bitmap.height, at, bitmap, faces, face: faces ? 1 : 0,
      name: file.name};
    frameFace(photo.face);
    framingTime = performance.now() - framingStart;
    $('photo-empty').hidden = true;
    photoCanvas.hidden = false;
    cropBox.hidden = false;
    $('zoom').disabled = false;
    $('next-face').disabled = faces < 2;
    layoutPhoto();
    showCurrent();
    // A photo taken: a notice that the one before could not be used no longer holds.
    $('studio-notice').classList.remove('shown');
    box.focus();
  }

  function frameFace(face) {
    const out = studio._malloc(16);
    studio._studio_framing(face, out);
    const [x, y, width] = new Int32Array(studio.HEAPU8.buffer, out, 4);
    studio._free(out);
    photo.face = face;
    crop = {x, y, width};
    $('face-status').textContent = photo.faces === 0 ?
        'No face found: the centre of the photo is framed.' :
        'Face ' + face + ' of ' + photo.faces + (photo.faces > 1 ? ' (largest first).' : '.');
    cropChanged();
  }

  // The crop's width from kMinCropWidth (or the largest crop of a smaller photo) to the largest.
  function widthLimits() {
    const largest = studio._studio_largest_crop(photo.width, photo.height);
    return {smallest: Math.min(18, largest), largest};
  }

  // Moves the crop to (x, y) and width, kept inside the photo.
  function setCrop(x, y, width) {
    const {smallest, largest} = widthLimits();
    width = Math.round(Math.min(largest, Math.max(smallest, width)));
    const height = cropHeight(width);
    crop = {
      x: Math.round(Math.min(photo.width - width, Math.max(0, x))),
      y: Math.round(Math.min(photo.height - height, Math.max(0, y))),
      width,
    };
    cropChanged();
  }

  // Zooms about the crop's centre (or the photo point `about`).
  function zoomTo(width, about) {
    const height = cropHeight(crop.width);
    const cx = about ? about.x : crop.x + crop.width / 2, cy = about ? about.y : crop.y + height / 2;
    const {smallest, largest} = widthLimits();
    const w = Math.min(largest, Math.max(smallest, width));
    const fx = (cx - crop.x) / crop.width, fy = (cy - crop.y) / height;
    setCrop(cx - fx * w, cy - fy * cropHeight(Math.round(w)), w);
  }

  let scale = 1;  // screen pixels a photo pixel
  function layoutPhoto() {
    if (!photo) return;
    const area = box.getBoundingClientRect();
    const room = {width: Math.max(50, area.width - 2), height: Math.max(50, area.height - 2)};
    scale = Math.min(room.width / photo.width, room.height / photo.height);
    const width = Math.max(1, Math.round(photo.width * scale));
    const height = Math.max(1, Math.round(photo.height * scale));
    const ratio = window.devicePixelRatio || 1;
    photoCanvas.style.width = width + 'px';
    photoCanvas.style.height = height + 'px';
    photoCanvas.width = Math.round(width * ratio);
    photoCanvas.height = Math.round(height * ratio);
    const context = photoCanvas.getContext('2d');
    context.imageSmoothingQuality = 'high';
    context.drawImage(photo.bitmap, 0, 0, photoCanvas.width, photoCanvas.height);
    placeCrop();
  }

  function placeCrop() {
    const left = photoCanvas.offsetLeft, top = photoCanvas.offsetTop;
    cropBox.style.left = left + crop.x * scale + 'px';
    cropBox.style.top = top + crop.y * scale + 'px';
    cropBox.style.width = crop.width * scale + 'px';
    cropBox.style.height = cropHeight(crop.width) * scale + 'px';
  }

  // The zoom slider: to the right zooms in, as on a camera, so a smaller crop; at its left
  // end the largest crop the photo holds.
  function zoomValue() {
    const {smallest, largest} = widthLimits();
    return largest === smallest ? 0 :
        Math.round((largest - crop.width) / (largest - smallest) * 1000);
  }

  function cropChanged() {
    placeCrop();
    $('zoom').value = String(zoomValue());
    box.dataset.crop = crop.x + ',' + crop.y + ',' + crop.width;
    showPreview();
  }

  // The exact pixels that will be written.
  function makePreview() {
    const out = studio._malloc(kPixels);
    studio._studio_portrait(crop.x, crop.y, crop.width, $('see-through').checked ? 1 : 0, out);
    const indices = studio.HEAPU8.slice(out, out + kPixels);
    studio._free(out);
    return indices;
  }

  let previewTime = 0, framingTime = 0, readyAt = 0;
  function showPreview() {
    const start = performance.now();
    preview = makePreview();
    drawPortrait($('preview-1'), preview);
    drawPortrait($('preview-3'), preview);
    previewTime = performance.now() - start;
  }

  // The photo point under a pointer.
  function photoPoint(e) {
    const r = photoCanvas.getBoundingClientRect();
    return {x: (e.clientX - r.left) / scale, y: (e.clientY - r.top) / scale};
  }

  // Pointers down on the photo: one drags the crop (or its corner), two pinch it.
  const pointers = new Map();
  let drag = null;
  function pointerDown(e) {
    if (!photo) return;
    e.preventDefault();
    box.focus();
    box.setPointerCapture(e.pointerId);
    pointers.set(e.pointerId, photoPoint(e));
    if (pointers.size === 2) {
      const [a, b] = [...pointers.values()];
      drag = {pinch: Math.hypot(a.x - b.x, a.y - b.y), width: crop.width};
      return;
    }
    const corner = e.target.dataset ? e.target.dataset.corner : undefined;
    const at = photoPoint(e);
    if (corner !== undefined) {
      // The opposite corner stays where it is.
      const height = cropHeight(crop.width);
      const fixed = {x: corner === '0' || corner === '3' ? crop.x + crop.width : crop.x,
        y: corner === '0' || corner === '1' ? crop.y + height : crop.y};
      drag = {corner, fixed};
    } else {
      drag = {from: at, x: crop.x, y: crop.y};
    }
  }
  function pointerMove(e) {
    if (!drag || !pointers.has(e.pointerId)) return;
    pointers.set(e.pointerId, photoPoint(e));
    const at = photoPoint(e);
    if (drag.pinch !== undefined) {
      if (pointers.size < 2) return;
      const [a, b] = [...pointers.values()];
      const apart = Math.hypot(a.x - b.x, a.y - b.y);
      if (apart > 0 && drag.pinch > 0) {
        zoomTo(drag.width * drag.pinch / apart, {x: (a.x + b.x) / 2, y: (a.y + b.y) / 2});
      }
    } else if (drag.corner !== undefined) {
      const width = Math.max(Math.abs(at.x - drag.fixed.x),
          Math.abs(at.y - drag.fixed.y) * 355 / 324);
      const {smallest, largest} = widthLimits();
      const w = Math.round(Math.min(largest, Math.max(smallest, width)));
      const h = cropHeight(w);
      const left = at.x < drag.fixed.x ? drag.fixed.x - w : drag.fixed.x;
      const top = at.y < drag.fixed.y ? drag.fixed.y - h : drag.fixed.y;
      setCrop(left, top, w);
    } else {
      setCrop(drag.x + at.x - drag.from.x, drag.y + at.y - drag.from.y, crop.width);
    }
  }
  function pointerUp(e) {
    pointers.delete(e.pointerId);
    if (pointers.size === 0) drag = null;
    else if (drag && drag.pinch !== undefined) {
      const [p] = [...pointers.values()];
      drag = {from: p, x: crop.x, y: crop.y};
    }
  }

  function wheel(e) {
    if (!photo) return;
    e.preventDefault();
    zoomTo(crop.width * Math.pow(1.0015, e.deltaY), photoPoint(e));
  }

  function key(e) {
    if (!photo) return;
    const step = e.shiftKey ? 10 : 1;
    const moves = {ArrowLeft: [-step, 0], ArrowRight: [step, 0], ArrowUp: [0, -step],
      ArrowDown: [0, step]};
    if (moves[e.key]) {
      setCrop(crop.x + moves[e.key][0], crop.y + moves[e.key][1], crop.width);
    } else if (e.key === '+' || e.key === '=') {
      zoomTo(crop.width / 1.1);
    } else if (e.key === '-' || e.key === '_') {
      zoomTo(crop.width * 1.1);
    } else {
      return;
    }
    e.preventDefault();
  }

  // ----- Writing: the real program run as `korvan put` runs it, on a drive holding the
  // portrait's GIF and the pilot, answering what its screen asks.

  // The pilot's name on the drive: its own where DOS takes it as it is, else a plain one.
  function dosName(name) {
    return /^[A-Z0-9_\-$~!#%&'(){}^@]{1,8}\.CHR$/i.test(name) ? name.toUpperCase() : 'PILOT.CHR';
  }

  function responder(pilotBase, seeThrough) {
    let stage = 'title', ended = false;
    return (rows, graphics) => {
      const lines = rows.split('\n').map((r) => r.trimEnd());
      const shows = (text) => lines.some((line) => line.includes(text));
      const last = lines.filter((line) => line).pop() || '';
      const asks = (prompt) => last.endsWith(prompt);
      if (graphics) {
        // The portrait lies where the frame starts: Enter takes it there.
        if (stage !== 'frame') return [];
        stage = 'questions';
        return ['Enter'];
      }
      if (shows('Hit any key to return to system')) {
        if (ended) return [];
        ended = true;
        return ['Enter'];
      }
      if (stage === 'title' && shows('Press any key to continue')) {
        stage = 'dialog';
        return ['Enter'];
      }
      if (stage === 'dialog' && shows('SELECT FILES')) {
        // The path window: Tab edits the path, Ctrl+Y clears it, Tab goes on to Chg Dir; then
        // Tab to OK, which takes the one picture in the files list.
        stage = 'frame';
        return ['Tab', 'Ctrl+Y', 'C', ':', '\\', 'Tab', 'Enter', 'Tab', 'Enter'];
      }
      if (asks('Proceed anyway(Y/N)?')) return ['Y', 'Enter'];
      if (asks('Do you wish to convert?')) return ['y', 'Enter'];
      if (asks('Treat black as transparent or opaque')) return [seeThrough ? 't' : 'o', 'Enter'];
      if (asks('Enter name of character as it appears in KVT:')) {
        return [...pilotBase, 'Enter'];
      }
      return [];
    };
  }

  // The GIF that gives the program this crop's portrait.
  function portraitGif(c, seeThrough) {
    const sizeAt = studio._malloc(4);
    const gifAt = studio._studio_gif(c.x, c.y, c.width, seeThrough ? 1 : 0, sizeAt);
    const gifSize = new Int32Array(studio.HEAPU8.buffer, sizeAt, 1)[0];
    const gif = studio.HEAPU8.slice(gifAt, gifAt + gifSize);
    studio._free(gifAt);
    studio._free(sizeAt);
    return gif;
  }

  function clearResult() {
    for (const link of $('result-files').querySelectorAll('a')) URL.revokeObjectURL(link.href);
    $('result-files').replaceChildren();
    $('result').hidden = true;
  }

  function offer(name, bytes, line) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([bytes], {type: 'application/octet-stream'}));
    link.download = name;
    link.textContent = name;
    const item = document.createElement('li');
    item.append(link, ' (' + bytes.length + ' bytes)');
    if (line) {
      const note = document.createElement('p');
      note.textContent = line;
      item.append(note);
    }
    $('result-files').append(item);
  }

  // The pilot as its folder holds it now (the game may have changed it since it was listed),
  // checked again; the bytes the page has for an added file.
  async function freshPilot(pilot) {
    if (!pilot.handle) return pilot;
    const file = await pilot.handle.getFile();
    const fresh = addPilot(pilot.name, file.size > kLargestPilot ? new Uint8Array(kLargestPilot + 1) :
        new Uint8Array(await file.arrayBuffer()), pilot.handle);
    if (fresh.problem) {
      showPilots();
      throw new Error(pilot.name + ' has changed and cannot be used: ' + fresh.problem);
    }
    chosen = fresh;
    return fresh;
  }

  // The bytes of a file in the opened folder, or null when it holds none of that name.
  async function folderFile(name) {
    try {
      const file = await (await folder.getFileHandle(name)).getFile();
      return new Uint8Array(await file.arrayBuffer());
    } catch (e) {
      if (e.name === 'NotFoundError' || e.name === 'TypeMismatchError') return null;
      throw e;
    }
  }

  // Writes into the opened folder: the backup first, so the old pilot is never only in memory.
  async function writeInto(name, bytes) {
    const file = await folder.getFileHandle(name, {create: true});
    const writable = await file.createWritable();
    await writable.write(bytes);
    await writable.close();
  }

  async function write() {
    if (!chosen || !photo || writing) return;
    writing = true;
    showCurrent();
    clearResult();
    const seeThrough = $('see-through').checked;
    const gif = portraitGif(crop, seeThrough);
    $('write').textContent = 'Writing…';
    try {
      const pilot = await freshPilot(chosen);
      const name = dosName(pilot.name), base = name.slice(0, -4);
      await korvanPage.programReady();
      const {module, status, rows} = await korvanPage.runHidden((m, root) => {
        m.FS.writeFile(root + '/' + name, pilot.bytes);
        m.FS.writeFile(root + '/PORTRAIT.GIF', gif);
      }, responder(base, seeThrough));
      const newPilot = module.FS.readFile('/c/' + name);
      const bakPath = '/c/' + base + '.BAK';
      const backup = module.FS.analyzePath(bakPath).exists ? module.FS.readFile(bakPath) : null;
      // The drive held no backup before: one there means the program wrote the pilot.
      if (status !== 0 || !backup) {
        const said = rows.split('\n').map((r) => r.trim()).filter((r) => r).pop() || '';
        throw new Error('the program did not write the pilot' + (said ? ': ' + said : ''));
      }
      const own = pilot.name.replace(/\.[^.]*$/, '');
      const backupName = own + (/[a-z]/.test(pilot.name.slice(-3)) ? '.bak' : '.BAK');
      // A backup already in the folder is an older version of the pilot, replaced below.
      const oldBackup = folder && pilot.handle ? await folderFile(backupName) : null;
      if (oldBackup) await keepVersion(pilot.name, oldBackup);
      await keepVersion(pilot.name, pilot.bytes);
      if (folder && pilot.handle) {
        await writeInto(backupName, backup);
        await writeInto(pilot.name, newPilot);
        $('result-title').textContent = 'Written into ' + folder.name + ': ' + pilot.name +
            ' and its backup ' + backupName;
      } else {
        $('result-title').textContent = 'Save the pilot file, then its backup';
        offer(pilot.name, newPilot, 'Put ' + pilot.name + ' into your game folder in place of ' +
            'the old one; a browser may rename a repeated download (' + own + ' (1).CHR): ' +
            'name it ' + pilot.name + ' again.');
        offer(backupName, backup, 'The pilot as it was before, to keep beside it.');
      }
      addPilot(pilot.name, newPilot, pilot.handle);
      chosen = pilots.find((p) => p.name === pilot.name) || null;
      const back = readPilot(newPilot);
      readBack = back.portrait || null;
      drawPortrait($('read-back'), readBack);
      $('read-back-caption').textContent = back.portrait ?
          'As read back from ' + pilot.name : 'Cannot read it back: ' + back.problem;
      $('result').hidden = false;
      showPilots();
      document.body.dataset.written = String((+document.body.dataset.written || 0) + 1);
    } catch (e) {
      notice('Nothing was written: ' + (e.message || String(e)) + '.');
    } finally {
      writing = false;
      $('write').textContent = 'Write portrait';
      showCurrent();
    }
  }

  // ----- Earlier versions of each pilot: kept before the studio replaces a pilot, each once
  // by its bytes. With an opened game folder they live in the browser's storage for that
  // folder (known again by its handle, so a reload keeps them); without one, in this page.

  // The folder (its handle, or null for this page only) and its versions, oldest first.
  let kept = {folder: null, versions: []};

  function historyOf(handle) {
    return korvanPage.versions.of(handle, notice);
  }

  function keepVersion(name, bytes) {
    return korvanPage.versions.keep(kept, name, bytes, notice);
  }

  function versionsOf(name) {
    return kept.versions.filter((v) => v.name.toUpperCase() === name.toUpperCase());
  }

  function showVersions() {
    const list = $('versions');
    for (const link of list.querySelectorAll('a')) URL.revokeObjectURL(link.href);
    list.replaceChildren();
    const versions = chosen ? versionsOf(chosen.name) : [];
    $('versions-area').hidden = versions.length === 0;
    if (!versions.length) return;
    $('versions-title').textContent = 'Earlier versions of ' + chosen.name;
    const own = chosen.name.replace(/\.[^.]*$/, ''), extension = chosen.name.slice(own.length);
    // Newest first, numbered from the oldest (the original is 1).
    versions.map((v, i) => [v, i + 1]).reverse().forEach(([version, number]) => {
      const item = document.createElement('li');
      const portrait = document.createElement('canvas');
      portrait.width = kWidth;
      portrait.height = kHeight;
      portrait.setAttribute('aria-hidden', 'true');
      const read = readPilot(version.bytes);
      drawPortrait(portrait, read.portrait);
      const about = document.createElement('span');
      about.textContent = number + '. ' + new Date(version.time).toLocaleString() + ', ' +
          version.bytes.length + ' bytes' + (version.original ? ' (the original)' : '');
      const link = document.createElement('a');
      link.href = URL.createObjectURL(new Blob([version.bytes], {type: 'application/octet-stream'}));
      link.download = own + '-' + number + extension;
      link.textContent = link.download;
      const restore = document.createElement('button');
      restore.type = 'button';
      restore.textContent = 'Restore ' + number;
      restore.addEventListener('click', () => restoreVersion(version));
      const text = document.createElement('div');
      text.append(about, link, restore);
      item.append(portrait, text);
      list.append(item);
    });
  }

  // Puts a kept version back as the pilot: the current one is kept first.
  async function restoreVersion(version) {
    if (!chosen || writing) return;
    writing = true;
    try {
      const pilot = await freshPilot(chosen);
      await keepVersion(pilot.name, pilot.bytes);
      clearResult();
      if (folder && pilot.handle) {
        await writeInto(pilot.name, version.bytes);
        $('result-title').textContent = 'Restored in ' + folder.name + ': ' + pilot.name;
      } else {
        $('result-title').textContent = 'Save the restored pilot file';
        offer(pilot.name, version.bytes, 'Put ' + pilot.name + ' into your game folder in ' +
            'place of the old one.');
      }
      addPilot(pilot.name, version.bytes, pilot.handle);
      chosen = pilots.find((p) => p.name === pilot.name) || null;
      const back = readPilot(version.bytes);
      readBack = back.portrait || null;
      drawPortrait($('read-back'), readBack);
      $('read-back-caption').textContent = 'Restored, as read back from ' + pilot.name;
      $('result').hidden = false;
      showPilots();
      document.body.dataset.restored = String((+document.body.dataset.restored || 0) + 1);
    } catch (e) {
      notice('Nothing was restored: ' + (e.message || String(e)) + '.');
    } finally {
      writing = false;
      showCurrent();
    }
  }

  // ----- Start

  function wire() {
    $('choose-photo').addEventListener('click', () => $('photo-input').click());
    $('photo-input').addEventListener('change', (e) => {
      const file = e.target.files[0];
      e.target.value = '';
      if (file) choosePhoto(file);
    });
    $('add-pilots').addEventListener('click', () => $('pilot-input').click());
    $('pilot-input').addEventListener('change', (e) => {
      const files = Array.from(e.target.files);
      e.target.value = '';
      addPilotFiles(files);
    });
    if (window.showDirectoryPicker) {
      $('open-folder').hidden = false;
      $('open-folder').addEventListener('click', openFolder);
    }
    $('to-classic').addEventListener('click', () => { location.hash = 'classic'; });
    $('next-face').addEventListener('click', () => {
      if (photo && photo.faces) frameFace(photo.face % photo.faces + 1);
    });
    $('see-through').addEventListener('change', () => { if (photo) showPreview(); });
    $('zoom').addEventListener('input', () => {
      if (!photo) return;
      const {smallest, largest} = widthLimits();
      zoomTo(largest - (largest - smallest) * $('zoom').value / 1000);
    });
    $('write').addEventListener('click', write);
    box.addEventListener('pointerdown', pointerDown);
    box.addEventListener('pointermove', pointerMove);
    box.addEventListener('pointerup', pointerUp);
    box.addEventListener('pointercancel', pointerUp);
    box.addEventListener('wheel', wheel, {passive: false});
    box.addEventListener('keydown', key);
    const main = $('studio');
    main.addEventListener('dragover', (e) => e.preventDefault());
    main.addEventListener('drop', (e) => {
      e.preventDefault();
      const files = Array.from(e.dataTransfer.files);
      const pictures = files.filter((f) => !isPilotName(f.name));
      addPilotFiles(files.filter((f) => isPilotName(f.name)));
      if (pictures.length) choosePhoto(pictures[0]);
    });
    new ResizeObserver(layoutPhoto).observe(box);
  }

  async function start() {
    try {
      studio = await createStudio({
        instantiateWasm: korvanPage.instantiator('studio', fail),
        print: (text) => console.log(text),
        printErr: (text) => console.warn(text),
      });
    } catch (e) {
      fail(e.message || String(e));
      return;
    }
    const out = studio._malloc(1024);
    studio._studio_colours(out);
    colours = studio.HEAPU8.slice(out, out + 1024);
    studio._free(out);
    showPilots();
    readyAt = performance.now();
    document.body.dataset.studio = 'ready';
    moduleStarted();
  }

  // studio.js has loaded: the studio starts at once in its own view, and in the classic view
  // only when the studio is first shown, so that the program starts with the machine to itself.
  let started = false;
  function loaded() {
    const startWhenShown = () => {
      if (started || location.hash === '#classic') return;
      started = true;
      window.removeEventListener('hashchange', startWhenShown);
      start();
    };
    window.addEventListener('hashchange', startWhenShown);
    startWhenShown();
  }

  function fail(text) {
    notice('The studio cannot run here: ' + text);
    document.body.dataset.studio = 'failed';
  }

  wire();
  return {
    loaded, fail, useFolder, choosePhoto, addPilotFiles,
    get preview() { return preview && Array.from(preview); },
    get readBack() { return readBack && Array.from(readBack); },
    get current() { return chosen && chosen.portrait && Array.from(chosen.portrait); },
    gif: (x, y, width, seeThrough) => Array.from(portraitGif({x, y, width}, seeThrough)),
    get crop() { return crop && {...crop, height: cropHeight(crop.width)}; },
    get photo() { return photo && {width: photo.width, height: photo.height, faces: photo.faces, face: photo.face}; },
    // How long the last preview and the last photo's default framing took, and when the
    // studio was ready (milliseconds of the page's clock).
    get previewTime() { return previewTime; },
    get framingTime() { return framingTime; },
    get readyAt() { return readyAt; },
  };
})();
