// Our lyric renderer: one absolutely placed element per line moved by springs (position,
// scale, opacity, blur), words lit by a gradient as they are sung, the breathing dots of a
// long interlude, and a wheel scroll within the layout's range. The layout rules live in
// logic/lyricLayout; this class measures, animates and writes the styles.
import type { LyricPlayerLine } from '../logic/lyricLines';
import {
  clampLineGap,
  computeLayout,
  findInterlude,
  interludeDotScale,
  lineHeight,
  playerHeight,
  seekTarget,
  sungLines,
  type Interlude,
  type LayoutLine,
} from '../logic/lyricLayout';
import { FADE_SPRING, POSITION_SPRING, SCALE_SPRING, Spring } from '../logic/spring';

export interface LyricLineClick {
  line: LyricPlayerLine;
  lineIndex: number;
}

interface WordView {
  el: HTMLSpanElement;
  start: number;
  end: number;
  shown: number; // the progress last written, -1 none
}

interface LineView {
  el: HTMLDivElement;
  words: WordView[];
  secondary: number;
  y: Spring;
  scale: Spring;
  opacity: Spring;
  blur: Spring;
  // '' while the style is to be written; the last texts written, so that a frame writes only
  // the properties that changed.
  written: '' | 'outside' | 'drawn';
  hidden: boolean;
  shownTransform: string;
  shownOpacity: string;
  shownFilter: string;
  // The classes last set: a re-targeting touches only the lines whose classes change.
  active: boolean;
  target: boolean;
  sung: boolean;
}

const DOTS_HEIGHT = 40;
const WHEEL_RESUME_MS = 3000;

export class LyricDomPlayer {
  readonly element: HTMLDivElement;
  private readonly dots: HTMLDivElement;
  private lines: LyricPlayerLine[] = [];
  private layoutLines: LayoutLine[] = [];
  private views: LineView[] = [];
  private time = 0;
  private playing = true;
  private target = 0;
  private sung: number[] = [];
  private heights: number[] = [];
  private lastHeight = 0;
  private height = 0;
  private scrollOffset = 0;
  private scrollRange: [number, number] = [0, 0];
  private interlude: Interlude | null = null;
  private dotsShown = false;
  private dotsWritten = '';
  private seeking = false;
  private scrollSuspended = 0;
  private wheelTimer: ReturnType<typeof setTimeout> | null = null;
  private readonly clickListeners = new Set<(e: LyricLineClick) => void>();

  private alignAnchor: 'top' | 'center' | 'bottom' = 'center';
  private alignPosition = 0.5;
  private enableSpring = true;
  private enableBlur = true;
  private enableScale = true;
  private hidePassedLines = false;
  private lineGap = 1;

  constructor(private readonly doc: Document = document) {
    this.element = doc.createElement('div');
    this.element.className = 'lyric-player';
    this.dots = doc.createElement('div');
    this.dots.className = 'lp-interlude';
    for (let i = 0; i < 3; i++) this.dots.appendChild(doc.createElement('span'));
    this.element.appendChild(this.dots);
    this.element.addEventListener('click', this.onClick);
    this.element.addEventListener('wheel', this.onWheel, { passive: true });
    this.setWordFadeWidth(0.5);
  }

  addEventListener(_type: 'line-click', fn: (e: LyricLineClick) => void): void {
    this.clickListeners.add(fn);
  }

  removeEventListener(_type: 'line-click', fn: (e: LyricLineClick) => void): void {
    this.clickListeners.delete(fn);
  }

  setAlignAnchor(a: 'top' | 'center' | 'bottom'): void {
    this.alignAnchor = a;
  }
  setAlignPosition(p: number): void {
    this.alignPosition = p;
  }
  setEnableSpring(on: boolean): void {
    this.enableSpring = on;
  }
  setEnableBlur(on: boolean): void {
    this.enableBlur = on;
  }
  setEnableScale(on: boolean): void {
    this.enableScale = on;
  }
  setHidePassedLines(on: boolean): void {
    this.hidePassedLines = on;
  }
  setWordFadeWidth(w: number): void {
    this.element.style.setProperty('--lp-fade', `${Math.max(0, Number(w) || 0)}em`);
  }
  setLineGap(g: number): void {
    this.lineGap = clampLineGap(g);
  }

  pause(): void {
    if (!this.playing) return;
    this.playing = false;
    this.calcLayout(false);
  }

