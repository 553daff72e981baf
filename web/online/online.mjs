// The page's side of an online room: the connection to the room's NATS server over its
// WebSocket, the seat's Ed25519 key in the browser's storage, and the room's panel in the bar.
// The game in WebAssembly decides everything about the room (platform/web/WebRoom.cpp); this
// file only carries its lines to and from the server, signs them and shows what it is told.
import { headers, wsconnect } from '@nats-io/nats-core';
import { DeliverPolicy, DiscardPolicy, jetstream, jetstreamManager, StorageType } from '@nats-io/jetstream';
// tweetnacl rather than WebCrypto's Ed25519: the room's C++ checks each line as it reads it,
// synchronously, and a page served over plain http from another machine of the network
// (scripts/host --public) is not a secure context, where WebCrypto is missing.
import nacl from 'tweetnacl';

import { playerLogin } from './login.mjs';

const WrongLastSequence = 10071;
const DefaultWebSocketPort = 4223; // scripts/host's: the native port, 4222, plus one

// As online/RoomLink.h's: Full is a store at its limit, which the game says in the bar.
const Published = { Done: 0, Refused: 1, Failed: 2, Full: 3 };

function element(id) {
  return document.getElementById(id);
}

// The browser's storage, which a private window may refuse: then nothing is kept, and the page
// plays on.
function stored(name) {
  try {
    return localStorage.getItem(name);
  } catch {
    return null;
  }
}

function store(name, value) {
  try {
    localStorage.setItem(name, value);
  } catch {
    // not kept: a seat taken here cannot be taken back after a reload
  }
}

// What the address asks for: ?room=CODE to join (or ?make to make a room), &server=ADDRESS.
function request() {
  const query = new URLSearchParams(location.search);
  const server = query.get('server') || stored('kelvaranthos server') ||
      `ws://${location.hostname || '127.0.0.1'}:${DefaultWebSocketPort}`;
  if (query.has('make')) {
    return { mode: 1, room: '', server };
  }
  if (query.has('room')) {
    return { mode: 2, room: query.get('room'), server };
  }
  return { mode: 0, room: '', server };
}

function toBase64(bytes) {
  return btoa(String.fromCharCode(...bytes));
}

function fromBase64(text) {
  return Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
}

// The seat's secret: the 32-byte seed of its key pair, one per room, kept in this browser
// only. It signs here and is never sent anywhere.
function seatKeys(code) {
  const name = `kelvaranthos seat ${code}`;
  let seed = null;
  try {
    const kept = stored(name);
    seed = kept && fromBase64(kept);
  } catch {
    seed = null; // not base64: made anew
  }
  if (!seed || seed.length !== nacl.sign.seedLength) {
    seed = nacl.randomBytes(nacl.sign.seedLength);
    store(name, toBase64(seed));
  }
  return nacl.sign.keyPair.fromSeed(seed);
}

// The lines this browser has already checked, per room, kept in its storage: a reload late in
// a game then checks only the lines that came since, where tweetnacl takes tens of milliseconds
// a signature. Each is kept as a digest of the public key, the signature and the signed text
// together, so only that very line, signed by that very key, is taken on trust; the signed text
// begins with the room's code, which names the room's list.
const CheckedBytes = 24;

const checked = {
  rooms: new Map(), // code: { name, digests (a Set), saved (how many are in the storage) }
  pending: null,
};

function checkedList(code) {
  let list = checked.rooms.get(code);
  if (!list) {
    const name = `kelvaranthos checked ${code}`;
    const kept = stored(name);
    const digests = new Set(kept ? kept.split(' ') : []);
    list = { name, digests, saved: digests.size };
    checked.rooms.set(code, list);
  }
  return list;
}

function saveChecked() {
  checked.pending = null;
  for (const list of checked.rooms.values()) {
    if (list.saved !== list.digests.size) {
      store(list.name, [...list.digests].join(' '));
      list.saved = list.digests.size;
    }
  }
}

