// The page's own behaviour: the text view, the break keys and a new game, the screen's size
// in device pixels, a phone's touch screen and soft keyboard, the cost of waiting, and which
// keys it keeps from the browser.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import { displayed, mainThreadBusy, openGame, pageScreens, settled, startBrowser, textRows, visible, waitForScreens } from './lib/browser.mjs';
import { parseKeyFile, typeKeys } from './lib/keys.mjs';
import { goldenKeys, nativeScreens } from './lib/native.mjs';
import { readPng } from './lib/png.mjs';

let session;
before(async () => { session = await startBrowser(); });
after(async () => { await session.close(); });

const hashes = (screens) => screens.map((screen) => screen.hash);
const TextAreaTop = 40; // the frame's pixel row of the screen's first text row

test('Tab Tab shows the screen as text, Tab the capitals, Tab Tab the canvas again', async () => {
  const lines = goldenKeys('setup_two_players').split('\n');
  const native = nativeScreens(lines[0] + '\n');
  const page = await openGame(session, hashes(native));
  await typeKeys(page, [{ key: 'Tab' }, { key: 'Tab' }]);
  await page.waitForFunction(() => !document.getElementById('text').hidden);
  assert.equal(await visible(page, 'canvas'), false);
  assert.deepEqual(await textRows(page), native[0].rows);
  const colours = await page.evaluate(() => {
    const style = getComputedStyle(document.querySelector('#text span span'));
    return [style.color, style.backgroundColor];
  });
  assert.deepEqual(colours, ['rgb(0, 170, 0)', 'rgb(0, 0, 0)']); // green on black, as drawn

  // Text selected in the text view is copied with Ctrl-C, which then does not break.
  await page.evaluate(() => {
    const range = document.createRange();
    range.selectNodeContents(document.getElementById('text'));
    document.getSelection().removeAllRanges();
    document.getSelection().addRange(range);
  });
  await typeKeys(page, [{ key: 'c', control: true }]);
  const copy = await page.evaluate(() => globalThis.kelvaranthosTest.keydowns.find((event) => event.key === 'c'));
  assert.deepEqual(copy, { key: 'c', ctrl: true, alt: false, prevented: false });
  await page.evaluate(() => document.getSelection().removeAllRanges());

  await typeKeys(page, [{ key: 'Tab' }]);
  await page.waitForFunction((rows) => document.getElementById('text').textContent === rows,
      {}, native[0].rows.map((row) => row.toUpperCase().padEnd(80)).join('\n'));
  await typeKeys(page, [{ key: 'Tab' }]);
  await page.waitForFunction(() => !document.getElementById('canvas').hidden);
  assert.equal(await visible(page, 'text'), false);

  // The canvas drawn again after the switch is the native one at the next prompt.
  await typeKeys(page, parseKeyFile(lines[0] + '\n'));
  await waitForScreens(page, 2);
  assert.deepEqual(hashes(await pageScreens(page)), hashes(native.slice(0, 2)));
  assert.equal(await visible(page, 'game-over'), false);
  await page.close();
});

const again = {
  key: (page) => typeKeys(page, [{ key: 'p' }]),
  button: (page) => page.click('#again'),
};
for (const [name, key, keyFile, playAgain] of [
  ['Esc', { key: 'Escape' }, '\\e\\-\n', 'key'],
  ['Ctrl-C', { key: 'c', control: true }, '\\c\\-\n', 'button'],
]) {
  test(`${name} shows Break, ends the program with its last screen, and Play again (its ${playAgain}) starts anew`,
      async () => {
        const native = nativeScreens(keyFile);
        assert.deepEqual(native.map((screen) => screen.kind), ['wait', 'end']);
        const page = await openGame(session, hashes(native));
        await typeKeys(page, [key]);
        await page.waitForFunction(() => !document.getElementById('game-over').hidden);
        await waitForScreens(page, 2);
        assert.deepEqual(hashes(await pageScreens(page)), hashes(native));
        assert.ok(native[1].rows.includes('Break'));
        assert.deepEqual(await textRows(page), native[1].rows);
        assert.equal(await visible(page, 'canvas'), true);

        // The last screen still switches to text and back with Tab Tab, and Return (pressed
        // once too often at the end) leaves it where it is.
        await typeKeys(page, [{ key: 'Tab' }, { key: 'Tab' }, { key: 'Enter' }]);
        await page.waitForFunction(() => !document.getElementById('text').hidden);
        assert.equal(await visible(page, 'canvas'), false);
        assert.deepEqual(await textRows(page), native[1].rows);
        await typeKeys(page, [{ key: 'Tab' }, { key: 'Tab' }, { key: 'Enter' }]);
        await page.waitForFunction(() => !document.getElementById('canvas').hidden);
        await page.evaluate(() => globalThis.kelvaranthosTest.screen());
        assert.equal((await pageScreens(page))[2].hash, native[1].hash);
        assert.equal(await visible(page, 'game-over'), true);

        await again[playAgain](page);
        await waitForScreens(page, 4);
        assert.equal((await pageScreens(page))[3].hash, native[0].hash);
        assert.equal(await visible(page, 'game-over'), false);
        assert.deepEqual(page.errors, []);
        await page.close();
      });
}

