// The page's side of the web platform, called from WebPage.cpp. It draws into the
// <canvas id="canvas"> and the <pre id="text"> of the page, plays the tones and waits
// without holding the page up.
Module.kel = (() => {
  const TicksPerSecond = 18.2;
  const Loudness = 0.125; // an eighth of full scale: a bell, not an alarm
  const canvas = () => document.getElementById('canvas');
  const text = () => document.getElementById('text');

  let context = null;
  let image = null; // the frame in the module's memory, seen as an ImageData
  let rows = null;
  let spoken = null; // the text view's rows as last said aloud
  let spokenCursor = -1;
  let audio = null;
  let toneEnd = 0;
  let wakeUp = null;
  let firstWait = true;
  let playAgain = false;
  let blink = null; // the animation of the cursor's shown state, while the page blinks it
  const typed = [];

  function test() {
    return globalThis.kelvaranthosTest;
  }

  function frameImage(frame) {
    if (image === null || image.data.buffer !== HEAPU8.buffer || image.address !== frame) {
      const bytes = new Uint8ClampedArray(HEAPU8.buffer, frame, 640 * 480 * 4);
      image = new ImageData(bytes, 640, 480);
      image.address = frame;
    }
    return image;
  }

  function textRows() {
    if (rows === null) {
      const pre = text();
      pre.textContent = '';
      rows = [];
      for (let row = 0; row < 25; ++row) {
        const line = document.createElement('span');
        rows.push(line);
        pre.append(line, row < 24 ? '\n' : '');
      }
    }
    return rows;
  }

  return {
    CapitalsButton: 256, // as WebPage.h

    showView(showText) {
      canvas().hidden = showText;
      text().hidden = !showText;
      spoken = null; // the whole screen is said when the text view shows again
      this.stopCursorBlink();
    },

    putFrame(frame, x, y, width, height) {
      context = context || canvas().getContext('2d', { alpha: false });
      context.putImageData(frameImage(frame), 0, 0, x, y, width, height);
    },

    // The cursor over its cell, two small canvases: the hidden state beneath, the shown one
    // above it faded in and out by the compositor, so that a blink wakes neither the game
    // nor the page. The console's cursor shows in the second and fourth quarter of each second.
    startCursorBlink(x, y, shown, hidden) {
      const cursor = document.getElementById('cursor');
      const states = cursor.querySelectorAll('canvas'); // the hidden state, then the shown one
      const over = states[1];
      const draw = (target, address) => {
        const bytes = new Uint8ClampedArray(HEAPU8.buffer, address, 8 * 16 * 4);
        target.getContext('2d', { alpha: false }).putImageData(new ImageData(new Uint8ClampedArray(bytes), 8, 16), 0, 0);
      };
      draw(states[0], hidden);
      draw(over, shown);
      cursor.style.left = (x / 6.4) + '%';
      cursor.style.top = (y / 4.8) + '%';
      cursor.hidden = false;
      this.animateBlink(over);
    },

    // The text view's cursor: the cell's character, as it is and with its colours changed
    // round, over the cell of the text view.
    startTextCursorBlink(row, column, character, ink, paper) {
      const cursor = document.getElementById('text-cursor');
      const states = cursor.querySelectorAll('span'); // the hidden state, then the shown one
      for (const state of states) {
        state.textContent = String.fromCharCode(character);
      }
      states[0].className = 'ink' + ink + ' paper' + paper;
      states[1].className = 'ink' + paper + ' paper' + ink;
      cursor.style.setProperty('--row', String(row));
      cursor.style.setProperty('--column', String(column));
      cursor.hidden = false;
      this.animateBlink(states[1]);
    },

    animateBlink(shown) {
      this.stopBlinkAnimation();
      blink = shown.animate(
          [{ opacity: 0 }, { opacity: 0, offset: 0.5 }, { opacity: 1, offset: 0.5 }, { opacity: 1 }],
          { duration: 500, iterations: Infinity, delay: -((this.secondsOfDay() * 1000) % 500) });
    },

    stopBlinkAnimation() {
      if (blink !== null) {
        blink.cancel();
        blink = null;
      }
    },

    stopCursorBlink() {
      this.stopBlinkAnimation();
      document.getElementById('cursor').hidden = true;
      document.getElementById('text-cursor').hidden = true;
    },

    // Runs of one colour become one <span> each, coloured by the classes of style.css.
    putTextRow(row, characters, colours) {
      const line = textRows()[row];
      const spans = [];
      let column = 0;
      while (column < 80) {
        const colour = HEAPU8[colours + column];
        let end = column + 1;
        while (end < 80 && HEAPU8[colours + end] === colour) {
          ++end;
        }
        const span = document.createElement('span');
        span.className = 'ink' + (colour & 15) + ' paper' + (colour >> 4);
        span.textContent = String.fromCharCode(...HEAPU8.subarray(characters + column, characters + end));
        spans.push(span);
        column = end;
      }
      line.replaceChildren(...spans);
    },

    // A screen reader hears what the game says, not the rows rewritten at each key: the rows
    // that changed away from the cursor's, and the cursor's row when the cursor comes to it or
    // a new prompt is written there, each a line of the log; what is typed there is not repeated
    // but echoed, as a text field echoes its keys: the characters typed, or those rubbed out.
    textPresented(cursorRow) {
      const now = textRows().map((line) => line.textContent.trimEnd());
      const said = document.getElementById('said');
      // Typing on the cursor's row only lengthens or shortens what was there.
      const typedOn = (line, before) => before !== '' && (line.startsWith(before) || before.startsWith(line));
      const lines = now.filter((line, row) => line !== '' && (spoken === null || (row === cursorRow
        ? cursorRow !== spokenCursor || !typedOn(line, spoken[row]) : line !== spoken[row])));
      for (const line of lines) {
        const entry = document.createElement('p');
        entry.textContent = line;
        said.append(entry);
      }
      while (said.childElementCount > 50) {
        said.firstElementChild.remove();
      }
      const before = spoken === null ? '' : spoken[cursorRow];
      const line = now[cursorRow];
      if (cursorRow === spokenCursor && typedOn(line, before) && line !== before) {
        // The rows are compared without their trailing spaces, so the space after the prompt
        // comes with the first key. Each echo a node of its own: a key typed twice is said twice.
        const echo = document.getElementById('echo');
        const entry = document.createElement('span');
        entry.textContent = (line.length > before.length ? line.slice(before.length) : before.slice(line.length)).trim();
        if (entry.textContent !== '') {
          echo.append(entry);
        }
        while (echo.childElementCount > 20) {
          echo.firstElementChild.remove();
        }
      }
      spoken = now;
      spokenCursor = cursorRow;
    },

    startAudio() {
      const Context = globalThis.AudioContext || globalThis.webkitAudioContext;
      if (audio === null && Context) {
        audio = new Context();
        audio.volume = audio.createGain();
        audio.volume.gain.value = Loudness;
        audio.volume.connect(audio.destination);
      }
      if (audio !== null && audio.state === 'suspended') {
        audio.resume();
      }
    },

    // A square wave queued after the tones still sounding, as the PC's speaker would. The
    // bell of an online room's turn is not one of the game's beeps (`ofGame` false).
    tone(frequency, ticks, ofGame = true) {
      if (test() && ofGame) {
        test().beeps += 1;
      }
      if (audio === null) {
        return;
      }
      const start = Math.max(audio.currentTime, toneEnd);
      toneEnd = start + ticks / TicksPerSecond;
      const oscillator = audio.createOscillator();
      oscillator.type = 'square';
      oscillator.frequency.value = frequency;
      oscillator.connect(audio.volume);
      oscillator.start(start);
      oscillator.stop(toneEnd);
      if (test()) {
        test().tones.push({ frequency, start, end: toneEnd });
      }
    },

    secondsOfDay() {
      const now = new Date();
      return now.getHours() * 3600 + now.getMinutes() * 60 + now.getSeconds() +
          now.getMilliseconds() / 1000;
    },

    wait(seconds) {
      if (firstWait) {
        firstWait = false;
        performance.mark('kelvaranthos-first-wait');
        dispatchEvent(new Event('kelvaranthos-started'));
      }
      return new Promise((resolve) => {
        const timer = setTimeout(done, Math.max(0, seconds * 1000));
        function done() {
          clearTimeout(timer);
          wakeUp = null;
          resolve();
        }
        wakeUp = done;
      });
    },

    // Called while the game's code runs (from a key event); the wait ends once that returns.
    wake() {
      if (wakeUp !== null) {
        wakeUp();
      }
    },

    // The page's soft keyboard types here (`typeKey`), the game takes them (`takeTypedKey`).
    typeKey(code) {
      typed.push(code);
      this.wake();
    },

    takeTypedKey() {
      return typed.length > 0 ? typed.shift() : -1;
    },

    textIsSelected() {
      const selection = document.getSelection();
      return selection !== null && !selection.isCollapsed &&
          text().contains(selection.anchorNode);
    },

    // The test pages hook in here: the canvas as it stands at each prompt and at the end.
    screenReached(people) {
      if (test()) {
        test().screen(canvas(), people);
      }
    },

    // The seats chosen in the bar: the number of computer seats, the level (0 strong, 1
    // easy) and the pace (0 slow to 3 instant).
    computerSeats() {
      return Number(document.getElementById('computer').value);
    },

    computerLevel() {
      return document.getElementById('level').selectedIndex;
    },

    computerPace() {
      return document.getElementById('pace').selectedIndex;
    },

    // Once the names are asked the seats are the game's: the bar says so beside them, and the
    // hint about the first number, which is behind the player by then, goes.
    fixSeats(fixed) {
      for (const id of ['computer', 'level', 'pace']) {
        document.getElementById(id).disabled = fixed;
      }
      document.getElementById('seats-fixed').hidden = !fixed;
      document.getElementById('seed-hint').hidden = fixed;
      dispatchEvent(new Event('resize')); // the bar changed: the screen is fitted again
    },

    // What the computer did in its turn, in the bar's notice until its next turn.
    sayTurn(line) {
      const notice = document.getElementById('notice');
      const grows = notice.hidden;
      notice.textContent = line;
      notice.hidden = false;
      if (grows) {
        dispatchEvent(new Event('resize')); // the bar grew: the screen is fitted again
      }
    },

    // The end of a game: its group of the bar's buttons, and the bar's words for it.
    showPlayAgain(shown, brokenOff = false) {
      document.getElementById('game-over').hidden = !shown;
      document.documentElement.classList.toggle('game-over', shown);
      document.documentElement.classList.toggle('broken-off', shown && brokenOff);
      if (!shown) {
        playAgain = false;
      }
    },

    playAgainChosen() {
      return playAgain;
    },

    choosePlayAgain() {
      playAgain = true;
      this.wake();
    },

    toggleFullscreen() {
      if (document.fullscreenElement) {
        document.exitFullscreen();
      } else if (document.webkitFullscreenElement) {
        document.webkitExitFullscreen();
      } else if (document.documentElement.requestFullscreen) {
        document.documentElement.requestFullscreen().catch(() => {});
      } else if (document.documentElement.webkitRequestFullscreen) {
        document.documentElement.webkitRequestFullscreen();
      }
    },
  };
})();