  resume(): void {
    if (this.playing) return;
    this.playing = true;
    this.calcLayout(false);
  }

  setLyricLines(lines: readonly LyricPlayerLine[], initialTime = 0): void {
    for (const v of this.views) v.el.remove();
    this.lines = [...lines];
    this.layoutLines = this.lines.map((l) => ({
      startTime: l.startTime,
      endTime: l.endTime,
      isBG: l.isBG,
      wordCount: l.words.length,
    }));
    this.views = this.lines.map((l, i) => this.buildLine(l, i));
    const frag = this.doc.createDocumentFragment();
    for (const v of this.views) frag.appendChild(v.el);
    this.element.insertBefore(frag, this.dots);
    this.heights = new Array(this.lines.length).fill(0);
    this.scrollOffset = 0;
    this.time = Math.max(0, Math.floor(initialTime));
    this.sung = sungLines(this.layoutLines, this.time);
    this.target = seekTarget(this.layoutLines, this.time, null, this.sung);
    this.markSung();
    this.interlude = findInterlude(this.layoutLines, this.time, this.target, this.sung.length > 0);
    this.calcLayout(true);
  }

  // The player's time in ms; a seek re-targets at once, otherwise the layout follows when the
  // set of lines being sung changes.
  setCurrentTime(ms: number, isSeek = false): void {
    this.time = Math.max(0, Math.floor(ms));
    const sung = sungLines(this.layoutLines, this.time);
    const changed = sung.length !== this.sung.length || sung.some((v, i) => v !== this.sung[i]);
    if (isSeek) {
      this.sung = sung;
      this.target = seekTarget(this.layoutLines, this.time, null, sung);
    } else if (changed) {
      this.sung = sung;
      if (sung.length) this.target = Math.min(...sung);
    } else {
      return;
    }
    this.markSung();
    this.interlude = findInterlude(this.layoutLines, this.time, this.target, this.sung.length > 0);
    if (this.scrollOffset !== 0 && this.wheelTimer === null) this.scrollOffset = 0;
    this.calcLayout(isSeek);
  }

  resetScroll(): void {
    this.scrollOffset = 0;
    if (this.wheelTimer !== null) clearTimeout(this.wheelTimer);
    this.wheelTimer = null;
  }

  // Measures the line elements and the player.
  fixLayout(): void {
    const base = this.baseFontSize();
    const minHeight = `${Math.max(32, 1.8 * base)}px`;
    for (const v of this.views) if (v.el.style.minHeight !== minHeight) v.el.style.minHeight = minHeight;
    const win = this.doc.defaultView;
    this.height = playerHeight(
      this.element.clientHeight,
      this.element.parentElement?.clientHeight ?? 0,
      this.lastHeight,
      win?.innerHeight ?? 0,
    );
    this.lastHeight = this.height;
    this.views.forEach((v, i) => {
      this.heights[i] = lineHeight(v.el.offsetHeight, base, this.height, v.secondary, this.lines[i].isBG);
    });
  }

  handleResize(): void {
    this.fixLayout();
  }

  // Where every line goes. `immediate`: no cascade, and the lines jump there.
  calcLayout(immediate: boolean): void {
    if (this.heights.length !== this.views.length) this.heights = new Array(this.views.length).fill(0);
    if (!this.height) this.fixLayout();
    const win = this.doc.defaultView;
    const result = computeLayout({
      lines: this.layoutLines,
      heights: this.heights,
      gap: this.lineGap,
      playerHeight: this.height,
      alignPosition: this.alignPosition,
      alignAnchor: this.alignAnchor,
      scrollOffset: this.scrollOffset,
      target: this.target,
      sung: this.sung,
      interlude: this.interlude,
      dotsHeight: DOTS_HEIGHT,
      playing: this.playing,
      immediate,
      seeking: this.seeking || immediate,
      narrow: (win?.innerWidth ?? 1920) <= 1024,
      enableBlur: this.enableBlur,
      enableScale: this.enableScale,
      hidePassedLines: this.hidePassedLines,
    });
    this.scrollRange = result.scrollRange;
    result.lines.forEach((t, i) => {
      const v = this.views[i];
      if (v.active !== t.active) {
        v.active = t.active;
        v.el.classList.toggle('is-active', t.active);
      }
      const isTarget = i === result.target;
      if (v.target !== isTarget) {
        v.target = isTarget;
        v.el.classList.toggle('is-target', isTarget);
      }
      if (immediate || !this.enableSpring) {
        v.written = '';
        v.y.set(t.y);
        v.scale.set(t.scale);
        v.opacity.set(t.opacity);
        v.blur.set(t.blur);
      } else {
        v.y.setTarget(t.y, t.delay);
        v.scale.setTarget(t.scale, t.delay);
        v.opacity.setTarget(t.opacity, t.delay);
        v.blur.setTarget(t.blur, t.delay);
      }
    });
    this.dotsShown = result.dots.visible;
    this.dots.style.top = `${result.dots.y}px`;
    this.onLayout?.();
  }

