// The update check: the project's release coordinates, version normalisation and
// comparison, reading the latest-release answer, and the dialog each outcome shows.

export const REPO_OWNER = 'Pemrak42';
export const REPO_NAME = 'TavroMusic';
export const REPOSITORY_URL = `https://github.com/${REPO_OWNER}/${REPO_NAME}`;
export const RELEASES_URL = `${REPOSITORY_URL}/releases`;
export const DEFAULT_UPDATE_API_BASE = 'https://api.github.com';
export const LATEST_RELEASE_PATH = `/repos/${REPO_OWNER}/${REPO_NAME}/releases/latest`;
export const RELEASE_ACCEPT = 'application/vnd.github+json';

const VERSION_PATTERN = /\d+(?:\.\d+)+/;

export function normalizeVersion(version: string): string {
  const t = version.trim();
  const m = VERSION_PATTERN.exec(t);
  if (m) return m[0];
  return t.replace(/^[vV]/, '');
}

function versionPart(part: string): number {
  const m = /^\d+/.exec(part);
  return m ? parseInt(m[0], 10) : 0;
}

export function compareVersions(a: string, b: string): 1 | -1 | 0 {
  const pa = normalizeVersion(a).split('.').map(versionPart);
  const pb = normalizeVersion(b).split('.').map(versionPart);
  for (let i = 0; i < Math.max(pa.length, pb.length); i++) {
    const x = pa[i] ?? 0;
    const y = pb[i] ?? 0;
    if (x > y) return 1;
    if (x < y) return -1;
  }
  return 0;
}

export interface ReleaseInfo {
  version: string;
  url: string;
  publishedAt: string | null;
  notes: string | null;
}

export function latestReleaseUrl(apiBase: string): string {
  return apiBase.replace(/\/+$/, '') + LATEST_RELEASE_PATH;
}

// The release record of an answer; throws with the reason it cannot be used.
export function readRelease(status: number, body: unknown): ReleaseInfo {
  if (status < 200 || status > 299) throw new Error(`GitHub API returned ${status}`);
  const o = (body && typeof body === 'object' ? body : {}) as Record<string, unknown>;
  const tag = typeof o.tag_name === 'string' ? o.tag_name : o.name;
  const version = typeof tag === 'string' ? normalizeVersion(tag) : '';
  if (!version) throw new Error('Latest release version is missing');
  return {
    version,
    url: typeof o.html_url === 'string' ? o.html_url : RELEASES_URL,
    publishedAt: typeof o.published_at === 'string' ? o.published_at : null,
    notes: typeof o.body === 'string' ? o.body : null,
  };
}

// 2026/03/07 for a date that parses, else nothing.
export function formatReleaseDate(text: string | null): string {
  if (!text) return '';
  const d = new Date(text);
  if (Number.isNaN(d.getTime())) return '';
  return new Intl.DateTimeFormat('zh-CN', { year: 'numeric', month: '2-digit', day: '2-digit' }).format(d);
}

export interface UpdateDialog {
  title: string;
  content: string;
  confirmText: string;
  cancelText: string;
  action: 'close' | 'open-release';
  url: string;
}

function dialog(title: string, content: string, confirmText: string, cancelText: string): UpdateDialog {
  return { title, content, confirmText, cancelText, action: 'close', url: RELEASES_URL };
}

export const CHECK_FAILED_DIALOG = dialog(
  '检查更新失败',
  '无法连接到 GitHub Releases。请确认网络可用，或稍后再试。',
  '知道了',
  '关闭',
);

export function updateDialogFor(current: string, release: ReleaseInfo): UpdateDialog {
  const latest = release.version;
  const order = compareVersions(latest, current);
  if (order === 1) {
    const date = formatReleaseDate(release.publishedAt);
    const content =
      '当前版本：v' + current + '；最新版本：v' + latest + (date ? '；发布时间：' + date : '') + '。是否前往下载页面？';
    return { ...dialog('发现新版本', content, '前往下载', '稍后'), action: 'open-release', url: release.url };
  }
  if (order === -1) {
    return dialog(
      '当前版本较新',
      '当前版本 v' + current + ' 高于 GitHub 最新发布版本 v' + latest + '。你现在大概率运行的是测试版或未发布版本。',
      '知道了',
      '关闭',
    );
  }
  return dialog('已是最新版本', '当前版本 v' + current + ' 已是最新版本。', '知道了', '关闭');
}
