import { describe, expect, it } from 'vitest';
import { LyricDomPlayer } from '../src/components/LyricDomPlayer';
import { toLyricPlayerLines, type DisplayLyricLine } from '../src/logic/lyricLines';

// 40 lines, one every 2 s: far more than the player's height holds.
const lines = toLyricPlayerLines(
  Array.from({ length: 40 }, (_, i): DisplayLyricLine => ({ time: 1 + 2 * i, text: `line ${i}`, translation: '', romaji: '' })),
  false,
  false,
);

function player() {
  const p = new LyricDomPlayer();
  document.body.appendChild(p.element);
  p.setLyricLines(lines, 0);
  p.update(0);
  return p;
}
const line = (p: LyricDomPlayer, i: number) => p.element.querySelectorAll<HTMLElement>('.lp-line')[i];

describe('the lyric renderer draws only what changed, and still draws it all', () => {
  it('a line hidden outside the player shows again at its place after a jump back', () => {
    const p = player();
    p.syncSeek(lines[0].startTime, 0);
    const shown = line(p, 0).style.transform;
    expect(line(p, 0).style.visibility).toBe('');
    p.syncSeek(lines[35].startTime, 35);
    expect(line(p, 0).style.visibility).toBe('hidden');
    p.syncSeek(lines[0].startTime, 0);
    expect(line(p, 0).style.visibility).toBe('');
    expect(line(p, 0).style.transform).toBe(shown);
    p.dispose();
  });

  it('the classes follow the sung line, and only one line is the target', () => {
    const p = player();
    for (const i of [3, 4, 3]) {
      p.setCurrentTime(lines[i].startTime + 10);
      expect([...p.element.querySelectorAll('.is-target')].map((el) => (el as HTMLElement).dataset.index)).toEqual([String(i)]);
      expect([...p.element.querySelectorAll('.is-active')].map((el) => (el as HTMLElement).dataset.index)).toEqual([String(i)]);
    }
    p.dispose();
  });
});
