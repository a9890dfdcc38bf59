// The web edition in headless Chromium, or Firefox ESR with
// KVX_BROWSER=firefox (scripts/test-web.sh runs both): the pictures against
// the replay host's shots of the same moments, the keys, the clicks, the
// sound output, the end, a console without a complaint, and real time held
// while the pointer moves.
//
//   node --test tests/web/browser.test.mjs     (after scripts/build-web.sh)
//
// KVX_WEB_DIR: the built page (default build-web/page/); KVX_REPLAY: the replay
// host (default build/kvx-replay), KVX_ISSUE its issue (default build/issue).
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {test} from 'node:test';
import {fileURLToPath} from 'node:url';

import {engine, launchBrowser, serve, servePage, sleep} from './web-support.mjs';

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), '../..');
const webDir = process.env.KVX_WEB_DIR || path.join(root, 'build-web/page');
const replay = process.env.KVX_REPLAY || path.join(root, 'build/kvx-replay');
const issue = process.env.KVX_ISSUE || path.join(root, 'build/issue');
const kvxIssue = process.env.KVX_ISSUE_TOOL || path.join(root, 'build/kvx-issue');
const webModule = process.env.KVX_WEB_MODULE || path.join(path.dirname(webDir), 'module');

// The page is 960 x 720: the picture fills it at 3 x 3.6 page pixels a pixel.
const kWidth = 960, kHeight = 720;
const at = (x, y) => [x * 3 + 1.5, y * 3.6 + 1.8];
const kEditorial = [40, 23];  // the main menu's second row
const kQuit = [30, 153];      // its last row
const kArticle = [200, 120];  // inside the article window
const kBackground = [300, 190];  // outside every window: keys reach the main loop
const kArticleTitle = 'Editorial  ';  // the article window's title (the menu's row has no blanks)
const kArticleTextX = 53;           // where its lines start

// The replay host's shots after a script: a map of name to PNG bytes.
function replayShots(lines, issueDir = issue) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kvx-web-replay-'));
  fs.writeFileSync(path.join(dir, 'run.kvr'), lines.join('\n') + '\nquit\n');
  execFileSync(replay, ['--issue', issueDir, 'run.kvr'], {cwd: dir, stdio: ['ignore', 'ignore', 'inherit']});
  const shots = {};
  for (const f of fs.readdirSync(dir)) if (f.endsWith('.png')) shots[f] = fs.readFileSync(path.join(dir, f));
  fs.rmSync(dir, {recursive: true, force: true});
  return shots;
}

// The page's current frame once it has stopped changing for `quietMs`.
async function settledFrame(page, quietMs = 400) {
  let last = null, since = Date.now();
  for (const end = Date.now() + 10000; Date.now() < end; await sleep(50)) {
    const f = await page.evaluate(() => kvxWeb.frame() && kvxWeb.frame().join(','));
    if (f !== last) {
      last = f;
      since = Date.now();
    } else if (f && Date.now() - since >= quietMs) {
      return f.split(',').map(Number);
    }
  }
  throw new Error('the picture did not settle');
}

// A PNG decoded by the browser into RGBA.
async function decodePng(page, png) {
  return page.evaluate(async (b64) => {
    const img = new Image();
    img.src = 'data:image/png;base64,' + b64;
    await img.decode();
    const c = new OffscreenCanvas(320, 200);
    const g = c.getContext('2d', {willReadFrequently: true});
    g.drawImage(img, 0, 0);
    return Array.from(g.getImageData(0, 0, 320, 200).data);
  }, png.toString('base64'));
}

function differingPixels(a, b) {
  let n = 0;
  for (let i = 0; i < 320 * 200 * 4; i += 4)
    if (a[i] !== b[i] || a[i + 1] !== b[i + 1] || a[i + 2] !== b[i + 2]) ++n;
  return n;
}

// Every error and warning of `page`'s console, and its uncaught errors, into
// `complaints`.
function watchConsole(page, complaints) {
  page.on('console', (m) => {
    if (m.type() === 'error' || m.type() === 'warn' || m.type() === 'warning') complaints.push(m.text());
  });
  page.on('pageerror', (e) => complaints.push(e.message));
}

