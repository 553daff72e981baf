// The page's own behaviour: the text view, the break keys and a new game, the cost of
// waiting, and which keys it keeps from the browser.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';
import { setTimeout as sleep } from 'node:timers/promises';

import { openGame, pageScreens, startBrowser, textRows, visible, waitForScreens } from './lib/browser.mjs';
import { parseKeyFile, typeKeys } from './lib/keys.mjs';
import { goldenKeys, nativeScreens } from './lib/native.mjs';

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
  assert.equal(await visible(page, 'again'), false);
  await page.close();
});

for (const [name, key, keyFile] of [
  ['Esc', { key: 'Escape' }, '\\e\\-\n'],
  ['Ctrl-C', { key: 'c', control: true }, '\\c\\-\n'],
]) {
  test(`${name} shows Break, ends the program with its last screen, and Play again starts anew`,
      async () => {
        const native = nativeScreens(keyFile);
        assert.deepEqual(native.map((screen) => screen.kind), ['wait', 'end']);
        const page = await openGame(session, hashes(native));
        await typeKeys(page, [key]);
        await page.waitForFunction(() => !document.getElementById('again').hidden);
        await waitForScreens(page, 2);
        assert.deepEqual(hashes(await pageScreens(page)), hashes(native));
        assert.ok(native[1].rows.includes('Break'));
        assert.deepEqual(await textRows(page), native[1].rows);
        assert.equal(await visible(page, 'canvas'), true);
        // Between games the keys are the browser's: Tab moves the focus to the button.
        await typeKeys(page, [{ key: 'Tab' }]);
        assert.equal(await page.evaluate(() => document.activeElement.id), 'again');

        await page.click('#again');
        await waitForScreens(page, 3);
        assert.equal((await pageScreens(page))[2].hash, native[0].hash);
        assert.equal(await visible(page, 'again'), false);
        assert.deepEqual(page.errors, []);
        await page.close();
      });
}

test('a game broken in the text view ends there, its last screen as text', async () => {
  const native = nativeScreens('\\t\\t\\e\\-\n');
  const page = await openGame(session);
  await typeKeys(page, [{ key: 'Tab' }, { key: 'Tab' }, { key: 'Escape' }]);
  await page.waitForFunction(() => !document.getElementById('again').hidden);
  assert.equal(await visible(page, 'canvas'), false);
  assert.deepEqual(await textRows(page), native.at(-1).rows);
  await page.close();
});

test('a tap brings up the soft keyboard, whose text reaches the game', async () => {
  const native = nativeScreens('1\n');
  const page = await openGame(session, hashes(native));
  await page.setViewport({ width: 400, height: 700, hasTouch: true, isMobile: true });
  await page.touchscreen.tap(100, 100);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'touch');
  // A soft keyboard sends its text as input to the focused box, with no usable keydown.
  await page.keyboard.sendCharacter('1');
  await page.keyboard.sendCharacter('\n');
  await waitForScreens(page, 2, 20000);
  assert.deepEqual(hashes(await pageScreens(page)), hashes(native.slice(0, 2)));
  await page.close();
});

test('a click on the game in an <iframe> gives it the keyboard', async () => {
  const native = nativeScreens('1\n');
  const page = await openGame(session, hashes(native));
  await page.setContent(`<input id="outside" autofocus><iframe src="${session.url}" width="700" height="560"></iframe>`);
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

test('the screen is scaled by the largest whole factor that fits, again after a resize', async () => {
  const page = await openGame(session);
  const cases = [
    { width: 1300, height: 1000, screen: [1280, 960] },
    { width: 2000, height: 1500, screen: [1920, 1440] },
    { width: 1000, height: 1200, screen: [640, 480] },
    { width: 1900, height: 700, screen: [640, 480] },
    { width: 320, height: 600, screen: [320, 240] }, // narrower than the frame: what fits
  ];
  for (const { width, height, screen } of cases) {
    await page.setViewport({ width, height });
    await page.waitForFunction((w) => document.getElementById('canvas').clientWidth === w,
        { timeout: 5000 }, screen[0]).catch(() => {});
    const size = await page.evaluate(() => {
      const canvas = document.getElementById('canvas').getBoundingClientRect();
      return { width: canvas.width, height: canvas.height, left: canvas.left, right: innerWidth - canvas.right };
    });
    assert.deepEqual([size.width, size.height], screen, `viewport ${width} x ${height}`);
    assert.ok(Math.abs(size.left - size.right) <= 1, `centred in ${width} x ${height}`);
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

test('a blink of the cursor sends the canvas its cell only', async () => {
  const [row, column] = nativeScreens('\\-\n')[0].cursor;
  const page = await openGame(session);
  await page.evaluate(() => { globalThis.kelvaranthosTest.uploads = []; });
  await page.waitForFunction(() => globalThis.kelvaranthosTest.uploads.length >= 2, { timeout: 5000 });
  const uploads = await page.evaluate(() => globalThis.kelvaranthosTest.uploads);
  for (const upload of uploads) {
    assert.deepEqual(upload, [8 * column, TextAreaTop + 16 * row, 8, 16]);
  }
  await page.close();
});

test('a page waiting at a prompt keeps its main thread busy less than 1 % of the time', async (t) => {
  const page = await openGame(session);
  await sleep(1000); // what loading the page left to do (its collection of garbage) is done
  const client = await page.createCDPSession();
  await client.send('Performance.enable');
  const metric = async () => {
    const { metrics } = await client.send('Performance.getMetrics');
    const value = (name) => metrics.find((m) => m.name === name).value;
    return { busy: value('TaskDuration'), at: value('Timestamp') };
  };
  const start = await metric();
  await sleep(5000);
  const end = await metric();
  const share = (end.busy - start.busy) / (end.at - start.at);
  t.diagnostic(`main thread busy ${(100 * share).toFixed(2)} % of ${(end.at - start.at).toFixed(1)} s`);
  assert.ok(share < 0.01, `busy ${(100 * share).toFixed(2)} % of ${(end.at - start.at).toFixed(1)} s`);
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
