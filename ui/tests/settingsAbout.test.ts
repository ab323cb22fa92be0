import { describe, expect, it, vi } from 'vitest';
import { mount } from '@vue/test-utils';
import { hostModule, settle } from './fakeBackEnd';

const host = vi.hoisted(() => ({ getAppInfo: vi.fn(), openUrl: vi.fn(async () => null) }));
vi.mock('../src/host', () => ({ ...hostModule(), ...host }));

import SettingsAbout from '../src/components/settings/SettingsAbout.vue';

describe('the About tab', () => {
  it('a failed version read shows "Unknown", and any release then counts as newer', async () => {
    host.getAppInfo.mockRejectedValue('no host');
    const answer: ((r: Response) => void)[] = [];
    const fetch = vi.fn(() => new Promise<Response>((resolve) => answer.push(resolve)));
    vi.stubGlobal('fetch', fetch);
    const errors = vi.spyOn(console, 'error').mockImplementation(() => undefined);
    const w = mount(SettingsAbout, { attachTo: document.body });
    await settle();
    expect(w.find('.about-version').text()).toBe('vUnknown');
    expect(errors.mock.calls[0][0]).toBe('Failed to get version:');

    await w.find('.about-check').trigger('click');
    await settle();
    expect(w.find('.about-check').text()).toBe('检查中...');
    await w.find('.about-check').trigger('click');
    await settle();
    expect(fetch).toHaveBeenCalledTimes(1);
    expect(fetch.mock.calls[0]).toEqual([
      'https://api.github.com/repos/Pemrak42/TavroMusic/releases/latest',
      { method: 'GET', headers: { Accept: 'application/vnd.github+json' } },
    ]);
    answer[0](new Response(JSON.stringify({ tag_name: 'v0.0.1' }), { status: 200 }));
    await settle(30);
    expect(document.body.textContent).toContain('当前版本：vUnknown；最新版本：v0.0.1。是否前往下载页面？');
    expect(w.find('.about-check').text()).toBe('检查更新');
    w.unmount();
    vi.unstubAllGlobals();
    errors.mockRestore();
  });
});