// The output's level over `ms`, and its mean spectrum in power.
async function listen(page, ms) {
  const levels = [], spectra = [];
  for (const end = Date.now() + ms; Date.now() < end; await sleep(50)) {
    const [l, s] = await page.evaluate(() => [kvxWeb.audioLevel(), kvxWeb.spectrum()]);
    levels.push(l);
    spectra.push(s.map((db) => Math.pow(10, db / 10)));
  }
  const mean = spectra[0].map((_, k) => spectra.reduce((t, s) => t + s[k], 0) / spectra.length);
  return {level: levels.reduce((a, b) => a + b, 0) / levels.length, spectrum: mean};
}

// '2' plays another song: each switch starts its song from the beginning, so
// the same song's first 1.5 s twice are nearer in spectrum than the two songs.
async function songsDiffer(page, press) {
  const heard = async (k) => {
    await press(k);
    await sleep(300);
    return (await listen(page, 1500)).spectrum;
  };
  const two = await heard('2'), one = await heard('1'), twoAgain = await heard('2');
  const same = spectralDistance(two, twoAgain), other = spectralDistance(two, one);
  assert.ok(other > 2 * same, `'2' plays another song (spectral distance ${same} within, ${other} across)`);
}
// 1 - cosine similarity of two spectra (0: the same shape).
function spectralDistance(a, b) {
  let ab = 0, aa = 0, bb = 0;
  for (let k = 0; k < a.length; k++) {
    ab += a[k] * b[k];
    aa += a[k] * a[k];
    bb += b[k] * b[k];
  }
  return 1 - ab / Math.sqrt(aa * bb);
}

test('the magazine in a browser', {timeout: 180000}, async (t) => {
  const shots = replayShots([
    'wait 1000', 'shot intro1.png', 'key Space', 'wait 500', 'key Space', 'wait 1500',
    `click ${kEditorial.join(' ')}`, 'wait 700', `click ${kArticle.join(' ')}`, 'wait 700', 'shot article.png',
  ]);
  const server = await serve(webDir);
  const browser = await launchBrowser();
  const complaints = [];
  try {
    const page = await browser.newPage();
    watchConsole(page, complaints);
    await page.setViewport({width: kWidth, height: kHeight});
    await page.goto(`${server.url}/?test`);
    await page.waitForFunction(() => document.getElementById('card-text').textContent.startsWith('Click'));
    // The page's title and its card's, as the program names itself.
    const titles = await page.evaluate(() => [document.title, document.querySelector('#card h1').textContent]);
    await page.mouse.click(kWidth / 2, kHeight / 2);  // the title card

    await t.test('the page and its card bear the program\'s title', () => {
      assert.deepEqual(titles, ['KVX Magazine', 'KVX Magazine']);
    });

    await t.test('the first intro picture is the replay host\'s', async () => {
      const frame = await settledFrame(page);
      assert.equal(differingPixels(frame, await decodePng(page, shots['intro1.png'])), 0);
    });

    await t.test('keys pass both intro pictures; a click on a menu entry, then on the window, shows that article',
                 async () => {
                   await page.keyboard.press(' ');
                   await sleep(500);
                   await page.keyboard.press(' ');
                   await sleep(1500);
                   await page.mouse.click(...at(...kEditorial));
                   await sleep(700);
                   await page.mouse.click(...at(...kArticle));
                   const frame = await settledFrame(page);
                   assert.equal(differingPixels(frame, await decodePng(page, shots['article.png'])), 0);
                 });

    await t.test('the volume keys and 2 change what the output carries', async () => {
      await page.mouse.click(...at(...kBackground));
      const song1 = await listen(page, 1500);
      assert.ok(song1.level > 0.01, `the first song is heard (level ${song1.level})`);
      for (let i = 0; i < 12; i++) await page.keyboard.press('-');
      await sleep(300);
      const softer = await listen(page, 1500);
      assert.ok(softer.level < song1.level * 0.7, `'-' makes it softer (${song1.level} -> ${softer.level})`);
      for (let i = 0; i < 12; i++) await page.keyboard.press('+');
      await sleep(300);
      const again = await listen(page, 1500);
      assert.ok(again.level > softer.level * 1.3, `'+' makes it louder (${softer.level} -> ${again.level})`);
      await songsDiffer(page, (k) => page.keyboard.press(k));
    });

    await t.test('the accessibility tree holds the article and the menu\'s rows as buttons; choosing one opens it',
                 {skip: engine !== 'chromium' && 'the tree is read through the DevTools protocol'}, async () => {
                   const cdp = await page.createCDPSession();
                   const tree = async () => (await cdp.send('Accessibility.getFullAXTree')).nodes
                     .filter((n) => !n.ignored)
                     .map((n) => ({role: n.role?.value, name: n.name?.value, id: n.backendDOMNodeId}));
                   let nodes = await tree();
                   const named = (role, re) => nodes.find((n) => n.role === role && re.test(n.name || ''));
                   assert.ok(named('region', /^Editorial +\[Morvyn\]$/), 'the article window is a region by its title');
                   assert.ok(named('StaticText', /^Hello and welcome to the$/), 'its lines are text');
                   const row = named('button', /^KVX Vs\. RUR$/);
                   assert.ok(row, 'a menu row is a button');
                   assert.ok(named('button', /^Quit$/));
                   const {object} = await cdp.send('DOM.resolveNode', {backendNodeId: row.id});
                   await cdp.send('Runtime.callFunctionOn', {objectId: object.objectId, functionDeclaration: 'function () { this.click(); }'});
                   await settledFrame(page);
                   nodes = await tree();
                   assert.ok(named('region', /^KVX Vs\. RUR/), 'the chosen article is shown');
                   const announced = await page.evaluate(() => document.getElementById('announce').textContent);
                   assert.match(announced, /^KVX Vs\. RUR/);
                   await cdp.detach();
                 });

    await t.test('Quit shows the closing picture with moving stars; a key ends the program', async () => {
      await page.mouse.click(...at(...kQuit));
      await sleep(1000);
      const a = await page.evaluate(() => kvxWeb.frame());
      await sleep(200);
      const b = await page.evaluate(() => kvxWeb.frame());
      const changed = differingPixels(a, b);
      assert.ok(changed > 20 && changed < 5000, `stars move over a still picture (${changed} pixels changed)`);
      await page.keyboard.press('Enter');
      await page.waitForFunction(() => document.getElementById('message').textContent.includes('has ended'));
      const text = await page.evaluate(() => document.getElementById('message').textContent);
      assert.equal(text, 'The magazine has ended. Reload the page to read it again.');
    });

    await t.test('the console stayed quiet', () => {
      assert.deepEqual(complaints, []);
    });
  } finally {
    await browser.close();
    server.close();
  }
});

