// A room server of the tests' own: nats-server with JetStream and its WebSocket listener on
// free loopback ports, its file store in a temporary folder, with the configuration that
// scripts/host writes (scripts/lib/nats-conf.sh) when there is one.
import { execFileSync, spawn } from 'node:child_process';
import { existsSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import net from 'node:net';
import { tmpdir } from 'node:os';
import path from 'node:path';

import { Root } from './native.mjs';

// The gate, once it says it serves: a line sent before would find nobody to take it.
// `userSeconds`, when given, is how long the users it mints last.
const openGate = (address, password, userSeconds) => new Promise((resolve, reject) => {
  const gate = spawn(Keeper, [address, 'keeper', password, '--gate',
    ...(userSeconds ? ['--user-seconds', String(userSeconds)] : [])],
    { stdio: ['ignore', 'pipe', 'inherit'] });
  let said = '';
  const onData = (data) => {
    said += data;
    if (said.includes('the gate is open')) {
      gate.stdout.off('data', onData);
      gate.stdout.resume();
      resolve(gate);
    }
  };
  gate.stdout.on('data', onData);
  gate.once('exit', (code) => reject(new Error(`the gate at ${address} ended (${code}) before it opened`)));
});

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

// `storeBytes`, when given, is the store's limit (a store that fills in a few lines).
function configuration(port, wsPort, store, password, storeBytes) {
  if (existsSync(Script)) {
    return execFileSync('bash', ['-c',
      '. "$0"; kel_nats_config 127.0.0.1 "$1" "$2" "$3" "$4"',
      Script, String(port), String(wsPort), store, password],
    { encoding: 'utf8', env: { ...process.env, KEL_KEEPER: Keeper,
      ...(storeBytes ? { KEL_NATS_STORE_BYTES: String(storeBytes) } : {}) } });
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
// `userSeconds`, when given, is how long the players' users last (a day otherwise);
// `storeBytes`, when given, bounds the server's store.
export async function startRoomServer({ userSeconds, storeBytes } = {}) {
  const work = mkdtempSync(path.join(tmpdir(), 'kel-nats-'));
  const port = await freePort();
  const wsPort = await freePort();
  const conf = path.join(work, 'nats-server.conf');
  const password = path.join(work, 'keeper');
  writeFileSync(conf, configuration(port, wsPort, path.join(work, 'jetstream'), password, storeBytes));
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
    gate = await openGate(`127.0.0.1:${port}`, password, userSeconds);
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

// A cluster of `size` servers (scripts/lib/nats-conf.sh's cluster blocks), each with its
// WebSocket and a gate beside it; the keeper, given them all, keeps the rooms' stream on
// three. `webSockets(i)` and `natives(i)` list the servers beginning with server i's;
// `kill(i, signal)` stops server i, `start(i)` starts it again on its store, `leader(code)`
// names the index of the server that leads the stream of room `code` (through the tests' kel_room_cluster).
export async function startRoomCluster(size = 3) {
  const work = mkdtempSync(path.join(tmpdir(), 'kel-cluster-'));
  const password = path.join(work, 'keeper');
  const routePassword = path.join(work, 'routes');
  const servers = [];
  // Each WebSocket at its native port plus one, as scripts/host opens them (the page tells
  // friends at terminals the native ports so).
  const freePair = async () => {
    for (;;) {
      const port = await freePort();
      const open = await new Promise((resolve) => {
        const probe = net.createServer();
        probe.once('error', () => resolve(false));
        probe.listen(port + 1, '127.0.0.1', () => probe.close(() => resolve(true)));
      });
      if (open) {
        return port;
      }
    }
  };
  for (let i = 0; i < size; ++i) {
    const port = await freePair();
    servers.push({ port, wsPort: port + 1, routePort: await freePort(),
      name: `kelvaranthos_rooms_${i + 1}`, child: null, gate: null });
  }
  const routes = servers.map((server) => `127.0.0.1:${server.routePort}`).join(' ');
  servers.forEach((server, i) => {
    server.conf = path.join(work, `${i}.conf`);
    writeFileSync(server.conf, execFileSync('bash', ['-c',
      '. "$0"; KEL_NATS_NAME=$5 KEL_NATS_CLUSTER_PORT=$6 KEL_NATS_ROUTES=$7 ' +
      'KEL_NATS_ROUTE_PASSWORD=$(kel_nats_password "$8") ' +
      'kel_nats_config 127.0.0.1 "$1" "$2" "$3" "$4"',
      Script, String(server.port), String(server.wsPort), path.join(work, `store-${i}`), password,
      server.name, String(server.routePort), routes, routePassword],
    { encoding: 'utf8', env: { ...process.env, KEL_KEEPER: Keeper } }));
  });
  const rotated = (first, address) => servers.map((_, j) => address(servers[(first + j) % size]));
  const natives = (first) => rotated(first, (server) => `127.0.0.1:${server.port}`).join(',');
  const webSockets = (first) => rotated(first, (server) => `ws://127.0.0.1:${server.wsPort}`).join(',');
  const start = async (i) => {
    const server = servers[i];
    server.child = spawn('nats-server', ['-c', server.conf], { stdio: ['ignore', 'ignore', 'pipe'] });
    server.child.stderr.resume();
    await waitUntilListening(server.port, server.child);
  };
  const ended = (child) => child === null || child.exitCode !== null || child.signalCode !== null;
  const kill = async (i, signal = 'SIGTERM') => {
    const { child } = servers[i];
    if (!ended(child)) {
      const gone = new Promise((resolve) => child.once('exit', resolve));
      child.kill(signal);
      await gone;
    }
  };
  for (let i = 0; i < size; ++i) {
    await start(i);
  }
  execFileSync('bash', ['-c', '. "$0"; kel_nats_keep "$1" "$2" "$3"', Script, Keeper,
    natives(0), password], { stdio: 'inherit' });
  for (let i = 0; i < size; ++i) {
    servers[i].gate = await openGate(natives(i), password);
  }
  const tool = path.join(path.dirname(Keeper), '../tests/kel_room_cluster');
  return {
    natives,
    webSockets,
    kill,
    start,
    leader(code) {
      const status = execFileSync(tool, [natives(0), password, 'status', code], { encoding: 'utf8' });
      const name = (/^leader (\S+)$/m.exec(status) || [])[1];
      return servers.findIndex((server) => server.name === name);
    },
    async close() {
      for (const server of servers) {
        if (!ended(server.gate)) {
          const gone = new Promise((resolve) => server.gate.once('exit', resolve));
          server.gate.kill('SIGTERM');
          await gone;
        }
      }
      for (let i = 0; i < size; ++i) {
        await kill(i);
      }
      rmSync(work, { recursive: true, force: true });
    },
  };
}