// The page's journal in the browser's storage (WebJournal.cpp): the unfinished game's keys as
// they are read, the seats and the time of its last key beside it, and the kept games with
// their list in the bar. A tab holds the journal for as long as it is open, so that a second
// tab waits rather than write the same game.
Object.assign(Module.kel, (() => {
  const Unfinished = 'kelvaranthos/unfinished.keys';
  const Index = 'kelvaranthos/games'; // the kept games, newest first: name, label, finished
  const Kept = (name) => 'kelvaranthos/games/' + name;
  const Watch = 'kelvaranthos/watch'; // in the session's storage: the next load watches it
  const KeptAtLeast = 50; // the oldest beyond these go when the storage is full
  const KeptAtMost = 100;

  let text = ''; // the keys of the game being written
  let target = Unfinished;
  let failure = null;
  let picked = '';
  let watched = null;

  const element = (id) => document.getElementById(id);
  const two = (n) => String(n).padStart(2, '0');
  function stamp() {
    const now = new Date();
    return `${now.getFullYear()}${two(now.getMonth() + 1)}${two(now.getDate())}-` +
        `${two(now.getHours())}${two(now.getMinutes())}${two(now.getSeconds())}`;
  }

  function fail(error) {
    failure = error && error.name === 'QuotaExceededError'
      ? "the browser's storage is full" : 'the browser refuses this page its storage';
    const notice = element('journal-notice');
    notice.textContent = 'This game is not being saved: ' + failure + '.';
    notice.hidden = false;
    dispatchEvent(new Event('resize')); // the bar grew: the screen is fitted again
  }

  function read(storage, name) {
    try {
      return globalThis[storage].getItem(name);
    } catch {
      return null;
    }
  }

  function games() {
    try {
      return JSON.parse(read('localStorage', Index) || '[]');
    } catch {
      return [];
    }
  }

  // A full storage first gives up the oldest kept games beyond the ones always kept.
  function store(name, value) {
    for (;;) {
      try {
        localStorage.setItem(name, value);
        return true;
      } catch (error) {
        const list = games();
        if (error.name !== 'QuotaExceededError' || list.length <= KeptAtLeast) {
          fail(error);
          return false;
        }
        const oldest = list.pop();
        try {
          localStorage.removeItem(Kept(oldest.name));
          localStorage.setItem(Index, JSON.stringify(list));
        } catch (again) {
          fail(again);
          return false;
        }
      }
    }
  }

  function remove(...names) {
    try {
      names.forEach((name) => localStorage.removeItem(name));
    } catch {
    }
  }

  // A finished game's key file ends with its last Enter; a stopped one may end inside a
  // line, which a key file then ends with \- so that no Enter is typed after it.
  function keyFile(keys) {
    return keys === '' || keys.endsWith('\n') ? keys : keys + '\\-\n';
  }

  function latin1(buffer) {
    let result = '';
    const bytes = new Uint8Array(buffer);
    for (let i = 0; i < bytes.length; i += 8192) {
      result += String.fromCharCode(...bytes.subarray(i, i + 8192));
    }
    return result;
  }

  function watch(name, keys) {
    try {
      // The pace chosen in the bar goes with it: the page that plays it back starts afresh.
      sessionStorage.setItem(Watch, JSON.stringify({ name, text: keys, pace: element('pace').value }));
    } catch (error) {
      element('journal-notice').textContent = 'The game cannot be watched: ' +
          'the browser refuses this page its storage.';
      element('journal-notice').hidden = false;
      return;
    }
    location.reload();
  }

  function download(name, keys) {
    const link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob([Uint8Array.from(keys, (c) => c.charCodeAt(0))],
        { type: 'text/plain' }));
    link.download = 'kelvaranthos-' + name;
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  }

  function showGames() {
    const list = games();
    const shown = element('games-list');
    shown.replaceChildren(...list.map((game) => {
      const row = document.createElement('li');
      const label = document.createElement('span');
      label.textContent = game.label;
      const buttons = [['Watch', () => watch(game.name, read('localStorage', Kept(game.name)) || '')],
        ['Download', () => download(game.name, keyFile(read('localStorage', Kept(game.name)) || ''))]];
      row.append(label, ...buttons.map(([name, action]) => {
        const button = document.createElement('button');
        button.type = 'button';
        button.textContent = name;
        button.addEventListener('click', action);
        return button;
      }));
      return row;
    }));
    element('games-count').textContent = String(list.length);
  }

  function openFile(file) {
    if (file) {
      file.arrayBuffer().then((buffer) => watch(file.name, latin1(buffer)));
    }
  }

  function setUp() {
    element('open-keys').addEventListener('change', (event) => openFile(event.target.files[0]));
    document.addEventListener('dragover', (event) => event.preventDefault());
    document.addEventListener('drop', (event) => {
      event.preventDefault();
      openFile(event.dataTransfer && event.dataTransfer.files[0]);
    });
    // The offer's buttons answer its question as keys would.
    element('offer-continue').addEventListener('click', () => Module.kel.typeKey(13));
    element('offer-new').addEventListener('click', () => {
      // Of a game that cannot be continued the question is whether to set it aside: yes.
      if (!element('offer-continue').hidden) {
        Module.kel.typeKey(78);
      }
      Module.kel.typeKey(13);
    });
    showGames();
  }

  let continuing = false;
  return {
    // What C++ reads is picked first (its length, or -1 for none), then copied.
    pickText(what) {
      let value = null;
      if (what === 0) {
        value = read('localStorage', Unfinished);
        if (value !== null) {
          text = value;
          target = Unfinished;
        }
      } else if (what === 1) {
        value = read('localStorage', Unfinished + '.seats');
      } else if (what === 2) {
        value = read('localStorage', Unfinished + '.written');
      } else if (what === 3 || what === 4) {
        if (what === 3) {
          try {
            watched = JSON.parse(read('sessionStorage', Watch));
            sessionStorage.removeItem(Watch);
          } catch {
            watched = null;
          }
        }
        value = watched && (what === 3 ? watched.name : watched.text);
        if (watched && what === 3) {
          element('journal-notice').textContent = 'Watching ' + watched.name + ': Esc ends it.';
          element('journal-notice').hidden = false;
        }
      } else if (what === 5) {
        value = stamp();
      }
      if (value === null || value === undefined) {
        return -1;
      }
      picked = String(value);
      return picked.length;
    },

    copyPicked(into) {
      for (let i = 0; i < picked.length; ++i) {
        HEAPU8[into + i] = picked.charCodeAt(i) & 255;
      }
    },

    bytes(address, length) {
      return latin1(HEAPU8.subarray(address, address + length));
    },

    startStoredGame() {
      text = '';
      target = Unfinished;
      failure = null;
      element('journal-notice').hidden = true;
    },

    storeKey(piece) {
      if (failure !== null) {
        return;
      }
      text += piece;
      if (store(target, text) && target === Unfinished) {
        store(Unfinished + '.written', stamp());
      }
    },

    storeSeats(seats) {
      if (seats === '') {
        remove(Unfinished + '.seats');
      } else if (failure === null) {
        store(Unfinished + '.seats', seats);
      }
    },

    cutStoredGame(kept) {
      text = text.slice(0, kept);
      if (failure === null) {
        store(Unfinished, text);
      }
    },

    keepStoredGame(when, label, finished) {
      if (failure !== null) {
        return;
      }
      const list = games();
      let name = when + (finished ? '' : '-unfinished') + '.keys';
      for (let n = 2; list.some((game) => game.name === name); ++n) {
        name = `${when}-${n}${finished ? '' : '-unfinished'}.keys`;
      }
      list.unshift({ name, label, finished });
      for (const old of list.splice(KeptAtMost)) {
        remove(Kept(old.name));
      }
      if (!store(Kept(name), text) || !store(Index, JSON.stringify(list))) {
        return;
      }
      remove(Unfinished, Unfinished + '.seats', Unfinished + '.written');
      if (finished) {
        target = Kept(name);
      } else {
        text = '';
      }
      showGames();
    },

    storageSaving() {
      return failure === null;
    },

    sayCannotWatch(why) {
      const notice = element('journal-notice');
      notice.textContent = 'The game cannot be watched: ' + why;
      notice.hidden = false;
    },

    // Returns once this tab holds the journal: at once, or when the other tab is closed.
    async holdJournal() {
      setUp();
      if (!navigator.locks) {
        return;
      }
      const hold = (options) => new Promise((granted) => {
        navigator.locks.request('kelvaranthos-journal', options, (lock) => {
          granted(lock !== null);
          return lock === null ? undefined : new Promise(() => {}); // held while the tab is open
        });
      });
      if (await hold({ ifAvailable: true })) {
        return;
      }
      const message = element('message');
      message.textContent = 'Kelvaranthos is open in another tab of this browser: ' +
          'it goes on here once that tab is closed.';
      message.hidden = false;
      await hold({});
      message.hidden = true;
    },

    showOffer(shown, question, onlyNew) {
      element('offer').hidden = !shown;
      element('offer').setAttribute('aria-label', shown ? question : '');
      element('offer-continue').hidden = shown && onlyNew;
      dispatchEvent(new Event('resize'));
    },

    setSeats(count, easy) {
      element('computer').value = String(count);
      element('level').selectedIndex = easy ? 1 : 0;
    },

    showContinue(shown) {
      element('continue').hidden = !shown;
      document.documentElement.classList.toggle('can-continue', shown);
      continuing = false;
    },

    continueChosen() {
      return continuing;
    },

    chooseContinue() {
      continuing = true;
      this.wake();
    },
  };
})());
