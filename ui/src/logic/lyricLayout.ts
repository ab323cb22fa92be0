// The lyric player's layout rules: line heights, the interlude between lines, where each line
// goes with its scale, opacity, blur and cascade delay, the scroll range and the breathing
// dots. Pure: the DOM player measures and draws, this decides.

export interface LayoutLine {
  startTime: number;
  endTime: number;
  isBG: boolean;
  wordCount: number;
}

export const LONG_INTERLUDE_MS = 4000;
export const CASCADE_STEP_S = 0.05;

export function clampLineGap(gap: number): number {
  if (!Number.isFinite(gap)) return 1;
  return Math.min(2, Math.max(0.6, gap));
}

// The measured height when it is plausible, else an estimate from the font size and the
// number of secondary texts of the line.
export function lineHeight(
  measured: number,
  baseFont: number,
  playerHeight: number,
  secondaryCount: number,
  isBG: boolean,
): number {
  if (measured >= Math.max(12, 0.35 * baseFont)) return measured;
  const f = baseFont > 0 ? baseFont : Math.max(20, 0.075 * playerHeight);
  const k = secondaryCount;
  return Math.max(1.9 * f, (f + 1.25 * f + k * Math.max(0.85 * f, 14) * 1.35) * (isBG ? 0.78 : 1));
}

export const layoutHeightOf = (height: number) => Math.max(36, height);
export const positionedHeightOf = (height: number, gap: number) => Math.max(36, layoutHeightOf(height) * gap);

export function playerHeight(elementHeight: number, parentHeight: number, lastHeight: number, windowHeight: number): number {
  return Math.max(elementHeight || 0, parentHeight || 0, lastHeight || 0, 180, 0.42 * windowHeight);
}

export interface Interlude {
  start: number;
  end: number;
  // The line the interlude follows (-1: before the first line).
  after: number;
}

// The pause the player is in, when no line is being sung.
export function findInterlude(lines: readonly LayoutLine[], time: number, target: number, anySung: boolean): Interlude | null {
  if (anySung || lines.length === 0) return null;
  const n = time + 20;
  const j = target;
  if (j === 0) {
    const first = lines[0];
    if (first.startTime > n) return { start: n, end: Math.max(n, first.startTime - 250), after: -1 };
    const second = lines[1];
    if (second && first.endTime < n && second.startTime > n)
      return { start: Math.max(first.endTime, n), end: second.startTime, after: 0 };
    return null;
  }
  const a = lines[j];
  const b = lines[j + 1];
  if (a && b && a.endTime < n && b.startTime > n) return { start: Math.max(a.endTime, n), end: b.startTime, after: j };
  const c = lines[j + 2];
  if (b && c && b.endTime < n && c.startTime > n) return { start: Math.max(b.endTime, n), end: c.startTime, after: j + 1 };
  return null;
}

export const isLongInterlude = (i: Interlude | null): i is Interlude => !!i && i.end - i.start >= LONG_INTERLUDE_MS;

function easeInOutBack(x: number): number {
  const c1 = 2.5949095;
  const c2 = c1 * 1.525;
  return x < 0.5
    ? (Math.pow(2 * x, 2) * ((c2 + 1) * 2 * x - c2)) / 2
    : (Math.pow(2 * x - 2, 2) * ((c2 + 1) * (x * 2 - 2) + c2) + 2) / 2;
}

// The dots' scale at `elapsed` ms into an interlude of `length` ms (before the 0..1 limit of
// drawing).
export function interludeDotScale(length: number, elapsed: number): number {
  const period = length / Math.ceil(length / 1500);
  let scale = 1 + Math.sin(1.5 * Math.PI - (2 * elapsed) / period) / 20;
  if (elapsed < 2000) scale *= 1 - Math.pow(2, (-10 * elapsed) / 2000);
  const left = length - elapsed;
  if (left < 750) scale *= 1 - easeInOutBack((750 - left) / 1500);
  return Math.max(0, scale) * 0.7;
}

// Lines being sung at `time` (ms).
export function sungLines(lines: readonly LayoutLine[], time: number): number[] {
  const out: number[] = [];
  lines.forEach((l, i) => {
    if (l.startTime <= time && time < l.endTime) out.push(i);
  });
  return out;
}