// The Fullscreen button never covers the picture: beside it where the page
// leaves a margin, hidden over it until the pointer comes near.
test('the Fullscreen button keeps off the picture', {timeout: 60000}, async () => {
  const server = await serve(webDir);
  const browser = await launchBrowser();
  const complaints = [];
  try {
    const page = await browser.newPage();
    watchConsole(page, complaints);
    await page.goto(`${server.url}/`);
    const cases = [
      {width: 400, height: 300, margin: false},  // the picture fills the page
      {width: 960, height: 720, margin: false},
      {width: 600, height: 300, margin: true},   // room on the right
      {width: 400, height: 400, margin: true},   // room below
    ];
    for (const c of cases) {
      const name = `${c.width} x ${c.height}`;
      await page.setViewport({width: c.width, height: c.height});
      await page.mouse.move(c.width / 2, c.height / 2);
      await sleep(500);  // past the fade
      const state = () => page.evaluate(() => {
        const b = document.getElementById('full');
        const r = b.getBoundingClientRect(), s = getComputedStyle(b);
        return {left: r.left, top: r.top, right: r.right, bottom: r.bottom,
                shown: s.visibility === 'visible' && Number(s.opacity) > 0};
      });
      const b = await state();
      // The picture: 4:3, as large as the page allows, centred.
      const w = Math.min(c.width, Math.floor(c.height * 4 / 3)), h = Math.min(c.height, Math.floor(c.width * 3 / 4));
      const x = Math.floor((c.width - w) / 2), y = Math.floor((c.height - h) / 2);
      const overlaps = b.left < x + w && b.right > x && b.top < y + h && b.bottom > y;
      if (c.margin) {
        assert.ok(b.shown && !overlaps, `${name}: the button stands beside the picture (${JSON.stringify(b)})`);
      } else {
        assert.ok(!b.shown, `${name}: over the picture the button is hidden while the pointer is away`);
        await page.mouse.move(b.right - 4, b.bottom - 4);
        await sleep(300);
        assert.ok((await state()).shown, `${name}: the pointer near the button shows it`);
      }
    }
    assert.deepEqual(complaints, [], 'the console stayed quiet');
  } finally {
    await browser.close();
    server.close();
  }
});

