// End-to-end test of the web page in headless Chromium: the page is served
// from 127.0.0.1 (and once opened from disk), MIDI files are chosen through
// the file input or dropped, options are set through the controls, and the
// ringtone the page shows must be what the cantorix program prints for the
// same file and options.
//
//   node webtest.js [page folder] [cantorix program]
//
// The page folder defaults to build-web/web, the program to build/cantorix;
// the browser is $CHROMIUM (or $PUPPETEER_EXECUTABLE_PATH), else chromium or
// google-chrome on PATH.
'use strict';

const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const { pathToFileURL } = require('node:url');
const puppeteer = require('puppeteer-core');

const root = path.resolve(__dirname, '..', '..');
const pagedir = path.resolve(process.argv[2] || path.join(root, 'build-web', 'web'));
const program = path.resolve(process.argv[3] || path.join(root, 'build', 'cantorix'));
const midiinfo = path.join(path.dirname(program), 'tools', 'cantorix-midiinfo');
const timeout = 20000;

// ---- Small MIDI files made here, byte by byte.

function vlq(n) {
  const bytes = [n & 0x7f];
  for (n >>= 7; n > 0; n >>= 7) bytes.unshift(0x80 | (n & 0x7f));
  return bytes;
}

function chunk(type, body) {
  const n = body.length;
  return [...Buffer.from(type, 'latin1'), (n >>> 24) & 255, (n >>> 16) & 255, (n >>> 8) & 255, n & 255, ...body];
}

// events: [delta ticks, ...bytes of the event]; the End of Track is added.
function track(events) {
  const body = [];
  for (const [delta, ...bytes] of events) body.push(...vlq(delta), ...bytes);
  body.push(0, 0xff, 0x2f, 0);
  return chunk('MTrk', body);
}

function smf(format, division, tracks) {
  const header = chunk('MThd', [0, format, 0, tracks.length, division >> 8, division & 255]);
  return Buffer.from([...header, ...tracks.flat()]);
}

const named = (text, encoding = 'latin1') => {
  const bytes = Buffer.from(text, encoding);
  return [0, 0xff, 0x03, ...vlq(bytes.length), ...bytes];
};
const tempo = (us) => [0, 0xff, 0x51, 3, (us >> 16) & 255, (us >> 8) & 255, us & 255];
const program_ = (channel, number) => [0, 0xc0 | channel, number];

// Notes one after another: [note, ticks] pairs, a note of 0 being a rest.
function melody(channel, notes, velocity = 90) {
  const events = [];
  let rest = 0;
  for (const [note, ticks] of notes) {
    if (note === 0) {
      rest += ticks;
      continue;
    }
    events.push([rest, 0x90 | channel, note, velocity], [ticks, 0x80 | channel, note, 0]);
    rest = 0;
  }
  return events;
}

// Chords: the notes of each chord start together and end together.
function chords(channel, list, ticks) {
  const events = [];
  for (const chord of list) {
    chord.forEach((note, i) => events.push([0, 0x90 | channel, note, 80]));
    chord.forEach((note, i) => events.push([i === 0 ? ticks : 0, 0x80 | channel, note, 0]));
  }
  return events;
}

const tune = [[67, 96], [69, 48], [71, 48], [72, 96], [0, 48], [74, 48], [76, 96], [74, 96], [72, 192],
  [71, 96], [69, 96], [67, 144], [69, 48], [71, 96], [72, 96], [74, 192], [0, 96], [79, 96], [77, 96], [76, 192]];

// A conductor track, a bass part on channel 2, drums on channel 10 and the
// tune on channel 1 in the fourth track, with chords under it on channel 3.
const band = smf(1, 96, [
  track([named('Band'), tempo(600000)]),
  track([named('Bass'), program_(1, 33), ...melody(1, [[36, 192], [43, 192], [41, 192], [36, 192]])]),
  track([named('Drums'), ...melody(9, [[36, 48], [38, 48], [42, 48], [38, 48], [36, 48], [38, 48]])]),
  track([named('Tune'), program_(0, 73), ...melody(0, tune),
    [0, 0xc2, 0], ...chords(2, [[60, 64, 67], [62, 65, 69], [64, 67, 71], [60, 64, 67]], 192)]),
]);

// A track name in an 8-bit encoding (Latin-1 "Für"), so the ringtone holds a byte that is no UTF-8.
const latin1 = smf(0, 120, [track([named('F\u00fcr Elise'), ...melody(0, [[76, 60], [75, 60], [76, 60], [71, 120]])])]);

// The same in UTF-8, where the page's characters and the text's bytes part ways.
const utf8 = smf(0, 120, [track([named('F\u00fcr \u00c9lise', 'utf8'), ...melody(0, [[76, 60], [75, 60], [76, 60], [71, 120]])])]);

const odetojoy = fs.readFileSync(path.join(root, 'examples', 'odetojoy.mid'));

// ---- The cases: a file and the option words, in the order of the page's
// controls (the page's command line must show the same words).

const files = {
  'odetojoy.mid': odetojoy,
  'band.mid': band,
  'latin1.mid': latin1,
  'utf8.mid': utf8,
  'allevents.mid': fs.readFileSync(path.join(root, 'tests', 'data', 'allevents.mid')),
  'multitrack.mid': fs.readFileSync(path.join(root, 'tests', 'data', 'copier', 'multitrack.mid')),
  'format2.mid': fs.readFileSync(path.join(root, 'tests', 'data', 'copier', 'format2.mid')),
  // Real songs (see tests/data/songs/README): one tempo, and many tempo changes.
  'song001.mid': fs.readFileSync(path.join(root, 'tests', 'data', 'songs', '001.mid')),
  'song002.mid': fs.readFileSync(path.join(root, 'tests', 'data', 'songs', '002.mid')),
  // Damaged: cut in the middle of a track, no header at all, nothing at all.
  'cut.mid': odetojoy.subarray(0, Math.floor(odetojoy.length * 0.6)),
  'noheader.mid': Buffer.from('this is no MIDI file, just text\n'),
  'empty.mid': Buffer.alloc(0),
};

