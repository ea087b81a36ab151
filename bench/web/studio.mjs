// The portrait studio's core in headless Chromium: the brotli size of its WebAssembly module
// beside the page's, the default crop of 12-megapixel photos (the astronaut and, without a face,
// the coffee of python3-skimage's data enlarged into 4000 x 3000 pixels; the astronaut at her own
// size in it, a distant face) and of photos as the studio decodes them (2048 x 1536: the
// astronaut's face a 30th of that; a group of two, her face a 16th and a 26th; and the
// coffee), and a fresh preview of a crop. Run after `make web`
// (which builds the module beside the page) and tests/web/run.sh (which installs
// puppeteer-core):  node bench/web/studio.mjs [runs]
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';

import {launch, openPage, root, serve, siteFolder} from '../../tests/web/browser.mjs';

const runs = Number(process.argv[2] || 5);
const probe = path.join(root, 'build/web-cmake/host/studio');
const data = '/usr/lib/python3/dist-packages/skimage/data';

function brotli(file) {
  const bytes = fs.readFileSync(file);
  return zlib.brotliCompressSync(bytes, {params: {[zlib.constants.BROTLI_PARAM_QUALITY]: 11}})
      .length;
}

function median(values) {
  const sorted = [...values].sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
}

const page = `<!doctype html><meta charset="utf-8"><title>studio</title>
<script src="korvan-studio-probe.js"></script>
<script>
window.measure = async (runs, file, width, height, drawn) => {
  const loading = performance.now();
  const studio = await createStudio();
  const ready = performance.now() - loading;
  const image = await createImageBitmap(await (await fetch(file)).blob());
  const canvas = new OffscreenCanvas(width, height);
  const context = canvas.getContext('2d');
  context.fillStyle = '#808080';
  context.fillRect(0, 0, width, height);
  // Each size side by side, centred, as bench/studio_bench.cpp draws them.
  drawn.forEach((side, k) => context.drawImage(image,
      Math.floor((2 * k + 1) * width / (2 * drawn.length)) - (side >> 1), (height - side) >> 1,
      side, side));
  const pixels = context.getImageData(0, 0, width, height).data;
  const at = studio._malloc(pixels.length), out = studio._malloc(71 * 54 + 64);
  studio.HEAPU8.set(pixels, at);
  const frame = [];
  let found;
  for (let i = 0; i < runs; ++i) {
    const start = performance.now();
    studio._korvan_studio_frame(at, width, height, out);
    frame.push(performance.now() - start);
    found = Array.from(new Int32Array(studio.HEAPU8.buffer, out, 9));
  }
  const preview = {};
  for (const crop of width === 4000 && drawn[0] === 3000 ? [3287, 1000, 200] : []) {
    preview[crop] = [];
    for (let i = 0; i < runs; ++i) {
      const start = performance.now();
      studio._korvan_studio_portrait(at, width, height, i, 0, crop, out);
      preview[crop].push(performance.now() - start);
    }
  }
  studio._free(at);
  studio._free(out);
  return {ready, frame, found, preview};
};
</script>`;

const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'korvan-studio-bench-'));
for (const name of ['korvan-studio-probe.js', 'korvan-studio-probe.wasm']) {
  fs.copyFileSync(path.join(probe, name), path.join(folder, name));
}
for (const name of ['astronaut.png', 'coffee.png']) {
  fs.copyFileSync(path.join(data, name), path.join(folder, name));
}
fs.writeFileSync(path.join(folder, 'index.html'), page);

let pageBytes = 0;
for (const name of fs.readdirSync(siteFolder)) pageBytes += brotli(path.join(siteFolder, name));
const moduleBytes = brotli(path.join(folder, 'korvan-studio-probe.js')) +
    brotli(path.join(folder, 'korvan-studio-probe.wasm'));

const server = await serve(folder);
const chromium = await launch();
try {
  const tab = await openPage(chromium.browser);
  await tab.goto(server.url + '/index.html');
  const kb = (bytes) => (bytes / 1024).toFixed(1) + ' KB';
  console.log(`page (brotli), its studio module included: ${kb(pageBytes)}; the core's module ` +
              `measured here: ${kb(moduleBytes)}`);
  const photos = [
    ['astronaut.png', 4000, 3000, [3000]], ['coffee.png', 4000, 3000, [3000]],
    ['astronaut.png', 4000, 3000, [512]], ['astronaut.png', 2048, 1536, [390]],
    ['astronaut.png', 2048, 1536, [727, 440]], ['coffee.png', 2048, 1536, [1536]],
  ];
  for (const [file, width, height, drawn] of photos) {
    const result = await tab.evaluate((...a) => window.measure(...a), runs, file, width, height, drawn);
    console.log(`module compiled and started in ${result.ready.toFixed(1)} ms`);
    console.log(`${file} drawn ${drawn.join(' and ')} high in ${width} x ${height}, default crop: first ` +
                `${result.frame[0].toFixed(1)} ms, ` +
                `median ${median(result.frame).toFixed(1)} ms; faces ${result.found[0]}, crop ` +
                `${result.found.slice(1, 5).join(',')}, face ${result.found.slice(5).join(',')}`);
    for (const [crop, times] of Object.entries(result.preview)) {
      console.log(`preview of a crop ${crop} wide: median ${median(times).toFixed(1)} ms`);
    }
  }
} finally {
  await chromium.close();
  await server.close();
  fs.rmSync(folder, {recursive: true, force: true});
}