// The phone: 412 x 915 CSS pixels at 2 device pixels each, touch only.
// Firefox emulates no touch screen: there the page is told to show its keys.
const kPhone = engine === 'chromium' ? {width: 412, height: 915, deviceScaleFactor: 2, isMobile: true, hasTouch: true}
                                     : {width: 412, height: 915, deviceScaleFactor: 2};
const kPhoneQuery = engine === 'chromium' ? '?test' : '?test&keys';

// The text pieces on screen.
const texts = (page) => page.evaluate(() => kvxWeb.texts());

// The piece whose text starts with `prefix`.
async function pieceStarting(page, prefix) {
  const t = (await texts(page)).find((p) => p.text.startsWith(prefix));
  assert.ok(t, `"${prefix}" is on screen`);
  return t;
}

test('the magazine by touch on a phone', {timeout: 180000}, async (t) => {
  const shots = replayShots([
    'wait 1000', 'shot intro1.png', 'key Enter', 'wait 500', 'key Enter', 'wait 1500',
    `click ${kEditorial.join(' ')}`, 'wait 700', `click ${kArticle.join(' ')}`, 'wait 700', 'shot article.png',
  ]);
  const server = await serve(webDir);
  const browser = await launchBrowser();
  const complaints = [];
  try {
    const page = await browser.newPage();
    watchConsole(page, complaints);
    await page.setViewport(kPhone);
    await page.goto(`${server.url}/${kPhoneQuery}`);
    await page.waitForFunction(() => document.getElementById('card-text').textContent.startsWith('Click'));
    const point = (x, y) => page.evaluate((x, y) => kvxWeb.clientPoint(x, y), x, y);
    const tap = async (x, y) => page.touchscreen.tap(...(await point(x, y)));
    const key = (name) => page.click(`#keys button[data-key="${name}"]`);
    // A finger from (x, y) by (dx, dy) magazine pixels in `steps` moves.
    async function drag(x, y, dx, dy, steps = 8) {
      const finger = await page.touchscreen.touchStart(...(await point(x, y)));
      for (let i = 1; i <= steps; i++) {
        await sleep(30);
        await finger.move(...(await point(x + (dx * i) / steps, y + (dy * i) / steps)));
      }
      await sleep(100);
      await finger.end();
    }

    await t.test('upright, the keys lie under the picture, which takes the whole width', async () => {
      const [pic, keys] = await page.evaluate(() => [kvxWeb.pictureRect(),
        document.getElementById('keys').getBoundingClientRect().toJSON()]);
      assert.deepEqual([pic.x, pic.y, pic.w, pic.h], [0, 0, 412, 309]);
      assert.ok(keys.top >= pic.y + pic.h && keys.bottom <= 915, `keys at ${keys.top}..${keys.bottom}`);
    });

    await page.touchscreen.tap(206, 150);  // the title card

    await t.test('the first intro picture is the replay host\'s', async () => {
      assert.equal(differingPixels(await settledFrame(page), await decodePng(page, shots['intro1.png'])), 0);
    });

    await t.test('a tap passes the first intro picture, the on-screen Enter the second; taps on a menu row then ' +
                 'on the window show that article', async () => {
      await tap(160, 100);
      await sleep(500);
      await key('Enter');
      await sleep(1500);
      await tap(...kEditorial);
      await sleep(700);
      await tap(...kArticle);
      assert.equal(differingPixels(await settledFrame(page), await decodePng(page, shots['article.png'])), 0);
    });

    await t.test('a swipe up over the text scrolls it a line for each line of travel', async () => {
      const before = (await texts(page)).filter((p) => p.x === kArticleTextX);
      const line = before[4];
      await drag(line.x + 40, line.y + 4, 0, -3.5 * line.h);
      await settledFrame(page);
      const after = (await texts(page)).filter((p) => p.x === kArticleTextX);
      assert.equal(after[1].text, before[4].text, 'the fifth line is now the second');
      assert.equal(after[1].y, before[1].y);
    });

    await t.test('a finger on the title bar drags the window by the same distance', async () => {
      const title = await pieceStarting(page, kArticleTitle);
      await drag(title.x + 8, title.y + 3, -24, 16);
      await settledFrame(page);
      const moved = await pieceStarting(page, kArticleTitle);
      assert.deepEqual([moved.x - title.x, moved.y - title.y], [-24, 16]);
    });

    await t.test('a long press, and a second finger, is the right button: the window is left', async () => {
      const title = await pieceStarting(page, kArticleTitle);
      const inside = [title.x + 40, title.y + 40];
      await tap(...inside);
      const active = await settledFrame(page);
      const finger = await page.touchscreen.touchStart(...(await point(...inside)));
      await sleep(900);
      await finger.end();
      const left = await settledFrame(page);
      assert.ok(differingPixels(active, left) > 0, 'the title bar shows the window inactive');
      await tap(...inside);
      assert.equal(differingPixels(active, await settledFrame(page)), 0, 'a tap makes it active again');
      const first = await page.touchscreen.touchStart(...(await point(...inside)));
      const second = await page.touchscreen.touchStart(...(await point(inside[0] + 20, inside[1])));
      await sleep(100);
      await second.end();
      await first.end();
      assert.equal(differingPixels(left, await settledFrame(page)), 0, 'two fingers leave it as a long press does');
      await tap(...inside);
    });

    await t.test('the on-screen -, + and 2 keys do what the keys do', async () => {
      await tap(...kBackground);
      const song1 = await listen(page, 1500);
      assert.ok(song1.level > 0.01, `the first song is heard (level ${song1.level})`);
      for (let i = 0; i < 12; i++) await key('-');
      await sleep(300);
      const softer = await listen(page, 1500);
      assert.ok(softer.level < song1.level * 0.7, `'-' makes it softer (${song1.level} -> ${softer.level})`);
      for (let i = 0; i < 12; i++) await key('+');
      await sleep(300);
      const again = await listen(page, 1500);
      assert.ok(again.level > softer.level * 1.3, `'+' makes it louder (${softer.level} -> ${again.level})`);
      await songsDiffer(page, key);
    });

    await t.test('the on-screen Esc goes to the menu, where the on-screen \u2193 moves the marker', async () => {
      const marker = async () => (await texts(page)).some((p) => p.text === '\u25BA' && p.x === 2 && p.y === 20);
      assert.ok(!(await marker()));
      await key('Escape');
      await key('ArrowDown');
      await settledFrame(page);
      assert.ok(await marker(), 'the marker is on the second row: ' + JSON.stringify((await texts(page)).filter((p) => p.x < 12)));
    });

    await t.test('on its side, the keys lie beside the picture', async () => {
      await page.setViewport({...kPhone, width: 915, height: 412});
      await sleep(200);
      const [pic, keys] = await page.evaluate(() => [kvxWeb.pictureRect(),
        document.getElementById('keys').getBoundingClientRect().toJSON()]);
      assert.ok(keys.left >= pic.x + pic.w, `keys from ${keys.left}, the picture to ${pic.x + pic.w}`);
      assert.equal(pic.h, 412);
    });

    await t.test('the console stayed quiet', () => {
      assert.deepEqual(complaints, []);
    });
  } finally {
    await browser.close();
    server.close();
  }
});

