// Whether the engine's scroll bars lie over the content (WebKitGTK's by default) instead of
// taking room beside it, read off a probe that is gone again before anything is drawn.
export function scrollbarsOverlay(): boolean {
  const probe = document.createElement('div');
  probe.style.cssText =
    'position:absolute;top:-1000px;width:100px;height:100px;overflow:scroll;scrollbar-width:thin;visibility:hidden';
  document.body.appendChild(probe);
  const overlay = probe.offsetWidth === probe.clientWidth;
  probe.remove();
  return overlay;
}