// The room's code at the head of a signed text ("kelvaranthos room CODE\n..."), and the digest
// that names the line.
function checkedEntry(publicKey, message, signature) {
  const head = 'kelvaranthos room '.length;
  let end = head;
  while (end < message.length && message[end] !== 10) {
    end += 1;
  }
  const code = String.fromCharCode(...message.subarray(head, end));
  const all = new Uint8Array(publicKey.length + signature.length + message.length);
  all.set(publicKey);
  all.set(signature, publicKey.length);
  all.set(message, publicKey.length + signature.length);
  return { list: checkedList(code), digest: toBase64(nacl.hash(all).subarray(0, CheckedBytes)) };
}

function noteChecked(entry) {
  entry.list.digests.add(entry.digest);
  if (checked.pending === null) {
    checked.pending = setTimeout(saveChecked, 500);
  }
}

addEventListener('pagehide', saveChecked);

const room = {
  connection: null,
  login: null, // who the page is to the server (login.mjs)
  streams: [], // the rooms' streams, each { name, subjects }
  jsm: null,
  js: null,
  server: '',
  shown: '',
  published: 0,
  subject: '',
  code: '',
  keys: null,
  lines: [], // { seq, data } as they came, until the game takes them
  lastSeen: { keys: 0, digests: 0 }, // the sequence of the last of them, by subject
  messages: [], // the consumers' messages, stopped when the room is followed anew
  refollowing: false,
  linesTaken: 0, // the index of the line the prompt now waits for: shown beside the turn
  taken: null,
  connected: false,
  closed: false, // the page is done with the room
  problem: '',
  who: '',
  turn: '',
  // Who is in the room (online/Presence.h): the beats heard, until the game takes them; what
  // the bar says of them; the beat that says this page leaves, sent as the page goes.
  beats: [],
  beat: null,
  presence: '',
  leaving: null,
};

function wakeGame() {
  if (globalThis.Module && Module.kel) {
    Module.kel.wake();
  }
}

// The servers of the page's field: one, or a cluster's separated by commas, tried in that order.
function serverList(server) {
  return server.split(',').map((one) => one.trim()).filter((one) => one !== '');
}

// What a friend at a terminal types to join: the native port is the WebSocket's minus one, as
// scripts/host opens them, and a wss:// server is a tls:// one; a cluster's servers, all.
function terminalCommand() {
  try {
    const natives = serverList(room.server).map((server) => {
      const address = new URL(server);
      const port = address.port ? Number(address.port) - 1 : DefaultWebSocketPort - 1;
      const scheme = address.protocol === 'wss:' ? 'tls://' : '';
      return `${scheme}${address.hostname}:${port}`;
    });
    return `kelvaranthos --join ${room.shown}@${natives.join(',')}`;
  } catch {
    return '';
  }
}

function showStatus() {
  const status = element('room-status');
  if (!status) {
    return;
  }
  status.hidden = false;
  const link = new URL(location.href);
  link.search = new URLSearchParams({ room: room.shown || room.code, server: room.server }).toString();
  element('room-code').textContent = room.shown || '';
  element('room-link').href = link.href;
  element('room-link').hidden = !room.code;
  const command = element('room-command');
  if (command) {
    command.textContent = room.code ? terminalCommand() : '';
    command.hidden = !command.textContent;
  }
  element('room-who').textContent = room.who;
  let turn = room.turn;
  if (room.code && !room.connected && !room.closed) {
    turn = 'The connection to the server is lost; trying again';
  }
  element('room-turn').textContent = turn;
  status.dataset.lines = String(room.linesTaken);
  element('room-problem').textContent = room.problem;
  element('room-problem').hidden = !room.problem;
  const presence = element('room-presence');
  if (presence) {
    presence.textContent = room.presence;
    presence.hidden = !room.presence;
  }
}

// The subjects of a room's beats, beside the room's own (online/Presence.h).
const SubjectOfBeats = /^kelvaranthos\.here\.[0-9a-f]{32}$/;
const GateOfBeats = /^kelvaranthos\.gate\.here\.[0-9a-f]{32}$/;

// A closed tab sends no more beats; its last one says so at once, when the browser lets it go.
addEventListener('pagehide', () => {
  if (room.leaving && room.connection && room.connected) {
    try {
      room.connection.publish(room.leaving.subject, room.leaving.message);
    } catch {
      // the others will find the page gone in a few seconds all the same
    }
  }
});

