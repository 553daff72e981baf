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

    fixSeats(fixed) {
      for (const id of ['computer', 'level', 'pace']) {
        document.getElementById(id).disabled = fixed;
      }
    },

    // The end of a game: its group of the bar's buttons, and the bar's words for it.
    showPlayAgain(shown) {
      document.getElementById('game-over').hidden = !shown;
      document.documentElement.classList.toggle('game-over', shown);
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