// kvx-issue web: the page of the issue in `issueDir` in `out`.
function publish(issueDir, out) {
  execFileSync(kvxIssue, ['web', '--module', webModule, issueDir, out], {stdio: ['ignore', 'ignore', 'inherit']});
}

test('a published page: offline after one visit, a new version at the next, any issue', {timeout: 180000},
     async (t) => {
       const work = fs.mkdtempSync(path.join(os.tmpdir(), 'kvx-web-page-'));
       const issue2 = path.join(work, 'issue2');
       execFileSync(kvxIssue, ['build', '--strict', path.join(root, 'tests/data/issue2'), issue2],
                    {stdio: ['ignore', 'ignore', 'inherit']});
       const shots = replayShots(['wait 1000', 'shot intro1.png']);
       const shots2 = replayShots(['wait 1000', 'shot intro1.png', 'key Space', 'wait 500', 'key Space', 'wait 1500',
         'shot first.png'], issue2);
       const out = path.join(work, 'page');
       publish(issue, out);
       let server = await servePage(out);
       const browser = await launchBrowser();
       const complaints = [];
       try {
         const page = await browser.newPage();
         watchConsole(page, complaints);
         await page.setViewport({width: kWidth, height: kHeight});
         const started = () => page.waitForFunction(() => document.getElementById('card-text').textContent.startsWith('Click'));

         await t.test('the page carries its issue\'s title and icons', async () => {
           await page.goto(`${server.url}/?test`);
           await started();
           assert.equal(await page.title(), 'KVX Magazine');
           const m = await page.evaluate(() => fetch('manifest.webmanifest').then((r) => r.json()));
           assert.equal(m.name, 'KVX Magazine');
           assert.equal(m.display, 'standalone');
           assert.deepEqual(m.icons.map((i) => i.sizes), ['192x192', '512x512']);
         });

         await t.test('after one visit a reload without the server starts the magazine', async () => {
           await page.evaluate(() => navigator.serviceWorker.ready);
           await server.close();
           await page.reload();
           await started();
           await page.mouse.click(kWidth / 2, kHeight / 2);
           assert.equal(differingPixels(await settledFrame(page), await decodePng(page, shots['intro1.png'])), 0);
         });

         await t.test('another issue published there is what the next visit shows, with its own title', async () => {
           publish(issue2, out);
           server = await servePage(out, server.port);
           await page.goto(`${server.url}/?test`);
           // The new version takes over before the program starts, and the page loads again from it.
           await page.waitForFunction(() => document.title === 'KVX Two', {timeout: 20000});
           await started();
           assert.equal(await page.evaluate(() => document.querySelector('#card h1').textContent), 'KVX Two');
           await page.mouse.click(kWidth / 2, kHeight / 2);
           assert.equal(differingPixels(await settledFrame(page), await decodePng(page, shots2['intro1.png'])), 0);
           await page.keyboard.press(' ');
           await sleep(500);
           await page.keyboard.press(' ');
           await sleep(1500);
           assert.equal(differingPixels(await settledFrame(page), await decodePng(page, shots2['first.png'])), 0);
           assert.ok((await texts(page)).some((p) => p.text.startsWith('Welcome to issue 2')), 'its first article');
         });

         await t.test('the console stayed quiet', () => {
           assert.deepEqual(complaints, []);
         });
       } finally {
         await browser.close();
         await server.close();
         fs.rmSync(work, {recursive: true, force: true});
       }
     });

