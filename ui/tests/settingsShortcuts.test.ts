import { describe, expect, it, vi, beforeEach } from 'vitest';
import { mount } from '@vue/test-utils';
import { createPinia, setActivePinia } from 'pinia';
import { hostModule, settle } from './fakeBackEnd';

vi.mock('../src/host', () => hostModule());

import SettingsShortcuts from '../src/components/settings/SettingsShortcuts.vue';
import { occupiedGlobalShortcutActionIds } from '../src/composables/shortcutOccupancy';
import { useSettingsStore } from '../src/stores/settings';
import { useToast } from '../src/composables/useToast';

describe('the shortcut tab', () => {
  let pinia: ReturnType<typeof createPinia>;
  beforeEach(() => {
    pinia = createPinia();
    setActivePinia(pinia);
    occupiedGlobalShortcutActionIds.value = [];
  });

  const mountTab = () => mount(SettingsShortcuts, { global: { plugins: [pinia] } });
  const NOTE = '淡红色背景代表热键被其他软件占用，暂时无法启用。';

  it('occupied global buttons are pale red; the note needs global shortcuts on', async () => {
    const w = mountTab();
    occupiedGlobalShortcutActionIds.value = ['togglePlay'];
    await settle();
    const occupied = w.findAll('.shortcut-global.occupied');
    expect(occupied.map((b) => b.text())).toEqual(['Ctrl + Alt + P']);
    expect(w.text()).not.toContain(NOTE);
    useSettingsStore().patchSettings({ shortcuts: { globalEnabled: true } });
    await settle();
    expect(w.text()).toContain(NOTE);
    occupiedGlobalShortcutActionIds.value = [];
    await settle();
    expect(w.text()).not.toContain(NOTE);
  });

  it('captures: a modifier alone waits, Escape ends, Backspace clears, a conflict changes nothing', async () => {
    const w = mountTab();
    const store = useSettingsStore();
    const button = w.find('.shortcut-row[data-action="toggleMiniMode"] .shortcut-local');
    expect(button.attributes('data-shortcut-capture')).toBe('true');
    await button.trigger('click');
    await button.trigger('keydown', { code: 'ControlLeft', key: 'Control', ctrlKey: true });
    expect(button.text()).toBe('按下新的快捷键');
    await button.trigger('keydown', { code: 'Escape', key: 'Escape' });
    expect(button.text()).toBe('Ctrl + M');

    await button.trigger('click');
    await button.trigger('keydown', { code: 'KeyL', key: 'l', ctrlKey: true });
    expect(useToast().toasts.at(-1)).toMatchObject({ text: '喜欢歌曲 已使用 Ctrl + L', type: 'error' });
    expect(button.text()).toBe('按下新的快捷键');
    expect(store.settings.shortcuts.local.toggleMiniMode?.code).toBe('KeyM');

    await button.trigger('keydown', { code: 'Backspace', key: 'Backspace' });
    expect(store.settings.shortcuts.local.toggleMiniMode).toBeNull();
    expect(button.text()).toBe('未设置');

    await button.trigger('click');
    await button.trigger('blur');
    expect(button.text()).toBe('未设置');
    await w.find('.shortcut-reset').trigger('click');
    expect(store.settings.shortcuts.local.toggleMiniMode?.code).toBe('KeyM');
  });

  it('the system media-key switch does not react', async () => {
    const w = mountTab();
    const store = useSettingsStore();
    const sw = w.find('.settings-row.dimmed [role=switch]');
    await sw.trigger('click');
    expect(sw.attributes('aria-checked')).toBe('false');
    expect(store.settings.shortcuts.useSystemMediaKeys).toBe(true);
  });
});
