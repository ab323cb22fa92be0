// The footer's progress line: the played part and the knob move one device pixel at a time,
// from a timer, while the song plays; a seek preview, an anchor of the clock, a new song or
// a new bar size redraws at once. Nothing runs per animation frame, and a hidden page
// schedules nothing until it is shown again.
import { onMounted, onUnmounted, watch, type Ref } from 'vue';
import { filledPixels, msToNextLineStep } from '../logic/progressSteps';

export interface ProgressLineDeps {
  bar: Ref<HTMLElement | null>;
  played: Ref<HTMLElement | null>;
  knob: Ref<HTMLElement | null>;
  duration: () => number;
  // The clock's exact position in seconds, read at each step.
  position: () => number;
  // The store's time: it moves at anchors and whole seconds, each a redraw.
  storeTime: () => number;
  playing: () => boolean;
  // The time a seek drag shows, or null.
  preview: () => number | null;
  // Whether the knob shows (it is see-through otherwise): a hidden knob is not moved, so
  // each step repaints the line alone.
  knobShown: () => boolean;
}

export function useProgressLine(deps: ProgressLineDeps) {
  let width = 0;
  let timer: ReturnType<typeof setTimeout> | null = null;
  let shown = '';
  let knobAt = '';
  let observer: ResizeObserver | null = null;

  function cancel() {
    if (timer !== null) clearTimeout(timer);
    timer = null;
  }

  function draw() {
    cancel();
    const pixels = Math.round(width * (window.devicePixelRatio || 1));
    const duration = deps.duration();
    const preview = deps.preview();
    const t = preview ?? deps.position();
    const at = pixels > 0 ? `${(filledPixels(t, duration, pixels) / pixels) * 100}%` : '0%';
    if (at !== shown) {
      shown = at;
      if (deps.played.value) deps.played.value.style.width = at;
    }
    if (at !== knobAt && deps.knobShown()) {
      knobAt = at;
      if (deps.knob.value) deps.knob.value.style.left = at;
    }
    if (preview !== null || !deps.playing() || document.hidden) return;
    const ms = msToNextLineStep(t, duration, pixels);
    if (ms !== null) timer = setTimeout(draw, Math.ceil(ms) + 1);
  }

  watch([deps.duration, deps.playing, deps.preview, deps.storeTime, deps.knobShown], draw, { flush: 'post' });

  function onVisibility() {
    draw();
  }

  onMounted(() => {
    const bar = deps.bar.value;
    if (bar) {
      width = bar.getBoundingClientRect().width;
      if (typeof ResizeObserver === 'function') {
        observer = new ResizeObserver((entries) => {
          const box = entries[entries.length - 1]?.contentRect;
          if (box && box.width !== width) {
            width = box.width;
            draw();
          }
        });
        observer.observe(bar);
      }
    }
    document.addEventListener('visibilitychange', onVisibility);
    draw();
  });
  onUnmounted(() => {
    cancel();
    observer?.disconnect();
    document.removeEventListener('visibilitychange', onVisibility);
  });
}
