import { describe, expect, it } from 'vitest';
import { filledPixels, msToNextLineStep, msToNextPixel, nextClockWake } from '../src/logic/progressSteps';

describe('the clock wakes at what the position shows next', () => {
  it.each([
    // t, duration, marks, ms
    [0, 200, [], 1000],
    [12.25, 200, [], 750],
    [12.25, 200, [12.5, 14], 250],
    [12.25, 200, [3, 12.25], 750],
    [199.5, 200, [], 500],
    [199.9, 200, [], 100],
    // At the end: when the back end's word is overdue.
    [200, 200, [], 1500],
    [201, 200, [], 500],
    [202, 200, [], 0],
    // An unknown duration: whole seconds only.
    [7.5, 0, [], 500],
  ])('at %s s of %s s with marks %j: %s ms', (t, duration, marks, ms) => {
    expect(nextClockWake(t, duration, 1.5, marks)).toBeCloseTo(ms, 6);
  });
});

describe('the progress line steps one device pixel at a time', () => {
  it.each([
    // t, duration, device pixels, filled, ms to the next pixel
    [0, 100, 1000, 0, 100],
    [0.05, 100, 1000, 0, 50],
    [50, 100, 1000, 500, 100],
    [50, 100, 2000, 1000, 50],
    [99.95, 100, 1000, 999, 50],
    [100, 100, 1000, 1000, null],
    [120, 100, 1000, 1000, null],
    [-3, 100, 1000, 0, 100],
    [5, 0, 1000, 0, null],
    [5, 100, 0, 0, null],
  ])('at %s s of %s s over %s px: %s filled, next in %s ms', (t, duration, pixels, filled, ms) => {
    expect(filledPixels(t, duration, pixels)).toBe(filled);
    const next = msToNextPixel(t, duration, pixels);
    if (ms === null) expect(next).toBeNull();
    else expect(next).toBeCloseTo(ms, 6);
  });
});

describe('a step just before a whole second is left to the redraw of that second', () => {
  it.each([
    // t, duration, device pixels, ms to the line's next redraw
    // A song of two minutes over 1,300 px: a step every 92.3 ms.
    [12, 120, 1300, 92.308], // the second is far
    [12.8, 120, 1300, 30.769], // another step comes before the second
    [12.85, 120, 1300, 200], // the last step before 13 s: shown by its redraw, 50 ms spare
    [12.9, 120, 1300, 150],
    [12.93, 120, 1300, 85.385], // the second comes first, and its redraw with it
    // A step every 2.03 s: merged only within 250 ms of the second.
    [12.1, 610, 300, 100],
    [46.7, 610, 300, 350],
    [11.9, 610, 300, 300],
    // No second inside the song is left to wait for.
    [119.4, 119.5, 1300, 8.077],
    [120, 120, 1300, null],
  ])('at %s s of %s s over %s px: %s ms', (t, duration, pixels, ms) => {
    const next = msToNextLineStep(t, duration, pixels);
    if (ms === null) expect(next).toBeNull();
    else expect(next).toBeCloseTo(ms, 2);
  });
});
