// Flight links: `#flight=N.CHECK.DATA` in the fragment (never sent to a server), DATA
// the flight file compressed as raw deflate in base64url, N the length of DATA and
// CHECK the first 8 hex digits of DATA's SHA-256, so that a link cut short says so.
// Older links (`?flight=DATA`, DATA compressed or not) are read as well. Only the
// browser's own decoders are used, and what a link may unpack to is bounded.
import { sha256 } from './lib/noble-hashes/sha2.js';
import { bytesToHex } from './lib/noble-hashes/utils.js';

export const FLIGHT_LINK_LIMIT_BYTES = 2 * 1024 * 1024; // far beyond a URL's own limits
const MAGIC = 'corvanta-flight ';

function startsWithMagic(bytes) {
  if (bytes.length < MAGIC.length) return false;
  for (let i = 0; i < MAGIC.length; i += 1) if (bytes[i] !== MAGIC.charCodeAt(i)) return false;
  return true;
}

// The bytes of base64url (or plain base64) text; null for anything else. A '+' that
// the query string made a blank is a '+' again.
export function base64UrlBytes(text) {
  const body = text.replace(/ /g, '+').replace(/=+$/, '');
  if (!/^[A-Za-z0-9_+/-]*$/.test(body) || body.length % 4 === 1) return null;
  const binary = atob(body.replace(/-/g, '+').replace(/_/g, '/'));
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

async function inflateRaw(bytes, limit) {
  const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('deflate-raw'));
  const reader = stream.getReader();
  const parts = [];
  let total = 0;
  for (;;) {
    const { done, value } = await reader.read();
    if (done) break;
    total += value.length;
    if (total > limit) {
      await reader.cancel();
      throw new RangeError('too large');
    }
    parts.push(value);
  }
  const out = new Uint8Array(total);
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

export function linkCheck(text) {
  return bytesToHex(sha256(new TextEncoder().encode(text))).slice(0, 8);
}

function base64Url(bytes) {
  let binary = '';
  for (let i = 0; i < bytes.length; i += 0x8000) {
    binary += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  }
  return btoa(binary).replace(/\+/g, '-').replace(/\//g, '_').replace(/=+$/, '');
}

// The fragment's value for a flight file's bytes.
export async function linkData(bytes) {
  const stream = new Blob([bytes]).stream().pipeThrough(new CompressionStream('deflate-raw'));
  const data = base64Url(new Uint8Array(await new Response(stream).arrayBuffer()));
  return `${data.length}.${linkCheck(data)}.${data}`;
}

// The data of a framed link, checked; the text as it is for an older link.
function unframe(text) {
  const framed = /^(\d{1,9})\.([0-9a-f]{8})\.(.*)$/s.exec(text);
  if (!framed) {
    if (/^\d{1,9}(\.[0-9a-f]{0,8})?$/.test(text)) {
      throw new Error('the link is cut short: it ends before its flight (copy the whole link)');
    }
    return text;
  }
  const [, length, check, data] = framed;
  if (/^[A-Za-z0-9_-]*$/.test(data) && data.length < Number(length)) {
    throw new Error(`the link is cut short: it holds ${data.length} of the flight's ` +
      `${length} characters (copy the whole link)`);
  }
  if (data.length !== Number(length) || linkCheck(data) !== check) {
    throw new Error('the link is damaged: its flight does not match its check');
  }
  return data;
}

// The flight file of a link's value, or an Error whose message says what is wrong.
export async function flightFromLink(text, limit = FLIGHT_LINK_LIMIT_BYTES) {
  if (text.length === 0) throw new Error('the link holds no flight');
  const data = unframe(text);
  if (data.length > (limit * 4) / 3 + 4) throw new Error('the link is too long for a flight');
  const bytes = base64UrlBytes(data);
  if (!bytes) throw new Error('the link is not base64url text');
  if (startsWithMagic(bytes)) return bytes;
  let inflated;
  try {
    inflated = await inflateRaw(bytes, limit);
  } catch (error) {
    if (error instanceof RangeError) {
      throw new Error(`the flight in the link unpacks to more than ${limit >> 20} MB`);
    }
    throw new Error('the link holds neither a flight file nor a compressed one');
  }
  if (!startsWithMagic(inflated)) throw new Error('the link does not hold a flight file');
  return inflated;
}
