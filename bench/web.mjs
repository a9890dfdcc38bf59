// The web edition in a fresh headless Chromium, three runs (bench/web.sh):
// what the page loads (raw and with gzip -9 of each file), from the start
// click to the first intro picture, the CPU of every browser process over
// 10 s on the idle main screen with music, and their PSS there; the same
// browser on an empty page beside it.
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import zlib from 'node:zlib';

import {launchBrowser, serve, sleep} from '../tests/web/web-support.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '..');
const webDir = process.argv[2] || path.join(root, 'build-web/page');
const kRuns = Number(process.env.KVX_WEB_RUNS || 3), kIdleSeconds = 10;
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

async function magazineRun(url) {
  const browser = await launchBrowser();
  try {
    const page = await browser.newPage();
    const loaded = new Set();
    page.on('response', (r) => loaded.add(new URL(r.url()).pathname));
    await page.setViewport({width: 960, height: 720});
    await page.goto(url);
    await page.waitForFunction(() => document.getElementById('card-text').textContent.startsWith('Click'));
    await page.mouse.click(480, 360);
    await page.waitForFunction(() => kvxWeb.startToPicture() !== null, {polling: 'raf'});
    const start = await page.evaluate(() => kvxWeb.startToPicture());
    for (const k of ['Space', 'Space']) {
      await sleep(500);
      await page.keyboard.press(k);
    }
    await sleep(3000);  // the main screen settles, the first song plays
    return {start, loaded: [...loaded], ...(await idleFigures(browser))};
  } finally {
    await browser.close();
  }
}

async function emptyRun() {
  const browser = await launchBrowser();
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

const server = await serve(webDir);
const runs = [], empty = [];
for (let i = 0; i < kRuns; i++) {
  runs.push(await magazineRun(server.url + '/'));
  empty.push(await emptyRun());
}
server.close();

let raw = 0, gz = 0;
const files = runs[0].loaded.filter((p) => fs.existsSync(path.join(webDir, p === '/' ? 'index.html' : p)));
for (const p of files) {
  const data = fs.readFileSync(path.join(webDir, p === '/' ? 'index.html' : p));
  raw += data.length;
  gz += zlib.gzipSync(data, {level: 9}).length;
}
console.log(`page: ${files.length} files, ${(raw / 1e6).toFixed(2)} MB raw, ${(gz / 1e3).toFixed(0)} KB with gzip -9 of each`);
console.log(`  ${files.join(' ')}`);
console.log(`start click to the first intro picture (ms, min / median / max): ${fmt(runs.map((r) => r.start), 0)}`);
console.log(`idle main screen with music, CPU of all browser processes (% of one core): ${fmt(runs.map((r) => r.cpu), 1)}`);
console.log(`  the same browser on an empty page: ${fmt(empty.map((r) => r.cpu), 1)}`);
console.log(`PSS of all browser processes (MB): ${fmt(runs.map((r) => r.pss), 0)}`);
console.log(`  the same browser on an empty page: ${fmt(empty.map((r) => r.pss), 0)}`);
