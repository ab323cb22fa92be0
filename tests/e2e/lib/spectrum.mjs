// The spectrum of a captured tone: its level, and the strongest other line (an image, alias or
// distortion product) in dB below it.

// The 7-term Blackman-Harris window: side lobes some 180 dB down, so the tone's own leakage
// stays far below any line that matters.
const WINDOW = [0.27105140069342, 0.43329793923448, 0.21812299954311, 0.06592544638803,
  0.01081174209837, 0.00077658482522, 0.00001388721735];
// Half the window's main lobe, in bins.
const LOBE = 8;

function fft(re, im) {
  const n = re.length;
  for (let i = 1, j = 0; i < n; ++i) {
    let bit = n >> 1;
    for (; j & bit; bit >>= 1) j ^= bit;
    j ^= bit;
    if (i < j) {
      [re[i], re[j]] = [re[j], re[i]];
      [im[i], im[j]] = [im[j], im[i]];
    }
  }
  for (let len = 2; len <= n; len <<= 1) {
    const half = len / 2;
    const step = -2 * Math.PI / len;
    for (let k = 0; k < half; ++k) {
      const wr = Math.cos(step * k);
      const wi = Math.sin(step * k);
      for (let i = k; i < n; i += len) {
        const j = i + half;
        const xr = re[j] * wr - im[j] * wi;
        const xi = re[j] * wi + im[j] * wr;
        re[j] = re[i] - xr;
        im[j] = im[i] - xi;
        re[i] += xr;
        im[i] += xi;
      }
    }
  }
}

// `samples` (a power of two of them) at `rate` hold a sine of `freq` Hz. Answers its
// amplitude (from the signal's power), the strongest other line between 20 Hz and the
// Nyquist frequency in dB relative to the tone, and where that line lies.
export function toneAndSpurs(samples, rate, freq) {
  const n = samples.length;
  if (n & (n - 1)) throw new Error(`${n} samples: not a power of two`);
  const re = new Float64Array(n);
  const im = new Float64Array(n);
  let power = 0;
  for (let i = 0; i < n; ++i) {
    let w = 0;
    for (let k = 0; k < WINDOW.length; ++k) w += (k % 2 ? -1 : 1) * WINDOW[k] * Math.cos(2 * Math.PI * k * i / n);
    re[i] = samples[i] * w;
    power += samples[i] * samples[i];
  }
  fft(re, im);
  const toneBin = Math.round(freq * n / rate);
  const mag = (k) => Math.hypot(re[k], im[k]);
  let tone = 0;
  for (let k = toneBin - LOBE; k <= toneBin + LOBE; ++k) tone = Math.max(tone, mag(k));
  let spur = 0;
  let spurBin = 0;
  for (let k = Math.ceil(20 * n / rate); k < n / 2; ++k) {
    if (Math.abs(k - toneBin) <= LOBE) continue;
    const m = mag(k);
    if (m > spur) { spur = m; spurBin = k; }
  }
  return {
    amplitude: Math.sqrt(2 * power / n),
    spurDb: 20 * Math.log10(spur / tone),
    spurHz: spurBin * rate / n,
  };
}
