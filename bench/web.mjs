// The web edition in fresh headless browsers (bench/web.sh): Chromium and
// Firefox ESR (KVX_WEB_ENGINES), each on a desktop and a phone's viewport,
// three runs each: the bytes on the wire through the page's own server
// (serve.py) on a first visit and on a repeat visit with the service worker,
// from the start click to the first intro picture, the CPU of every browser
// process over 10 s on the idle main screen with music, and their PSS there;
// the same browser on an empty page beside it.
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import path from 'node:path';
import {fileURLToPath} from 'node:url';

import {launchBrowser, servePage, sleep} from '../tests/web/web-support.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const webDir = process.argv[2] || path.join(root, 'build-web/page');
const kRuns = Number(process.env.KVX_WEB_RUNS || 3), kIdleSeconds = 10;
const kCardMs = Number(process.env.KVX_WEB_CARD_MS || 0);
const ticks = Number(execFileSync('getconf', ['CLK_TCK'], {encoding: 'utf8'}));

// The browser's processes: the one started and all below it.
function tree(pid) {
  const all = [pid];
  for (let i = 0; i < all.length; i++) {
    const f = `/proc/${all[i]}/task/${all[i]}/children`;
    if (fs.existsSync(f)) all.push(...fs.readFileSync(f, 'utf8').split(' ').filter(Boolean).map(Number));
  }
  return all;
}
function cpuTicks(pids) {
  let t = 0;
  for (const p of pids) {
    try {
      const stat = fs.readFileSync(`/proc/${p}/stat`, 'utf8');
      const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      t += Number(f[11]) + Number(f[12]);  // utime, stime
    } catch {
      // ended meanwhile
    }
  }
  return t;
}
function pssKb(pids) {
  let kb = 0;
  for (const p of pids) {
    try {
      const m = fs.readFileSync(`/proc/${p}/smaps_rollup`, 'utf8').match(/^Pss:\s+(\d+)/m);
      if (m) kb += Number(m[1]);
    } catch {
      // ended meanwhile
    }
  }
  return kb;
}

// Ticks of every thread of `pids`, by "process:thread" name (KVX_WEB_THREADS).
function threadTicks(pids) {
  const by = new Map();
  for (const p of pids) {
    try {
      const proc = fs.readFileSync(`/proc/${p}/cmdline`, 'utf8').match(/--type=([\w-]+)/);
      for (const t of fs.readdirSync(`/proc/${p}/task`)) {
        const stat = fs.readFileSync(`/proc/${p}/task/${t}/stat`, 'utf8');
        const f = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
        const name = `${proc ? proc[1] : 'browser'}:${stat.slice(stat.indexOf('(') + 1, stat.lastIndexOf(')'))}`;
        by.set(name, (by.get(name) || 0) + Number(f[11]) + Number(f[12]));
      }
    } catch {
      // ended meanwhile
    }
  }
  return by;
}

// CPU in % of one core over kIdleSeconds, and PSS in MB, of the browser now;
// with KVX_WEB_THREADS, the threads that used the most of it.
async function idleFigures(browser) {
  const pid = browser.process().pid;
  const before = cpuTicks(tree(pid));
  const threadsBefore = threadTicks(tree(pid));
  await sleep(kIdleSeconds * 1000);
  const pids = tree(pid);
  const cpu = ((cpuTicks(pids) - before) / ticks / kIdleSeconds) * 100;
  if (process.env.KVX_WEB_THREADS) {
    const used = [...threadTicks(pids)].map(([n, t]) => [n, t - (threadsBefore.get(n) || 0)]).filter(([, t]) => t > 0);
    used.sort((a, b) => b[1] - a[1]);
    console.log(`  ${cpu.toFixed(1)} %: ` + used.slice(0, 6).map(([n, t]) => `${n} ${(t / ticks / kIdleSeconds * 100).toFixed(1)}`).join(', '));
  }
  return {cpu, pss: pssKb(pids) / 1024};
}

// A TCP relay in front of the server that counts every byte the browser
// receives: {port, received(), close()}.
function countingRelay(targetPort) {
  let received = 0;
  const server = net.createServer((client) => {
    const upstream = net.connect(targetPort, '127.0.0.1');
    upstream.on('data', (d) => {
      received += d.length;
      client.write(d);
    });
    client.on('data', (d) => upstream.write(d));
    const end = () => {
      client.destroy();
      upstream.destroy();
    };
    client.on('close', end);
    upstream.on('close', end);
    client.on('error', end);
    upstream.on('error', end);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({
    port: server.address().port,
    received: () => received,
    close: () => server.close(),
  })));
}

