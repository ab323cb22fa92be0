// The toolbox's pure parts: the steps, the templates, file names, and which preview items
// each step applies.

export type ToolboxStep = 'setup' | 'preprocess' | 'tagging' | 'rename' | 'refresh';

export const toolboxSteps: readonly { key: ToolboxStep; label: string }[] = [
  { key: 'setup', label: '预设' },
  { key: 'preprocess', label: '预处理' },
  { key: 'tagging', label: '编辑标签' },
  { key: 'rename', label: '重命名' },
  { key: 'refresh', label: '完成' },
];

const order: ToolboxStep[] = toolboxSteps.map((s) => s.key);

export function nextStep(step: ToolboxStep): ToolboxStep {
  if (step === 'setup' || step === 'refresh') return step;
  return order[order.indexOf(step) + 1];
}

export function previousStep(step: ToolboxStep): ToolboxStep {
  if (step === 'setup' || step === 'preprocess') return step;
  return order[order.indexOf(step) - 1];
}

export const DEFAULT_TEMPLATE = '{title} - {artist}';
export const MUSICTAG_PATH_KEY = 'toolbox_musictag_path';
export const DEFAULT_TEMPLATE_KEY = 'toolbox_default_template';

export const templatePresets = [
  { label: '歌名 - 歌手', value: '{title} - {artist}' },
  { label: '歌手 - 歌名', value: '{artist} - {title}' },
  { label: '轨道. 歌名', value: '{track}. {title}' },
] as const;

export const templateVariables = [
  { code: '{title}', label: '标题' },
  { code: '{artist}', label: '歌手' },
  { code: '{album}', label: '专辑' },
  { code: '{year}', label: '年份' },
  { code: '{track}', label: '轨道号' },
] as const;

const sample: Record<string, string> = {
  '{title}': '晴天',
  '{artist}': '周杰伦',
  '{album}': '叶惠美',
  '{year}': '2003',
  '{track}': '03',
};

// The example file name of a preset, built from a sample song.
export function templateExample(template: string): string {
  let out = template;
  for (const [code, value] of Object.entries(sample)) out = out.split(code).join(value);
  return out + '.flac';
}

// The last non-empty component of a path; Linux paths split at '/' only.
export function fileNameOf(path: string): string {
  const parts = path.split('/').filter((p) => p);
  return parts.length ? parts[parts.length - 1] : '';
}

export interface RenamePreviewItem {
  original_path: string;
  original_name: string;
  new_name: string;
  status: string;
  error: string | null;
}

export interface NamePair {
  originalName: string;
  newName: string;
}

export const applicablePreprocessItems = (items: readonly RenamePreviewItem[]) =>
  items.filter((i) => i.status !== 'skipped' && !i.error);

export const renamableItems = (items: readonly RenamePreviewItem[]) =>
  items.filter((i) => i.status === 'tags' && !i.error);

export const skippedCount = (items: readonly RenamePreviewItem[]) =>
  items.filter((i) => i.status === 'skipped').length;

// The rules' "nothing to change" reason, which every untouched file of a folder carries.
const NOTHING_TO_CHANGE = 'No rules matched or missing tags';

// Skipped items whose name was refused for a reason worth showing.
const refusedItems = (items: readonly RenamePreviewItem[]) =>
  items.filter((i) => i.status === 'skipped' && i.error && i.error !== NOTHING_TO_CHANGE);

export interface PreprocessRow {
  originalName: string;
  newName: string;
  changed: boolean;
  reason: string | null; // why a name the rules proposed is not used
}

// The preprocess side panel: every song of the folder, or the applicable and refused items
// when the song list is empty.
export function preprocessRows(songPaths: readonly string[], items: readonly RenamePreviewItem[]): PreprocessRow[] {
  const applicable = applicablePreprocessItems(items);
  const refused = refusedItems(items);
  if (songPaths.length === 0) {
    return [
      ...applicable.map((i) => ({ originalName: i.original_name, newName: i.new_name, changed: true, reason: null })),
      ...refused.map((i) => ({ originalName: i.original_name, newName: i.original_name, changed: false, reason: i.error })),
    ];
  }
  const byName = new Map<string, string>();
  for (const i of applicable) if (!byName.has(i.original_name)) byName.set(i.original_name, i.new_name);
  const why = new Map(refused.map((i) => [i.original_name, i.error]));
  return songPaths.map((p) => {
    const name = fileNameOf(p);
    const renamed = byName.get(name);
    return {
      originalName: name,
      newName: renamed ?? name,
      changed: renamed !== undefined && renamed !== name,
      reason: renamed === undefined ? why.get(name) ?? null : null,
    };
  });
}
