// A PCX picture's pixels as RGBA, for making a proper map of a PCX that is not one: the
// browser has no PCX decoder of its own. Reads the run-length PCX kinds image programs
// write: 8-bit with a 256-colour palette (one plane) and 24-bit (three planes).

export function decodePcx(bytes) {
  const fail = (why) => { throw new Error(`not a PCX the page can read (${why})`); };
  if (bytes.length < 128 || bytes[0] !== 0x0a) fail('no PCX header');
  if (bytes[2] !== 1) fail('not run-length encoded');
  const word = (at) => bytes[at] | (bytes[at + 1] << 8);
  const bits = bytes[3];
  const width = word(8) - word(4) + 1;
  const height = word(10) - word(6) + 1;
  const planes = bytes[65];
  const perLine = word(66);
  if (bits !== 8 || (planes !== 1 && planes !== 3)) fail(`${planes} planes of ${bits} bits`);
  if (width <= 0 || height <= 0 || width > 16384 || height > 16384 || perLine < width) {
    fail(`a size of ${width} x ${height}`);
  }
  let palette = null;
  if (planes === 1) {
    const at = bytes.length - 769;
    if (at < 128 || bytes[at] !== 0x0c) fail('no 256-colour palette');
    palette = bytes.subarray(at + 1);
  }
  const line = new Uint8Array(perLine * planes);
  const rgba = new Uint8ClampedArray(width * height * 4);
  let p = 128;
  for (let y = 0; y < height; y += 1) {
    for (let i = 0; i < line.length;) {
      if (p >= bytes.length) fail('the pixels end early');
      let value = bytes[p++];
      let count = 1;
      if ((value & 0xc0) === 0xc0) {
        count = value & 0x3f;
        if (p >= bytes.length) fail('the pixels end early');
        value = bytes[p++];
      }
      for (; count > 0 && i < line.length; count -= 1) line[i++] = value;
    }
    for (let x = 0; x < width; x += 1) {
      const o = (y * width + x) * 4;
      if (palette) {
        const c = line[x] * 3;
        rgba[o] = palette[c];
        rgba[o + 1] = palette[c + 1];
        rgba[o + 2] = palette[c + 2];
      } else {
        rgba[o] = line[x];
        rgba[o + 1] = line[perLine + x];
        rgba[o + 2] = line[2 * perLine + x];
      }
      rgba[o + 3] = 255;
    }
  }
  return { width, height, rgba };
}