const cases = [
  { file: 'odetojoy.mid', words: [] },
  { file: 'odetojoy.mid', words: ['-notes', '5', '-bpm', '140', '-name', 'Ode to Joy'] },
  { file: 'odetojoy.mid', words: ['-trim', '-start', '2', '-length', '0:03.5'] },
  { file: 'odetojoy.mid', words: ['-fit', '-transpose', '-14'] },
  { file: 'odetojoy.mid', words: ['-format', 'imelody'] },
  { file: 'odetojoy.mid', words: ['-format', 'fmf', '-bpm', '90'] },
  { file: 'odetojoy.mid', words: ['-format', 'arduino', '-name', 'Ode'] },
  { file: 'band.mid', words: [] },
  { file: 'band.mid', words: ['-auto'] },
  { file: 'band.mid', words: ['-channel', '2'] },
  { file: 'band.mid', words: ['-track', '4', '-channel', '3', '-top'] },
  { file: 'band.mid', words: ['-track', '4', '-channel', '3'] },
  { file: 'band.mid', words: ['-channel', '10', '-transpose', '24'] },
  { file: 'band.mid', words: ['-channel', '17'] },
  { file: 'band.mid', words: ['-channel', '4294967297'] },
  { file: 'band.mid', words: ['-auto', '-top', '-format', 'imelody'] },
  { file: 'band.mid', words: ['-track', '4', '-channel', '3', '-keep'] },
  { file: 'song001.mid', words: ['-auto', '-top', '-keep', '-notes', '30'] },
  { file: 'song002.mid', words: ['-auto', '-fit', '-start', '1:00', '-length', '20'] },
  { file: 'allevents.mid', words: ['-auto'] },
  { file: 'multitrack.mid', words: ['-auto', '-top'] },
  { file: 'format2.mid', words: ['-track', '2'] },
  { file: 'latin1.mid', words: [] },
  { file: 'utf8.mid', words: ['-notes', '3'] },
  { file: 'cut.mid', words: [] },
  { file: 'cut.mid', words: ['-format', 'imelody'] },
  // Values the program refuses: it says why on standard error and reads no file.
  { file: 'odetojoy.mid', words: ['-notes', '0'], refused: true },
  { file: 'odetojoy.mid', words: ['-start', '1:75'], refused: true },
  { file: 'band.mid', words: ['-track', 'two'], refused: true },
];

// ---- The program.

function run(command, words, dir) {
  const result = spawnSync(command, words, { cwd: dir, encoding: 'latin1' });
  if (result.error) throw result.error;
  return { stdout: result.stdout, stderr: result.stderr, status: result.status };
}

// The program's output of a damaged file ends with the line "name: midi
// error at 0x..."; the page shows that line apart, as the damage.
function splitdamage(stdout, name) {
  const match = new RegExp('^([^]*)(' + name.replace(/[.]/g, '\\.') + ': midi error at 0x[0-9a-f]+\n)$').exec(stdout);
  return match ? { ringtone: match[1], damage: match[2] } : { ringtone: stdout, damage: '' };
}

// The text as the page shows it: UTF-8 when the bytes are, else one character per byte.
function shown(latin1text) {
  const bytes = Buffer.from(latin1text, 'latin1');
  try {
    return new TextDecoder('utf-8', { fatal: true }).decode(bytes);
  } catch {
    return latin1text;
  }
}

// ---- The browser.

function findchromium() {
  for (const variable of ['CHROMIUM', 'PUPPETEER_EXECUTABLE_PATH', 'CHROME_PATH']) {
    if (process.env[variable]) return process.env[variable];
  }
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    for (const name of ['chromium', 'chromium-browser', 'google-chrome', 'google-chrome-stable']) {
      const candidate = path.join(dir, name);
      try {
        fs.accessSync(candidate, fs.constants.X_OK);
        return candidate;
      } catch {}
    }
  }
  throw new Error('no Chromium found: install it (Debian package chromium) or set CHROMIUM');
}

