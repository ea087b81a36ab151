// Headless Chromium for the web page's tests and measurements: started with a fixed set of
// flags and a new empty profile, and driven through the DevTools protocol (puppeteer-core).
import {spawn} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';
import {createRequire} from 'node:module';
import {fileURLToPath, pathToFileURL} from 'node:url';

export const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../../..');
// run.sh installs the packages of tests/host/web/package.json into build/web-node.
const puppeteer = createRequire(path.join(root, 'build/web-node/package.json'))('puppeteer-core');
// The page in one file, opened from the disk; the same page as a site folder for a server.
export const pageUrl = pathToFileURL(path.join(root, 'build/web/korvan.html')).href;
export const siteFolder = path.join(root, 'build/web/site');

const kChromium = process.env.KORVAN_CHROMIUM || '/usr/bin/chromium';

// Starts Chromium and connects to it; `close()` ends it and removes its profile.
export async function launch() {
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'korvan-chromium-'));
  const args = [
    '--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
    '--disable-component-update', '--disable-sync', '--user-data-dir=' + profile,
    '--remote-debugging-port=0', 'about:blank',
  ];
  // Chromium's sandbox cannot start as root.
  if (process.getuid && process.getuid() === 0) args.unshift('--no-sandbox');
  // In a process group of its own, so that its helper processes end with it.
  const child = spawn(kChromium, args, {stdio: ['ignore', 'ignore', 'pipe'], detached: true});
  const endpoint = await new Promise((resolve, reject) => {
    let seen = '';
    const timer = setTimeout(() => reject(new Error('Chromium did not start: ' + seen)), 20000);
    child.stderr.on('data', (chunk) => {
      seen += chunk;
      const found = /DevTools listening on (ws:\/\/\S+)/.exec(seen);
      if (found) {
        clearTimeout(timer);
        resolve(found[1]);
      }
    });
    child.on('exit', (code) => reject(new Error('Chromium ended (' + code + '): ' + seen)));
  });
  const browser = await puppeteer.connect({browserWSEndpoint: endpoint, defaultViewport: null});
  return {
    browser,
    pid: child.pid,
    async close() {
      await browser.close().catch(() => {});
      const exited = child.exitCode !== null ? Promise.resolve() :
          new Promise((resolve) => child.once('exit', resolve));
      try {
        process.kill(-child.pid, 'SIGTERM');
      } catch {
        // the group has ended already
      }
      await exited;
      try {
        fs.rmSync(profile, {recursive: true, force: true, maxRetries: 30, retryDelay: 100});
      } catch (e) {
        console.warn('the browser profile ' + profile + ' is left: ' + e.message);
      }
    },
  };
}

// A new tab showing the page, its console kept for failure reports.
export async function openPage(browser, {width = 1024, height = 800} = {}) {
  const page = await browser.newPage();
  await page.setViewport({width, height});
  const log = [];
  page.on('console', (m) => log.push(m.text()));
  page.on('pageerror', (e) => log.push('page error: ' + e.message));
  page.log = log;
  return page;
}

// The 25 text rows the page shows for readers.
export function screenText(page) {
  return page.$eval('#text', (e) => e.textContent);
}

// Failures say what the screen showed.
async function withScreen(page, what, wait) {
  try {
    await wait;
  } catch (e) {
    const shown = await screenText(page).catch(() => '(no screen)');
    throw new Error(`${what}: ${e.message}\nThe screen:\n${shown}\nConsole:\n${page.log.join('\n')}`);
  }
}

export async function waitForText(page, text, timeout = 15000) {
  await withScreen(page, `waiting for "${text}"`, page.waitForFunction(
      (t) => document.getElementById('text').textContent.includes(t), {timeout}, text));
}

// Waits until the program has looked for input three times and found none, as the headless
// host does before it hands over the next scripted input.
export async function settle(page, timeout = 15000) {
  await withScreen(page, 'waiting for the program to settle',
      page.waitForFunction(() => korvanPage.settled >= 3, {timeout, polling: 10}));
}

// Presses a key on the screen and waits until the program has taken it.
export async function press(page, key, count = 1) {
  for (let i = 0; i < count; ++i) {
    await page.keyboard.press(key);
    await settle(page);
  }
}

export async function type(page, text) {
  for (const c of text) await press(page, c);
}

// A static file server for `folder` on a free local port (for what a page opened from a file
// cannot have, such as the origin-private file system); `extra` maps more paths (such as
// '/floor.html') to pages of their own.
export async function serve(folder, extra = {}) {
  const types = {
    '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm',
  };
  const server = http.createServer((request, response) => {
    const own = extra[request.url.split('?')[0]];
    if (own !== undefined) {
      response.writeHead(200, {'Content-Type': 'text/html'}).end(own);
      return;
    }
    const name = path.join(folder, path.normalize(decodeURIComponent(request.url.split('?')[0])));
    if (!name.startsWith(folder) || !fs.existsSync(name) || !fs.statSync(name).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, {'Content-Type': types[path.extname(name)] || 'application/octet-stream'});
    fs.createReadStream(name).pipe(response);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  return {
    url: `http://127.0.0.1:${server.address().port}`,
    // The browser keeps its connections open; close waits for every one unless they are cut.
    close: () => new Promise((resolve) => {
      server.close(resolve);
      server.closeAllConnections();
    }),
  };
}
