// Who the page is to the room server (platform/online/NatsLogin.h does the same natively): a
// key pair of its own, and a user of the rooms' account bound to it, minted by the server's
// gate for the asking. The page asks through the lobby account, whose seed anyone may know,
// with a user it signs itself; the minted user reads no inbox but _INBOX_<its key>.
import { jwtAuthenticator, nkeys, wsconnect } from '@nats-io/nats-core';

const LobbySeed = 'SAAN3RBFCBS6LV4OZSADHSP25D6KPQ7DPWAQ7UPBEYNODRTLPH2LFHCQUA';
const MintSubject = 'kelvaranthos.mint';
const MintedUserSeconds = 24 * 3600;
const MintAgainSeconds = 3600;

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

// The options of a connection as a user of the page's own, minted now and again a while
// before it expires (each reconnection says who it is with the newest).
export async function playerLogin(servers) {
  const user = nkeys.createUser();
  const login = { jwt: await mintUser(servers, user), timer: null };
  const again = async () => {
    try {
      login.jwt = await mintUser(servers, user);
    } catch {
      // The user there lasts an hour more: tried again at the next turn of the timer.
    }
  };
  login.timer = setInterval(again, (MintedUserSeconds - MintAgainSeconds) * 1000);
  return {
    options: {
      authenticator: jwtAuthenticator(() => login.jwt, () => user.getSeed()),
      inboxPrefix: `_INBOX_${user.getPublicKey()}`,
    },
    stop() {
      clearInterval(login.timer);
    },
  };
}
