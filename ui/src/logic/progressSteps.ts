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
