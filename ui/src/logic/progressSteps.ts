// When what the playback position shows next changes: the clock's next wake, and the
// progress line's steps of one device pixel.

// Milliseconds from position `t` to the clock's next wake: the next whole second or the next
// mark after `t`, whichever is first, never past the duration; at the duration, the moment
// the back end's word of the end is overdue (`fallback` seconds later). Seconds in.
export function nextClockWake(t: number, duration: number, fallback: number, marks: readonly number[] = []): number {
  if (duration > 0 && t >= duration) return Math.max(0, (duration + fallback - t) * 1000);
  let next = Math.floor(t) + 1;
  for (const m of marks) if (m > t && m < next) next = m;
  if (duration > 0 && next > duration) next = duration;
  return Math.max(0, (next - t) * 1000);
}

// Device pixels of a line `pixels` long that position `t` fills.
export function filledPixels(t: number, duration: number, pixels: number): number {
  if (!(duration > 0) || !(pixels > 0) || !(t > 0)) return 0;
  return Math.min(pixels, Math.floor((t / duration) * pixels));
}

// Milliseconds until the filled part grows by a device pixel; null once it is full or when
// nothing can fill it.
export function msToNextPixel(t: number, duration: number, pixels: number): number | null {
  if (!(duration > 0) || !(pixels > 0)) return null;
  const filled = filledPixels(t, duration, pixels);
  if (filled >= pixels) return null;
  return Math.max(0, (((filled + 1) / pixels) * duration - Math.max(0, t)) * 1000);
}

// A step of the line is left to the clock's next whole second when it would come at most this
// long before it, with no other step between: that second's redraw (the time's) shows it.
const MERGE_MS = 250;
// How long after that second the line steps by itself, should the clock's redraw not come.
const MERGE_LATE_MS = 50;

// Milliseconds until the line's next redraw: its next device pixel, or, when that pixel comes
// shortly before the next whole second and the one after it only after that second, a little
// after that second, whose redraw comes first and shows the pixel too (one frame for both,
// the pixel at most MERGE_MS late). Null as for msToNextPixel.
export function msToNextLineStep(t: number, duration: number, pixels: number): number | null {
  const ms = msToNextPixel(t, duration, pixels);
  if (ms === null) return null;
  const at = Math.max(0, t);
  const second = Math.floor(at) + 1;
  const toSecond = (second - at) * 1000;
  if (toSecond <= ms || toSecond - ms > MERGE_MS || second > duration) return ms;
  const stepMs = (duration / pixels) * 1000;
  if (ms + stepMs <= toSecond) return ms;
  return toSecond + MERGE_LATE_MS;
}
