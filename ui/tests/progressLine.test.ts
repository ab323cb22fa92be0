import { afterEach, describe, expect, it, vi } from 'vitest';
import { defineComponent, h, nextTick, ref } from 'vue';
import { mount } from '@vue/test-utils';
import { useProgressLine } from '../src/composables/useProgressLine';

// A bar of 100 px under a song of 10 s: one pixel each 100 ms.
function mountLine(knobShown: { value: boolean }) {
  const t = ref(0);
  const shown = ref(knobShown.value);
  const Line = defineComponent({
    setup() {
      const bar = ref<HTMLElement | null>(null);
      const played = ref<HTMLElement | null>(null);
      const knob = ref<HTMLElement | null>(null);
      useProgressLine({
        bar,
        played,
        knob,
        duration: () => 10,
        position: () => t.value,
        storeTime: () => Math.floor(t.value),
        playing: () => true,
        preview: () => null,
        knobShown: () => shown.value,
      });
      return () =>
        h('div', { ref: bar, style: 'width: 100px' }, [h('div', { ref: played }), h('div', { ref: knob })]);
    },
  });
  vi.spyOn(HTMLElement.prototype, 'getBoundingClientRect').mockReturnValue({ width: 100 } as DOMRect);
  const wrapper = mount(Line, { attachTo: document.body });
  const [played, knob] = wrapper.element.children as unknown as HTMLElement[];
  return { t, shown, played, knob, wrapper };
}

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe('the progress line', () => {
  it('moves a hidden knob not at all, and a shown one with the line', async () => {
    vi.useFakeTimers();
    const { t, shown, played, knob, wrapper } = mountLine({ value: false });
    t.value = 2.5;
    await vi.advanceTimersByTimeAsync(150);
    expect(played.style.width).toBe('25%');
    expect(knob.style.left).toBe('');

    shown.value = true;
    await nextTick();
    expect(knob.style.left).toBe('25%');
    t.value = 3.05;
    await vi.advanceTimersByTimeAsync(150);
    expect(played.style.width).toBe('30%');
    expect(knob.style.left).toBe('30%');

    // Hidden again, it stays where it was seen last.
    shown.value = false;
    await nextTick();
    t.value = 5;
    await vi.advanceTimersByTimeAsync(150);
    expect(played.style.width).toBe('50%');
    expect(knob.style.left).toBe('30%');
    wrapper.unmount();
  });
});