test('without a sound device the page says so and the magazine runs', {timeout: 60000,
  skip: engine !== 'firefox' && 'headless Chromium always has an output'}, async () => {
  const server = await serve(webDir);
  const browser = await launchBrowser({silent: true});
  const complaints = [];
  try {
    const page = await browser.newPage();
    watchConsole(page, complaints);
    await page.setViewport({width: kWidth, height: kHeight});
    await page.goto(`${server.url}/?test`);
    await page.waitForFunction(() => document.getElementById('card-text').textContent.startsWith('Click'));
    await page.mouse.click(kWidth / 2, kHeight / 2);
    await page.waitForFunction(() => getComputedStyle(document.getElementById('note')).display === 'block',
                               {timeout: 10000});
    const note = await page.evaluate(() => document.getElementById('note').textContent);
    assert.match(note, /^No sound yet: .*Tap or press a key to try again\.$/);
    const [r, pic] = await page.evaluate(() => [document.getElementById('note').getBoundingClientRect().toJSON(),
      kvxWeb.pictureRect()]);
    assert.ok(r.height < kHeight / 10, 'a small note');
    assert.ok(r.bottom <= pic.y + 0.5, `above the picture (note to ${r.bottom}, picture from ${pic.y})`);
    assert.ok(await page.evaluate(() => kvxWeb.presented() > 0), 'the pictures come all the same');
    assert.deepEqual(complaints, [], 'the console stayed quiet');
  } finally {
    await browser.close();
    server.close();
  }
});

