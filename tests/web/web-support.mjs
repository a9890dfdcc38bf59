// What the browser test and the web benchmark share: a static server on
// 127.0.0.1 and a fresh headless Chromium from the system.
import {execFileSync, spawn} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import os from 'node:os';
import path from 'node:path';

import puppeteer from 'puppeteer-core';

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

const kTypes = {
  '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm', '.css': 'text/css',
};

// Serves `dir` on 127.0.0.1 at a free port: {url, close()}.
export function serve(dir) {
  const server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
    const file = path.join(dir, name.endsWith('/') ? name + 'index.html' : name);
    if (!file.startsWith(path.resolve(dir)) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, {'Content-Type': kTypes[path.extname(file)] || 'application/octet-stream'});
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve({
    url: `http://127.0.0.1:${server.address().port}`,
    close: () => server.close(),
  })));
}

// The page's own server (serve.py in `dir`) on 127.0.0.1 at `port` (0: a
// free one): {url, port, close()}, close() resolving once it has stopped.
export function servePage(dir, port = 0) {
  const child = spawn('python3', [path.join(dir, 'serve.py'), '--dir', dir, '--port', String(port), '--quiet'],
                      {stdio: ['ignore', 'pipe', 'inherit']});
  return new Promise((resolve, reject) => {
    let out = '';
    child.on('error', reject);
    child.on('exit', (code) => reject(new Error(`serve.py ended (${code}) before it served`)));
    child.stdout.on('data', (d) => {
      out += d;
      const m = /^(http:\/\/127\.0\.0\.1:(\d+))\//m.exec(out);
      if (!m) return;
      child.removeAllListeners('exit');
      resolve({
        url: m[1], port: Number(m[2]),
        close: () => new Promise((done) => {
          child.on('exit', done);
          child.kill();
        }),
      });
    });
  });
}

// The system's Chromium: KVX_CHROMIUM, else chromium on PATH.
export function chromiumPath() {
  if (process.env.KVX_CHROMIUM) return process.env.KVX_CHROMIUM;
  return execFileSync('sh', ['-c', 'command -v chromium'], {encoding: 'utf8'}).trim();
}

// The engine the tests and benchmarks drive: KVX_BROWSER=firefox for
// Debian's Firefox ESR (WebDriver BiDi; KVX_FIREFOX names another), else
// Chromium (the DevTools protocol).
export const engine = process.env.KVX_BROWSER === 'firefox' ? 'firefox' : 'chromium';

export function firefoxPath() {
  if (process.env.KVX_FIREFOX) return process.env.KVX_FIREFOX;
  return execFileSync('sh', ['-c', 'command -v firefox-esr || command -v firefox'], {encoding: 'utf8'}).trim();
}

// A fresh headless browser of `engine` with its own profile, removed when it
// closes.
// {silent: true}: Firefox without a sound server (no output device);
// {browser: 'chromium' | 'firefox'}: another engine than `engine`.
export async function launchBrowser({silent = false, browser: kind = engine} = {}) {
  if (kind === 'firefox') {
    return puppeteer.launch({
      browser: 'firefox', executablePath: firefoxPath(), headless: true,
      env: silent ? {...process.env, PULSE_SERVER: 'unix:/nonexistent/kvx-no-sound'} : process.env,
      extraPrefsFirefox: {
        'media.autoplay.default': 0,  // the start click plays, as in Chromium
        'app.update.enabled': false, 'browser.shell.checkDefaultBrowser': false,
        'datareporting.policy.dataSubmissionEnabled': false, 'toolkit.telemetry.enabled': false,
      },
    });
  }
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'kvx-web-profile-'));
  const args = [
    '--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run',
    '--disable-quic', `--user-data-dir=${profile}`,
  ];
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');  // root has no sandbox
  const browser = await puppeteer.launch({executablePath: chromiumPath(), headless: 'new', args});
  browser.on('disconnected', () => {
    try {
      fs.rmSync(profile, {recursive: true, force: true, maxRetries: 5});
    } catch {
      // the browser's last writes may still be landing; a temporary folder
    }
  });
  return browser;
}