// A room's subject is a digest of its code (online/RoomSeal.h): the code is never sent. Its
// first digit comes again before it, as a token of its own that the room's stream is chosen by.
// Its log is on two subjects below it: the keys (with the claims) and the digests, which the
// gate is told of by a header.
const SubjectOfRoom = /^kelvaranthos\.room\.([0-9a-f])\.\1[0-9a-f]{31}$/;
const LinesOfRoom = /^kelvaranthos\.room\.([0-9a-f])\.(\1[0-9a-f]{31})\.(keys|digests)$/;

// The stream that keeps the room of `subject` (a room's subject or one of its lines'): the one
// whose subjects ("kelvaranthos.room.a.*.*") begin as it does.
function streamOf(subject) {
  const found = room.streams.find((stream) => subject.startsWith(stream.subjects.slice(0, -3)));
  return found ? found.name : '';
}
const GateDigestHeader = 'Kelvaranthos-Digest';

// The first of the stream's rules that differs from the game's (online/RoomCode.h); empty
// when none does. Only the server's keeper makes the stream; a stream of that name with other
// rules (roll-ups, deletes, purges, other limits) could cut a room short, and the page does not
// play there, as the native program does not.
function differingRule(config, stream) {
  const checks = [
    [config.subjects?.length === 1 && config.subjects[0] === stream.subjects, 'subjects'],
    [config.retention === 'limits', 'retention'],
    [config.storage === StorageType.File, 'storage'],
    [config.max_age === stream.maxAgeSeconds * 1e9, 'max_age'],
    [config.max_msgs_per_subject === stream.linesPerRoom, 'max_msgs_per_subject'],
    [config.max_consumers === stream.consumers, 'max_consumers'],
    [config.discard === DiscardPolicy.New && config.discard_new_per_subject === true, 'discard'],
    [config.max_msg_size === stream.maxLineBytes, 'max_msg_size'],
    [!config.allow_rollup_hdrs, 'allow_rollup_hdrs'],
    [config.deny_delete === true, 'deny_delete'],
    [config.deny_purge === true, 'deny_purge'],
    [!config.sealed, 'sealed'],
    [!config.mirror && !(config.sources?.length), 'sources'],
    [!config.republish, 'republish'],
  ];
  const differing = checks.find(([same]) => !same);
  return differing ? differing[1] : '';
}

// Every stream, not only the room's: a room made here may be in any of them.
async function checkRooms(rules) {
  const jsm = await jetstreamManager(room.connection);
  const infos = await Promise.all(
    room.streams.map((stream) => jsm.streams.info(stream.name).catch(() => null)));
  for (const [i, info] of infos.entries()) {
    const stream = { ...rules, ...room.streams[i] };
    if (info === null) {
      return `the server keeps no rooms: its keeper (kelvaranthos-keeper) has not made their streams (${stream.name})`;
    }
    const rule = differingRule(info.config, stream);
    if (rule) {
      return `the server keeps rooms by other rules than this page's (${rule} of ${stream.name}): it does not play there`;
    }
  }
  room.jsm = jsm;
  room.js = jetstream(room.connection);
  return '';
}

// The room's lines from the one after the last that came, through an ordered consumer of each
// of the room's two subjects: JetStream 2.9 makes a consumer of both by a wildcard filter
// (ROOM.*) by going through the stream's messages, slowly on a busy server. Each subject's
// lines come in order; which of the two comes first does not matter to the game.
async function followSubject(kind) {
  const subject = `${room.subject}.${kind}`;
  const from = room.lastSeen[kind] + 1;
  const consumer = await room.js.consumers.get(streamOf(subject), {
    // One subject given as a string: servers before 2.10 (Debian's 2.9) take no list.
    filter_subjects: subject,
    ...(from === 1 ? { deliver_policy: DeliverPolicy.All }
      : { deliver_policy: DeliverPolicy.StartSequence, opt_start_seq: from }),
  });
  // Pulls that end after 5 s, so that heartbeats missed for 5 s (a consumer on a server of a
  // cluster that was lost, while this page's own server stays) make it follow anew.
  const messages = await consumer.consume({ expires: 5000 });
  room.messages.push(messages);
  (async () => {
    for await (const status of messages.status()) {
      if (status.type === 'heartbeats_missed' && room.messages.includes(messages)) {
        followAgain();
      }
    }
  })().catch(() => {});
  (async () => {
    for await (const message of messages) {
      if (message.subject === subject && message.seq > room.lastSeen[kind]) {
        room.lastSeen[kind] = message.seq;
        room.lines.push({ seq: message.seq, data: message.data, digest: kind === 'digests' });
        wakeGame();
      }
    }
  })();
}

