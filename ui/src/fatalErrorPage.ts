// The page that replaces the whole interface after a fatal error. It is built with DOM
// calls and text nodes: the texts can hold markup, and the page's security policy admits
// no inline style attributes.
import { FATAL_ERROR_KEY, FATAL_SENTENCE, fatalErrorDetails } from './logic/fatalError';

function el(tag: string, style: Partial<CSSStyleDeclaration>, text?: string): HTMLElement {
  const node = document.createElement(tag);
  Object.assign(node.style, style);
  if (text !== undefined) node.textContent = text;
  return node;
}

export function showFatalError(title: string, error: unknown): void {
  const details = fatalErrorDetails(error);
  console.error(title, details);
  try {
    localStorage.setItem(FATAL_ERROR_KEY, `${title}\n\n${details}`);
  } catch {
    // the text is kept for reporting only
  }
  const root = document.getElementById('app');
  if (!root) return;
  const page = el('div', {
    position: 'fixed',
    inset: '0',
    display: 'flex',
    alignItems: 'center',
    justifyContent: 'center',
    background: '#f3f4f6',
    fontFamily: 'system-ui, sans-serif',
    zIndex: '2147483647',
  });
  page.className = 'fatal-error';
  const card = el('div', {
    maxWidth: '720px',
    width: 'calc(100% - 48px)',
    background: '#ffffff',
    borderRadius: '12px',
    boxShadow: '0 10px 30px rgba(0,0,0,0.12)',
    padding: '24px',
    boxSizing: 'border-box',
    color: '#111827',
  });
  card.className = 'fatal-error-card';
  card.append(
    el('h1', { fontSize: '18px', margin: '0 0 12px' }, title),
    el('p', { fontSize: '14px', margin: '0 0 16px', color: '#4b5563' }, FATAL_SENTENCE),
    el(
      'pre',
      {
        margin: '0',
        maxHeight: '60vh',
        overflow: 'auto',
        background: '#111827',
        color: '#e5e7eb',
        padding: '12px',
        borderRadius: '8px',
        fontSize: '12px',
        whiteSpace: 'pre-wrap',
        wordBreak: 'break-word',
      },
      details,
    ),
  );
  page.append(card);
  root.replaceChildren(page);
}
