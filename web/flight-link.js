// Flight links: `flight=DATA`, DATA the flight file's bytes in base64url (padding
// optional), either as they are or compressed as raw deflate. Only the browser's own
// decoders are used, and what a link may unpack to is bounded.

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

// The flight file of a link's DATA, or an Error whose message says what is wrong.
export async function flightFromLink(data, limit = FLIGHT_LINK_LIMIT_BYTES) {
  if (data.length === 0) throw new Error('the link holds no flight');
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
