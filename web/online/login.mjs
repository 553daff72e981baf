// Who the page is to the room server (platform/online/NatsLogin.h does the same natively): a
// key pair of its own, and a user of the rooms' account bound to it, minted by the server's
// gate for the asking. The page asks through the lobby account, whose seed anyone may know,
// with a user it signs itself; the minted user reads no inbox but _INBOX_<its key>.
import { jwtAuthenticator, nkeys, wsconnect } from '@nats-io/nats-core';

const LobbySeed = 'SAAN3RBFCBS6LV4OZSADHSP25D6KPQ7DPWAQ7UPBEYNODRTLPH2LFHCQUA';
const MintSubject = 'kelvaranthos.mint';
const MintedUserSeconds = 24 * 3600;
const MintAgainSeconds = 3600;
// A user that could not be had is asked for again after this much of its life (a minute at
// most), while the one held still lasts.
const MintRetryShare = 1 / 8;
const MintRetrySeconds = 60;

const text = new TextEncoder();

function base64Url(bytes) {
  let binary = '';
  for (const byte of bytes) {
    binary += String.fromCharCode(byte);
  }
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

// A user of the lobby for the public key, as the native program signs it.
function lobbyJwt(publicKey) {
  const lobby = nkeys.fromSeed(text.encode(LobbySeed));
  const claims = {
    jti: base64Url(crypto.getRandomValues(new Uint8Array(16))),
    iss: lobby.getPublicKey(), name: 'lobby', sub: publicKey,
    nats: { pub: { allow: [MintSubject] }, sub: { allow: ['_INBOX.>'] }, subs: 4, data: -1,
      payload: 256, type: 'user', version: 2 },
  };
  const body = `${base64Url(text.encode('{"typ":"JWT","alg":"ed25519-nkey"}'))}.` +
      base64Url(text.encode(JSON.stringify(claims)));
  return `${body}.${base64Url(lobby.sign(text.encode(body)))}`;
}

// A user minted for `user` (a key pair), asked of one of `servers`: its token.
async function mintUser(servers, user) {
  const lobby = await wsconnect({
    servers, noRandomize: true, maxReconnectAttempts: 0,
    authenticator: jwtAuthenticator(lobbyJwt(user.getPublicKey()), user.getSeed()),
  });
  try {
    let answer;
    try {
      answer = (await lobby.request(MintSubject, user.getPublicKey(), { timeout: 5000 })).string();
    } catch {
      throw new Error('the server keeps no rooms: its gate (kelvaranthos-keeper --gate), ' +
          'which gives every player a user of its own, does not answer');
    }
    if (!answer.startsWith('eyJ')) {
      throw new Error(`the server gives no user: ${answer}`);
    }
    return answer;
  } finally {
    await lobby.close().catch(() => {});
  }
}

// How long a token lasts, as its issuer says: its expiry less the time it was issued (the
// page's clock may not be the server's).
export function lifeOf(jwt) {
  try {
    const claims = JSON.parse(atob(jwt.split('.')[1].replace(/-/g, '+').replace(/_/g, '/')));
    if (Number.isInteger(claims.iat) && Number.isInteger(claims.exp) && claims.exp > claims.iat) {
      return claims.exp - claims.iat;
    }
  } catch {
    // Not a token of ours: taken to last a day, as the gate's do.
  }
  return MintedUserSeconds;
}

// The options of a connection as a user of the page's own, minted now and again a while
// before it expires: an hour before a day's end, halfway through a shorter life (each
// reconnection says who it is with the newest; the server closes a link whose user expires).
export async function playerLogin(servers) {
  const user = nkeys.createUser();
  const login = { jwt: await mintUser(servers, user), timer: null, stopped: false };
  const schedule = (seconds) => {
    if (!login.stopped) {
      login.timer = setTimeout(again, seconds * 1000);
    }
  };
  const renewal = () => {
    const life = lifeOf(login.jwt);
    schedule(life - Math.min(MintAgainSeconds, life / 2));
  };
  async function again() {
    try {
      login.jwt = await mintUser(servers, user);
      renewal();
    } catch {
      schedule(Math.min(MintRetrySeconds, lifeOf(login.jwt) * MintRetryShare));
    }
  }
  renewal();
  return {
    options: {
      authenticator: jwtAuthenticator(() => login.jwt, () => user.getSeed()),
      inboxPrefix: `_INBOX_${user.getPublicKey()}`,
    },
    stop() {
      login.stopped = true;
      clearTimeout(login.timer);
    },
  };
}
