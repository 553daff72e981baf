// A room server of the tests' own: nats-server with JetStream and its WebSocket listener on
// free loopback ports, its file store in a temporary folder, with the configuration that
// scripts/host writes (scripts/lib/nats-conf.sh) when there is one.
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import net from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';

import { Root } from './native.mjs';

async function freePort() {
  const server = net.createServer();
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  const { port } = server.address();
  await new Promise((resolve) => server.close(resolve));
  return port;
}

const Script = path.join(Root, 'scripts/lib/nats-conf.sh');
// The room server's keeper, beside the native program the tests run.
const Keeper = process.env.KEL_NATIVE_KEEPER ||
    path.join(path.dirname(process.env.KEL_NATIVE_PROGRAM || ''), '../tools/kelvaranthos-keeper');

function configuration(port, wsPort, store, password) {
  if (existsSync(Script)) {
    return execFileSync('bash', ['-c',
      '. "$0"; kel_nats_config 127.0.0.1 "$1" "$2" "$3" "$(kel_nats_password "$4")"',
      Script, String(port), String(wsPort), store, password], { encoding: 'utf8' });
  }
  return `listen: "127.0.0.1:${port}"\njetstream { store_dir: "${store}" }\n` +
      `websocket { listen: "127.0.0.1:${wsPort}", no_tls: true }\n`;
}

async function waitUntilListening(port, child) {
  for (let tries = 0; tries < 200; ++tries) {
    if (child.exitCode !== null) {
      throw new Error(`nats-server ended with status ${child.exitCode}`);
    }
    const open = await new Promise((resolve) => {
      const socket = net.connect(port, '127.0.0.1', () => { socket.destroy(); resolve(true); });
      socket.on('error', () => resolve(false));
    });
    if (open) {
      return;
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error('nats-server did not listen');
}

// `webSocket` is the address the page is given (?server=...); `native` the one of
// --online/--join; `restart()` stops the server and starts it again on the same store.
export async function startRoomServer() {
  const work = mkdtempSync(path.join(tmpdir(), 'kel-nats-'));
  const port = await freePort();
  const wsPort = await freePort();
  const conf = path.join(work, 'nats-server.conf');
  const password = path.join(work, 'keeper');
  writeFileSync(conf, configuration(port, wsPort, path.join(work, 'jetstream'), password));
  let child = null;
  let gate = null;
  const start = async () => {
    child = spawn('nats-server', ['-c', conf], { stdio: ['ignore', 'ignore', 'pipe'] });
    child.stderr.resume();
    await waitUntilListening(wsPort, child);
    await waitUntilListening(port, child);
    // Only the keeper makes the stream of rooms.
    execFileSync('bash', ['-c', '. "$0"; kel_nats_keep "$1" "$2" "$3"', Script, Keeper,
      `127.0.0.1:${port}`, password], { stdio: 'inherit' });
    // Only the gate publishes on the rooms' subjects.
    gate = spawn(Keeper, [`127.0.0.1:${port}`, 'keeper', password, '--gate'],
      { stdio: ['ignore', 'ignore', 'inherit'] });
  };
  const stop = async () => {
    if (gate !== null && gate.exitCode === null) {
      const ended = new Promise((resolve) => gate.once('exit', resolve));
      gate.kill('SIGTERM');
      await ended;
    }
    if (child !== null && child.exitCode === null) {
      const ended = new Promise((resolve) => child.once('exit', resolve));
      child.kill('SIGTERM');
      await ended;
    }
  };
  await start();
  return {
    webSocket: `ws://127.0.0.1:${wsPort}`,
    native: `127.0.0.1:${port}`,
    async restart() {
      await stop();
      await start();
    },
    async close() {
      await stop();
      rmSync(work, { recursive: true, force: true });
    },
  };
}