  // Re-targets after a seek to `ms`: the given line (when valid) alone is current.
  syncSeek(ms: number, index: number | null): void {
    this.scrollSuspended = 2;
    this.resetScroll();
    this.time = Math.max(0, Math.floor(ms));
    const valid = index !== null && index >= 0 && index < this.lines.length && !this.lines[index].isBG;
    if (valid) {
      this.sung = [index];
      if (this.lines[index + 1]?.isBG) this.sung.push(index + 1);
    } else {
      this.sung = sungLines(this.layoutLines, this.time);
    }
    this.target = seekTarget(this.layoutLines, this.time, valid ? index : null, this.sung);
    this.markSung();
    this.interlude = findInterlude(this.layoutLines, this.time, this.target, this.sung.length > 0);
    this.calcLayout(true);
    this.update(0);
  }

  // Called after every new layout: the lines may move from there.
  onLayout: (() => void) | null = null;

  // Whether a frame would change nothing while the time stands: every line drawn and at rest.
  get resting(): boolean {
    if (this.scrollSuspended > 0) return false;
    return this.views.every((v) => v.written !== '' && v.y.resting && v.scale.resting && v.opacity.resting && v.blur.resting);
  }

  // One frame: springs advance by `deltaMs`, changed styles are written.
  update(deltaMs: number): void {
    if (this.scrollSuspended > 0) this.scrollSuspended--;
    const dt = Math.max(0, deltaMs) / 1000;
    for (let i = 0; i < this.views.length; i++) {
      const v = this.views[i];
      const still = v.y.resting && v.scale.resting && v.opacity.resting && v.blur.resting;
      if (still && v.written !== '') {
        if (v.sung) this.paintWords(v);
        continue;
      }
      if (dt > 0) {
        v.y.update(dt);
        v.scale.update(dt);
        v.opacity.update(dt);
        v.blur.update(dt);
      }
      const s = v.el.style;
      // Lines outside the player are not drawn at all, nor their styles written.
      const outside = v.y.value > this.height + 64 || v.y.value + (this.heights[i] || 0) * 2 < -64;
      if (outside) {
        if (!v.hidden) s.visibility = 'hidden';
        v.hidden = true;
        v.written = 'outside';
        continue;
      }
      if (v.hidden) s.visibility = '';
      v.hidden = false;
      v.written = 'drawn';
      // Each property is written only when its text changes: a write costs a parse and a
      // style invalidation even when the value is the same.
      const transform = `translateY(${v.y.value.toFixed(1)}px) scale(${(v.scale.value / 100).toFixed(4)})`;
      if (transform !== v.shownTransform) s.transform = v.shownTransform = transform;
      const opacity = v.opacity.value.toFixed(3);
      if (opacity !== v.shownOpacity) s.opacity = v.shownOpacity = opacity;
      const blur = Math.min(32, Math.max(0, v.blur.value));
      const filter = blur >= 0.05 ? `blur(${blur.toFixed(2)}px)` : '';
      if (filter !== v.shownFilter) s.filter = v.shownFilter = filter;
      if (v.sung) this.paintWords(v);
    }
    this.paintDots();
  }

  dispose(): void {
    this.element.removeEventListener('click', this.onClick);
    this.element.removeEventListener('wheel', this.onWheel);
    if (this.wheelTimer !== null) clearTimeout(this.wheelTimer);
    this.clickListeners.clear();
    this.element.remove();
  }

  private baseFontSize(): number {
    const win = this.doc.defaultView;
    const size = win ? parseFloat(win.getComputedStyle(this.element).fontSize) : NaN;
    return Number.isFinite(size) ? size : 0;
  }