test('without an issue the page says where its files belong', {timeout: 60000}, async () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'kvx-web-noissue-'));
  for (const f of fs.readdirSync(webDir)) if (f !== 'issue') fs.symlinkSync(path.join(webDir, f), path.join(dir, f));
  const server = await serve(dir);
  const browser = await launchBrowser();
  const complaints = [];
  try {
    const page = await browser.newPage();
    page.on('console', (m) => {
      // The browser's own line for each file that is not there.
      if (m.type() === 'error' && /status of 404/.test(m.text())) return;
      if (m.type() === 'error' || m.type() === 'warn' || m.type() === 'warning') complaints.push(m.text());
    });
    page.on('pageerror', (e) => complaints.push(e.message));
    await page.goto(`${server.url}/`);
    await page.waitForFunction(() => document.getElementById('message').style.display === 'flex');
    await sleep(500);  // the module has loaded meanwhile: it must not start
    const text = await page.evaluate(() => document.getElementById('message').textContent);
    assert.match(text, new RegExp(`^No issue found.*kvx-mag\\.zar.*${server.url}/issue/ beside this page`));
    assert.doesNotMatch(text, /--issue/);
    assert.deepEqual(complaints, []);
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(dir, {recursive: true, force: true});
  }
});

// Keys of frames (RGB hashed), to find a frame among many.
async function frameKeys(page, pngs) {
  return page.evaluate(async (list) => {
    const key = (d) => {
      let h = 0x811c9dc5;
      for (let i = 0; i < d.length; i++) if ((i & 3) !== 3) h = Math.imul(h ^ d[i], 0x01000193) >>> 0;
      return h.toString(16);
    };
    const c = new OffscreenCanvas(320, 200);
    const g = c.getContext('2d', {willReadFrequently: true});
    const keys = [];
    for (const b64 of list) {
      const img = new Image();
      img.src = 'data:image/png;base64,' + b64;
      await img.decode();
      g.drawImage(img, 0, 0);
      keys.push(key(g.getImageData(0, 0, 320, 200).data));
    }
    if (list.length) return keys;
    return key(kvxWeb.frame());
  }, pngs.map((p) => p.toString('base64')));
}

// Moves the pointer 1 page pixel back and forth at (x, y) for `ms` (`held`:
// with the left button down, as the last press left it), within one pixel
// of the picture: the program sees no move, but every move reaches the page.
// The moves the page saw. Chromium: about 200 a second, sent through the
// DevTools protocol without waiting for each to be handled, as a mouse sends
// them. Firefox: each move an action of WebDriver BiDi, which answers once
// the page has it, one after another as fast as that goes.
async function jiggle(page, x, y, ms, held = false) {
  await page.evaluate(() => {
    window.kvxMoves = window.kvxMoves || 0;
    window.kvxCounting = window.kvxCounting || window.addEventListener('mousemove', () => ++window.kvxMoves) || 1;
  });
  const seen = await page.evaluate(() => window.kvxMoves);
  if (engine !== 'chromium') {
    for (let n = 0, end = Date.now() + ms; Date.now() < end; ++n) await page.mouse.move(x + (n & 1), y);
    return (await page.evaluate(() => window.kvxMoves)) - seen;
  }
  const cdp = await page.target().createCDPSession();
  const sent = [];
  for (let n = 0, end = Date.now() + ms; Date.now() < end; ++n) {
    sent.push(cdp.send('Input.dispatchMouseEvent', {
      type: 'mouseMoved', x: x + (n & 1), y, button: held ? 'left' : 'none', buttons: held ? 1 : 0,
    }));
    await sleep(4);
  }
  await Promise.all(sent);
  await cdp.detach();
  return (await page.evaluate(() => window.kvxMoves)) - seen;
}

const within10 = (a, b) => a > 0 && Math.abs(b - a) <= 0.1 * a;

// The page started and on the main screen, its console watched.
async function mainScreen(browser, url, complaints) {
  const page = await browser.newPage();
  watchConsole(page, complaints);
  await page.setViewport({width: kWidth, height: kHeight});
  await page.goto(`${url}/`);
  await page.waitForFunction(() => document.getElementById('card-text').textContent.startsWith('Click'));
  await page.mouse.click(kWidth / 2, kHeight / 2);
  await sleep(1000);
  await page.keyboard.press(' ');
  await sleep(500);
  await page.keyboard.press(' ');
  await sleep(1500);
  return page;
}