// The scroll target after a seek: the given line when valid and not a background line, else
// the lowest line being sung, else the first foreground line starting at or after the time
// (the last line when none).
export function seekTarget(lines: readonly LayoutLine[], time: number, index: number | null, sung: readonly number[]): number {
  if (index !== null && index >= 0 && index < lines.length && !lines[index].isBG) return index;
  if (sung.length) return Math.min(...sung);
  const i = lines.findIndex((l) => !l.isBG && l.startTime >= time);
  return i >= 0 ? i : Math.max(0, lines.length - 1);
}

export interface LayoutInput {
  lines: readonly LayoutLine[];
  heights: readonly number[]; // line heights (measured or estimated)
  gap: number; // already clamped
  playerHeight: number;
  alignPosition: number;
  alignAnchor: 'top' | 'center' | 'bottom';
  scrollOffset: number;
  target: number;
  sung: readonly number[];
  interlude: Interlude | null;
  dotsHeight: number;
  playing: boolean;
  immediate: boolean;
  seeking: boolean;
  narrow: boolean; // window at most 1024 px wide
  enableBlur: boolean;
  enableScale: boolean;
  hidePassedLines: boolean;
}

export interface LineTarget {
  y: number;
  scale: number;
  opacity: number;
  blur: number;
  delay: number; // seconds
  active: boolean;
}

export interface LayoutResult {
  lines: LineTarget[];
  target: number;
  dots: { visible: boolean; y: number };
  scrollRange: [number, number];
  bottom: { y: number; delay: number };
}

export function computeLayout(input: LayoutInput): LayoutResult {
  const { lines, heights, gap, playing } = input;
  const H = input.playerHeight;
  const long = isLongInterlude(input.interlude) ? input.interlude : null;
  let target = Math.min(Math.max(0, input.target), Math.max(0, lines.length - 1));
  const afterLong = long ? long.after + 1 : -1;
  if (long && afterLong < lines.length) target = afterLong;

  const counts = (i: number, active: boolean) => !lines[i].isBG || active || !playing;
  const positioned = (i: number) => positionedHeightOf(heights[i] ?? 0, gap);

  let before = 0;
  for (let i = 0; i < target; i++) if (!lines[i].isBG || !playing) before += positioned(i);
  let y = -input.scrollOffset - before + input.alignPosition * H;
  const targetHeight = layoutHeightOf(heights[target] ?? 0);
  if (input.alignAnchor === 'center') y -= targetHeight / 2;
  else if (input.alignAnchor === 'bottom') y -= targetHeight;

  const sung = new Set(input.sung);
  const lastSung = input.sung.length ? Math.max(...input.sung) : -1;
  const singleWordSong = !lines.some((l) => l.wordCount > 1);
  let delay = 0;
  let step = input.immediate ? 0 : CASCADE_STEP_S;
  const dots = { visible: !!long, y: 0 };
  let dotsPlaced = false;
  const out: LineTarget[] = [];
  for (let i = 0; i < lines.length; i++) {
    if (long && !dotsPlaced && i === afterLong) {
      dots.y = y;
      y += input.dotsHeight;
      dotsPlaced = true;
    }
    const isSung = sung.has(i);
    const active = isSung || (i >= target && i < lastSung);
    let opacity = isSung ? 0.85 : singleWordSong ? 0.2 : 1;
    if (input.hidePassedLines && i < target && !isSung) opacity = 0;
    let blur = 0;
    if (input.enableBlur && !active) {
      blur = 1 + (i < target ? target - i + 1 : i - Math.max(target, lastSung));
      if (input.narrow) blur *= 0.8;
    }
    const scale = active || !playing || !input.enableScale ? 100 : lines[i].isBG ? 75 : 97;
    out.push({ y, scale, opacity, blur, delay, active });
    if (counts(i, active)) y += positioned(i);
    if (y >= 0 && !input.seeking) {
      if (!lines[i].isBG) delay += step;
      if (i >= target) step /= 1.05;
    }
  }
  return {
    lines: out,
    target,
    dots,
    scrollRange: [-before, y + input.scrollOffset - H / 2],
    bottom: { y, delay },
  };
}