async function followRoom() {
  room.messages = [];
  await followSubject('keys');
  await followSubject('digests');
}

// Back on a server of a cluster after losing another, or when the consumer's heartbeats stop,
// the room is followed anew: its consumer may have been on the server lost, and the library's
// own recovery waits 30 s between tries.
// A cluster electing a leader answers nothing for some seconds: tried again meanwhile.
async function followAgain() {
  if (!room.subject || room.refollowing) {
    return;
  }
  room.refollowing = true;
  room.messages.forEach((messages) => messages.stop());
  for (let attempt = 0; attempt < 60 && !room.connection.isClosed(); ++attempt) {
    try {
      await followRoom();
      break;
    } catch {
      await new Promise((resolve) => setTimeout(resolve, 1000));
    }
  }
  room.refollowing = false;
}

// JetStream refuses a line for want of room with "resource limits exceeded" (its store, or the
// account's share of it, at its limit) or "insufficient ... resources", as the native client
// reads it (platform/online/RoomServer.cpp).
function storeIsFull(error) {
  return String(error.description ?? '').includes('resource');
}

// Called by the game (platform/web/WebRoomPage.cpp), which decides everything about the room.
globalThis.kelRoom = {
  request,
  failure: '', // why the last step could not be taken

  randomBytes(count) {
    return crypto.getRandomValues(new Uint8Array(count));
  },

  // Connects to the server; a text saying why not. `rules`: the streams' names and subjects
  // (lists, in the same order) and the rules every one of them must have.
  async connect(server, rules) {
    room.streams = rules.names.map((name, i) => ({ name, subjects: rules.subjects[i] }));
    room.server = server;
    try {
      // A cluster's servers in the order given; those the cluster tells of are added, and
      // the connection moves to another when its server is lost.
      // As a user of its own, whose inbox no other client may read (login.mjs).
      room.login = await playerLogin(serverList(server));
      room.connection = await wsconnect({
        servers: serverList(server), noRandomize: true, maxReconnectAttempts: -1,
        reconnectTimeWait: 1000, ...room.login.options,
      });
    } catch (error) {
      // The browser tells a page nothing of why a WebSocket closed (no such server, a refused
      // origin, a certificate it does not trust): then say what may be.
      const why = error.message || error.code ||
          'nothing answers there, or it refuses this page (its origin, or a wss:// certificate)';
      return `cannot reach the server at ${server}: ${why}`;
    }
    room.connected = true;
    (async () => {
      for await (const status of room.connection.status()) {
        if (status.type === 'disconnect' || status.type === 'reconnect') {
          room.connected = status.type === 'reconnect';
          showStatus();
          wakeGame();
        }
        if (status.type === 'reconnect') {
          followAgain();
        }
      }
    })();
    try {
      store('kelvaranthos server', server);
      return await checkRooms(rules);
    } catch (error) {
      return `the server cannot keep rooms: ${error.message}`;
    }
  },

  async lastSequence(subject) {
    try {
      const stream = streamOf(subject);
      if (!stream) {
        this.failure = `${subject} is not a room's`;
        return 0;
      }
      const last = await room.jsm.streams.getMessage(stream, { last_by_subj: subject });
      this.failure = '';
      return last ? last.seq : 0;
    } catch (error) {
      this.failure = `cannot read the room: ${error.message}`;
      return 0;
    }
  },

  // Follows the room's subject, and only it, from its first line.
  async follow(subject, shown) {
    if (!SubjectOfRoom.test(subject)) {
      return `${subject} is not a room`;
    }
    room.subject = subject;
    room.code = shown;
    room.shown = shown;
    showStatus();
    try {
      await followRoom();
    } catch (error) {
      return `cannot follow the room: ${error.message}`;
    }
    return '';
  },

  // Hears the room's beats from now on; each wakes the game, which keeps the bar's presence
  // up to date, even in a tab the browser puts to sleep while it hears the others.
  hearPresence(subject) {
    if (!SubjectOfBeats.test(subject)) {
      return `${subject} is not a room's beats`;
    }
    try {
      const beats = room.connection.subscribe(subject);
      (async () => {
        for await (const beat of beats) {
          room.beats.push(beat.data);
          wakeGame();
        }
      })();
    } catch (error) {
      return `cannot hear who is in the room: ${error.message}`;
    }
    return '';
  },
  // The next beat heard: its length (the game then copies it), or -1 for none.
  nextBeat() {
    room.beat = room.beats.shift() || null;
    return room.beat === null ? -1 : room.beat.length;
  },
  beatData() {
    return room.beat;
  },
  // The beat to send as the page goes.
  leaveWith(subject, message) {
    room.leaving = GateOfBeats.test(subject) ? { subject, message } : null;
  },
  // Sent to the gate, with no answer to wait for.
  sendBeat(subject, message) {
    if (!GateOfBeats.test(subject)) {
      return;
    }
    if (room.connected) {
      try {
        room.connection.publish(subject, message);
      } catch {
        // the link is down: the next beat goes once it is back
      }
    }
  },

  // The address to come back to: the room's, so that a reload rejoins it.
  madeRoom(shown) {
    const query = new URLSearchParams({ room: shown, server: room.server });
    history.replaceState(null, '', `${location.pathname}?${query}`);
  },

  // The next line of the log: its length (the game then copies it), or -1 for none yet.
  nextLine() {
    room.taken = room.lines.shift() || null;
    return room.taken === null ? -1 : room.taken.data.length;
  },
  takenSequence() {
    return room.taken.seq;
  },
  takenData() {
    return room.taken.data;
  },
  takenDigest() {
    return room.taken.digest;
  },
  hasLines() {
    return room.lines.length > 0;
  },
  connected() {
    return room.connected;
  },

  // `expected`: the sequence of the room's last line it must follow (0: the room is empty),
  // or -1 to publish after whatever came. The sequence given is in `published`. The line goes
  // to the server's gate (online/RoomSeal.h), which answers with JetStream's own answer.
  async publish(subject, line, expected) {
    const lines = LinesOfRoom.exec(subject);
    if (!lines) {
      return Published.Failed;
    }
    const options = { timeout: 5000, headers: headers() };
    if (lines[3] === 'digests') {
      options.headers.set(GateDigestHeader, '1');
    }
    if (expected >= 0) {
      options.headers.set('Nats-Expected-Last-Subject-Sequence', String(expected));
    } else {
      // Sent again after a lost answer, the same message is kept once: its id is its sealed
      // line's nonce (the 32 characters after the write key), as the native client's.
      const space = line.indexOf(32);
      options.headers.set('Nats-Msg-Id', new TextDecoder().decode(line.slice(space + 1, space + 33)));
    }
    try {
      const gate = `kelvaranthos.gate.${lines[2]}`;
      const reply = await room.connection.request(gate, line, options);
      const answer = JSON.parse(new TextDecoder().decode(reply.data));
      if (answer.error) {
        return answer.error.err_code === WrongLastSequence ? Published.Refused
          : storeIsFull(answer.error) ? Published.Full : Published.Failed;
      }
      room.published = answer.seq;
      return Published.Done;
    } catch {
      return Published.Failed;
    }
  },

  useSeatOf(code) {
    room.keys = seatKeys(code);
  },
  publicKey() {
    return room.keys.publicKey;
  },
  sign(message) {
    const signature = nacl.sign.detached(message, room.keys.secretKey);
    noteChecked(checkedEntry(room.keys.publicKey, message, signature));
    return signature;
  },
  verify(publicKey, message, signature) {
    const entry = checkedEntry(publicKey, message, signature);
    if (entry.list.digests.has(entry.digest)) {
      return true;
    }
    if (globalThis.kelvaranthosTest) {
      globalThis.kelvaranthosTest.signaturesChecked =
          (globalThis.kelvaranthosTest.signaturesChecked || 0) + 1;
    }
    const good = nacl.sign.detached.verify(message, signature, publicKey);
    if (good) {
      noteChecked(entry);
    }
    return good;
  },
  // The room's seal (online/RoomSeal.h): NaCl's secretbox and SHA-512, as libsodium has them.
  sha512(bytes) {
    return nacl.hash(bytes);
  },
  seal(key, nonce, message) {
    return nacl.secretbox(message, nonce, key);
  },
  open(key, nonce, box) {
    return nacl.secretbox.open(box, nonce, key);
  },

  // Asked for at every wait of the game: the bar is touched only when it changes.
  show(who, turn, problem, line, presence) {
    if (room.who === who && room.turn === turn && room.problem === problem &&
        room.linesTaken === line && room.presence === presence) {
      return;
    }
    room.linesTaken = line;
    room.who = who;
    room.turn = turn;
    room.problem = problem;
    room.presence = presence;
    showStatus();
  },

  // The page is done with the room (left, played to its end, never entered): the connection
  // goes, and with it this page from the room.
  close() {
    room.closed = true;
    room.login?.stop();
    if (room.connection !== null) {
      room.connection.close().catch(() => {});
    }
  },

  // The bar of a room left with Esc or Break (1), or not entered (2: trying again may help,
  // 3: it cannot): what Continue (C) and Play again (P) do there.
  ended(how) {
    const [said, again] = how === 1 ? ['You left the room', 'Rejoin']
      : ['The room could not be entered', how === 2 ? 'Try again' : ''];
    document.documentElement.classList.add('room-ended');
    for (const shown of document.querySelectorAll('.room-end')) {
      shown.textContent = said;
    }
    for (const shown of document.querySelectorAll('.continue-name')) {
      shown.textContent = again.toLowerCase();
    }
    element('continue').textContent = again;
    // Play again is a game at this keyboard, without the room.
    for (const shown of document.querySelectorAll('.play-name')) {
      shown.textContent = 'here';
    }
    element('again').textContent = 'Play here';
  },

  // Back to the room: its address again, where the seat is taken with the key kept here.
  again() {
    location.reload();
  },

  // The seat's turn has come: the game's own bell, not one of the game's screens' beeps.
  turnBell() {
    if (globalThis.kelvaranthosTest) {
      globalThis.kelvaranthosTest.turnBells += 1;
    }
    if (globalThis.Module && Module.kel) {
      Module.kel.tone(640, 2, false);
    }
  },
};