// A static server for the page folder only.
function serve(dir) {
  const types = { '.html': 'text/html', '.css': 'text/css', '.js': 'text/javascript' };
  const server = http.createServer((request, response) => {
    const name = new URL(request.url, 'http://127.0.0.1').pathname.replace(/^\/$/, '/index.html');
    const file = path.join(dir, path.normalize(name));
    if (!file.startsWith(dir + path.sep) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(response);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// Counts AudioContexts made by the page and keeps their oscillators, before any script of the page runs.
function watchaudio() {
  window.testaudio = [];
  window.testwaves = [];
  const Original = window.AudioContext;
  window.AudioContext = class extends Original {
    constructor(...args) {
      super(...args);
      window.testaudio.push(this);
    }
    createOscillator() {
      const oscillator = super.createOscillator();
      window.testwaves.push(oscillator);
      return oscillator;
    }
  };
}

// Every request the page makes goes into `requests`.
async function openpage(browser, url, problems, requests = []) {
  const page = await browser.newPage();
  page.on('request', (request) => requests.push(request.url()));
  page.setDefaultTimeout(timeout);
  page.on('console', (message) => {
    if (message.type() === 'error' || message.type() === 'warning') problems.push(url + ': console: ' + message.text());
  });
  page.on('pageerror', (error) => problems.push(url + ': page error: ' + error.message));
  await page.evaluateOnNewDocument(watchaudio);
  await page.goto(url);
  await page.waitForFunction(() => document.getElementById('file-status').textContent.startsWith('Ready'));
  return page;
}

async function choose(page, dir, name) {
  const input = await page.$('#file');
  await input.uploadFile(path.join(dir, name));
  await page.waitForFunction((n) => document.getElementById('file-status').textContent.startsWith(n + ','), {}, name);
}

// Drops the file on the page as a file manager would.
async function drop(page, name, bytes) {
  await page.evaluate((n, b64) => {
    const bytes = Uint8Array.from(atob(b64), (c) => c.charCodeAt(0));
    const transfer = new DataTransfer();
    transfer.items.add(new File([bytes], n));
    document.getElementById('drop').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true }));
  }, name, bytes.toString('base64'));
  await page.waitForFunction((n) => document.getElementById('file-status').textContent.startsWith(n + ','), {}, name);
}

// Clears every option, then sets the given words through the controls: a
// click for a flag, a choice from a list, typing for a value.
async function setoptions(page, words) {
  await page.evaluate(() => {
    document.getElementById('more').open = true;
    for (const control of document.querySelectorAll('#options [data-word]')) {
      if (control.type === 'checkbox') control.checked = false;
      else control.value = '';
    }
    document.getElementById('options').dispatchEvent(new Event('input'));
  });
  for (let i = 0; i < words.length; ++i) {
    const selector = `#options [data-word="${words[i]}"]`;
    const type = await page.$eval(selector, (control) => control.type);
    if (type === 'checkbox') {
      await page.click(selector);
    } else if (type === 'select-one') {
      await page.select(selector, words[++i]);
    } else {
      await page.type(selector, words[++i]);
    }
  }
}

async function result(page) {
  return page.evaluate(() => ({
    text: document.getElementById('result').textContent,
    messages: document.getElementById('messages').textContent,
    command: document.getElementById('command').textContent,
    damage: document.getElementById('damage').hidden ? '' : document.getElementById('damage').textContent,
  }));
}

// The parts cantorix-midiinfo lists, per track: "track:channel" -> number of notes.
function infoparts(file, dir) {
  const parts = new Map();
  for (const line of run(midiinfo, [file], dir).stdout.split('\n')) {
    const head = /^track (\d+)/.exec(line);
    if (!head) continue;
    for (const match of line.matchAll(/channel (\d+): (no notes|(\d+) notes? \(([^)]*)\))/g))
      parts.set(head[1] + ':' + match[1], match[3] ? match[3] + ' ' + match[4] : '0');
  }
  return parts;
}

async function pageparts(page) {
  return page.evaluate(() => {
    const parts = [];
    for (const card of document.querySelectorAll('#parts .part')) {
      const radio = card.querySelector('input[name=part]');
      if (radio.value === 'auto') continue;
      const text = (selector) => (card.querySelector(selector) || { textContent: '' }).textContent;
      parts.push({ key: radio.value, notes: text('.notes'), range: text('.range'), automatic: card.classList.contains('automatic') });
    }
    return parts;
  });
}

// The colours the roll says it drew ("key=#rrggbb" each) and, for each, how
// many of the canvas's pixels have it; and how many are the page's ink.
async function rollpixels(page) {
  return page.evaluate(() => {
    const canvas = document.getElementById('roll');
    const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
    const counts = new Map();
    for (let i = 0; i < data.length; i += 4) {
      const key = '#' + [data[i], data[i + 1], data[i + 2]].map((c) => c.toString(16).padStart(2, '0')).join('');
      counts.set(key, (counts.get(key) || 0) + 1);
    }
    const drawn = canvas.dataset.drawn.split(' ').filter((d) => d !== '').map((d) => d.split('='));
    const ink = getComputedStyle(document.documentElement).getPropertyValue('--ink').trim();
    const colours = {};
    for (const card of document.querySelectorAll('#parts .part')) colours[card.dataset.key] = card.style.getPropertyValue('--colour');
    return {
      parts: drawn.map(([key, colour]) => ({ key, colour, pixels: counts.get(colour) || 0, card: colours[key] })),
      ink: counts.get(ink) || 0,
      melody: (document.querySelector('#parts .part.melody') || { dataset: {} }).dataset.key,
    };
  });
}

// Where the roll is on the screen, scrolled into sight for the mouse.
async function rollbox(page) {
  return page.$eval('#roll-box', (b) => {
    b.scrollIntoView({ block: 'center' });
    const r = b.getBoundingClientRect();
    return { x: r.left, y: r.top, width: r.width, height: r.height };
  });
}

const seconds = (text) => text.split(':').reduce((sum, part) => sum * 60 + Number(part), 0);