// As the window host's test (tests/window_pacing.sh): a hold on the article
// window's bottom frame scrolls as many lines a second, and the starfield
// presents as many frames a second, with the pointer jiggling as with it
// still (within 10 %; each pair is measured up to twice, for a loaded
// machine). Lines are counted against the replay host's frames of the
// article scrolled 0, 1, 2, ... lines.
test('real time holds while the pointer moves', {timeout: 240000}, async (t) => {
  const kFrame = [160, 160], kLines = 220;
  const script = ['wait 1000', 'key Space', 'wait 500', 'key Space', 'wait 1500', `move ${kFrame.join(' ')}`,
                  'press left', 'release left', 'wait 100'];
  for (let i = 0; i < 5; i++) script.push('key Up', 'wait 20');
  script.push(`move ${kBackground.join(' ')}`, 'wait 100', 'shot p000.png');
  for (let i = 1; i <= kLines; i++) script.push('key Down', 'wait 20', `shot p${String(i).padStart(3, '0')}.png`);
  const shots = replayShots(script);
  const server = await serve(webDir);
  const browser = await launchBrowser();
  const complaints = [];
  try {
    const keys = await frameKeys(await browser.newPage(), Object.keys(shots).sort().map((k) => shots[k]));
    const lastLine = keys.indexOf(keys[keys.length - 1]);  // the article's end

    // Lines a second of one hold of about 0.8 s.
    const hold = async (moving) => {
      const page = await mainScreen(browser, server.url, complaints);
      const [x, y] = at(...kFrame);
      await page.mouse.move(x, y);
      const t0 = Date.now();
      await page.mouse.down();
      if (moving) await jiggle(page, x, y, 800, true);
      else await sleep(800);
      await page.mouse.up();
      const secs = (Date.now() - t0) / 1000;
      await sleep(200);
      await page.mouse.move(...at(...kBackground));
      await settledFrame(page);
      const lines = keys.indexOf(await frameKeys(page, []));
      await page.close();
      assert.ok(lines >= 0, 'the last frame is one of the article\'s positions');
      return lines >= lastLine ? Infinity : lines / secs;
    };
    await t.test('a hold on the bottom frame scrolls as fast with the pointer moving', async (tt) => {
      const rates = [];
      for (let attempt = 0; attempt < 2; attempt++) {
        rates.push([await hold(false), await hold(true)].map(Math.round));
        tt.diagnostic(`lines a second, pointer still and moving: ${rates[attempt].join(', ')}`);
        if (within10(...rates[attempt])) return;
      }
      assert.fail(`lines a second with the pointer still and moving: ${JSON.stringify(rates)}`);
    });

    await t.test('the starfield presents as many frames a second with the pointer moving', async (tt) => {
      const page = await mainScreen(browser, server.url, complaints);
      await page.mouse.click(...at(...kQuit));
      await sleep(1500);
      const [x, y] = at(...kBackground);
      const rates = [];
      for (let attempt = 0; attempt < 2; attempt++) {
        const f0 = await page.evaluate(() => kvxWeb.presented());
        let t0 = Date.now();
        await sleep(2000);
        const f1 = await page.evaluate(() => kvxWeb.presented());
        const still = (f1 - f0) / ((Date.now() - t0) / 1000);
        t0 = Date.now();
        const moves = await jiggle(page, x, y, 2000);
        const f2 = await page.evaluate(() => kvxWeb.presented());
        const moving = (f2 - f1) / ((Date.now() - t0) / 1000);
        rates.push({still: Math.round(still), moving: Math.round(moving), moves});
        tt.diagnostic(`frames a second, pointer still and moving: ${JSON.stringify(rates[attempt])}`);
        if (within10(still, moving)) return;
      }
      assert.fail(`frames a second with the pointer still and moving: ${JSON.stringify(rates)}`);
    });

    await t.test('the console stayed quiet', () => {
      assert.deepEqual(complaints, []);
    });
  } finally {
    await browser.close();
    server.close();
  }
});
