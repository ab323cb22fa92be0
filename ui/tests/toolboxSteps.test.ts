import { describe, expect, it, vi, beforeEach } from 'vitest';
import { mount } from '@vue/test-utils';
import { backEnd, hostModule, settle } from './fakeBackEnd';

vi.mock('../src/host', () => hostModule());

import ToolboxStep1 from '../src/components/settings/ToolboxStep1.vue';
import ToolboxStep3 from '../src/components/settings/ToolboxStep3.vue';
import { useToast } from '../src/composables/useToast';

const item = (name: string, newName: string, status = 'rules', error = 'No rules matched or missing tags') => ({
  original_path: `/m/${name}`,
  original_name: name,
  new_name: newName,
  status,
  error: status === 'skipped' ? error : null,
});

const toastTexts = () => useToast().toasts.map((t) => `${t.type}: ${t.text}`);

describe('the preprocess step', () => {
  beforeEach(() => backEnd.reset());

  it('an older preview answer that arrives late is dropped', async () => {
    const answers: ((v: unknown) => void)[] = [];
    backEnd.on('preview_rename', () => new Promise((resolve) => answers.push(resolve)));
    const w = mount(ToolboxStep1, { props: { targetPath: '/m', songPaths: [], songsLoading: false } });
    await settle();
    await w.find('input[type=checkbox]').setValue(false);
    await settle();
    expect(backEnd.named('preview_rename').map((c) => (c.args.config as { remove_track_prefix: boolean }).remove_track_prefix)).toEqual([true, false]);
    answers[1]([]);
    await settle();
    answers[0]([item('01.song.flac', 'song.flac')]);
    await settle();
    expect(w.find('.toolbox-apply').text()).toBe('继续下一步');
    expect(w.text()).toContain('当前文件夹中没有可显示的歌曲。');
  });

  it('applies the applicable items only and reports the count', async () => {
    backEnd.on('preview_rename', () => [item('01.song.flac', 'song.flac'), item('song.flac', 'song.flac', 'skipped')]);
    backEnd.on('apply_rename', (args) => (args.operations as unknown[]).length);
    const w = mount(ToolboxStep1, { props: { targetPath: '/m', songPaths: ['/m/01.song.flac', '/m/song.flac'], songsLoading: false } });
    await settle();
    expect(w.find('.toolbox-apply').text()).toBe('应用预处理并继续 (1)');
    expect(w.findAll('tr.changed').length).toBe(1);
    await w.find('.toolbox-apply').trigger('click');
    await settle();
    expect(backEnd.named('apply_rename')[0].args).toEqual({ operations: [{ original_path: '/m/01.song.flac', new_name: 'song.flac' }] });
    expect(w.emitted('next')).toHaveLength(1);
  });
});

describe('the rename step', () => {
  beforeEach(() => {
    backEnd.reset();
    localStorage.clear();
  });

  it('starts from the stored default template; only "tags" items are renamed; none leads on', async () => {
    localStorage.setItem('toolbox_default_template', '{artist} - {title}');
    backEnd.on('preview_rename', () => [item('a.flac', 'Y - Twin.flac', 'tags'), item('b.flac', 'b.flac', 'skipped')]);
    const w = mount(ToolboxStep3, { props: { targetPath: '/m' } });
    expect((w.find('.toolbox-template').element as HTMLInputElement).value).toBe('{artist} - {title}');
    expect(w.find('.toolbox-apply').attributes('disabled')).toBeDefined();
    await w.find('.toolbox-scan').trigger('click');
    await settle();
    expect(backEnd.named('preview_rename')[0].args.config).toEqual({
      mode: 'tags',
      template: '{artist} - {title}',
      remove_track_prefix: false,
      remove_source_prefix: false,
    });
    expect(w.find('.toolbox-apply').text()).toBe('应用重命名 (1)');
    expect(w.find('.toolbox-scan').text()).toBe('重新扫描');

    backEnd.on('preview_rename', () => [item('b.flac', 'b.flac', 'skipped')]);
    await w.find('.toolbox-scan').trigger('click');
    await settle();
    expect(w.find('.toolbox-apply').text()).toBe('继续下一步');
    await w.find('.toolbox-apply').trigger('click');
    expect(w.emitted('next')).toHaveLength(1);
    expect(backEnd.named('apply_rename')).toEqual([]);
  });
});

// A file that changed between the preview and the apply: the count falls short, the step says
// how many failed, stays, and previews again, where the refused file shows why.
describe('an apply that renames fewer files than asked', () => {
  beforeEach(() => {
    backEnd.reset();
    localStorage.clear();
    useToast().toasts.splice(0);
  });
  const taken = '文件夹中已有同名文件';
  const cases = [
    {
      step: 'preprocess',
      mount: () => mount(ToolboxStep1, { props: { targetPath: '/m', songPaths: ['/m/01 a.flac', '/m/02 b.flac'], songsLoading: false } }),
      first: [item('01 a.flac', 'a.flac'), item('02 b.flac', 'b.flac')],
      again: [item('02 b.flac', 'b.flac'), item('01 a.flac', '01 a.flac', 'skipped', taken)],
      before: '应用预处理并继续 (2)',
      after: '应用预处理并继续 (1)',
      toasts: ['success: 成功处理 1 个文件名', 'error: 1 个文件名处理失败，已重新预览'],
    },
    {
      step: 'rename',
      mount: () => mount(ToolboxStep3, { props: { targetPath: '/m' } }),
      first: [item('a.flac', 'X - A.flac', 'tags'), item('b.flac', 'X - B.flac', 'tags')],
      again: [item('b.flac', 'X - B.flac', 'tags'), item('a.flac', 'a.flac', 'skipped', taken)],
      before: '应用重命名 (2)',
      after: '应用重命名 (1)',
      toasts: ['success: 成功重命名 1 个文件', 'error: 1 个文件重命名失败，已重新预览'],
    },
  ];
  for (const c of cases) {
    it(`the ${c.step} step`, async () => {
      let answers = 0;
      backEnd.on('preview_rename', () => (answers++ === 0 ? c.first : c.again));
      backEnd.on('apply_rename', () => 1);
      const w = c.mount();
      await settle();
      if (c.step === 'rename') {
        await w.find('.toolbox-scan').trigger('click');
        await settle();
      }
      expect(w.find('.toolbox-apply').text()).toBe(c.before);
      await w.find('.toolbox-apply').trigger('click');
      await settle(20);
      expect(toastTexts()).toEqual(c.toasts);
      expect(backEnd.named('preview_rename')).toHaveLength(2);
      expect(w.emitted('next')).toBeUndefined();
      expect(w.find('.toolbox-apply').text()).toBe(c.after);
      expect(w.find('.toolbox-reason').text()).toBe(taken);
    });
  }
});
