// Reads an X window dump (what `xwd` writes) of a 24- or 32-bit TrueColor window: 32-bit
// windows keep their alpha, which a screenshot of the screen loses.
export function decodeXwd(buf) {
  const field = (i) => buf.readUInt32BE(i * 4);
  const [headerSize, depth, width, height, byteOrder, bitsPerPixel, bytesPerLine, ncolors] = [0, 3, 4, 5, 7, 11, 12, 19].map(field);
  if (bitsPerPixel !== 32) throw new Error(`only 32 bits a pixel, not ${bitsPerPixel}`);
  const start = headerSize + ncolors * 12;
  const pixel = (x, y) => {
    const i = start + y * bytesPerLine + x * 4;
    return byteOrder === 0 ? buf.readUInt32LE(i) : buf.readUInt32BE(i);
  };
  return {
    width, height, depth,
    // [r, g, b, a]; a is 255 for a window without alpha
    rgba(x, y) {
      const p = pixel(x, y);
      return [(p >>> 16) & 255, (p >>> 8) & 255, p & 255, depth === 32 ? p >>> 24 : 255];
    },
  };
}