test('a game broken in the text view ends there, its last screen as text', async () => {
  const native = nativeScreens('\\t\\t\\e\\-\n');
  const page = await openGame(session);
  await typeKeys(page, [{ key: 'Tab' }, { key: 'Tab' }, { key: 'Escape' }]);
  await page.waitForFunction(() => !document.getElementById('game-over').hidden);
  assert.equal(await visible(page, 'canvas'), false);
  assert.deepEqual(await textRows(page), native.at(-1).rows);
  await page.close();
});

test('on a phone: the screen at the top, a tap to type, a composed word typed once, buttons for Tab and Esc', async () => {
  const native = nativeScreens('123\n\\t\\t\\e\\-\n');
  const viewport = { width: 390, height: 844, deviceScaleFactor: 3, hasTouch: true, isMobile: true };
  const page = await openGame(session, hashes(native), { viewport });
  const box = await page.$eval('#screen', (screen) => screen.getBoundingClientRect().toJSON());
  assert.deepEqual([box.top, box.left, box.width], [0, 0, 390], 'at the top, as wide as the phone');
  const help = await page.$eval('#help', (help) => help.innerText);
  assert.match(help, /Text view/);
  assert.doesNotMatch(help, /Tab|Esc/);

  await page.touchscreen.tap(100, 100);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'touch');
  // A soft keyboard's word: the whole of it again at each change, a letter taken back, then
  // committed; the game gets each character once.
  const client = await page.createCDPSession();
  for (const text of ['1', '14', '1', '12', '123']) {
    await client.send('Input.imeSetComposition', { text, selectionStart: text.length, selectionEnd: text.length });
  }
  await client.send('Input.insertText', { text: '123' });
  await page.keyboard.sendCharacter('\n');
  await waitForScreens(page, 2, 20000);
  assert.deepEqual(hashes(await pageScreens(page)), hashes(native.slice(0, 2)));

  // The soft keyboard takes the lower part: the screen stays in view above it.
  await page.setViewport({ ...viewport, height: 420 });
  await settled(page);
  const above = await page.$eval('#screen', (screen) => screen.getBoundingClientRect().bottom);
  assert.ok(above <= 420, `the screen ends at ${above}`);

  await page.tap('#text-view');
  await page.waitForFunction(() => !document.getElementById('text').hidden);
  await page.tap('#capitals');
  await page.waitForFunction(() => document.getElementById('text').textContent.includes('HOW'));
  await page.tap('#capitals');
  await page.waitForFunction(() => !document.getElementById('text').textContent.includes('HOW'));
  assert.equal(await visible(page, 'canvas'), false, 'the capitals turned off in the text view');
  await page.tap('#break');
  await page.waitForFunction(() => !document.getElementById('game-over').hidden);
  assert.deepEqual(await textRows(page), native.at(-1).rows);
  assert.equal(await displayed(page, '#break'), false);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('where the browser has no full-screen call, neither the button nor the key line offers it', async () => {
  const page = await session.browser.newPage();
  await page.evaluateOnNewDocument(() => {
    for (const name of ['fullscreenEnabled', 'webkitFullscreenEnabled']) {
      Object.defineProperty(Document.prototype, name, { get: () => false });
    }
    delete Element.prototype.requestFullscreen;
    delete Element.prototype.webkitRequestFullscreen;
  });
  await page.goto(session.url);
  await page.waitForSelector('#bar');
  assert.equal(await displayed(page, '#fullscreen'), false);
  assert.doesNotMatch(await page.$eval('#help', (help) => help.innerText), /full screen/i);
  await page.close();
});

test('a click on the game in an <iframe> gives it the keyboard', async () => {
  const native = nativeScreens('1\n');
  const page = await openGame(session, hashes(native));
  // A page of its own around the <iframe>: the game's page, left, lets go of the journal
  // that the game in the <iframe> takes.
  await page.setRequestInterception(true);
  page.on('request', (request) => (request.url().endsWith('/embedding.html')
    ? request.respond({ contentType: 'text/html', body: `<input id="outside" autofocus><iframe src="${session.url}" width="700" height="560"></iframe>` })
    : request.continue()));
  await page.goto(session.url + 'embedding.html');
  const frame = await (await page.waitForSelector('iframe')).contentFrame();
  await frame.waitForFunction(() => globalThis.kelvaranthosTest?.screens.length >= 1, { timeout: 20000 });
  await page.focus('#outside');
  const box = await (await page.$('iframe')).boundingBox();
  await page.mouse.click(box.x + 300, box.y + 200);
  await typeKeys(page, parseKeyFile('1\n'));
  await frame.waitForFunction(() => globalThis.kelvaranthosTest.screens.length >= 2, { timeout: 20000 });
  const screens = await frame.evaluate(() => globalThis.kelvaranthosTest.screens);
  assert.deepEqual(hashes(screens), hashes(native.slice(0, 2)));
  assert.equal(await page.$eval('#outside', (input) => input.value), '');
  await page.close();
});

test('Alt+Enter and the button toggle full screen, and give the game no key', async () => {
  const native = nativeScreens('1\n');
  const page = await openGame(session, hashes(native));
  await page.keyboard.down('Alt');
  await page.keyboard.press('Enter');
  await page.keyboard.up('Alt');
  await page.waitForFunction(() => document.fullscreenElement !== null, { timeout: 5000 });
  await page.click('#fullscreen');
  await page.waitForFunction(() => document.fullscreenElement === null, { timeout: 5000 });
  await typeKeys(page, parseKeyFile('1\n'));
  await waitForScreens(page, 2, 20000);
  assert.deepEqual(hashes(await pageScreens(page)), hashes(native.slice(0, 2)));
  await page.close();
});

// The frame with each run of equal rows, and then of equal columns, made one: a frame drawn
// bigger, each of its rows and columns over one or more device pixels, gives the same one;
// a row or a column lost does not.
function squeezed(width, height, colourAt) {
  const rows = [];
  for (let y = 0; y < height; ++y) {
    const row = Array.from({ length: width }, (_, x) => colourAt(x, y)).join(',');
    if (row !== rows.at(-1)) {
      rows.push(row);
    }
  }
  const cells = rows.map((row) => row.split(','));
  const columns = [];
  for (let x = 0; x < width; ++x) {
    const column = cells.map((row) => row[x]).join(',');
    if (column !== columns.at(-1)) {
      columns.push(column);
    }
  }
  return columns;
}

test('at every window size and pixel ratio every row and column of the frame is on the screen', async () => {
  const native = nativeScreens('\\e\\-\n');
  const page = await openGame(session, hashes(native));
  // The last screen stays as it is: no cursor blinks on it.
  await typeKeys(page, [{ key: 'Escape' }]);
  await page.waitForFunction(() => !document.getElementById('game-over').hidden);
  const frame = native[1].frame;
  const expected = squeezed(640, 480, (x, y) => frame[y * 640 + x]);
  const Palette = [0x000000, 0x0000aa, 0x00aa00, 0x00aaaa, 0xaa0000, 0xaa00aa, 0xaa5500, 0xaaaaaa,
    0x555555, 0x5555ff, 0x55ff55, 0x55ffff, 0xff5555, 0xff55ff, 0xffff55, 0xffffff];
  // The frame's width in device pixels where it must be a whole factor; null where the
  // room is between one and two factors and the frame fills it.
  // Each case a size other than the one before: headless Chromium tells the page of a new
  // pixel ratio only with a resize.
  const cases = [
    { width: 1024, height: 500, ratio: 1, frameWidth: null },
    { width: 1366, height: 768, ratio: 1.25, frameWidth: 1280 },
    { width: 1280, height: 800, ratio: 1, frameWidth: null },
    { width: 1366, height: 768, ratio: 1.5, frameWidth: 1280 },
    { width: 1920, height: 1080, ratio: 1, frameWidth: 1280 },
    { width: 1366, height: 768, ratio: 1, frameWidth: null },
    { width: 2600, height: 1600, ratio: 1, frameWidth: 1920 },
    { width: 390, height: 844, ratio: 3, frameWidth: null },
    { width: 844, height: 390, ratio: 3, frameWidth: 1280 },
    { width: 915, height: 412, ratio: 2.625, frameWidth: 1280 },
  ];
  for (const { width, height, ratio, frameWidth } of cases) {
    const where = `${width} x ${height} at ${ratio}`;
    await page.setViewport({ width, height, deviceScaleFactor: ratio });
    await settled(page);
    const box = await page.$eval('#canvas', (canvas) => canvas.getBoundingClientRect().toJSON());
    const shot = readPng(await page.screenshot());
    const [left, top] = [Math.round(box.left * ratio), Math.round(box.top * ratio)];
    const [right, bottom] = [Math.round(box.right * ratio), Math.round(box.bottom * ratio)];
    assert.ok(left >= 0 && top >= 0 && right <= shot.width && bottom <= shot.height, `${where}: in the window`);
    // On whole device pixels, or a column straddles two and another is lost.
    const whole = (css) => Math.abs(css * ratio - Math.round(css * ratio)) < 0.01;
    assert.ok([box.left, box.top, box.right, box.bottom].every(whole), `${where}: ${JSON.stringify(box)} not on device pixels`);
    assert.ok(right - left >= 640 && bottom - top >= 480, `${where}: ${right - left} x ${bottom - top} device pixels`);
    if (frameWidth !== null) {
      assert.equal(right - left, frameWidth, `${where}: a whole factor`);
    }
    const seen = squeezed(right - left, bottom - top, (x, y) => Palette.indexOf(shot.rgb(left + x, top + y)));
    assert.ok(seen.length === expected.length && seen.every((column, n) => column === expected[n]),
        `${where}: the frame's rows and columns are not all on the screen`);
  }
  await page.close();
});

test('beeps are 640 Hz tones of two ticks, each queued after the one before', async () => {
  const page = await openGame(session);
  // Backspace on an empty line beeps.
  await typeKeys(page, [{ key: 'Backspace' }, { key: 'Backspace' }, { key: 'Backspace' }]);
  await page.waitForFunction(() => globalThis.kelvaranthosTest.beeps >= 3, { timeout: 5000 });
  const tones = await page.evaluate(() => globalThis.kelvaranthosTest.tones);
  assert.deepEqual(tones.map((tone) => tone.frequency), [640, 640, 640]);
  for (const [n, tone] of tones.entries()) {
    assert.ok(Math.abs(tone.end - tone.start - 2 / 18.2) < 1e-9, `tone ${n} lasts two ticks`);
    if (n > 0) {
      assert.ok(tone.start >= tones[n - 1].end, `tone ${n} starts after tone ${n - 1}`);
    }
  }
  await page.close();
});

test('the page blinks the cursor over its cell in its two states, drawing nothing else, until a key', async () => {
  const [first] = nativeScreens('\\-\n');
  const [row, column] = first.cursor;
  const page = await openGame(session);
  await page.waitForFunction(() => !document.getElementById('cursor').hidden, { timeout: 5000 });
  await page.evaluate(() => { globalThis.kelvaranthosTest.uploads = []; });
  await sleep(1200); // more than two whole blinks
  assert.deepEqual(await page.evaluate(() => globalThis.kelvaranthosTest.uploads), []);
  const cursor = await page.evaluate(() => {
    const screen = document.getElementById('screen').getBoundingClientRect();
    const cell = document.getElementById('cursor').getBoundingClientRect();
    const [hidden, shown] = [...document.querySelectorAll('#cursor canvas')].map((canvas) =>
      Array.from(canvas.getContext('2d').getImageData(0, 0, 8, 16).data));
    return {
      x: ((cell.left - screen.left) / screen.width) * 640,
      y: ((cell.top - screen.top) / screen.height) * 480,
      hidden, shown,
      blinking: document.querySelectorAll('#cursor canvas')[1].getAnimations().length,
    };
  });
  assert.ok(Math.abs(cursor.x - 8 * column) < 0.01 && Math.abs(cursor.y - (TextAreaTop + 16 * row)) < 0.01,
      `the cursor at (${cursor.x}, ${cursor.y})`);
  assert.equal(cursor.blinking, 1);
  // At the prompt the cursor's cell is blank: green paper when shown, black when hidden.
  const cell = [];
  for (let y = 0; y < 16; ++y) {
    for (let x = 0; x < 8; ++x) {
      cell.push(first.frame[(TextAreaTop + 16 * row + y) * 640 + 8 * column + x]);
    }
  }
  assert.deepEqual([...new Set(cell)], [0]);
  const solid = (rgb) => Array.from({ length: 128 }, () => [...rgb, 255]).flat();
  assert.deepEqual(cursor.hidden, solid([0, 0, 0]));
  assert.deepEqual(cursor.shown, solid([0, 170, 0]));

  // A key takes the blink back: the console draws the line, and the page blinks the next cell.
  await typeKeys(page, [{ key: '1' }]);
  await page.waitForFunction(() => globalThis.kelvaranthosTest.uploads.length > 0, { timeout: 5000 });
  await page.waitForFunction((x) => {
    const screen = document.getElementById('screen').getBoundingClientRect();
    const cell = document.getElementById('cursor').getBoundingClientRect();
    return !document.getElementById('cursor').hidden && Math.abs((cell.left - screen.left) / screen.width * 640 - x) < 0.01;
  }, { timeout: 5000 }, 8 * (column + 1));

  // In the text view the same: the cell's character in its two colourings, the rows left alone.
  await typeKeys(page, [{ key: 'Tab' }, { key: 'Tab' }]);
  await page.waitForFunction(() => !document.getElementById('text-cursor').hidden, { timeout: 5000 });
  const text = await page.evaluate(async () => {
    let changes = 0;
    const observer = new MutationObserver((records) => { changes += records.length; });
    observer.observe(document.getElementById('text'), { subtree: true, childList: true, characterData: true });
    await new Promise((resolve) => setTimeout(resolve, 1200));
    observer.disconnect();
    const cursor = document.getElementById('text-cursor');
    const states = [...cursor.querySelectorAll('span')];
    return {
      changes,
      cell: [cursor.style.getPropertyValue('--row'), cursor.style.getPropertyValue('--column')].map(Number),
      states: states.map((span) => span.className),
      blinking: states[1].getAnimations().length,
    };
  });
  assert.deepEqual(text, { changes: 0, cell: [row, column + 1], states: ['ink2 paper0', 'ink0 paper2'], blinking: 1 });
  await page.close();
});

// Only a margin that catches a busy loop: the figure itself is measured by bench/web-figures.
test('a page waiting at a prompt keeps its main thread busy less than 5 % of the time', async (t) => {
  const page = await openGame(session);
  await sleep(1000); // what loading the page left to do (its collection of garbage) is done
  const { share, over } = await mainThreadBusy(page, 5);
  t.diagnostic(`main thread busy ${(100 * share).toFixed(2)} % of ${over.toFixed(1)} s`);
  assert.ok(share < 0.05, `busy ${(100 * share).toFixed(2)} % of ${over.toFixed(1)} s`);
  await page.close();
});

test('the page keeps the game\'s keys from the browser and leaves it every other shortcut', async () => {
  const page = await openGame(session);
  const cases = [
    { press: [{ key: 'x' }], key: 'x', prevented: true },
    { press: [{ key: 'Backspace' }], key: 'Backspace', prevented: true },
    { press: [{ key: 'Tab' }], key: 'Tab', prevented: true },
    { press: [{ key: 'Tab' }], key: 'Tab', prevented: true },
    { press: [{ key: 'l', control: true }], key: 'l', prevented: false },
    { press: [{ key: 'F6' }], key: 'F6', prevented: false },
    { press: [{ key: 'ArrowUp' }], key: 'ArrowUp', prevented: false },
  ];
  for (const { press, key, prevented } of cases) {
    await page.evaluate(() => { globalThis.kelvaranthosTest.keydowns = []; });
    await typeKeys(page, press);
    const seen = await page.evaluate((name) =>
      globalThis.kelvaranthosTest.keydowns.filter((event) => event.key === name), key);
    assert.equal(seen.length, 1, key);
    assert.equal(seen[0].prevented, prevented, key);
  }
  await page.keyboard.down('Alt');
  await page.keyboard.press('d');
  await page.keyboard.up('Alt');
  const altD = await page.evaluate(() =>
    globalThis.kelvaranthosTest.keydowns.find((event) => event.key === 'd'));
  assert.deepEqual(altD, { key: 'd', ctrl: false, alt: true, prevented: false });
  await page.close();
});

// The keys as the game read them, from the page's journal.
const keysRead = (page) => page.evaluate(() => localStorage.getItem('kelvaranthos/unfinished.keys') || '');

test('on a phone the keys reach the game in the order typed: text then Enter, a dead key only its character', async () => {
  const viewport = { width: 390, height: 844, deviceScaleFactor: 3, hasTouch: true, isMobile: true };
  const page = await openGame(session, null, { viewport });
  await page.touchscreen.tap(100, 100);
  // A soft keyboard's text arrives as `input` events, its Enter as a key event: here both come
  // before the game reads either, as during one of its pauses.
  await page.evaluate(() => {
    const touch = document.getElementById('touch');
    touch.dispatchEvent(new InputEvent('input', { inputType: 'insertText', data: '12' }));
    touch.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
  });
  await page.waitForFunction(() => (localStorage.getItem('kelvaranthos/unfinished.keys') || '').length >= 3,
      { polling: 50 });
  assert.equal(await keysRead(page), '12\n');

  // A dead key then its letter: the accent alone, then the composed letter, then committed.
  const client = await page.createCDPSession();
  for (const text of ['\u00b4', '\u00e9']) {
    await client.send('Input.imeSetComposition', { text, selectionStart: 1, selectionEnd: 1 });
  }
  await client.send('Input.insertText', { text: '\u00e9' });
  await page.keyboard.sendCharacter('\n');
  await page.waitForFunction(() => (localStorage.getItem('kelvaranthos/unfinished.keys') || '').length > 3,
      { polling: 50 });
  await sleep(300);
  assert.equal(await keysRead(page), '12\n\\xE9\n'); // the journal's escape of é
  await page.close();
});

test('on a phone held upright with its keyboard up the screen stays as wide as the phone, and the bar scrolls below it', async () => {
  for (const [width, height, ratio, keyboard] of [[360, 640, 2, 256], [320, 568, 2, 260]]) {
    const viewport = { width, height, deviceScaleFactor: ratio, hasTouch: true, isMobile: true };
    const page = await openGame(session, null, { viewport });
    await page.setViewport({ ...viewport, height: height - keyboard });
    await settled(page);
    const box = await page.$eval('#screen', (screen) => screen.getBoundingClientRect().toJSON());
    assert.deepEqual([box.top, box.left, box.width], [0, 0, width], `${width} x ${height}: as wide as the phone`);
    const bar = await page.$eval('#bar', (element) => [element.getBoundingClientRect().bottom, getComputedStyle(element).overflowY]);
    assert.ok(bar[0] <= height - keyboard + 0.5 && bar[1] === 'auto', `${width} x ${height}: the bar ${bar}`);
    await page.close();
  }
});

test('on a phone held sideways the bar beside the screen scrolls rather than cut its first lines off', async () => {
  const viewport = { width: 844, height: 390, deviceScaleFactor: 3, hasTouch: true, isMobile: true };
  const page = await openGame(session, null, { viewport });
  for (const height of [390, 200]) { // without and with the keyboard up
    await page.setViewport({ ...viewport, height });
    await settled(page);
    const [layout, top, overflow, tops] = await page.$eval('#bar', (bar) => [bar.className,
      bar.getBoundingClientRect().top, getComputedStyle(bar).overflowY,
      [...bar.querySelectorAll('#help, button, select')].filter((e) => e.getClientRects().length > 0)
          .map((e) => e.getBoundingClientRect().top)]);
    assert.equal(layout, 'beside');
    assert.equal(overflow, 'auto');
    assert.ok(tops.every((at) => at >= top - 0.5), `at ${height}: a line above the bar's top (${top}): ${tops}`);
  }
  await page.close();
});
