// Key files typed into the page with real key events, as a player would type them.

// The keys of a key file (the format of tests/golden/README.md): for each, the name of the
// key to press (puppeteer's), with Control held for Ctrl-C.
export function parseKeyFile(text) {
  const Named = { '\r': 'Enter', '\b': 'Backspace', '\t': 'Tab', '\x1b': 'Escape' };
  const keys = [];
  const lines = text.split('\n');
  if (lines.at(-1) === '') {
    lines.pop();
  }
  for (const line of lines) {
    let enter = true;
    for (let i = 0; i < line.length; ++i) {
      let key = line[i];
      if (key === '\\') {
        const escape = line[++i];
        if (escape === '-' && i === line.length - 1) {
          enter = false;
          break;
        }
        key = { '\\': '\\', b: '\b', t: '\t', e: '\x1b', c: 'ctrl-c' }[escape];
        if (key === undefined) {
          throw new Error(`the page cannot be given the key \\${escape}`);
        }
      }
      keys.push(key);
    }
    if (enter) {
      keys.push('\r');
    }
  }
  return keys.map((key) => (key === 'ctrl-c' ? { key: 'c', control: true } : { key: Named[key] || key }));
}

// Presses the keys one after another without waiting for the game: the game keeps what it
// has not read yet, as it would for a fast typist.
export async function typeKeys(page, keys) {
  for (const { key, control } of keys) {
    if (control) {
      await page.keyboard.down('Control');
      await page.keyboard.press(key);
      await page.keyboard.up('Control');
    } else {
      await page.keyboard.press(key);
    }
  }
}