const kDesktop = {width: 960, height: 720};
const kPhones = {
  chromium: {width: 412, height: 915, deviceScaleFactor: 2, isMobile: true, hasTouch: true},
  firefox: {width: 412, height: 915, deviceScaleFactor: 2},
};

const launch = (engine) => launchBrowser({browser: engine});

// One visit: the page loaded, started, its first picture timed; with
// `settle`, the idle figures on the main screen.
async function visit(browser, url, viewport, phone, settle) {
  const page = await browser.newPage();
  await page.setViewport(viewport);
  await page.goto(url + (phone ? '?keys' : ''));
  await page.waitForFunction(() => document.getElementById('card-text').textContent.startsWith('Click'));
  // KVX_WEB_CARD_MS: time on the title card before the click (default none,
  // as the figures were always taken; a reader takes longer, and the
  // browser's optimising compile of the module is then over).
  await sleep(kCardMs);
  const [cx, cy] = [viewport.width / 2, Math.min(viewport.height, viewport.width * 0.75) / 2];
  if (phone && viewport.hasTouch) await page.touchscreen.tap(cx, cy);
  else await page.mouse.click(cx, cy);
  await page.waitForFunction(() => kvxWeb.startToPicture() !== null, {polling: 100});
  const start = await page.evaluate(() => kvxWeb.startToPicture());
  // The offline copy complete: the worker active with every file in its cache.
  await page.waitForFunction(async () => {
    const reg = await navigator.serviceWorker.getRegistration();
    return !!(reg && reg.active && reg.active.state === 'activated');
  }, {polling: 200, timeout: 20000});
  let idle = null;
  if (settle) {
    for (let i = 0; i < 2; i++) {
      await sleep(500);
      await page.keyboard.press(' ');
    }
    await sleep(3000);  // the main screen settles, the first song plays
    idle = await idleFigures(browser);
  }
  await page.close();
  return {start, idle};
}

async function magazineRun(engine, url, relay, phone) {
  const browser = await launch(engine);
  const viewport = phone ? kPhones[engine] : kDesktop;
  try {
    const before = relay.received();
    const first = await visit(browser, url, viewport, phone, true);
    const firstBytes = relay.received() - before;
    const again = relay.received();
    await visit(browser, url, viewport, phone, false);
    return {start: first.start, ...first.idle, firstBytes, repeatBytes: relay.received() - again};
  } finally {
    await browser.close();
  }
}

async function emptyRun(engine) {
  const browser = await launch(engine);
  try {
    const page = await browser.newPage();
    await page.goto('about:blank');
    await sleep(3000);
    return await idleFigures(browser);
  } finally {
    await browser.close();
  }
}

const stats = (v) => {
  const s = [...v].sort((a, b) => a - b);
  return {min: s[0], median: s[Math.floor(s.length / 2)], max: s[s.length - 1]};
};
const fmt = (v, d) => {
  const s = stats(v);
  return `${s.min.toFixed(d)} / ${s.median.toFixed(d)} / ${s.max.toFixed(d)}`;
};

const engines = (process.env.KVX_WEB_ENGINES || 'chromium firefox').split(/\s+/).filter(Boolean);
const server = await servePage(webDir);
// Each run its own relay and port, so no browser finds another run's offline copy.
for (const engine of engines) {
  for (const phone of [false, true]) {
    const runs = [];
    for (let i = 0; i < kRuns; i++) {
      const r = await countingRelay(server.port);
      runs.push(await magazineRun(engine, `http://127.0.0.1:${r.port}/`, r, phone));
      r.close();
    }
    console.log(`${engine}, ${phone ? 'phone (412 x 915, touch)' : 'desktop (960 x 720)'}:`);
    console.log(`  bytes on the wire, first visit (KB): ${fmt(runs.map((r) => r.firstBytes / 1000), 1)}`);
    console.log(`  bytes on the wire, repeat visit (KB): ${fmt(runs.map((r) => r.repeatBytes / 1000), 2)}`);
    console.log(`  start click to the first intro picture (ms): ${fmt(runs.map((r) => r.start), 0)}`);
    console.log(`  idle main screen with music, CPU of all browser processes (% of one core): ${fmt(runs.map((r) => r.cpu), 1)}`);
    console.log(`  PSS of all browser processes (MB): ${fmt(runs.map((r) => r.pss), 0)}`);
  }
  const empty = [];
  for (let i = 0; i < kRuns; i++) empty.push(await emptyRun(engine));
  console.log(`${engine}, an empty page: CPU ${fmt(empty.map((r) => r.cpu), 1)} %, PSS ${fmt(empty.map((r) => r.pss), 0)} MB`);
}
await server.close();