async function main() {
  for (const file of [path.join(pagedir, 'index.html'), path.join(pagedir, 'cantorix.js'), program, midiinfo])
    assert.ok(fs.existsSync(file), file + ' is missing: build the page and the program first');

  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'cantorix-web-'));
  for (const [name, bytes] of Object.entries(files)) fs.writeFileSync(path.join(scratch, name), bytes);

  const args = ['--headless=new', '--disable-gpu', '--disable-background-networking', '--disable-component-update',
    '--disable-sync', '--no-first-run', '--no-default-browser-check', '--user-data-dir=' + path.join(scratch, 'profile'),
    '--autoplay-policy=no-user-gesture-required'];
  if (typeof process.getuid === 'function' && process.getuid() === 0) args.push('--no-sandbox');
  const browser = await puppeteer.launch({ executablePath: findchromium(), headless: false, args, timeout });
  const server = await serve(pagedir);
  const origin = `http://127.0.0.1:${server.address().port}`;
  const problems = [];
  const requests = [];
  let failures = 0;
  const check = async (label, body) => {
    try {
      await body();
      console.log('ok   ' + label);
    } catch (error) {
      ++failures;
      console.log('FAIL ' + label + '\n' + String(error.stack || error).replace(/^/gm, '     '));
    }
  };

  try {
    const context = browser.defaultBrowserContext();
    await context.overridePermissions(origin, ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
    await context.setDownloadBehavior({ policy: 'allow', downloadPath: path.join(scratch, 'downloads') });
    const page = await openpage(browser, origin + '/', problems, requests);

    await check('every control has a label and the results are live regions', async () => {
      const unlabelled = await page.evaluate(() => Array.from(document.querySelectorAll('input, button, select, textarea'))
        .filter((c) => c.labels.length === 0 && !c.getAttribute('aria-label') && c.textContent.trim() === '')
        .map((c) => c.id || c.outerHTML));
      assert.deepEqual(unlabelled, []);
      const live = await page.evaluate(() => ['result', 'messages', 'file-status', 'action-status']
        .map((id) => document.getElementById(id).getAttribute('aria-live')));
      assert.deepEqual(live, ['polite', 'polite', 'polite', 'polite'], 'the results are announced');
    });

    let current = null;
    for (const c of cases) {
      const label = `${c.file} ${c.words.join(' ')}`.trim();
      await check('same as the program: ' + label, async () => {
        if (current !== c.file) {
          await choose(page, scratch, c.file);
          current = c.file;
        }
        await setoptions(page, c.words);
        const expected = run(program, [...c.words, c.file], scratch);
        const got = await result(page);
        assert.equal(got.command, ['cantorix', ...c.words, c.file].map((w) => /^[\w.,:=+/-]+$/.test(w) ? w : `'${w}'`).join(' '));
        assert.equal(got.messages, shown(expected.stderr));
        if (c.refused) {
          assert.equal(expected.status, 1);
          assert.equal(got.text, '', 'a refused option leaves no ringtone');
        } else {
          const split = splitdamage(expected.stdout, c.file);
          assert.equal(got.text, shown(split.ringtone));
          if (split.damage === '') assert.equal(got.damage, '');
          else assert.ok(got.damage.includes(split.damage.trim()), got.damage);
        }
      });
    }

    await check('a damaged file: what was read before the damage plays, the damage named with its reason', async () => {
      await choose(page, scratch, 'cut.mid');
      // The first result, the phone preset, keeps the song's name and tempo (written by hand from the file).
      const phone = await result(page);
      assert.match(phone.text, /^OdeToJoy:d=4,o=5,b=100:/);
      assert.equal(phone.text, splitdamage(run(program, ['-phone', 'cut.mid'], scratch).stdout, 'cut.mid').ringtone);
      assert.match(phone.damage, /cut\.mid: midi error at 0x/);
      await setoptions(page, []);
      const expected = run(program, ['cut.mid'], scratch);
      assert.equal(expected.status, 1);
      const got = await result(page);
      // Written by hand: the cut falls in the second line of the tune, after its first line of 15 notes.
      assert.match(got.text, /^OdeToJoy:d=4,o=5,b=100:4e,4e,4f,4g,4g,4f,4e,4d,4c,4c,4d,4e,4e\.,8d,2d/);
      assert.match(got.damage, /damaged.*cut\.mid: midi error at 0x[0-9a-f]{4,}.*unexpected end of file/);
      assert.match(await page.$eval('#survey-note', (p) => p.textContent), /^The file is damaged: these are the parts before the damage\./);
      assert.equal(await page.$eval('#play', (b) => b.disabled), false);
      await page.click('#play');
      await page.waitForSelector('#result .playing');
      await page.click('#stop');
    });

    await check('a file that is not MIDI, or empty: one plain message and no ringtone controls', async () => {
      for (const [file, message] of [['noheader.mid', /^noheader\.mid is not a MIDI file/], ['empty.mid', /^empty\.mid is empty/]]) {
        await choose(page, scratch, file);
        const shown = await page.evaluate(() => ({
          failure: document.getElementById('failure').textContent,
          visible: Array.from(document.querySelectorAll('main section, .problem'))
            .filter((e) => e.getClientRects().length > 0).map((e) => e.id),
          controls: Array.from(document.querySelectorAll('#play, #copy, #download, #roll, #parts'))
            .filter((e) => e.getClientRects().length > 0).map((e) => e.id),
        }));
        assert.match(shown.failure, message);
        assert.deepEqual(shown.visible, ['file-section', 'failure'], file);
        assert.deepEqual(shown.controls, [], file);
      }
      // Above the size the page states, a file is refused before it is read, with a plain message.
      fs.closeSync(fs.openSync(path.join(scratch, 'big.mid'), 'w'));
      fs.truncateSync(path.join(scratch, 'big.mid'), 64 * 1024 * 1024 + 1);
      await (await page.$('#file')).uploadFile(path.join(scratch, 'big.mid'));
      await page.waitForFunction(() => document.getElementById('failure').textContent.startsWith('big.mid'));
      assert.equal(await page.$eval('#failure', (p) => p.textContent),
        'big.mid is 67108865 bytes, more than the 64 MB this page reads: too big for a MIDI file.');
      // A MIDI file after it shows the page again.
      await choose(page, scratch, 'odetojoy.mid');
      assert.equal(await page.$eval('#failure', (p) => p.hidden), true);
      assert.equal(await page.$eval('#play', (b) => b.getClientRects().length > 0 && !b.disabled), true);
    });

    await check('the cards list the parts cantorix-midiinfo lists and marks the automatic choice', async () => {
      for (const file of ['band.mid', 'multitrack.mid', 'allevents.mid']) {
        await choose(page, scratch, file);
        const parts = await pageparts(page);
        const info = infoparts(file, scratch);
        assert.deepEqual(parts.map((p) => p.key).sort(), [...info.keys()].sort(), file);
        for (const p of parts) {
          const range = p.range.replace(' – ', '..');
          assert.equal(p.notes === '0' ? '0' : p.notes + ' ' + range, info.get(p.key), file + ' part ' + p.key);
        }
      }
      // Written by hand: in band.mid the tune is channel 1 of track 4, which the phone preset takes.
      await choose(page, scratch, 'band.mid');
      const automatic = (await pageparts(page)).filter((p) => p.automatic).map((p) => p.key);
      assert.deepEqual(automatic, ['4:1']);
      assert.match(await page.$eval('#parts .part[data-key="3:10"] .detail', (d) => d.textContent), /^drums · 6 notes/);
      assert.equal(await page.$eval('#parts input[value="auto"]', (r) => r.checked), true);
      assert.equal(await page.$eval('#parts .part.melody', (c) => c.dataset.key), '4:1');
    });

    await check('the first result is the phone preset, as cantorix -phone writes it, with its command line', async () => {
      for (const file of ['song001.mid', 'song002.mid', 'band.mid', 'odetojoy.mid', 'latin1.mid']) {
        await choose(page, scratch, file);
        const got = await result(page);
        assert.equal(got.command, 'cantorix -phone ' + file);
        const expected = run(program, ['-phone', file], scratch);
        assert.equal(got.text, shown(expected.stdout), file);
        assert.equal(got.messages, shown(expected.stderr), file);
      }
      // Written by hand: the song of song001.mid names itself nowhere, so the ringtone is named after the file.
      await choose(page, scratch, 'song001.mid');
      assert.match((await result(page)).text, /^song001:/);
      assert.equal(await page.$eval('#opt-name', (i) => i.placeholder), 'the song\'s title, else the file\'s name');
    });

    await check('choosing a part makes it the melody: it sets track and channel', async () => {
      await choose(page, scratch, 'band.mid');
      await page.click('#parts input[value="2:2"]');
      const got = await result(page);
      assert.equal(got.command, 'cantorix -phone -track 2 -channel 2 band.mid');
      assert.equal(got.text, run(program, ['-phone', '-track', '2', '-channel', '2', 'band.mid'], scratch).stdout);
      assert.equal(await page.$eval('#parts .part.melody', (c) => c.dataset.key), '2:2');
      // The automatic choice again: the preset's own.
      await page.click('#parts input[value="auto"]');
      assert.equal((await result(page)).command, 'cantorix -phone band.mid');
    });

    await check('a dropped file is taken like a chosen one', async () => {
      await drop(page, 'dropped.mid', band);
      fs.writeFileSync(path.join(scratch, 'dropped.mid'), band);
      await setoptions(page, ['-top', '-channel', '3']);
      assert.equal((await result(page)).text, run(program, ['-top', '-channel', '3', 'dropped.mid'], scratch).stdout);
    });

    await check('Play starts an AudioContext and marks the notes, Stop closes it', async () => {
      await choose(page, scratch, 'odetojoy.mid');
      await setoptions(page, []);
      const n = await page.evaluate(() => window.testaudio.length);
      await page.click('#play');
      await page.waitForFunction((n) => window.testaudio.length === n + 1 && window.testaudio[n].state === 'running', {}, n);
      await page.waitForSelector('#result .playing');
      const first = await page.$eval('#result .playing', (span) => span.textContent);
      assert.equal(first, run(program, ['odetojoy.mid'], scratch).stdout.split(':')[2].split(',')[0]);
      await page.waitForFunction(() => {
        const playing = document.querySelector('#result .playing');
        return playing !== null && playing.dataset.item !== '0';
      });
      assert.equal(await page.$eval('#result', (pre) => pre.getAttribute('aria-live')), 'off');
      await page.click('#stop');
      await page.waitForFunction((n) => window.testaudio[n].state === 'closed', {}, n);
      assert.equal(await page.$('#result .playing'), null);
      assert.equal(await page.$eval('#result', (pre) => pre.getAttribute('aria-live')), 'polite');
      assert.equal(await page.$eval('#play', (b) => b.disabled), false);
    });

    await check('the player is used from the keyboard: Enter on Play, Escape stops', async () => {
      const n = await page.evaluate(() => window.testaudio.length);
      await page.focus('#play');
      await page.keyboard.press('Enter');
      await page.waitForFunction((n) => window.testaudio.length === n + 1 && window.testaudio[n].state === 'running', {}, n);
      assert.equal(await page.evaluate(() => document.activeElement.id), 'stop');
      await page.keyboard.press('Escape');
      await page.waitForFunction((n) => window.testaudio[n].state === 'closed', {}, n);
      assert.equal(await page.evaluate(() => document.activeElement.id), 'play');
    });

    await check('the sounding note is marked in its place after a UTF-8 name', async () => {
      await choose(page, scratch, 'utf8.mid');
      await setoptions(page, []);
      const items = shown(run(program, ['utf8.mid'], scratch).stdout).split(':')[2].split(',');
      await page.click('#play');
      await page.waitForSelector('#result .playing');
      assert.equal(await page.$eval('#result .playing', (span) => span.textContent), items[0]);
      await page.waitForFunction(() => {
        const playing = document.querySelector('#result .playing');
        return playing !== null && playing.dataset.item === '1';
      });
      assert.equal(await page.$eval('#result .playing', (span) => span.textContent), items[1]);
      await page.click('#stop');
      await choose(page, scratch, 'odetojoy.mid');
    });

    await check('an iMelody text plays too, from the first item of its melody', async () => {
      await setoptions(page, ['-format', 'imelody']);
      await page.click('#play');
      await page.waitForSelector('#result .playing');
      const before = await page.$eval('#result', (pre) => pre.firstChild.textContent);
      assert.ok(before.endsWith('MELODY:'), 'marked after ' + JSON.stringify(before.slice(-20)));
      await page.click('#stop');
      await setoptions(page, ['-format', 'arduino']);
      assert.equal(await page.$eval('#play', (b) => b.disabled), true, 'the page does not play an Arduino sketch');
    });

    await check('Copy puts the ringtone on the clipboard', async () => {
      await setoptions(page, ['-notes', '7']);
      await page.click('#copy');
      await page.waitForFunction(() => document.getElementById('action-status').textContent.startsWith('Copied'));
      const clipboard = await page.evaluate(() => navigator.clipboard.readText());
      assert.equal(clipboard, run(program, ['-notes', '7', 'odetojoy.mid'], scratch).stdout);
    });

    await check('Download saves the very bytes the program writes', async () => {
      await choose(page, scratch, 'latin1.mid');
      await setoptions(page, []);
      await page.click('#download');
      const saved = path.join(scratch, 'downloads', 'latin1.txt');
      for (let i = 0; i < 100 && !fs.existsSync(saved); ++i) await new Promise((r) => setTimeout(r, 100));
      const expected = spawnSync(program, ['latin1.mid'], { cwd: scratch }).stdout;
      assert.ok(expected.includes(0xfc), 'the ringtone name keeps the Latin-1 byte');
      assert.deepEqual(fs.readFileSync(saved), expected);
    });

    await check('Download names the file by the format: .txt, .imy, .fmf, .ino', async () => {
      await choose(page, scratch, 'band.mid');
      for (const [format, extension] of [['rtttl', '.txt'], ['imelody', '.imy'], ['fmf', '.fmf'], ['arduino', '.ino']]) {
        const words = format === 'rtttl' ? [] : ['-format', format];
        await setoptions(page, words);
        await page.click('#download');
        const saved = path.join(scratch, 'downloads', 'band' + extension);
        for (let i = 0; i < 100 && !fs.existsSync(saved); ++i) await new Promise((r) => setTimeout(r, 100));
        assert.deepEqual(fs.readFileSync(saved), spawnSync(program, [...words, 'band.mid'], { cwd: scratch }).stdout, format);
        assert.equal(await page.$eval('#action-status', (p) => p.textContent), 'Saved as band' + extension + '.');
      }
    });

    await check('each part\'s play button plays that part alone and stops it', async () => {
      await choose(page, scratch, 'band.mid');
      await setoptions(page, []);
      const keys = await page.$$eval('#parts .partplay', (buttons) => buttons.map((b) => b.dataset.key));
      assert.deepEqual(keys, ['2:2', '3:10', '4:1', '4:3']);
      for (const key of keys) {
        const before = await page.evaluate(() => window.testaudio.length);
        const button = `#parts .partplay[data-key="${key}"]`;
        await page.click(button);
        await page.waitForFunction((n) => window.testaudio.length === n + 1 && window.testaudio[n].state === 'running', {}, before);
        assert.equal(await page.$eval(button, (b) => b.getAttribute('aria-pressed')), 'true', key);
        await page.click(button);
        await page.waitForFunction((n) => window.testaudio[n].state === 'closed', {}, before);
        assert.equal(await page.$eval(button, (b) => b.getAttribute('aria-pressed')), null, key);
      }
      // Square waves by default, sine waves when the player is told so.
      assert.deepEqual(await page.evaluate(() => [...new Set(window.testwaves.map((o) => o.type))]), ['square']);
      await page.evaluate(() => { document.getElementById('more').open = true; });
      await page.select('#sound', 'sine');
      await page.click('#parts .partplay[data-key="4:1"]');
      await page.waitForFunction(() => window.testaudio[window.testaudio.length - 1].state === 'running');
      assert.equal(await page.evaluate(() => window.testwaves[window.testwaves.length - 1].type), 'sine');
      await page.click('#parts .partplay[data-key="4:1"]');
      await page.select('#sound', 'square');
      // A part's button stops the ringtone, and Play stops the part.
      await page.click('#play');
      await page.click('#parts .partplay[data-key="2:2"]');
      const n = await page.evaluate(() => window.testaudio.length);
      await page.waitForFunction((n) => window.testaudio[n - 2].state === 'closed' && window.testaudio[n - 1].state === 'running', {}, n);
      await page.click('#play');
      await page.waitForFunction((n) => window.testaudio[n - 1].state === 'closed', {}, n);
      await page.click('#stop');
    });

    await check('the roll draws every part with notes, each in its colour, the melody strong, the ringtone in ink', async () => {
      for (const file of ['band.mid', 'song001.mid', 'song002.mid']) {
        await choose(page, scratch, file);
        await setoptions(page, ['-auto']);
        const roll = await rollpixels(page);
        const withnotes = [...infoparts(file, scratch)].filter(([, notes]) => notes !== '0').map(([key]) => key);
        assert.deepEqual(roll.parts.map((p) => p.key).sort(), withnotes.sort(), file);
        for (const p of roll.parts) {
          assert.ok(p.pixels > 0, file + ': no pixel of part ' + p.key + ' in ' + p.colour);
          assert.equal(p.colour === p.card, p.key === roll.melody, file + ': part ' + p.key + ' strong or faint');
        }
        assert.equal(new Set(roll.parts.map((p) => p.colour)).size, roll.parts.length, file + ': a colour for each part');
        assert.ok(roll.ink > 0, file + ': the ringtone is drawn');
        const label = await page.$eval('#roll', (c) => c.getAttribute('aria-label'));
        assert.ok(label.includes(withnotes.length + ' parts with notes, the melody track ' + roll.melody.replace(':', ' channel ')), label);
      }
      // The ringtone moved three octaves up, above every note of the file, is still drawn.
      await choose(page, scratch, 'band.mid');
      await setoptions(page, ['-auto', '-transpose', '36']);
      assert.ok((await rollpixels(page)).ink > 0, 'the ringtone three octaves up is drawn');
      // Written by hand: the tune of band.mid is track 4, channel 1; choosing the bass makes it the melody.
      await choose(page, scratch, 'band.mid');
      assert.equal((await rollpixels(page)).melody, '4:1');
      // -auto takes its choice whatever -track and -channel say, as the program does; -phone yields to them.
      await setoptions(page, ['-auto', '-track', '2', '-channel', '2']);
      assert.equal((await rollpixels(page)).melody, '4:1');
      await setoptions(page, ['-phone', '-channel', '2']);
      assert.equal((await rollpixels(page)).melody, '2:2');
      assert.match(run(program, ['-phone', '-channel', '2', 'band.mid'], scratch).stdout, /^Band:d=4,o=5,b=100:(?:\d*p,)?\d*c/);
      await page.click('#parts input[value="2:2"]');
      const roll = await rollpixels(page);
      assert.equal(roll.melody, '2:2');
      assert.equal(roll.parts.find((p) => p.key === '2:2').colour, roll.parts.find((p) => p.key === '2:2').card);
    });

    await check('a drag across the roll chooses the section, as -start and -length give it', async () => {
      for (const file of ['song001.mid', 'song002.mid']) {
        await choose(page, scratch, file);
        await setoptions(page, ['-auto']);
        const box = await rollbox(page);
        const y = box.y + box.height / 2;
        await page.mouse.move(box.x + box.width * 0.3, y);
        await page.mouse.down();
        await page.mouse.move(box.x + box.width * 0.4, y, { steps: 5 });
        await page.mouse.move(box.x + box.width * 0.45, y, { steps: 5 });
        await page.mouse.up();
        const start = await page.$eval('#opt-start', (i) => i.value);
        const length = await page.$eval('#opt-length', (i) => i.value);
        const words = ['-auto', '-start', start, '-length', length];
        const got = await result(page);
        assert.equal(got.command, ['cantorix', ...words, file].join(' '));
        assert.equal(got.text, run(program, [...words, file], scratch).stdout, file);
        // The section is where the drag went: 30% to 45% of the song, to the nearest beat (at most 1.4 s here).
        const duration = Number(/duration ([\d.]+) s/.exec(run(midiinfo, [file], scratch).stdout)[1]);
        assert.ok(Math.abs(seconds(start) - 0.3 * duration) < 1.4, file + ': starts at ' + start + ' of ' + duration);
        assert.ok(Math.abs(seconds(length) - 0.15 * duration) < 2.8, file + ': lasts ' + length + ' of ' + duration);
        const selection = await page.$eval('#selection', (s) => ({ hidden: s.hidden, left: parseFloat(s.style.left), width: parseFloat(s.style.width) }));
        assert.equal(selection.hidden, false);
        assert.ok(Math.abs(selection.left - 30) < 1 && Math.abs(selection.width - 15) < 2, JSON.stringify(selection));
      }
      // Zoomed to the section, the roll shows it with a tenth of its length on each side, and a drag there
      // chooses within it.
      const before = { start: await page.$eval('#opt-start', (i) => i.value), length: await page.$eval('#opt-length', (i) => i.value) };
      await page.click('#zoom');
      assert.equal(await page.$eval('#zoom', (b) => b.getAttribute('aria-pressed')), 'true');
      let selection = await page.$eval('#selection', (s) => ({ left: parseFloat(s.style.left), width: parseFloat(s.style.width) }));
      assert.ok(Math.abs(selection.left - 100 / 12) < 0.5 && Math.abs(selection.width - 1000 / 12) < 0.5, JSON.stringify(selection));
      {
        const box = await rollbox(page);
        const y = box.y + box.height / 2;
        await page.mouse.move(box.x + box.width * (1 / 12 + 10 / 12 * 0.5), y);
        await page.mouse.down();
        await page.mouse.move(box.x + box.width * (1 / 12 + 10 / 12 * 0.75), y, { steps: 5 });
        await page.mouse.up();
        const start = await page.$eval('#opt-start', (i) => i.value);
        const length = await page.$eval('#opt-length', (i) => i.value);
        const words = ['-auto', '-start', start, '-length', length];
        assert.equal((await result(page)).text, run(program, [...words, 'song002.mid'], scratch).stdout);
        // The second half's first half of the section, to a beat (at most 1.4 s here).
        const middle = seconds(before.start) + seconds(before.length) / 2;
        assert.ok(Math.abs(seconds(start) - middle) < 1.4, start + ' in ' + JSON.stringify(before));
        assert.ok(Math.abs(seconds(length) - seconds(before.length) / 4) < 2.8, length + ' in ' + JSON.stringify(before));
      }
      await page.click('#zoom');
      assert.equal(await page.$eval('#zoom', (b) => b.getAttribute('aria-pressed')), 'false');
      selection = await page.$eval('#selection', (s) => ({ left: parseFloat(s.style.left), width: parseFloat(s.style.width) }));
      assert.ok(selection.left > 30 && selection.left < 45 && selection.width < 5, JSON.stringify(selection));

      // A click starts the section there, to the end; Whole song takes the section away.
      const box = await rollbox(page);
      await page.mouse.click(box.x + box.width * 0.5, box.y + box.height / 2);
      assert.notEqual(await page.$eval('#opt-start', (i) => i.value), '');
      assert.equal(await page.$eval('#opt-length', (i) => i.value), '');
      await page.click('#whole');
      assert.deepEqual(await page.$$eval('#opt-start, #opt-length', (l) => l.map((i) => i.value)), ['', '']);
      assert.equal(await page.$eval('#selection', (s) => s.hidden), true);
      assert.equal((await result(page)).command, 'cantorix -auto song002.mid');
    });

    await check('the chorus -hook finds is marked, the phone ringtone drawn in it, and one click jumps to it', async () => {
      await choose(page, scratch, 'song001.mid');
      assert.equal(await page.$eval('#hook', (b) => b.hidden), false);
      const chorus = (await page.$eval('#roll', (c) => c.dataset.chorus)).split('-').map(Number);
      assert.equal(chorus.length, 2);
      // The ringtone's ink lies within the chorus's stretch of the roll (below the ruler and the form).
      const ink = await page.evaluate(() => {
        const canvas = document.getElementById('roll');
        const data = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
        const ink = getComputedStyle(document.documentElement).getPropertyValue('--ink').trim();
        const rgb = [1, 3, 5].map((i) => parseInt(ink.slice(i, i + 2), 16));
        let left = canvas.width;
        let right = -1;
        for (let y = 40; y < canvas.height; ++y) {
          for (let x = 0; x < canvas.width; ++x) {
            const i = 4 * (y * canvas.width + x);
            if (data[i] === rgb[0] && data[i + 1] === rgb[1] && data[i + 2] === rgb[2]) {
              left = Math.min(left, x);
              right = Math.max(right, x);
            }
          }
        }
        return { left: left / canvas.width, right: (right + 1) / canvas.width };
      });
      const length = Number(/duration ([\d.]+) s/.exec(run(midiinfo, ['song001.mid'], scratch).stdout)[1]) * 1000;
      assert.ok(ink.left >= chorus[0] / length - 0.005 && ink.right <= chorus[1] / length + 0.005,
        JSON.stringify({ ink, chorus: chorus.map((ms) => ms / length) }));
      // Elsewhere, then back to the chorus in one click: with -phone the section is cleared for -hook.
      const box = await rollbox(page);
      await page.mouse.move(box.x + box.width * 0.1, box.y + box.height / 2);
      await page.mouse.down();
      await page.mouse.move(box.x + box.width * 0.2, box.y + box.height / 2, { steps: 4 });
      await page.mouse.up();
      assert.match((await result(page)).command, /^cantorix -phone -start \S+ -length \S+ song001\.mid$/);
      await page.click('#hook');
      assert.equal((await result(page)).command, 'cantorix -phone song001.mid');
      assert.equal((await result(page)).text, run(program, ['-phone', 'song001.mid'], scratch).stdout);
      // Without -hook the chorus becomes the section.
      await setoptions(page, ['-auto']);
      await page.click('#hook');
      const start = await page.$eval('#opt-start', (i) => i.value);
      const span = await page.$eval('#opt-length', (i) => i.value);
      assert.ok(Math.abs(seconds(start) * 1000 - chorus[0]) <= 1 && Math.abs(seconds(span) * 1000 - (chorus[1] - chorus[0])) <= 2,
        start + ' ' + span + ' for ' + chorus);
      const words = ['-auto', '-start', start, '-length', span];
      assert.equal((await result(page)).text, run(program, [...words, 'song001.mid'], scratch).stdout);
      // A tune where no passage returns has no chorus to mark.
      await choose(page, scratch, 'latin1.mid');
      assert.equal(await page.$eval('#hook', (b) => b.hidden), true);
    });

    await check('the page weighs less than 400 KB', async () => {
      const files = fs.readdirSync(pagedir).filter((f) => /\.(html|css|js)$/.test(f));
      assert.deepEqual(files.sort(), ['app.js', 'cantorix.js', 'index.html', 'style.css']);
      const weight = files.reduce((sum, f) => sum + fs.statSync(path.join(pagedir, f)).size, 0);
      assert.ok(weight < 400 * 1024, 'the page weighs ' + weight + ' bytes');
    });

    await check('the page fetches its own four files and nothing else', async () => {
      const fetched = requests.filter((url) => !url.startsWith('data:')).map((url) => url.slice(origin.length));
      assert.deepEqual(fetched.sort(), ['/', '/app.js', '/cantorix.js', '/style.css']);
    });

    await check('at 390 and 1280 pixels no element is wider than the page, the ringtone stands above the options', async () => {
      const shots = path.join(pagedir, '..', 'screenshots');
      fs.mkdirSync(shots, { recursive: true });
      for (const [width, height, mobile] of [[390, 844, true], [1280, 800, false]]) {
        // A change to a mobile viewport loads the page again.
        await page.setViewport({ width, height, isMobile: mobile, hasTouch: mobile });
        await page.waitForFunction(() => document.getElementById('file-status').textContent.startsWith('Ready'));
        await choose(page, scratch, 'band.mid');
        const layout = await page.evaluate(() => {
          const wide = [];
          for (const e of document.querySelectorAll('body *')) {
            const r = e.getBoundingClientRect();
            if (e.getClientRects().length > 0 && (r.left < -0.5 || r.right > window.innerWidth + 0.5))
              wide.push((e.id || e.tagName) + ' ' + Math.round(r.left) + '..' + Math.round(r.right));
          }
          const top = (id) => document.getElementById(id).getBoundingClientRect().top;
          return { wide, scroll: document.documentElement.scrollWidth, open: document.getElementById('more').open,
            play: top('play'), options: top('options-section'), cards: getComputedStyle(document.querySelector('#parts .part')).display };
        });
        assert.deepEqual(layout.wide, [], width + ' pixels');
        assert.ok(layout.scroll <= width, 'the page is ' + layout.scroll + ' pixels wide in ' + width);
        assert.equal(layout.open, false, 'the options are folded away');
        assert.ok(layout.play < layout.options, 'Play stands above the options');
        assert.equal(layout.cards, 'flex');
        await page.screenshot({ path: path.join(shots, 'page-' + width + '.png'), fullPage: true });
        // Unfolded, the options fit too.
        await page.click('#more summary');
        const unfolded = await page.evaluate(() => Array.from(document.querySelectorAll('#options-section *'))
          .filter((e) => e.getClientRects().length > 0 && e.getBoundingClientRect().right > window.innerWidth + 0.5).map((e) => e.id || e.tagName));
        assert.deepEqual(unfolded, [], width + ' pixels, options unfolded');
        assert.equal(await page.$eval('#more', (d) => d.open), true);
        await page.screenshot({ path: path.join(shots, 'options-' + width + '.png'), fullPage: true });
      }
    });

    await check('the page works opened from disk', async () => {
      const local = await openpage(browser, pathToFileURL(path.join(pagedir, 'index.html')).href, problems);
      await choose(local, scratch, 'odetojoy.mid');
      await setoptions(local, ['-auto', '-bpm', '90']);
      assert.equal((await result(local)).text, run(program, ['-auto', '-bpm', '90', 'odetojoy.mid'], scratch).stdout);
      await local.close();
    });

    await check('no errors in the console', async () => {
      assert.deepEqual(problems, []);
    });
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(scratch, { recursive: true, force: true });
  }
  console.log(failures === 0 ? 'web test passed' : failures + ' checks failed');
  process.exitCode = failures === 0 ? 0 : 1;
}

main().catch((error) => {
  console.error(error);
  process.exitCode = 1;
});