  private buildLine(line: LyricPlayerLine, index: number): LineView {
    const doc = this.doc;
    const el = doc.createElement('div');
    el.className = line.isBG ? 'lp-line is-bg' : 'lp-line';
    if (line.isDuet) el.classList.add('is-duet');
    el.dataset.index = String(index);
    const romanText = line.romanLyric || line.words.map((w) => w.romanWord).filter(Boolean).join(' ');
    let secondary = 0;
    const main = doc.createElement('div');
    main.className = 'lp-main';
    const words: WordView[] = line.words.map((w) => {
      const span = doc.createElement('span');
      span.className = 'lp-word';
      span.textContent = w.word;
      main.appendChild(span);
      return { el: span, start: w.startTime, end: w.endTime, shown: -1 };
    });
    el.appendChild(main);
    if (romanText) {
      const r = doc.createElement('div');
      r.className = 'lp-roman';
      r.textContent = romanText;
      el.appendChild(r);
      secondary++;
    }
    if (line.translatedLyric) {
      const t = doc.createElement('div');
      t.className = 'lp-translation';
      t.textContent = line.translatedLyric;
      el.appendChild(t);
      secondary++;
    }
    return {
      el,
      words,
      secondary,
      y: new Spring(0, POSITION_SPRING),
      scale: new Spring(100, SCALE_SPRING),
      opacity: new Spring(1, FADE_SPRING),
      blur: new Spring(0, FADE_SPRING),
      written: '',
      hidden: false,
      shownTransform: '',
      shownOpacity: '',
      shownFilter: '',
      active: false,
      target: false,
      sung: false,
    };
  }

  // Lines being sung light their words as they go; other lines show them unlit, or, in a
  // song timed by whole lines, lit and dimmed by the line's opacity.
  private markSung(): void {
    const sung = new Set(this.sung);
    const wordTimed = this.layoutLines.some((l) => l.wordCount > 1);
    this.views.forEach((v, i) => {
      const on = sung.has(i);
      if (on === v.sung && v.words[0]?.shown !== -1) return;
      v.sung = on;
      v.el.classList.toggle('is-sung', on);
      if (on) this.paintWords(v);
      else for (const w of v.words) this.setProgress(w, wordTimed ? 0 : 1);
    });
  }

  private paintWords(v: LineView): void {
    // A line timed as a whole lights at once.
    if (v.words.length === 1) {
      this.setProgress(v.words[0], 1);
      return;
    }
    for (const w of v.words) {
      const p = Math.min(1, Math.max(0, (this.time - w.start) / Math.max(1, w.end - w.start)));
      this.setProgress(w, p);
    }
  }

  private setProgress(w: WordView, p: number): void {
    const rounded = Math.round(p * 1000) / 1000;
    if (rounded === w.shown) return;
    w.shown = rounded;
    w.el.style.setProperty('--p', String(rounded));
  }

  private paintDots(): void {
    const i = this.interlude;
    let css = 'none';
    if (this.dotsShown && i) {
      const length = i.end - i.start;
      const elapsed = this.time - i.start;
      if (elapsed >= 0 && elapsed <= length) css = Math.min(1, Math.max(0, interludeDotScale(length, elapsed))).toFixed(3);
    }
    if (css === this.dotsWritten) return;
    this.dotsWritten = css;
    this.dots.classList.toggle('is-visible', css !== 'none');
    this.dots.style.transform = css === 'none' ? 'scale(0)' : `scale(${css})`;
  }

  private readonly onClick = (e: MouseEvent) => {
    const el = (e.target as Element | null)?.closest?.('.lp-line') as HTMLElement | null;
    if (!el || !this.element.contains(el)) return;
    const index = Number(el.dataset.index);
    const line = this.lines[index];
    if (!line) return;
    for (const fn of [...this.clickListeners]) fn({ line, lineIndex: index });
  };

  private readonly onWheel = (e: WheelEvent) => {
    if (this.scrollSuspended > 0 || this.views.length === 0) return;
    const [lo, hi] = this.scrollRange;
    this.scrollOffset = Math.min(Math.max(lo, this.scrollOffset + e.deltaY), Math.max(lo, hi));
    if (this.wheelTimer !== null) clearTimeout(this.wheelTimer);
    this.wheelTimer = setTimeout(() => {
      this.wheelTimer = null;
      this.scrollOffset = 0;
      this.calcLayout(false);
    }, WHEEL_RESUME_MS);
    this.seeking = true;
    this.calcLayout(false);
    this.seeking = false;
  };
}