// The Play online panel: a room is made or joined by loading the page at the room's address.
function setUpPanel() {
  const panel = element('online');
  if (!panel) {
    return;
  }
  const wanted = request();
  element('online-server').value = wanted.server;
  element('play-online').addEventListener('click', () => {
    panel.hidden = !panel.hidden;
    if (!panel.hidden) {
      element('online-code').focus();
    }
  });
  const go = (query) => {
    query.set('server', element('online-server').value.trim());
    location.assign(`${location.pathname}?${query}`);
  };
  element('online-make').addEventListener('click', () => go(new URLSearchParams({ make: '' })));
  const join = () => go(new URLSearchParams({ room: element('online-code').value.trim() }));
  element('online-join').addEventListener('click', join);
  // The game takes the document's keys before anything else sees them, so the panel's boxes
  // take theirs here first, and the event goes no further (Enter in the code's box joins).
  addEventListener('keydown', (event) => {
    if (event.target instanceof HTMLInputElement && panel.contains(event.target)) {
      event.stopPropagation();
      if (event.key === 'Enter' && event.target === element('online-code')) {
        join();
      }
    }
  }, true);
}

if (document.readyState === 'loading') {
  document.addEventListener('DOMContentLoaded', setUpPanel);
} else {
  setUpPanel();
}
